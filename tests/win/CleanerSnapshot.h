#pragma once

// What the clean-up's places hold, taken before and after a clean so that a test knows what the clean
// removed without asking the cleaner: every file below the scenario's root with its size, and every
// key and value below the history keys of HKEY_CURRENT_USER with its data size. Paths are lower case,
// in the forms the preview lists ("C:\...\name", "HKEY_CURRENT_USER\key" and "...\key\value").
// Win32 only, so the in-process tests and the end-to-end tests share it.

#include "CleanerScenario.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cleanertest {

// Path -> bytes (files: their size; values: their data size; keys: 0).
using Sizes = std::map<std::string, std::uint64_t>;

inline std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Every file below folder (links as themselves, never entered).
inline void collectFiles(const std::string& folder, Sizes& files)
{
    qxtest::forEachFileBelow(folder, [&](const std::string& path, const WIN32_FIND_DATAA& found) {
        files[lower(path)] = qxtest::foundSize(found);
    });
}

// Every key and value below HKEY_CURRENT_USER\path.
inline void collectRegistry(const std::string& path, Sizes& keys, Sizes& values)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    const std::string where = "HKEY_CURRENT_USER\\" + path;
    keys[lower(where)] = 0;
    char name[16384];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // The size of the data as read (a text's size in this program's code page).
        std::vector<BYTE> data(1 << 16);
        DWORD bytes = static_cast<DWORD>(data.size());
        RegQueryValueExA(key, name, nullptr, nullptr, data.data(), &bytes);
        values[lower(where + "\\" + std::string(name, size))] = bytes;
    }
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        subkeys.emplace_back(name, size);
    }
    RegCloseKey(key);
    for (const std::string& sub : subkeys)
        collectRegistry(path + "\\" + sub, keys, values);
}

struct Snapshot {
    Sizes files, keys, values;
    std::string prefs;

    static Snapshot take()
    {
        Snapshot s;
        collectFiles(kRoot, s.files);
        for (const std::string& key : {kTelnetKey, kExplorerKey, kInternetExplorerKey, kNetworkKey})
            collectRegistry(key, s.keys, s.values);
        readFile(kNetscapeUser + "\\prefs.js", s.prefs);
        return s;
    }
};

// The entries of `before` that `after` no longer has, with their sizes from before.
inline Sizes removedEntries(const Sizes& before, const Sizes& after)
{
    Sizes gone;
    for (const auto& [path, bytes] : before)
        if (after.find(path) == after.end())
            gone.emplace(path, bytes);
    return gone;
}

} // namespace cleanertest
