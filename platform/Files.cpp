#include "platform/Files.h"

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

bool deleteFile(const std::string& path)
{
    return DeleteFileA(path.c_str()) != FALSE;
}

std::string includeTrailingBackslash(std::string path)
{
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return path;
}

bool isDotEntry(const std::string& name)
{
    return name == "." || name == "..";
}

std::optional<std::uint32_t> fileTimeToLocalDosDateTime(const FILETIME& time)
{
    FILETIME local;
    WORD date = 0, clock = 0;
    if (!FileTimeToLocalFileTime(&time, &local) || !FileTimeToDosDateTime(&local, &date, &clock))
        return std::nullopt;
    return static_cast<std::uint32_t>(date) << 16 | clock;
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

std::vector<FoundFile> findFiles(const std::string& pattern, DWORD allowedAttributes)
{
    std::vector<FoundFile> all;
    FileSearch search(pattern, allowedAttributes);
    while (auto f = search.next())
        all.push_back(std::move(*f));
    return all;
}

} // namespace platform
