#pragma once

#include <windows.h>

namespace config {

// "What the next backup copies": every file the next backup would copy with its size and its place in
// the set, the total against the free space of the backup folder, the collectors that find nothing and
// the name clashes the backup mends. Computed by the backup's own collectors in the mode that copies
// nothing, from the stored settings, on a worker thread that Stop ends.
//
// ShowBackupPlanDialog is the modal dialog the Backup page opens; CreateBackupPlanDialog makes the same
// dialog modeless (for a test that drives it), destroyed by its Close button or DestroyWindow.
void ShowBackupPlanDialog(HWND owner);
HWND CreateBackupPlanDialog(HWND owner);

} // namespace config
