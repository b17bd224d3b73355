#pragma once

// Small Win32 helpers for tests that seed files, folders and registry values
// and look at what a run left behind. They use Win32 and the platform's file
// helpers and throw nothing, so the in-process tests and the end-to-end tests
// share them.

#include "platform/FileIO.h"
#include "platform/Files.h"
#include "platform/Handles.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace qxtest {

// ---- times --------------------------------------------------------------------

inline constexpr std::int64_t kTicksPerDay = 864000000000LL;

inline FILETIME fileTimeFromTicks(std::uint64_t ticks)
{
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

inline std::uint64_t nowUtcTicks()
{
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// Now moved by a number of days (negative: in the past), as UTC ticks.
inline std::uint64_t daysFromNow(double days)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(nowUtcTicks()) +
                                      static_cast<std::int64_t>(days * static_cast<double>(kTicksPerDay)));
}

// Works for folders too.
inline bool setLastWriteTime(const std::string& path, std::uint64_t utcTicks)
{
    const platform::FileHandle file(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file)
        return false;
    const FILETIME ft = fileTimeFromTicks(utcTicks);
    return SetFileTime(file.get(), nullptr, nullptr, &ft) != 0;
}

// ---- files and folders -----------------------------------------------------------

inline DWORD attributesOf(const std::string& path)
{
    return GetFileAttributesA(path.c_str());
}

inline bool pathExists(const std::string& path)
{
    return attributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

inline bool isFolder(const std::string& path)
{
    const DWORD a = attributesOf(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// A full path "X:\..." with every missing folder on the way.
inline bool makeFolders(const std::string& path)
{
    for (std::size_t pos = path.find('\\', 3);; pos = path.find('\\', pos + 1)) {
        const std::string part = path.substr(0, pos);
        if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        if (pos == std::string::npos)
            return true;
    }
}

// A file with its content and then its attributes (an existing one is cleared
// first: a read-only file refuses to be replaced).
inline bool writeFile(const std::string& path, const std::string& bytes,
                      DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return platform::writeAll(path, bytes, attributes);
}

// The whole file, read while others may go on writing it (the log of a running program).
inline bool readFile(const std::string& path, std::string& bytes)
{
    auto read = platform::readAll(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (!read)
        return false;
    bytes = std::move(*read);
    return true;
}

// The lines of a file without their CR LF ends, read as readFile reads it; none when it is missing.
inline std::vector<std::string> fileLines(const std::string& path)
{
    std::string text;
    std::vector<std::string> lines;
    if (!readFile(path, text))
        return lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Calls `visit(path, found)` for every file below `folder`, its folders' files included; a link is visited
// as a file of its own and never entered.
template <typename Visit> void forEachFileBelow(const std::string& folder, Visit&& visit)
{
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + "\\" + name;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            forEachFileBelow(path, visit);
        else
            visit(path, static_cast<const WIN32_FIND_DATAA&>(found));
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// The size a directory search reports for a file.
inline std::uint64_t foundSize(const WIN32_FIND_DATAA& found)
{
    return (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
}

// Removes a folder with everything in it, read-only files included. Links are
// never entered, and a folder link keeps its attributes (changing them may reach
// its target); it is removed as a link where the system can.
inline void removeTree(const std::string& path)
{
    const DWORD attributes = attributesOf(path);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        platform::deleteFile(path, platform::FileAttributesOnDelete::clear);
        return;
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        WIN32_FIND_DATAA found{};
        const platform::FindHandle search(FindFirstFileA((path + "\\*").c_str(), &found));
        if (search) {
            do {
                const std::string name = found.cFileName;
                if (name != "." && name != "..")
                    removeTree(path + "\\" + name);
            } while (FindNextFileA(search.get(), &found));
        }
    }
    RemoveDirectoryA(path.c_str());
}

// The names in a folder, without "." and "..", sorted case-insensitively.
inline std::vector<std::string> folderNames(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    const platform::FindHandle search(FindFirstFileA((folder + "\\*").c_str(), &found));
    if (!search)
        return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (FindNextFileA(search.get(), &found));
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });
    return names;
}

// ---- links planted from the Unix side (Wine only) ------------------------------

// The Unix path of a Windows path, through Wine's own kernel32 export; empty
// when not running under Wine.
inline std::string unixPathOf(const std::string& windowsPath)
{
    using ToUnix = char*(CDECL*)(const WCHAR*);
    const auto toUnix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix)
        return {};
    std::wstring wide(windowsPath.size() + 1, L'\0');
    const int n =
        MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    if (n <= 0)
        return {};
    char* unix = toUnix(wide.c_str());
    if (!unix)
        return {};
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// Starts a Unix command line. Wine neither waits for a Unix child nor hands
// back real handles for it (what lands in PROCESS_INFORMATION is not ours to
// wait on or close), so callers poll for the outcome themselves.
inline bool runUnix(std::string command)
{
    // The child gets the null device for its standard streams rather than ours.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE null = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, OPEN_EXISTING, 0, nullptr);
    if (null == INVALID_HANDLE_VALUE)
        return false;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = null;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    CloseHandle(null);
    return started != FALSE;
}

// Makes Link a symbolic link to Target by running the Unix "ln -s" (Wine
// cannot make links through Win32). False when that is not possible here;
// the paths must not contain blanks.
inline bool plantUnixLink(const std::string& target, const std::string& link)
{
    const std::string unixTarget = unixPathOf(target);
    // The link does not exist yet: name it through its folder.
    const std::size_t cut = link.find_last_of('\\');
    const std::string unixFolder = unixPathOf(link.substr(0, cut));
    if (unixTarget.empty() || unixFolder.empty())
        return false;
    if (!runUnix("Z:\\bin\\ln -s " + unixTarget + " " + unixFolder + "/" + link.substr(cut + 1)))
        return false;
    // Wine does not wait for a Unix child: wait for the link to show.
    for (int i = 0; i < 500 && !pathExists(link); ++i)
        Sleep(10);
    return pathExists(link);
}

// Removes a folder tree from the Unix side first, where planted links go as
// links (deleting a file link through Win32 under Wine deletes its target),
// then whatever is left through Win32. Only for a folder directly below C:
// whose name has no blanks. Wine does not wait for a Unix child, so the
// removal is awaited here.
inline void removeTreeFromUnix(const std::string& folder)
{
    const std::string unixPath = unixPathOf(folder);
    const std::size_t cut = folder.find_last_of('\\');
    const bool topLevel = folder.rfind("C:\\", 0) == 0 && cut == 2 && folder.size() > 3;
    if (topLevel && pathExists(folder) && !unixPath.empty() && unixPath.find(' ') == std::string::npos &&
        unixPath.size() > folder.size() - 3 &&
        unixPath.compare(unixPath.size() - (folder.size() - 2), std::string::npos, "/" + folder.substr(3)) ==
            0 &&
        runUnix("Z:\\bin\\rm -rf " + unixPath)) {
        for (int i = 0; i < 500 && pathExists(folder); ++i)
            Sleep(10);
    }
    removeTree(folder);
}

// ---- registry values -------------------------------------------------------------

// Sets a value, creating its key (and the keys above it) where missing.
inline bool setRegValue(HKEY root, const std::string& key, const std::string& name, DWORD type,
                        const void* data, DWORD size)
{
    HKEY raw = nullptr;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const platform::RegKey h(raw);
    return RegSetValueExA(h.get(), name.c_str(), 0, type, static_cast<const BYTE*>(data), size) ==
           ERROR_SUCCESS;
}

inline bool setRegString(HKEY root, const std::string& key, const std::string& name, const std::string& text)
{
    return setRegValue(root, key, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

inline bool setRegDword(HKEY root, const std::string& key, const std::string& name, DWORD value)
{
    return setRegValue(root, key, name, REG_DWORD, &value, sizeof value);
}

} // namespace qxtest
