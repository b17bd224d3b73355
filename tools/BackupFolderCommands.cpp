/*
 * Settles which folder holds the backup sets, then either gives it the protected access list or
 * compares its present list with that one. Both operations resolve the folder the same way and use
 * the same list, so a folder just secured is measured against what was set.
 */
#include "tools/BackupFolderCommands.h"

#include "core/SettingsKeys.h"
#include "core/SharedFiles.h"
#include "platform/FolderSecurity.h"
#include "platform/RegistryKey.h"
#include "platform/SystemError.h"
#include "tools/ToolErrors.h"

#include <cstdio>

namespace qxtool {

// The given folder wins, then the one stored in the registry, then the built-in default. An empty
// stored value counts as missing.
std::string backupFolder(const std::string& given)
{
    if (!given.empty())
        return given;
    const platform::RegistryKey key = platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, kBackupKey);
    if (key)
        if (const std::optional<std::string> dir = key.ReadString(valueName::kDir); dir && !dir->empty())
            return *dir;
    return core::kDefaultBackupRoot;
}

namespace {

// Whether `folder` is the root of a drive or share: a new access list there would reach every file on it.
bool isVolumeRoot(const std::string& folder)
{
    char full[MAX_PATH * 2] = {};
    char volume[MAX_PATH * 2] = {};
    // When the buffer is too small the call returns the size it needs, so a length at or above the
    // buffer size means `full` was not filled.
    const DWORD length = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full || !GetVolumePathNameA(full, volume, sizeof volume))
        return false;
    std::string path = full;
    if (path.back() != '\\')
        path += '\\';
    return lstrcmpiA(path.c_str(), volume) == 0;
}

} // namespace

void backupFolderSecure(const std::string& given)
{
    const std::string folder = backupFolder(given);
    if (isVolumeRoot(folder))
        throw Failure(folder + " is the root of a drive: the backup sets need a folder of their own");
    // Makes only the last folder of the path; its parent must exist. A folder already there is
    // accepted.
    if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw Failure("cannot make the folder " + folder + ": " + platform::systemErrorText(GetLastError()));
    // ERROR_ALREADY_EXISTS is also given for a plain file of that name, so the attributes decide.
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw Failure(folder + " is no folder");
    if (const DWORD code = platform::setProtectedDacl(folder, platform::kBackupFolderDacl);
        code != ERROR_SUCCESS)
        throw Failure("cannot set who may read " + folder + ": " + platform::systemErrorText(code));
}

// Silent on a match; otherwise prints the access list found, or that it cannot be read, and
// returns false.
bool backupFolderCheck(const std::string& given)
{
    const std::string folder = backupFolder(given);
    if (platform::daclMatches(folder, platform::kBackupFolderDacl))
        return true;
    const std::optional<std::string> found = platform::daclText(folder);
    std::printf("%s: %s\n", folder.c_str(), found ? found->c_str() : "its access list cannot be read");
    return false;
}

} // namespace qxtool
