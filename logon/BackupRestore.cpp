#include "logon/BackupRestore.h"

#include "core/BackupPlan.h"
#include "core/Crc32.h"
#include "core/Path.h"
#include "logon/BackupSets.h"
#include "logon/CRCCheck.h"
#include "platform/FileIO.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/SystemError.h"
#include "platform/WideText.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

namespace {

std::uint64_t ticksOf(const FILETIME& ft)
{
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME fileTimeOf(std::uint64_t ticks)
{
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

struct DiskFile {
    bool exists = false;
    bool folder = false;
    bool link = false;
    std::uint64_t size = 0;
    std::uint64_t time = 0;
};

DiskFile diskFile(const std::string& path)
{
    DiskFile file;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return file;
    file.exists = true;
    file.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    file.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    file.size = static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
    file.time = ticksOf(data.ftLastWriteTime);
    return file;
}

// Whether Path (a file or a folder, with or without a trailing backslash) is a link or junction: marked
// so in its attributes, or resolving to another place than its own name (Wine marks a file link with
// its target's attributes). A drive's root is none.
// Attributes, when given, are the path's own as just read, so that they are not looked up again.
bool isLink(std::string path, std::optional<DWORD> attributes = std::nullopt)
{
    while (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    if (path.size() <= 3)
        return false;
    if (!attributes)
        attributes = platform::fileAttributes(path);
    if (!attributes)
        return false;
    if (*attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return true;
    const auto parent = platform::resolvedPath(core::folderOf(path), false);
    const auto own = platform::resolvedPath(path, false);
    return parent && own &&
           core::compareTextAscii(*own, platform::includeTrailingBackslash(*parent) + core::nameOf(path)) !=
               0;
}

// Every file below Folder, as places relative to Set, not entering links; the listing itself left out.
void walkSet(const std::string& folder, const std::string& place,
             std::vector<core::BackupListingEntry>& files)
{
    platform::FileSearch search(folder + "\\*.*", platform::kFaAnyFile);
    while (auto found = search.next()) {
        if (platform::isDotEntry(found->name))
            continue;
        const std::string path = folder + "\\" + found->name;
        const std::string inSet = place.empty() ? found->name : place + "\\" + found->name;
        if (found->attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(found->attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !isLink(path))
                walkSet(path, inSet, files);
            continue;
        }
        if (place.empty() && core::compareTextAscii(found->name, core::kBackupListingName) == 0)
            continue;
        core::BackupListingEntry entry;
        entry.Copied = true;
        entry.Size = found->size;
        entry.Time = ticksOf(found->lastWriteTime);
        entry.Stored = inSet;
        files.push_back(std::move(entry));
    }
}

} // namespace

std::vector<TBackupSetInfo> ListBackupSets(const std::string& Root)
{
    const std::string root = core::backupRootWithSlash(Root);
    std::vector<TBackupSetInfo> sets;
    platform::FileSearch search(root + core::kBackupSetMask, platform::kFaDirectory);
    while (auto found = search.next()) {
        if (!(found->attributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        TBackupSetInfo info;
        info.Name = found->name;
        info.Path = root + found->name;
        info.Made = ticksOf(found->lastWriteTime);
        const DiskFile listing = diskFile(info.Path + "\\" + core::kBackupListingName);
        if (listing.exists && !listing.folder)
            info.Made = listing.time;
        if (const auto contents = ReadBackupSet(info.Path, {}, {})) {
            info.Listed = contents->Listed;
            info.Complete = contents->Complete;
            const core::SetTotals totals = core::setTotals(contents->Files);
            info.Files = totals.Files;
            info.Bytes = totals.Bytes;
        } else {
            // A listing that cannot be read as one marks no set complete.
            info.Listed = true;
            info.Complete = false;
        }
        sets.push_back(std::move(info));
    }
    std::stable_sort(sets.begin(), sets.end(), [](const TBackupSetInfo& a, const TBackupSetInfo& b) {
        if (a.Made != b.Made)
            return a.Made < b.Made;
        return core::compareTextAscii(a.Name, b.Name) < 0;
    });
    return sets;
}

std::optional<TBackupSetInfo> FindBackupSet(const std::string& Root, const std::string& Name)
{
    for (TBackupSetInfo& set : ListBackupSets(Root))
        if (core::compareTextAscii(set.Name, Name) == 0 ||
            core::compareTextAscii(set.Name, core::kBackupSetPrefix + Name) == 0)
            return std::move(set);
    return std::nullopt;
}

std::optional<TBackupSetContents> ReadBackupSet(const std::string& Set, const std::string& SystemRoot,
                                                const core::StringList& Alternates)
{
    if (!platform::directoryExists(Set))
        return std::nullopt;
    TBackupSetContents contents;
    const std::string listingPath = Set + "\\" + core::kBackupListingName;
    if (platform::fileExists(listingPath)) {
        const auto text = platform::readAll(listingPath, FILE_SHARE_READ | FILE_SHARE_WRITE);
        if (!text)
            return std::nullopt;
        auto listing = core::parseBackupListing(*text);
        if (!listing)
            return std::nullopt;
        contents.Listed = true;
        contents.Complete = listing->Complete;
        contents.Files = std::move(listing->Files);
        return contents;
    }
    walkSet(Set, {}, contents.Files);
    std::sort(contents.Files.begin(), contents.Files.end(),
              [](const core::BackupListingEntry& a, const core::BackupListingEntry& b) {
                  return core::compareTextAscii(a.Stored, b.Stored) < 0;
              });
    for (core::BackupListingEntry& file : contents.Files)
        file.Original = core::legacyOriginalPath(file.Stored, SystemRoot, Alternates);
    return contents;
}

namespace {

// Sums the files of Paths one after another with the read-ahead reader; a missing entry is nullopt.
// Each file's size is the one in Found, just looked up, so that the reader need not look again.
// Progress hears the running total of Done plus the bytes read.
std::vector<std::optional<std::uint32_t>> sumFiles(const std::vector<std::string>& paths,
                                                   const std::vector<DiskFile>& found, std::uint64_t& done,
                                                   const TSetProgress& progress, bool& stopped)
{
    std::vector<std::optional<std::uint32_t>> sums(paths.size());
    std::vector<std::string> present;
    std::vector<std::uint64_t> sizes;
    std::vector<std::size_t> where;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (!paths[i].empty()) {
            present.push_back(paths[i]);
            sizes.push_back(found[i].size);
            where.push_back(i);
        }
    FileReadAhead reader(std::move(present), 0, std::move(sizes));
    for (std::size_t n = 0; n < where.size() && !stopped; ++n) {
        const std::uint64_t base = done;
        std::uint64_t read = 0;
        const auto reg = reader.sumNext(0xFFFFFFFFu, [&](std::uint64_t bytes) {
            read = bytes;
            if (progress && !progress(base + bytes)) {
                stopped = true;
                return false;
            }
            return true;
        });
        done = base + read;
        if (reg)
            sums[where[n]] = *reg ^ 0xFFFFFFFFu;
    }
    return sums;
}

} // namespace

TVerifyReport VerifyBackupSet(const std::string& Set, const TBackupSetContents& Contents, bool Originals,
                              const TSetProgress& Progress)
{
    TVerifyReport report;
    const std::vector<core::BackupListingEntry>& files = Contents.Files;
    std::vector<std::string> copies(files.size());
    std::vector<DiskFile> onDisk(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i].Copied || !core::isPlaceInSet(files[i].Stored))
            continue;
        const std::string path = Set + "\\" + files[i].Stored;
        onDisk[i] = diskFile(path);
        if (onDisk[i].exists && !onDisk[i].folder)
            copies[i] = path;
    }
    const std::vector<std::optional<std::uint32_t>> sums =
        sumFiles(copies, onDisk, report.Bytes, Progress, report.Stopped);
    if (report.Stopped)
        return report;

    std::vector<std::string> originals(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const core::BackupListingEntry& file = files[i];
        TVerifyResult result;
        result.File = i;
        char hex[64];
        if (!file.Copied) {
            result.State = core::SetFileState::notCopied;
        } else if (copies[i].empty()) {
            result.State = core::SetFileState::missing;
            if (!core::isPlaceInSet(file.Stored))
                result.Detail = "its place in the listing lies outside the set";
        } else if (!sums[i]) {
            result.State = core::SetFileState::unreadable;
        } else if (!Contents.Listed) {
            result.State = core::SetFileState::unlisted;
        } else if (onDisk[i].size != file.Size || *sums[i] != file.Crc) {
            result.State = core::SetFileState::damaged;
            std::snprintf(hex, sizeof hex, "checksum %08lX, listed %08lX; ",
                          static_cast<unsigned long>(*sums[i]), static_cast<unsigned long>(file.Crc));
            result.Detail =
                hex + std::to_string(onDisk[i].size) + " bytes, listed " + std::to_string(file.Size);
        }
        if (Originals && !core::isSetFault(result.State) && !file.Original.empty())
            originals[i] = file.Original;
        report.Files.push_back(std::move(result));
    }
    if (Originals) {
        std::vector<std::string> present(files.size());
        std::vector<DiskFile> originalOnDisk(files.size());
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (originals[i].empty())
                continue;
            originalOnDisk[i] = diskFile(originals[i]);
            if (originalOnDisk[i].exists && !originalOnDisk[i].folder)
                present[i] = originals[i];
        }
        const auto originalSums = sumFiles(present, originalOnDisk, report.Bytes, Progress, report.Stopped);
        if (report.Stopped)
            return report;
        for (TVerifyResult& result : report.Files) {
            const std::size_t i = result.File;
            if (originals[i].empty())
                continue;
            if (present[i].empty()) {
                result.State = core::SetFileState::originalMissing;
                result.Detail = originals[i];
            } else if (!originalSums[i] || *originalSums[i] != *sums[i] ||
                       originalOnDisk[i].size != onDisk[i].size) {
                result.State = core::SetFileState::originalChanged;
                result.Detail = originals[i];
            }
        }
    }
    for (const TVerifyResult& result : report.Files) {
        if (core::isSetFault(result.State))
            ++report.Faults;
        else if (result.State == core::SetFileState::originalChanged ||
                 result.State == core::SetFileState::originalMissing)
            ++report.Changed;
    }
    return report;
}

std::vector<TRestoreItem> PreviewRestore(const std::string& Set, const TBackupSetContents& Contents,
                                         const std::vector<std::size_t>& Chosen, const std::string& Folder)
{
    std::vector<TRestoreItem> items;
    // Most files share their folder with others: each folder is looked at once.
    std::map<std::string, bool> folderLinks;
    auto folderIsLink = [&](const std::string& folder) {
        const auto [at, added] = folderLinks.try_emplace(folder, false);
        if (added)
            at->second = isLink(folder);
        return at->second;
    };
    // A folder found missing holds none of the targets in it: it is looked for once.
    std::set<std::string> missingFolders;
    auto targetOnDisk = [&](const std::string& target) {
        const std::string folder = core::folderOf(target);
        if (missingFolders.contains(folder))
            return DiskFile{};
        const DiskFile found = diskFile(target);
        if (!found.exists && GetLastError() == ERROR_PATH_NOT_FOUND)
            missingFolders.insert(folder);
        return found;
    };
    for (const std::size_t i : Chosen) {
        if (i >= Contents.Files.size())
            continue;
        const core::BackupListingEntry& file = Contents.Files[i];
        TRestoreItem item;
        item.File = i;
        item.Target = core::restoreTarget(file, Folder);
        item.CopySize = file.Size;
        item.CopyTime = file.Time;
        if (Contents.Listed)
            item.Crc = file.Crc;
        item.Attributes = file.Attributes;
        if (core::isPlaceInSet(file.Stored))
            item.Source = Set + "\\" + file.Stored;
        const DiskFile copy = item.Source.empty() ? DiskFile{} : diskFile(item.Source);
        if (!file.Copied)
            item.Problem = "the backup could not copy this file";
        else if (!core::isPlaceInSet(file.Stored))
            item.Problem = "its place in the listing lies outside the set";
        else if (!copy.exists || copy.folder)
            item.Problem = "its copy is missing from the set";
        else if (item.Target.empty())
            item.Problem = "its original place is not known: restore it to a folder";
        if (!item.Target.empty()) {
            const DiskFile target = targetOnDisk(item.Target);
            item.OnDisk = target.exists;
            item.DiskSize = target.size;
            item.DiskTime = target.time;
            item.Compare =
                core::compareWithDisk(target.exists, target.size, target.time, item.CopySize, item.CopyTime);
            if (item.Problem.empty()) {
                if (target.exists && target.folder)
                    item.Problem = "a folder of that name is in the way";
                else if (target.exists && isLink(item.Target))
                    item.Problem = "the file on disk is a link, which a restore never writes through";
                else if (folderIsLink(core::folderOf(item.Target)))
                    item.Problem = "its folder is a link, which a restore never writes through";
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

namespace {

constexpr DWORD kRestoreChunk = 1024 * 1024;

std::string failureText(const std::string& what, DWORD error)
{
    return what + ": " + platform::systemErrorText(error);
}

// A name in Folder that no file has: ".~qxrestore-PID-N.tmp".
std::string temporaryIn(const std::string& folder)
{
    static std::atomic<unsigned> counter{0};
    return platform::includeTrailingBackslash(folder) + ".~qxrestore-" +
           std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + ".tmp";
}

enum class Step { done, failed, stopped };

// Moves the open file File to Target (in the same folder) through its handle, so that the file is not
// looked up and opened again by its name; a file at Target is replaced only when Replace says so. The
// name goes as the system's own full form of the path, which every version of the system takes.
bool moveOpenFile(HANDLE file, const std::string& target, bool replace)
{
    char full[MAX_PATH * 4];
    const DWORD length = GetFullPathNameA(target.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) {
        if (length != 0)
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::string nativeName = full;
    if (nativeName.rfind("\\\\?\\", 0) == 0)
        nativeName = "\\??\\" + nativeName.substr(4); // already the long form
    else if (nativeName.rfind("\\\\", 0) == 0)
        nativeName = "\\??\\UNC\\" + nativeName.substr(2);
    else
        nativeName = "\\??\\" + nativeName;
    const std::wstring wide = platform::widen(nativeName);
    if (wide.empty()) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    const std::size_t size = offsetof(FILE_RENAME_INFO, FileName) + (wide.size() + 1) * sizeof(WCHAR);
    std::vector<std::uint8_t> buffer(size);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(wide.size() * sizeof(WCHAR));
    std::copy(wide.begin(), wide.end(), info->FileName);
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(size)) != FALSE;
}

// Copies one item into a temporary file beside its target and moves it over the target.
Step restoreOne(const TRestoreItem& item, bool replace, std::set<std::string>& readyFolders,
                std::uint64_t& done, const TSetProgress& progress, std::string& reason)
{
    const std::string folder = core::folderOf(item.Target);
    // Each folder is made and looked at once per restore: the first file into it does that.
    const bool ready = readyFolders.contains(folder);
    if (!ready && !platform::forceFolders(folder)) {
        reason = failureText("its folder cannot be made", GetLastError());
        return Step::failed;
    }
    // A target that may be replaced (the preview found it, or this restore wrote it already) is read
    // once more: it decides the link check, the flush and the read-only attribute below. Any other is
    // never replaced, so a file that appeared there since, which the person never saw, stays; and it
    // needs no lookup (each lookup of a name a folder lacks costs a scan of that folder on some
    // systems, and most restored files are new).
    const std::optional<DWORD> attributes =
        replace ? platform::fileAttributes(item.Target) : std::optional<DWORD>();
    // Checked again now that the folders exist: a link that appeared since the preview is not written
    // through.
    if ((!ready && isLink(folder)) || (attributes && isLink(item.Target, attributes))) {
        reason = "the target or its folder is a link, which a restore never writes through";
        return Step::failed;
    }
    readyFolders.insert(folder);
    platform::FileHandle in(CreateFileA(item.Source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!in) {
        reason = failureText("its copy in the set cannot be read", GetLastError());
        return Step::failed;
    }
    const std::string temporary = temporaryIn(folder);
    platform::FileHandle out(CreateFileA(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!out) {
        reason = failureText("no file can be written in its folder", GetLastError());
        return Step::failed;
    }
    auto drop = [&](Step step) {
        out.reset();
        DeleteFileA(temporary.c_str());
        return step;
    };
    thread_local const std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kRestoreChunk);
    std::uint32_t crc = 0xFFFFFFFFu;
    std::uint64_t copied = 0;
    const std::uint64_t base = done;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(in.get(), buffer.get(), kRestoreChunk, &read, nullptr)) {
            reason = failureText("its copy in the set could not be read to its end", GetLastError());
            return drop(Step::failed);
        }
        if (read == 0)
            break;
        DWORD put = 0;
        if (!WriteFile(out.get(), buffer.get(), read, &put, nullptr) || put != read) {
            reason = failureText("it could not be written", put != read ? ERROR_DISK_FULL : GetLastError());
            return drop(Step::failed);
        }
        crc = core::crcUpdate(crc, buffer.get(), read);
        copied += read;
        done = base + copied;
        if (progress && !progress(done))
            return drop(Step::stopped);
    }
    crc ^= 0xFFFFFFFFu;
    if (item.Crc && (copied != item.CopySize || crc != *item.Crc)) {
        reason = "its copy in the set is damaged (it differs from the set's listing); the file on disk was "
                 "left as it was";
        return drop(Step::failed);
    }
    const FILETIME time = fileTimeOf(item.CopyTime);
    const DWORD timeError =
        item.CopyTime == 0 || SetFileTime(out.get(), nullptr, nullptr, &time) ? ERROR_SUCCESS : GetLastError();
    // A file that replaces one on disk reaches the disk before the move, so that a crash right after it
    // cannot leave an empty file where the old one was; a new file has nothing to lose and is not waited for.
    if (attributes && !FlushFileBuffers(out.get())) {
        reason = failureText("it could not be written", GetLastError());
        return drop(Step::failed);
    }
    // A read-only file on disk would refuse the replacing move; it is replaced all the same, as the
    // person asked, and keeps its attribute when the move fails.
    if (attributes && (*attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesA(item.Target.c_str(), *attributes & ~FILE_ATTRIBUTE_READONLY);
    if (!moveOpenFile(out.get(), item.Target, replace)) {
        const DWORD error = GetLastError();
        if (attributes && (*attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesA(item.Target.c_str(), *attributes);
        if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
            reason = "a file of that name appeared there after the preview; it was left as it is";
        else
            reason = failureText("it could not replace the file on disk", error);
        return drop(Step::failed);
    }
    out.reset();
    // The original's read-only, hidden and system attributes come back once the file is in place (a
    // read-only temporary file could not be removed again after a failed move).
    if (item.Attributes != 0 && !SetFileAttributesA(item.Target.c_str(), item.Attributes)) {
        reason =
            failureText("it was restored, but its read-only, hidden or system attribute could not be set",
                        GetLastError());
        return Step::failed;
    }
    // Without the copy's time the restored file would pass for one changed after the backup.
    if (timeError != ERROR_SUCCESS) {
        reason = failureText("it was restored, but its time could not be set", timeError);
        return Step::failed;
    }
    return Step::done;
}

} // namespace

TRestoreReport RestoreFiles(const std::vector<TRestoreItem>& Items, const TSetProgress& Progress)
{
    TRestoreReport report;
    std::set<std::string> readyFolders;
    // Two files of a set may go back to one place (a file that two collectors copied): the later one
    // replaces what the earlier one wrote.
    const auto caseLess = [](const std::string& a, const std::string& b) {
        return core::compareTextAscii(a, b) < 0;
    };
    std::set<std::string, decltype(caseLess)> written(caseLess);
    for (const TRestoreItem& item : Items) {
        if (!item.Problem.empty() || item.Target.empty() || item.Source.empty()) {
            ++report.Skipped;
            continue;
        }
        std::string reason;
        const bool replace = item.OnDisk || written.contains(item.Target);
        const Step step = restoreOne(item, replace, readyFolders, report.Bytes, Progress, reason);
        if (step == Step::stopped) {
            report.Stopped = true;
            break;
        }
        if (step == Step::done) {
            ++report.Restored;
            written.insert(item.Target);
        } else
            report.Failures.push_back({item.Target, reason});
    }
    return report;
}

bool DeleteBackupSet(const std::string& Root, const std::string& Name)
{
    const std::optional<TBackupSetInfo> set = FindBackupSet(Root, Name);
    if (!set)
        return false;
    RemoveBackupSet(set->Path);
    return !platform::fileAttributes(set->Path).has_value();
}
