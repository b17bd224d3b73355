// The clean-up's preview: it lists exactly what a real clean then removes, and removes nothing itself.
// The expected removals come from comparing the files and keys before and after a real clean, not from
// the cleaner's own answer.

#include "CleanerScenario.h"
#include "runner/PrivacyCleaner.h"
#include "shared/RegistryEnhanced.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace cleanertest;
using Paths = std::set<std::string>;

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Every file below folder (links as themselves, never entered), by full path.
void collectFiles(const std::string& folder, Paths& files)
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
            collectFiles(path, files);
        else
            files.insert(lower(path));
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// Every key and value below HKEY_CURRENT_USER\path, as "HKEY_CURRENT_USER\key" and "...\key\value".
void collectRegistry(const std::string& path, Paths& keys, Paths& values)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    const std::string where = "HKEY_CURRENT_USER\\" + path;
    keys.insert(lower(where));
    char name[16384];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        values.insert(lower(where + "\\" + std::string(name, size)));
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
    Paths files, keys, values;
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

Paths minus(const Paths& a, const Paths& b)
{
    Paths result;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(result, result.end()));
    return result;
}

class CleanPreview : public testing::Test {
protected:
    void SetUp() override
    {
        removeScenario();
        ASSERT_TRUE(seedScenario());
    }
    void TearDown() override { removeScenario(); }

    TRegistryEnhanced Reg;
};

// Every item on, on the seeded logon with its old, young, read-only, hidden and future files, plus links
// to old files outside: the preview changes nothing and lists exactly the files, keys and values that
// the clean then removes, and the preferences file whose lines it drops.
TEST_F(CleanPreview, ListsExactlyWhatTheCleanThenRemoves)
{
    ASSERT_TRUE(makeFolders(kRoot + "\\Outside"));
    ASSERT_TRUE(plantFile(kRoot + "\\Outside\\target.tmp", "outside", daysFromNow(-30)));
    ASSERT_TRUE(plantUnixLink(kRoot + "\\Outside\\target.tmp", kTemp + "\\link.tmp"));
    ASSERT_TRUE(plantUnixLink(kRoot + "\\Outside\\target.tmp", kRecent + "\\link.lnk"));
    ASSERT_TRUE(plantUnixLink(kRoot + "\\Outside", kCache + "\\FolderLink"));

    const Snapshot before = Snapshot::take();
    const std::vector<cleaner::Removal> listed = cleaner::PreviewPrivacyHistory(Reg, scenarioSettings());
    const Snapshot previewed = Snapshot::take();
    EXPECT_EQ(previewed.files, before.files);
    EXPECT_EQ(previewed.keys, before.keys);
    EXPECT_EQ(previewed.values, before.values);
    EXPECT_EQ(previewed.prefs, kPrefsText);
    EXPECT_FALSE(pathExists(kLogPath)) << "the preview wrote the activity log";

    TRunnerSettings settings = scenarioSettings();
    CleanPrivacyHistory(Reg, settings);
    const Snapshot after = Snapshot::take();
    ASSERT_EQ(after.prefs, kPrefsCleaned);

    Paths files, keys, values, prefs;
    for (const cleaner::Removal& r : listed) {
        switch (r.kind) {
        case cleaner::Removal::Kind::file:
            EXPECT_TRUE(files.insert(lower(r.path)).second) << "twice: " << r.path;
            break;
        case cleaner::Removal::Kind::registryKey:
            EXPECT_TRUE(keys.insert(lower(r.path)).second) << "twice: " << r.path;
            break;
        case cleaner::Removal::Kind::registryValue:
            EXPECT_TRUE(values.insert(lower(r.path)).second) << "twice: " << r.path;
            break;
        case cleaner::Removal::Kind::addressHistory:
            prefs.insert(lower(r.path));
            EXPECT_EQ(r.bytes, kPrefsText.size() - kPrefsCleaned.size()) << "the bytes the rewrite takes off";
            break;
        }
    }
    EXPECT_EQ(files, minus(before.files, after.files));
    EXPECT_EQ(keys, minus(before.keys, after.keys));
    EXPECT_EQ(values, minus(before.values, after.values));
    EXPECT_EQ(prefs, Paths{lower(kNetscapeUser + "\\prefs.js")});
    // The scenario's own plan, as a check that the comparison saw the clean at all.
    EXPECT_EQ(files.size(), scenarioFiles().removed.size());
    EXPECT_EQ(values.size(), 60u + 5u * 4u);
}

// The sizes are the files' sizes, and nothing is listed with every item off.
TEST_F(CleanPreview, CountsSizesAndListsNothingWhenEverythingIsOff)
{
    TRunnerSettings settings;
    EXPECT_TRUE(cleaner::PreviewPrivacyHistory(Reg, settings).empty());

    settings.NetScape_Cookies = 1;
    const std::vector<cleaner::Removal> listed = cleaner::PreviewPrivacyHistory(Reg, settings);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(lower(listed[0].path), lower(kNetscapeUser + "\\Cookies.txt"));
    EXPECT_EQ(listed[0].bytes, std::string("cookies").size());
    EXPECT_TRUE(pathExists(kNetscapeUser + "\\Cookies.txt"));
}

} // namespace
