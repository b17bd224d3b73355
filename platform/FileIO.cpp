#include "platform/FileIO.h"

#include "core/Path.h"
#include "platform/Files.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace platform {

namespace {

// Large reads go in pieces the 32-bit length of ReadFile can carry.
constexpr std::size_t kChunk = 1u << 20;

// The writer's buffer: big enough that a write call carries a good share of a large file,
// small enough that its pages stay the same few.
constexpr std::size_t kWriteBuffer = 256 * 1024;

// Marks the open file to be removed when its last handle closes (the process's end
// included), or takes the mark away again.
bool setRemoveOnClose(HANDLE file, bool remove)
{
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
}

// "~qx" with the process id and a count: unique among the writers of this process, and
// CREATE_NEW tries the next count where another process's file has the name.
std::string temporaryNameIn(const std::string& folder)
{
    static std::atomic<unsigned> count{0};
    char name[40];
    wsprintfA(name, "~qx%lx-%x.tmp", GetCurrentProcessId(), count++);
    return core::joinPath(folder, name);
}

// Removes the temporary files that writers which died left in `folder`: a kill in the instants
// around making or committing one leaves it behind. A file that any process still holds open (a
// live writer's) cannot be opened unshared, and so is left alone; a read-only one is left too.
void removeAbandonedTemporaries(const std::string& folder)
{
    WIN32_FIND_DATAA found{};
    const FindHandle find(FindFirstFileA(core::joinPath(folder, "~qx*-*.tmp").c_str(), &found));
    if (!find)
        return;
    do {
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
            continue;
        const std::string path = core::joinPath(folder, found.cFileName);
        FileHandle abandoned(CreateFileA(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    } while (FindNextFileA(find.get(), &found));
}

} // namespace

std::optional<std::string> readAll(const std::string& path, DWORD shareMode)
{
    FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, shareMode, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        return std::nullopt;
    // The reason survives the closing of the file.
    const auto failed = [&file](DWORD error) -> std::optional<std::string> {
        file.reset();
        SetLastError(error);
        return std::nullopt;
    };
    // A file too large for memory is a failed read like any other.
    try {
        std::string bytes;
        LARGE_INTEGER size{};
        if (GetFileSizeEx(file.get(), &size) && size.QuadPart > 0 &&
            static_cast<unsigned long long>(size.QuadPart) < bytes.max_size())
            bytes.reserve(static_cast<std::size_t>(size.QuadPart));
        // Read to the end rather than to the size seen at the start: the file may grow meanwhile.
        std::string chunk(kChunk, '\0');
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &got, nullptr))
                return failed(GetLastError());
            if (got == 0)
                return bytes;
            bytes.append(chunk.data(), got);
        }
    } catch (const std::bad_alloc&) {
        return failed(ERROR_NOT_ENOUGH_MEMORY);
    }
}

FileReplacement::FileReplacement(std::string target) : m_target(std::move(target))
{
    // A device name would reach the device, under any form of the path.
    if (core::isDeviceName(m_target)) {
        m_failedToCreate = true;
        fail(ERROR_INVALID_NAME);
        return;
    }
    if (const auto existing = fileAttributes(m_target)) {
        if (*existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) {
            m_failedToCreate = true;
            fail(ERROR_ACCESS_DENIED);
            return;
        }
        m_targetAttributes = *existing;
    }
    std::string folder = core::folderOf(m_target);
    if (folder.empty())
        folder = ".";
    removeAbandonedTemporaries(folder);
    // Others may rename or remove the file (the commit moves it while it is open), not read
    // or write it. It is marked for removal at once, so a writer that dies leaves nothing.
    for (int attempt = 0; attempt < 100 && !m_file; ++attempt) {
        m_temporary = temporaryNameIn(folder);
        m_file.reset(CreateFileA(m_temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!m_file && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    if (!m_file) {
        m_failedToCreate = true;
        fail(GetLastError());
        return;
    }
    if (!setRemoveOnClose(m_file.get(), true)) {
        m_failedToCreate = true;
        fail(GetLastError());
        return;
    }
    try {
        m_buffer.resize(kWriteBuffer);
    } catch (const std::bad_alloc&) {
        m_failedToCreate = true;
        fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

FileReplacement::~FileReplacement()
{
    if (!m_file)
        return;
    // Not committed: the mark may have been taken away for a move that failed.
    const bool marked = setRemoveOnClose(m_file.get(), true);
    m_file.reset();
    if (!marked)
        deleteFile(m_temporary, FileAttributesOnDelete::clear);
}

bool FileReplacement::fail(DWORD error)
{
    if (m_error == ERROR_SUCCESS)
        m_error = error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error;
    return false;
}

bool FileReplacement::writeBuffer()
{
    std::size_t done = 0;
    while (done < m_used) {
        DWORD wrote = 0;
        if (!WriteFile(m_file.get(), m_buffer.data() + done, static_cast<DWORD>(m_used - done), &wrote,
                       nullptr))
            return fail(GetLastError());
        if (wrote == 0)
            return fail(ERROR_WRITE_FAULT);
        done += wrote;
    }
    m_used = 0;
    return true;
}

bool FileReplacement::write(const void* data, std::size_t size)
{
    const char* from = static_cast<const char*>(data);
    while (*this && size > 0) {
        const std::size_t n = std::min(size, m_buffer.size() - m_used);
        std::memcpy(m_buffer.data() + m_used, from, n);
        m_used += n;
        from += n;
        size -= n;
        if (m_used == m_buffer.size())
            writeBuffer();
    }
    return static_cast<bool>(*this);
}

bool FileReplacement::commit(DWORD attributes, Durability durability)
{
    if (!*this || !m_file || !writeBuffer())
        return false;
    if (durability == Durability::disk && !FlushFileBuffers(m_file.get()))
        return fail(GetLastError());
    FILE_BASIC_INFO basic{}; // zero times stay as they are
    basic.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(m_file.get(), FileBasicInfo, &basic, sizeof basic))
        return fail(GetLastError());
    if (!setRemoveOnClose(m_file.get(), false))
        return fail(GetLastError());
    if (!MoveFileExA(m_temporary.c_str(), m_target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return fail(GetLastError());
    m_file.reset();
    return true;
}

bool writeAll(const std::string& path, std::string_view bytes, DWORD attributes)
{
    DWORD error = ERROR_SUCCESS;
    {
        FileReplacement file(path);
        if (file.write(bytes) && file.commit(attributes))
            return true;
        error = file.error();
    }
    // The reason survives the removal of the temporary file.
    SetLastError(error);
    return false;
}

} // namespace platform
