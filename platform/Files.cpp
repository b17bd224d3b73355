#include "platform/Files.h"

#include "core/Path.h"
#include "platform/WideText.h"

#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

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

bool forceFolders(std::string folder)
{
    while (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    if (folder.size() < 3 || directoryExists(folder))
        return true;
    const std::string parent = core::folderOf(folder);
    if (parent == folder)
        return true;
    if (!parent.empty() && !forceFolders(parent))
        return false;
    return CreateDirectoryA(folder.c_str(), nullptr) || directoryExists(folder);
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
// backslash) and its name as given; nullopt for a path that names no file.
std::optional<std::pair<std::string, std::string>> folderAndName(const std::string& path)
{
    char full[MAX_PATH * 4];
    char* namePart = nullptr;
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, &namePart);
    if (length == 0 || length >= sizeof full || namePart == nullptr || *namePart == '\0')
        return std::nullopt;
    return std::make_pair(std::string(full, static_cast<std::size_t>(namePart - full)),
                          std::string(namePart));
}

// The long name of the entry that folder + name names: a short (8.3) name
// resolves to the long one; the name as given when it cannot be looked up.
std::string longName(const std::string& folder, const std::string& name)
{
    char longPath[MAX_PATH * 4];
    const DWORD longLength = GetLongPathNameA((folder + name).c_str(), longPath, sizeof longPath);
    if (longLength == 0 || longLength >= sizeof longPath)
        return name;
    const std::string whole(longPath, longLength);
    return whole.substr(whole.find_last_of('\\') + 1);
}

// The attributes of an open file, from the handle alone (no volume query).
std::optional<DWORD> attributesOf(HANDLE file)
{
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    return basic.FileAttributes;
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

// The name of the object an open handle refers to, its volume named as the system names devices
// ("\Device\HarddiskVolume2\Temp\a.tmp" on Windows, "\??\C:\Temp\a.tmp" under Wine): where the handle
// resolves to, links and junctions on the way followed. One query of the handle; unlike
// GetFinalPathNameByHandle it neither asks the mount manager for a drive letter nor normalises each
// folder of the path. A name opened in its short (8.3) form may keep that form on Windows. Empty when
// it cannot be learnt.
std::wstring objectNameOf(HANDLE handle)
{
    alignas(OBJECT_NAME_INFORMATION) unsigned char
        small[sizeof(OBJECT_NAME_INFORMATION) + 1024 * sizeof(wchar_t)];
    std::vector<unsigned char> large;
    void* buffer = small;
    ULONG size = sizeof small;
    ULONG needed = 0;
    NTSTATUS status = NtQueryObject(handle, ObjectNameInformation, buffer, size, &needed);
    if (!NT_SUCCESS(status) && needed > size) {
        large.resize(needed);
        buffer = large.data();
        size = needed;
        status = NtQueryObject(handle, ObjectNameInformation, buffer, size, &needed);
    }
    if (!NT_SUCCESS(status))
        return {};
    const auto* info = static_cast<const OBJECT_NAME_INFORMATION*>(buffer);
    if (info->Name.Buffer == nullptr)
        return {};
    return std::wstring(info->Name.Buffer, info->Name.Length / sizeof(wchar_t));
}

// Compared as the file systems compare names: each character upper-cased, no linguistic rules.
bool sameName(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

// The object name of the folder (links and junctions followed: the folder is taken as given) with a
// trailing backslash; empty when it cannot be opened or named.
std::wstring folderObjectName(const std::string& folder)
{
    const FileHandle handle(CreateFileA(folder.c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle)
        return {};
    std::wstring name = objectNameOf(handle.get());
    if (!name.empty() && name.back() != L'\\')
        name += L'\\';
    return name;
}

// Whether the open file is the entry Name of Folder itself, not a place that a
// link leads to. The folder is resolved following links: it is taken as given.
// A name given in its short (8.3) form is compared in its long form too; the
// lookup of the long form, a search of the folder, is made only when the name
// as given does not match (most names are long already).
bool isOwnEntry(HANDLE file, const std::string& folder, const std::string& name)
{
    const std::wstring own = objectNameOf(file);
    const std::wstring place = folderObjectName(folder);
    if (own.empty() || place.empty())
        return false;
    return sameName(own, place + widen(name)) || sameName(own, place + widen(longName(folder, name)));
}

// The entry at path opened as a deletion opens it: with the right to delete (which a file in use
// without delete sharing refuses) and the link itself, never its target. Without
// FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened, so folders (and folder links) fail here, as
// they fail with the system's delete.
FileHandle openForDeletion(const std::string& path, DWORD access)
{
    return FileHandle(CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

} // namespace

bool deleteFile(const std::string& path, FileAttributesOnDelete attributes)
{
    const auto place = folderAndName(path);
    if (!place) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    const FileHandle file =
        openForDeletion(path, attributes == FileAttributesOnDelete::clear ? FILE_WRITE_ATTRIBUTES : 0);
    if (!file)
        return false;
    const auto current = attributesOf(file.get());
    if (!current)
        return false;
    if ((*current & FILE_ATTRIBUTE_DIRECTORY) || !isOwnEntry(file.get(), place->first, place->second)) {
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
    const auto place = folderAndName(path);
    if (!place)
        return std::nullopt;
    const FileHandle file = openForDeletion(path, 0);
    if (!file)
        return std::nullopt;
    const auto attributes = attributesOf(file.get());
    FILE_STANDARD_INFO standard{};
    if (!attributes ||
        !GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard))
        return std::nullopt;
    if ((*attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) ||
        !isOwnEntry(file.get(), place->first, place->second))
        return std::nullopt;
    return static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
}

// The second thread of DeletableEntries::sizes(): runs the work it is handed, alongside the caller.
class DeletableEntries::Helper {
public:
    Helper() : m_thread([this] { run(); }) {}
    ~Helper()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    // Runs `work` on the calling thread and on the helper's at once; returns when both are done, and
    // then rethrows what either run threw.
    void together(const std::function<void()>& work)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_work = &work;
            ++m_round;
        }
        m_wake.notify_one();
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_finished == m_round; });
        m_work = nullptr;
        if (!failure)
            failure = std::exchange(m_failure, nullptr);
        if (failure)
            std::rethrow_exception(failure);
    }

private:
    void run()
    {
        std::uint64_t seen = 0;
        for (;;) {
            const std::function<void()>* work = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [&] { return m_quit || m_round != seen; });
                if (m_quit)
                    return;
                seen = m_round;
                work = m_work;
            }
            std::exception_ptr failure;
            try {
                (*work)();
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_failure = failure;
                m_finished = seen;
            }
            m_done.notify_one();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    const std::function<void()>* m_work = nullptr;
    std::exception_ptr m_failure; // what the helper's last run threw
    std::uint64_t m_round = 0, m_finished = 0;
    bool m_quit = false;
    std::thread m_thread; // last: it starts once the rest is in place
};

DeletableEntries::DeletableEntries(std::string folder) : m_folder(includeTrailingBackslash(std::move(folder)))
{}

DeletableEntries::~DeletableEntries() = default;

const std::wstring& DeletableEntries::place()
{
    if (!m_place)
        m_place = folderObjectName(m_folder);
    return *m_place;
}

std::optional<std::uint64_t> DeletableEntries::judge(const std::wstring& place, const FoundFile& found) const
{
    if (place.empty() || (found.attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return std::nullopt;
    const FileHandle file = openForDeletion(m_folder + found.name, 0);
    if (!file || !sameName(objectNameOf(file.get()), place + widen(found.name)))
        return std::nullopt;
    return found.size;
}

std::optional<std::uint64_t> DeletableEntries::size(const FoundFile& found)
{
    return judge(place(), found);
}

std::vector<std::optional<std::uint64_t>> DeletableEntries::sizes(Entries first, Entries last)
{
    const std::wstring& where = place();
    const std::size_t count = static_cast<std::size_t>(last - first);
    std::vector<std::optional<std::uint64_t>> answers(count);
    // Each thread takes the next entry not yet taken, so neither waits long for the other's slow files.
    std::atomic<std::size_t> next{0};
    const std::function<void()> work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;)
            answers[i] = judge(where, first[static_cast<std::ptrdiff_t>(i)]);
    };
    if (count > 1 && !m_helper) {
        try {
            m_helper = std::make_unique<Helper>();
        } catch (const std::system_error&) {
            // No second thread to be had: this one judges them all.
        }
    }
    if (count > 1 && m_helper)
        m_helper->together(work);
    else
        work();
    return answers;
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
