#include "logon/BackupSets.h"

#include "core/BackupListing.h"
#include "core/BackupPlan.h"
#include "core/Crc32.h"
#include "core/Path.h"
#include "platform/FileIO.h"
#include "platform/Files.h"
#include "platform/SystemError.h"
#include "platform/Handles.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

std::uint64_t ticksOf(const FILETIME& ft)
{
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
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
        sets.push_back(
            {found->name, ticksOf(found->lastWriteTime), BackupSetComplete(root + found->name) == false});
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

void RotateBackupSets(std::string Root, std::int32_t Sets, const std::string& Spare, bool KeepNewestComplete)
{
    Root = core::backupRootWithSlash(Root);

    std::vector<core::BackupSetEntry> sets = findSets(Root);
    std::erase_if(sets, [&](const core::BackupSetEntry& set) {
        return !Spare.empty() && core::compareTextAscii(Root + set.Name, Spare) == 0;
    });
    for (const core::BackupSetEntry& set : core::setsToRotateAway(std::move(sets), Sets, KeepNewestComplete))
        RemoveBackupSet(Root + set.Name);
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

namespace {

// The size of the pieces a copy reads and writes: large enough for the speed of a plain copy, small
// enough that a stop lands within a few milliseconds in the middle of a large file.
constexpr DWORD kCopyChunk = 1024 * 1024;

TCopyOutcome failure(DWORD error, const std::string& what)
{
    TCopyOutcome outcome;
    outcome.Result = TCopyResult::failed;
    outcome.Error = error;
    outcome.Reason = what + ": " + platform::systemErrorText(error);
    return outcome;
}

std::optional<std::uint64_t> sizeOf(HANDLE file)
{
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

// Copies Source to the new file Destination piece by piece, summing what it copies.
TCopyOutcome copyChecked(const std::string& source, const std::string& destination, TBackupMonitor* monitor)
{
    // Others may go on reading and writing the source, as the system's own copy lets them; a change
    // of its size while it is copied shows below.
    platform::FileHandle in(CreateFileA(source.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) {
        const DWORD error = GetLastError();
        // A folder cannot be opened as a file: it is no file to copy, which the caller passes over.
        const std::optional<DWORD> attributes = platform::fileAttributes(source);
        if (attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            TCopyOutcome folder;
            folder.Result = TCopyResult::notAFile;
            folder.Error = error;
            return folder;
        }
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            TCopyOutcome missing;
            missing.Result = TCopyResult::notAFile;
            missing.Error = error;
            missing.Reason = "the file is gone: " + platform::systemErrorText(error);
            return missing;
        }
        return failure(error, "cannot be read");
    }
    // The time and attributes come from the open file: one query of the handle, where a lookup by
    // name resolves the whole path again.
    const std::optional<std::uint64_t> sizeOpened = sizeOf(in.get());
    FILE_BASIC_INFO basic{};
    if (!sizeOpened || !GetFileInformationByHandleEx(in.get(), FileBasicInfo, &basic, sizeof basic))
        return failure(GetLastError(), "cannot be read");
    const std::uint64_t sizeBefore = *sizeOpened;
    FILETIME written;
    written.dwLowDateTime = static_cast<DWORD>(basic.LastWriteTime.QuadPart);
    written.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart) >> 32);

    // CREATE_NEW: a destination that resisted deletion (in use, or a link) is never written through.
    // A set is new, so the destination is almost never there: it is deleted only when the first try
    // finds it, rather than looked up before every copy.
    auto create = [&] {
        return platform::FileHandle(CreateFileA(destination.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    };
    platform::FileHandle out = create();
    if (!out && (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)) {
        platform::deleteFile(destination, platform::FileAttributesOnDelete::clear);
        out = create();
    }
    if (!out)
        return failure(GetLastError(), "cannot be written into the set");

    TCopyOutcome outcome;
    auto fail = [&](TCopyOutcome result) {
        out.reset();
        platform::deleteFile(destination, platform::FileAttributesOnDelete::clear);
        return result;
    };
    // One buffer for every copy of the thread, left unfilled: clearing a fresh one per file costs more
    // than copying a small file.
    thread_local const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kCopyChunk);
    std::uint32_t crc = 0xFFFFFFFFu;
    std::uint64_t copied = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(in.get(), buffer.get(), kCopyChunk, &read, nullptr))
            return fail(failure(GetLastError(), "could not be read to its end"));
        if (read == 0)
            break;
        DWORD put = 0;
        if (!WriteFile(out.get(), buffer.get(), read, &put, nullptr))
            return fail(failure(GetLastError(), "could not be written into the set"));
        if (put != read)
            return fail(failure(ERROR_DISK_FULL, "could not be written into the set"));
        crc = core::crcUpdate(crc, buffer.get(), read);
        copied += read;
        if (monitor && monitor->OnBytes && !monitor->OnBytes(read)) {
            monitor->Stopped = true;
            TCopyOutcome stopped;
            stopped.Result = TCopyResult::stopped;
            stopped.Reason = "stopped";
            return fail(stopped);
        }
    }
    // The reads went on to the file's end, so Copied is its size as it ended; a file that changed
    // size while it was copied differs from its size when it was opened.
    if (sizeBefore != copied)
        return fail(failure(ERROR_INVALID_DATA, "changed while it was copied (" + std::to_string(copied) +
                                                    " bytes copied of " + std::to_string(sizeBefore) + ")"));
    SetFileTime(out.get(), nullptr, nullptr, &written);
    const std::optional<std::uint64_t> sizeCopied = sizeOf(out.get());
    if (!sizeCopied || *sizeCopied != copied)
        return fail(failure(ERROR_DISK_FULL, "the copy in the set is incomplete"));
    out.reset();
    outcome.Result = TCopyResult::copied;
    outcome.Size = copied;
    outcome.Crc = crc ^ 0xFFFFFFFFu;
    outcome.Time = ticksOf(written);
    outcome.Attributes = basic.FileAttributes & core::kListingAttributes;
    return outcome;
}

} // namespace

TCopyOutcome CopyToSet(const std::string& Source, const std::string& Destination,
                       const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor)
{
    TCopyOutcome outcome;
    outcome.Result = TCopyResult::notAFile;
    if (Monitor && Monitor->Counting) {
        // A plan that is stopped takes nothing more; BeforeCopy is how its owner stops it.
        if (Monitor->Stopped || (Monitor->BeforeCopy && !Monitor->BeforeCopy(Source, Destination))) {
            Monitor->Stopped = true;
            outcome.Result = TCopyResult::stopped;
            return outcome;
        }
        TBackupItem item{Source, Destination, false, 0};
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (GetFileAttributesExA(Source.c_str(), GetFileExInfoStandard, &data) &&
            !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            item.IsFile = true;
            item.Size = static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
            ++Monitor->Planned;
            Monitor->PlannedBytes += item.Size;
        }
        Monitor->Items.push_back(std::move(item));
        return outcome;
    }
    if (Monitor && Monitor->Stopped) {
        outcome.Result = TCopyResult::stopped;
        return outcome;
    }
    const std::string folder = core::folderOf(Destination);
    if (!Monitor || core::compareTextAscii(Monitor->FolderMade, folder) != 0) {
        if (platform::forceFolders(folder) && Monitor)
            Monitor->FolderMade = folder;
    }
    if (ProcessMessages)
        ProcessMessages();
    if (Monitor && Monitor->BeforeCopy && !Monitor->BeforeCopy(Source, Destination)) {
        Monitor->Stopped = true;
        outcome.Result = TCopyResult::stopped;
        return outcome;
    }
    return copyChecked(Source, Destination, Monitor);
}

std::optional<bool> BackupSetComplete(const std::string& Set)
{
    platform::FileHandle file(CreateFileA((Set + "\\" + core::kBackupListingName).c_str(), GENERIC_READ,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
    if (!file)
        return std::nullopt;
    char head[512];
    DWORD read = 0;
    if (!ReadFile(file.get(), head, sizeof head, &read, nullptr))
        return std::nullopt;
    return core::backupListingComplete(std::string_view(head, read));
}

bool WriteBackupListing(const std::string& Set, const std::string& Text)
{
    return platform::forceFolders(Set) && platform::writeAll(Set + "\\" + core::kBackupListingName, Text);
}
