#pragma once

#include "core/DateTime.h"
#include "platform/Handles.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Attribute bits as the directory search and GetFileAttributesA report them.
inline constexpr DWORD kFaReadOnly = FILE_ATTRIBUTE_READONLY;   // 0x01
inline constexpr DWORD kFaHidden = FILE_ATTRIBUTE_HIDDEN;       // 0x02
inline constexpr DWORD kFaSysFile = FILE_ATTRIBUTE_SYSTEM;      // 0x04
inline constexpr DWORD kFaVolumeId = 0x08;                      // never reported by today's systems
inline constexpr DWORD kFaDirectory = FILE_ATTRIBUTE_DIRECTORY; // 0x10
inline constexpr DWORD kFaArchive = FILE_ATTRIBUTE_ARCHIVE;     // 0x20
// Every kind of entry: read-only, hidden, system, volume label, folder, archive.
inline constexpr DWORD kFaAnyFile = 0x3F;

// The attributes of a file or folder; nullopt when it cannot be reached.
std::optional<DWORD> fileAttributes(const std::string& path);
// Sets the attributes; 0 clears them all. False on failure.
bool setFileAttributes(const std::string& path, DWORD attributes);
// True for an existing file that is not a folder.
bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);
// Creates the folder and every missing folder above it; true when it exists afterwards.
bool forceFolders(std::string folder);
// What deleteFile does with a read-only, hidden or system file.
enum class FileAttributesOnDelete {
    keep,  // a read-only file is refused, as the system's own delete refuses it
    clear, // the attributes are cleared first, so a read-only file goes too
};

// Deletes one file (never a folder), and never what a link points to: the file
// is opened as itself (a link as the link, where the system supports that) and
// deleted through that handle only when the handle resolves to the file's own
// place, its folder's resolved path followed by its name. A file link that the
// system can open only at its target (Wine's symbolic links) is left alone and
// reported as a failed deletion. The folders on the way are taken as they are,
// links and junctions included: only the file itself is checked. Attributes are
// cleared only once the file has passed that check, so a link's target keeps
// its own. False on failure (missing, a folder, in use, read-only with keep,
// a link), with the system's error code as the last error.
bool deleteFile(const std::string& path, FileAttributesOnDelete attributes = FileAttributesOnDelete::keep);

// The checks of deleteFile (keep) without the deletion: the size in bytes of the file that deleteFile
// would delete now, nullopt where it would refuse (missing, a folder, a link, read-only, or no right
// to delete it). A file that another program holds open may still fail to delete later.
std::optional<std::uint64_t> deletableFileSize(const std::string& path);

// The path that the system resolves path to, without the "\\?\" prefix. With
// followLinks false a link or junction is opened as itself where the system
// supports that (Windows); Wine resolves file links to their targets either way.
// nullopt when the path cannot be opened or resolved.
std::optional<std::string> resolvedPath(const std::string& path, bool followLinks);

// The absolute form of a path (relative to the current folder); the path as given when the system cannot
// form it.
std::string fullPath(const std::string& path);

// Appends a backslash unless the text already ends in one (an empty text becomes "\").
std::string includeTrailingBackslash(std::string path);
// "." and "..", the entries a search of a folder reports for itself and its parent.
bool isDotEntry(const std::string& name);

// A UTC file time as a local date-time to the millisecond; nullopt on a failed conversion.
std::optional<core::TDateTime> fileTimeToLocalDateTime(const FILETIME& time);

struct FoundFile {
    std::string name; // the name alone, without the folder
    DWORD attributes = 0;
    FILETIME lastWriteTime{}; // UTC
    std::uint64_t size = 0;
};

// The checks of deletableFileSize for the entries that searches of one folder report, for walks over
// large folders: the folder is resolved once, when the first entry is checked, and the search's
// attributes, size and long name stand for each file's, so a folder or a read-only file is refused
// without opening it. Every other file is opened, to learn whether this program may delete it (in use,
// or no right to), and the place its handle resolves to is compared with the folder's, so that a link
// is refused as deleteFile refuses it (Wine reports a file link with its target's attributes).
class DeletableEntries {
public:
    explicit DeletableEntries(std::string folder);
    ~DeletableEntries();
    DeletableEntries(const DeletableEntries&) = delete;
    DeletableEntries& operator=(const DeletableEntries&) = delete;

    // The folder, with its trailing backslash.
    const std::string& folder() const { return m_folder; }
    // deletableFileSize(folder() + found.name).
    std::optional<std::uint64_t> size(const FoundFile& found);

    using Entries = std::vector<FoundFile>::const_iterator;
    // size() for each entry of [first, last), in their order. This thread and a second one (started by
    // the first call, ended with the object) take the entries in turn: most of a file's time is spent
    // waiting for the system's calls, which two threads overlap. Callers that must answer quickly (a
    // stop) pass a few hundred entries at a time.
    std::vector<std::optional<std::uint64_t>> sizes(Entries first, Entries last);

private:
    // The folder's resolved name with its trailing backslash; resolved on first use, empty when it
    // cannot be.
    const std::wstring& place();
    // size() against the folder's resolved name; touches nothing of the object, for the second thread.
    std::optional<std::uint64_t> judge(const std::wstring& place, const FoundFile& found) const;

    class Helper;

    std::string m_folder;
    std::optional<std::wstring> m_place;
    std::unique_ptr<Helper> m_helper; // the second thread of sizes()
};

// A directory search over FindFirstFileA/FindNextFileA. An entry is reported
// when it carries none of the hidden, system, volume and folder bits that
// allowedAttributes leaves out, so kFaAnyFile reports everything and 0 only
// plain files. "." and ".." are reported like any entry when the pattern matches
// them. The search handle is closed when the object goes.
class FileSearch {
public:
    explicit FileSearch(const std::string& pattern, DWORD allowedAttributes = kFaAnyFile);

    // The next entry; nullopt at the end (or when the first look found nothing).
    std::optional<FoundFile> next();

private:
    FindHandle m_handle;
    WIN32_FIND_DATAA m_data{};
    bool m_pending = false; // m_data holds an entry not yet handed out
    DWORD m_excluded;
};

} // namespace platform
