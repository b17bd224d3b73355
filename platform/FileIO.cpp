#include "platform/FileIO.h"

#include "core/Path.h"
#include "platform/Files.h"
#include "platform/Handles.h"

#include <algorithm>
#include <new>

namespace platform {

namespace {

// Large reads and writes go in pieces the 32-bit length of ReadFile/WriteFile can carry.
constexpr std::size_t kChunk = 1u << 20;

bool writeFully(HANDLE file, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        const DWORD want = static_cast<DWORD>(std::min(bytes.size() - done, kChunk));
        if (!WriteFile(file, bytes.data() + done, want, &wrote, nullptr) || wrote == 0)
            return false;
        done += wrote;
    }
    return FlushFileBuffers(file) != FALSE;
}

} // namespace

std::optional<std::string> readAll(const std::string& path, DWORD shareMode)
{
    const FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, shareMode, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return std::nullopt;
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
                return std::nullopt;
            if (got == 0)
                return bytes;
            bytes.append(chunk.data(), got);
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

bool writeAll(const std::string& path, std::string_view bytes, DWORD attributes)
{
    // Windows refuses to move over a read-only file, Wine does not: refuse here on both.
    if (const auto existing = fileAttributes(path);
        existing && (*existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    std::string folder = core::folderOf(path);
    if (folder.empty())
        folder = ".";
    char temporary[MAX_PATH + 1] = {};
    if (!GetTempFileNameA(folder.c_str(), "qx", 0, temporary))
        return false;
    bool written = false;
    {
        const FileHandle file(CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        written = file && writeFully(file.get(), bytes);
    }
    const bool replaced =
        written && setFileAttributes(temporary, attributes) &&
        MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!replaced)
        deleteFile(temporary, FileAttributesOnDelete::clear);
    return replaced;
}

} // namespace platform
