/*
 * Reads whole files, replaces file contents and turns system error codes into text. A replacement
 * is written in full to a temporary file beside the target and then moved over it, so the steps
 * must stay in that order: write, flush, close, move. Both file functions report failure through
 * their return value and put the reason in the caller's string.
 */
#include "platform/FileText.h"

#include "platform/Handles.h"

#include <algorithm>

namespace platform {

namespace {

// The folder part of a path, with its backslash; "." for a bare name.
std::string folderOf(const std::string& path)
{
    // The colon counts as a separator too, so "C:a.txt" gives "C:" and the drive is not lost.
    const auto cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
}

bool writeAll(HANDLE file, std::string_view data)
{
    while (!data.empty()) {
        // The cap of 1 MiB keeps a size beyond 32 bits from being cut off by the cast; 2.5 MiB
        // goes out as 1, 1 and 0.5 when each write is complete.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(data.size(), 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0)
            return false;
        // Advances by what was really written, so a partial write continues from where it stopped.
        data.remove_prefix(written);
    }
    return true;
}

} // namespace

std::string systemErrorText(DWORD code)
{
    char buffer[512];
    // No arguments are passed for placeholders such as %1, so they must be left unexpanded.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                             buffer, sizeof buffer, nullptr);
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n' || buffer[n - 1] == ' '))
        --n;
    if (n == 0)
        return "system error " + std::to_string(code);
    return std::string(buffer, n);
}

std::optional<std::string> readWholeFile(const std::string& path, std::string& error)
{
    FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        error = systemErrorText(GetLastError());
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
            error = systemErrorText(GetLastError());
            return std::nullopt;
        }
        // A successful read of zero bytes is the end of the file; an empty file therefore gives an
        // empty string, not nullopt.
        if (got == 0)
            return text;
        text.append(buffer, got);
    }
}

bool replaceFileContents(const std::string& path, std::string_view data, std::string& error)
{
    char temporary[MAX_PATH];
    // With 0 as the number the system picks an unused name and creates the file, which reserves it
    // until it is opened below.
    if (!GetTempFileNameA(folderOf(path).c_str(), "qxt", 0, temporary)) {
        error = "cannot create a file in the folder of " + path + ": " + systemErrorText(GetLastError());
        return false;
    }
    bool written = false;
    {
        FileHandle file(
            CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        written = file && writeAll(file.get(), data) && FlushFileBuffers(file.get());
        if (!written)
            error = "cannot write " + std::string(temporary) + ": " + systemErrorText(GetLastError());
    }
    // The handle is closed by now; it was opened without sharing, so while open it would block
    // both this move and the deletion below.
    if (written &&
        !MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = "cannot replace " + path + ": " + systemErrorText(GetLastError());
        written = false;
    }
    if (!written)
        DeleteFileA(temporary);
    return written;
}

} // namespace platform
