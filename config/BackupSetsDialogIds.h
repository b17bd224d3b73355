#pragma once

// Resource ids of the Backup page's two dialogs (4100-4199): what the next backup copies, and the sets.
#define IDD_BACKUP_PLAN 4100
#define IDC_PLAN_LIST 4101
#define IDC_PLAN_SUMMARY 4102
#define IDC_PLAN_STOP 4103

#define IDD_BACKUP_SETS 4120
#define IDC_SETS_LIST 4121
#define IDC_SETS_FILES 4122
#define IDC_SETS_VERIFY 4123
#define IDC_SETS_ORIGINALS 4124
#define IDC_SETS_TO 4125
#define IDC_SETS_PREVIEW 4126
#define IDC_SETS_RESTORE 4127
#define IDC_SETS_DELETE 4128
#define IDC_SETS_PROGRESS 4129
#define IDC_SETS_CANCEL 4130
#define IDC_SETS_STATUS 4131
#define IDC_SETS_BROWSE 4132
