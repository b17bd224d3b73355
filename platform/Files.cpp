#include "platform/Files.h"

#include "core/Path.h"

namespace platform {

std::optional<DWORD> fileAttributes(const std::string& path)
{
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return a;
}

bool setFileAttributes(const std::string& path, DWORD attributes)
{
    // The system spells "no attributes" as FILE_ATTRIBUTE_NORMAL.
    return SetFileAttributesA(path.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes) != FALSE;
}

bool fileExists(const std::string& path)
{
    const auto a = fileAttributes(path);
    return a && (*a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool directoryExists(const std::string& path)
{
    const auto a = fileAttributes(path);
    return a && (*a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

std::optional<std::string> resolvedPathOf(HANDLE file)
{
    char buffer[MAX_PATH * 4];
    const DWORD length =
        GetFinalPathNameByHandleA(file, buffer, sizeof buffer, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= sizeof buffer)
        return std::nullopt;
    std::string resolved(buffer, length);
    if (resolved.rfind("\\\\?\\UNC\\", 0) == 0)
        resolved = "\\\\" + resolved.substr(8);
    else if (resolved.rfind("\\\\?\\", 0) == 0)
        resolved = resolved.substr(4);
    return resolved;
}

// The absolute form of path split into its folder (with its trailing
// backslash) and its long name; nullopt for a path that names no file.
std::optional<std::pair<std::string, std::string>> folderAndLongName(const std::string& path)
{
    char full[MAX_PATH * 4];
    char* namePart = nullptr;
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, &namePart);
    if (length == 0 || length >= sizeof full || namePart == nullptr || *namePart == '\0')
        return std::nullopt;
    std::string folder(full, static_cast<std::size_t>(namePart - full));
    std::string name = namePart;
    // A short (8.3) name resolves to the long one.
    char longPath[MAX_PATH * 4];
    const DWORD longLength = GetLongPathNameA(full, longPath, sizeof longPath);
    if (longLength > 0 && longLength < sizeof longPath) {
        const std::string whole(longPath, longLength);
        name = whole.substr(whole.find_last_of('\\') + 1);
    }
    return std::make_pair(std::move(folder), std::move(name));
}

} // namespace

std::string fullPath(const std::string& path)
{
    char buffer[MAX_PATH * 4];
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    if (n == 0 || n >= sizeof buffer)
        return path;
    return std::string(buffer, n);
}

namespace {

bool sameText(const std::string& a, const std::string& b)
{
    return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

// Whether the open file is the entry Name of Folder itself, not a place that a
// link leads to. The folder is resolved following links: it is taken as given.
bool isOwnEntry(HANDLE file, const std::string& folder, const std::string& name)
{
    const auto own = resolvedPathOf(file);
    const auto where = resolvedPath(folder, true);
    if (!own || !where)
        return false;
    return sameText(*own, includeTrailingBackslash(*where) + name);
}

} // namespace

bool deleteFile(const std::string& path, FileAttributesOnDelete attributes)
{
    const auto place = folderAndLongName(path);
    if (!place) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, so folders
    // (and folder links) fail here, as they fail with the system's delete.
    DWORD access = DELETE | FILE_READ_ATTRIBUTES;
    if (attributes == FileAttributesOnDelete::clear)
        access |= FILE_WRITE_ATTRIBUTES;
    const FileHandle file(CreateFileA(path.c_str(), access,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info))
        return false;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !isOwnEntry(file.get(), place->first, place->second)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (attributes == FileAttributesOnDelete::clear) {
        FILE_BASIC_INFO basic{}; // zero times stay as they are
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        if (!SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic))
            return false;
    }
    // The file goes when the handle closes, as with the system's delete.
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition) !=
           FALSE;
}

std::optional<std::uint64_t> deletableFileSize(const std::string& path)
{
    const auto place = folderAndLongName(path);
    if (!place)
        return std::nullopt;
    const FileHandle file(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info))
        return std::nullopt;
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) ||
        !isOwnEntry(file.get(), place->first, place->second))
        return std::nullopt;
    return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

std::optional<std::string> resolvedPath(const std::string& path, bool followLinks)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const FileHandle file(CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, flags, nullptr));
    if (!file)
        return std::nullopt;
    return resolvedPathOf(file.get());
}

std::string includeTrailingBackslash(std::string path)
{
    return core::withTrailingBackslash(path);
}

bool isDotEntry(const std::string& name)
{
    return name == "." || name == "..";
}

std::optional<core::TDateTime> fileTimeToLocalDateTime(const FILETIME& time)
{
    FILETIME local;
    SYSTEMTIME st;
    if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToSystemTime(&local, &st))
        return std::nullopt;
    const auto date = core::tryEncodeDate(st.wYear, st.wMonth, st.wDay);
    const auto clock = core::tryEncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
    if (!date || !clock)
        return std::nullopt;
    return *date + *clock;
}

FileSearch::FileSearch(const std::string& pattern, DWORD allowedAttributes)
    : m_excluded(~allowedAttributes & (kFaHidden | kFaSysFile | kFaVolumeId | kFaDirectory))
{
    m_handle.reset(FindFirstFileA(pattern.c_str(), &m_data));
    m_pending = static_cast<bool>(m_handle);
}

std::optional<FoundFile> FileSearch::next()
{
    while (m_handle) {
        if (!m_pending && !FindNextFileA(m_handle.get(), &m_data)) {
            m_handle.reset();
            break;
        }
        m_pending = false;
        if (m_data.dwFileAttributes & m_excluded)
            continue;
        FoundFile f;
        f.name = m_data.cFileName;
        f.attributes = m_data.dwFileAttributes;
        f.lastWriteTime = m_data.ftLastWriteTime;
        f.size = static_cast<std::uint64_t>(m_data.nFileSizeHigh) << 32 | m_data.nFileSizeLow;
        return f;
    }
    return std::nullopt;
}

} // namespace platform
