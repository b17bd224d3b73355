#pragma once

// Resource ids of the "Desktop calendar" page (2000-2999), shared by its template and its code.
#define IDD_DESKTOP 2000

#define IDC_DESK_ENABLED 2001
#define IDC_DESK_BACKGROUND 2002
#define IDC_DESK_FRAMEIT 2003
#define IDC_DESK_WALLPAPER 2004
#define IDC_DESK_POPUP 2005
#define IDC_DESK_CLEANUP 2006
#define IDC_DESK_IMAGESHIFT 2007

#define IDC_DESK_LEFT 2010
#define IDC_DESK_TOP 2011
#define IDC_DESK_SIZE 2012
#define IDC_DESK_DAYS 2013
#define IDC_DESK_PICTURE 2014
#define IDC_DESK_MONTH_PICTURE 2015

#define IDC_DESK_ORDER 2020
#define IDC_DESK_IMAGEPOS 2021
#define IDC_DESK_MONTH 2022

#define IDC_DESK_BROWSE 2030
#define IDC_DESK_MONTH_BROWSE 2031

// The colour choosers in the order of the page's colour table (2040-2045), then their swatches in the same
// order (2050-2055); the template spells these ids out.
#define IDC_DESK_COLOUR 2040
#define IDC_DESK_SWATCH 2050

#define IDC_DESK_PREVIEW 2060
