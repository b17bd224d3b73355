#include "runner/BackupSets.h"

#include "core/BackupPlan.h"
#include "core/Path.h"
#include "platform/Files.h"
#include "platform/Handles.h"

#include <windows.h>

#include <vector>

namespace {

std::uint64_t ticksOf(const FILETIME& ft)
{
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Creates Folder and every missing folder above it; true when it exists afterwards.
bool forceFolders(std::string folder)
{
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    if (folder.size() < 3 || platform::directoryExists(folder))
        return true;
    const std::string parent = core::folderOf(folder);
    if (parent == folder)
        return true;
    if (!parent.empty() && !forceFolders(parent))
        return false;
    return CreateDirectoryA(folder.c_str(), nullptr) || platform::directoryExists(folder);
}

// Whether the folder entry Name (at Path) of a folder whose resolved path is
// ParentResolved resolves to some other place: the last test for a folder link
// that neither the search nor its own attributes mark. When either path cannot
// be resolved the entry counts as the folder's own.
bool resolvesElsewhere(const std::string& parentResolved, const std::string& path, const std::string& name)
{
    if (parentResolved.empty())
        return false;
    const auto resolved = platform::resolvedPath(path, false);
    if (!resolved)
        return false;
    return core::compareTextAscii(*resolved, platform::includeTrailingBackslash(parentResolved) + name) != 0;
}

// Whether a folder entry is a link or junction: marked as a reparse point by
// the search or by its own attributes (Wine marks a folder symlink only in the
// latter), or resolving to a place other than its name in its parent.
bool isFolderLink(const std::string& path, const platform::FoundFile* found,
                  const std::string& parentResolved)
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
    const std::string folderResolved = platform::resolvedPath(Folder, false).value_or(std::string());
    while (auto found = search.next()) {
        if (platform::isDotEntry(found->name))
            continue;
        const std::string path = Folder + "\\" + found->name;
        if (found->attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (isFolderLink(path, &*found, folderResolved))
                RemoveDirectoryA(path.c_str());
            else
                EmptyFolderTree(path, List);
        } else {
            // A file link goes as a link where the system can remove one, and
            // stays otherwise; its target is never touched.
            platform::deleteFile(path, platform::FileAttributesOnDelete::clear);
        }
    }
}

void RotateBackupSets(std::string Root, std::int32_t Sets, const std::string& Spare)
{
    Root = core::backupRootWithSlash(Root);

    std::vector<core::BackupSetEntry> sets = findSets(Root);
    std::erase_if(sets, [&](const core::BackupSetEntry& set) {
        return !Spare.empty() && core::compareTextAscii(Root + set.Name, Spare) == 0;
    });
    core::sortOldestFirst(sets);
    const std::size_t removeCount = core::setsToRemove(sets.size(), Sets);
    for (std::size_t i = 0; i < removeCount; ++i)
        RemoveBackupSet(Root + sets[i].Name);
}

std::string NextBackupSet(std::string Root)
{
    Root = core::backupRootWithSlash(Root);
    // A name held by a plain file is not free either: the set's folders could
    // never be made there and every copy would fail.
    return Root + core::firstFreeSetName([&](const std::string& name) {
               return platform::fileAttributes(Root + name).has_value();
           });
}

std::string PrepareBackupSet(std::string Root, std::int32_t Sets)
{
    RotateBackupSets(Root, Sets);
    return NextBackupSet(Root);
}

void RemoveBackupSet(const std::string& Set)
{
    core::StringList folders;
    EmptyFolderTree(Set, folders);
    for (const std::string& folder : core::folderRemovalOrder(std::move(folders)))
        RemoveDirectoryA(folder.c_str());
}

void CopyToSet(const std::string& Source, const std::string& Destination,
               const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor)
{
    if (Monitor && Monitor->Counting) {
        ++Monitor->Planned;
        return;
    }
    if (Monitor && Monitor->Stopped)
        return;
    forceFolders(core::folderOf(Destination));
    if (ProcessMessages)
        ProcessMessages();
    if (Monitor && Monitor->BeforeCopy && !Monitor->BeforeCopy(Source, Destination)) {
        Monitor->Stopped = true;
        return;
    }
    if (platform::fileExists(Destination))
        platform::deleteFile(Destination, platform::FileAttributesOnDelete::clear);
    // A destination that resisted deletion (in use, or a link) keeps what it
    // has: its attributes are cleared only on a copy of our own.
    if (CopyFileA(Source.c_str(), Destination.c_str(), TRUE))
        platform::setFileAttributes(Destination, 0);
}
