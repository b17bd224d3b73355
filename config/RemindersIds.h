#pragma once

// Resource ids of the "Reminders" page and its entry dialog (1000-1999). Plain macros: the resource
// compiler reads this file too.

#define IDD_REMINDERS 1000
#define IDC_REMINDERS_MONTH 1001
#define IDC_REMINDERS_ENTRIES_LABEL 1002
#define IDC_REMINDERS_ENTRIES 1003
#define IDC_REMINDERS_ADD 1004
#define IDC_REMINDERS_EDIT 1005
#define IDC_REMINDERS_DELETE 1006
#define IDC_REMINDERS_DAY_LABEL 1007

#define IDD_ENTRY 1100
#define IDC_ENTRY_DATE_LABEL 1101
#define IDC_ENTRY_DATE 1102
#define IDC_ENTRY_TIME_LABEL 1103
#define IDC_ENTRY_TIME 1104
#define IDC_ENTRY_TEXT_LABEL 1105
#define IDC_ENTRY_TEXT 1106
