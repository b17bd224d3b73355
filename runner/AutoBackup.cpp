#include "runner/AutoBackup.h"

#include "core/BackupPlan.h"
#include "core/DateTime.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/Regional.h"
#include "runner/ActivityLog.h"
#include "runner/BackupCollectors.h"
#include "shared/RegistryEnhanced.h"

#include <windows.h>

#include <vector>

namespace {

std::uint64_t ticksOf(const FILETIME& ft)
{
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The folder part of a path, up to and including its last backslash or colon.
std::string folderPart(const std::string& path)
{
    const std::size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Creates Folder and every missing folder above it; true when it exists afterwards.
bool forceFolders(std::string folder)
{
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    if (folder.size() < 3 || platform::directoryExists(folder))
        return true;
    const std::string parent = folderPart(folder);
    if (parent == folder)
        return true;
    if (!parent.empty() && !forceFolders(parent))
        return false;
    return CreateDirectoryA(folder.c_str(), nullptr) || platform::directoryExists(folder);
}

// Removes a link or junction itself. Clearing its attributes first would change
// those of its target, so a read-only link simply stays.
// The path the system resolves Path to, without the "\\?\" prefix; empty when
// it cannot tell. Opened without following a reparse point where the system
// supports that, so on Windows a link resolves to itself.
std::string finalPathOf(const std::string& path)
{
    platform::FileHandle file(CreateFileA(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return {};
    char buffer[MAX_PATH * 4];
    const DWORD length =
        GetFinalPathNameByHandleA(file.get(), buffer, sizeof buffer, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= sizeof buffer)
        return {};
    std::string resolved(buffer, length);
    if (resolved.rfind("\\\\?\\UNC\\", 0) == 0)
        resolved = "\\\\" + resolved.substr(8);
    else if (resolved.rfind("\\\\?\\", 0) == 0)
        resolved = resolved.substr(4);
    return resolved;
}

// Whether the entry Name of a folder (whose resolved path is FolderResolved)
// resolves to some other place: a file link that the system does not mark as a
// reparse point (Wine reports file symlinks as plain files, and deleting one
// there deletes its target). When either path cannot be resolved the entry
// counts as the folder's own.
bool resolvesElsewhere(const std::string& folderResolved, const std::string& path, const std::string& name)
{
    if (folderResolved.empty())
        return false;
    const std::string resolved = finalPathOf(path);
    if (resolved.empty())
        return false;
    std::string expected = folderResolved;
    if (expected.back() != '\\')
        expected += '\\';
    expected += name;
    return core::compareTextAscii(resolved, expected) != 0;
}

// Whether a folder entry is a link or junction: marked as a reparse point by
// the search or by its own attributes (Wine marks a folder symlink only in the
// latter), or resolving to a place other than its name in its parent.
bool isFolderLink(const std::string& path, const platform::FoundFile* found, const std::string& parentResolved)
{
    if (found && (found->attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    const auto own = platform::fileAttributes(path);
    if (own && (*own & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    if (!found)
        return false;
    return resolvesElsewhere(parentResolved, path, found->name);
}

// The existing sets as the directory search for folders reports them: folders
// and plain files whose name matches the mask, hidden and system entries left out.
std::vector<core::BackupSetEntry> findSets(const std::string& root)
{
    std::vector<core::BackupSetEntry> sets;
    platform::FileSearch search(root + core::kBackupSetMask, platform::kFaDirectory);
    while (auto found = search.next())
        sets.push_back({found->name, ticksOf(found->lastWriteTime)});
    return sets;
}

} // namespace

void EmptyFolderTree(const std::string& Folder, core::StringList& List)
{
    // A set folder that is itself a link goes as a link; its target is not ours.
    if (isFolderLink(Folder, nullptr, {})) {
        RemoveDirectoryA(Folder.c_str());
        return;
    }

    List.push_back(Folder);
    platform::FileSearch search(Folder + "\\*.*", platform::kFaAnyFile);
    const std::string folderResolved = finalPathOf(Folder);
    while (auto found = search.next()) {
        if (platform::isDotEntry(found->name))
            continue;
        const std::string path = Folder + "\\" + found->name;
        if (found->attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (isFolderLink(path, &*found, folderResolved))
                RemoveDirectoryA(path.c_str());
            else
                EmptyFolderTree(path, List);
        } else if (!resolvesElsewhere(folderResolved, path, found->name)) {
            // A file link is deleted only where it resolves to itself (where
            // deleting it removes the link, not its target).
            platform::setFileAttributes(path, 0);
            platform::deleteFile(path);
        }
    }
}

std::string PrepareBackupSet(std::string Root, std::int32_t Sets)
{
    Root = core::backupRootWithSlash(Root);

    std::vector<core::BackupSetEntry> sets = findSets(Root);
    core::sortOldestFirst(sets);
    const std::size_t removeCount = core::setsToRemove(sets.size(), Sets);
    for (std::size_t i = 0; i < removeCount; ++i) {
        core::StringList folders;
        EmptyFolderTree(Root + sets[i].Name, folders);
        for (const std::string& folder : core::folderRemovalOrder(std::move(folders)))
            RemoveDirectoryA(folder.c_str());
    }

    // A name held by a plain file is not free either: the set's folders could
    // never be made there and every copy would fail.
    return Root + core::firstFreeSetName([&](const std::string& name) {
               return platform::fileAttributes(Root + name).has_value();
           });
}

void CopyToSet(const std::string& Source, const std::string& Destination,
               const TProcessMessages& ProcessMessages)
{
    forceFolders(folderPart(Destination));
    if (ProcessMessages)
        ProcessMessages();
    if (platform::fileExists(Destination)) {
        platform::setFileAttributes(Destination, 0);
        platform::deleteFile(Destination);
    }
    CopyFileA(Source.c_str(), Destination.c_str(), TRUE);
    platform::setFileAttributes(Destination, 0);
}

void RunAutoBackup(TRegistryEnhanced& Reg, const TRunnerSettings& Settings,
                   const TProcessMessages& ProcessMessages)
{
    const core::TDateTime now = platform::now();
    if (!core::isBackupDue(Settings.Interval, now, Settings.LastBackup))
        return;

    // Written before anything is copied: a backup that breaks off part-way
    // still counts as made.
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kBackupSettingsKey;
    Reg.WriteValue("LastBackup",
                   core::Variant::integer(static_cast<std::int32_t>(core::packDosDateTime(now))));

    WriteActivityLog(DateTimeText() + " : Tollivandrian Autobackup executed!");

    const std::string set = PrepareBackupSet(Settings.Dir, Settings.Sets);
    if (Settings.Reg == 1)
        BackupRegistryFiles(set, Settings, ProcessMessages);
    if (Settings.Cfg == 1)
        BackupConfigFiles(set, Settings, ProcessMessages);
    if (Settings.Pwl == 1)
        BackupPasswordLists(set, Settings, ProcessMessages);
    if (Settings.Dos == 1)
        BackupRootFiles(set, Settings, ProcessMessages);
    if (Settings.Alt == 1)
        BackupAlternateFiles(set, Settings, ProcessMessages);
}
