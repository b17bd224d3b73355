#pragma once

// Resource ids of the "Activity log" page (6000-6999), shared by its template and its code.
#define IDD_LOG 6000
#define IDC_LOG_PATH 6001
#define IDC_LOG_LINES 6002
#define IDC_LOG_SUMMARY 6003
#define IDC_LOG_REFRESH 6010
#define IDC_LOG_CLEAR 6011
