#pragma once

#include <windows.h>

namespace config {

// "Backup sets": the sets of the stored backup folder (name, when made, complete or not, files, size).
// For the chosen set: Check (each copy against the set's listing, and against the originals on disk
// when asked), Preview restore (each file that a restore would write, with the file on disk against the
// copy: "newer on disk", "same", "older on disk"), Restore (after a question, the files chosen in the
// preview or all of them, to their original places or to a folder) and Delete set (after a question).
// Checks and restores run on a worker thread with a progress bar and Cancel; a restore cancelled leaves
// every file not yet restored as it was.
//
// ShowBackupSetsDialog is the modal dialog the Backup page opens; CreateBackupSetsDialog makes the same
// dialog modeless (for a test that drives it), destroyed by its Close button or DestroyWindow.
void ShowBackupSetsDialog(HWND owner);
HWND CreateBackupSetsDialog(HWND owner);

} // namespace config
