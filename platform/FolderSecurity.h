#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace platform {

// Who may reach the backup sets, in the system's security descriptor notation. A set holds password
// lists, registry hives and whatever files its owner named, so one user's sets are closed to the others:
//   SYSTEM and Administrators: full control of the folder, its folders and files;
//   Authenticated Users, this folder only: list it, and create folders (each logon's set) and files in
//     it (the desktop calendar's bitmap and the converted pictures, which share the folder);
//   Authenticated Users, files directly in the folder (not in a set): modify, so that every user's
//     calendar can redraw the bitmap another user's calendar wrote first;
//   CREATOR OWNER, inherited only: full control, so the user who made a set owns it and all in it.
// Protected: nothing comes down from the drive's root, whose own entries let every user read every
// folder made in it.
inline constexpr const char* kBackupFolderDacl = "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;;0x1200af;;;AU)"
                                                 "(A;OIIONP;0x1301bf;;;AU)(A;OICIIO;FA;;;CO)";

// Gives the folder `path` the protected access list `dacl` (in that notation), replacing the one it has.
// Owner and audit entries stay. Returns ERROR_SUCCESS, or the system's error code (a malformed list
// gives ERROR_INVALID_PARAMETER, a folder that is not there ERROR_FILE_NOT_FOUND).
DWORD setProtectedDacl(const std::string& path, const std::string& dacl);

// The access list of `path` in that notation ("D:P(A;...)..."), or nothing when it cannot be read.
std::optional<std::string> daclText(const std::string& path);

// Whether the access list of `path` is `dacl`: the same protection and the same entries in the same
// order (kind, inheritance flags, rights and account). False when either cannot be read.
bool daclMatches(const std::string& path, const std::string& dacl);

} // namespace platform
