#pragma once

#include <string>

namespace qxtool {

// The folder the backup sets go to: `given` when not empty, otherwise the configured backup root
// (the backup settings' "Dir"), otherwise the default root.
std::string backupFolder(const std::string& given);

// Gives the backup folder (made when missing, its parent must exist) the access list under which each
// user's sets are closed to the other users (platform::kBackupFolderDacl); what is in it already gets the
// list's inherited entries. The root of a drive is refused: its list would reach every file on it.
// Throws Failure, with the system's reason, when it cannot.
void backupFolderSecure(const std::string& given);

// Whether the backup folder has exactly that access list; when not, prints the list it has (or that it
// cannot be read) on the standard output.
bool backupFolderCheck(const std::string& given);

} // namespace qxtool
