#include "logon/PrivacyCleaner.h"

#include "tests/win/CleanerScenario.h"

#include "shared/RegistryEnhanced.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace cleanertest;

namespace {

TRunnerSettings allFlagsOff()
{
    TRunnerSettings s = scenarioSettings();
    s.Telnet_History = s.Clear_Doc = s.Find_Computer = s.Find_Files = s.IE_History = s.Network_Conn =
        s.Run_History = s.NetScape_History = s.TEMPWin = s.NetScape_Cookies = s.NSCache = 0;
    return s;
}

std::string fileText(const std::string& path)
{
    std::string text;
    EXPECT_TRUE(readFile(path, text)) << path;
    return text;
}

// Every scenario runs against the prefix's real registry and C: drive and
// leaves neither behind.
class PrivacyCleaner : public testing::Test {
protected:
    void SetUp() override
    {
        removeScenario();
        ASSERT_TRUE(seedScenario());
    }
    void TearDown() override { removeScenario(); }

    std::vector<std::string> run(TRunnerSettings settings)
    {
        CleanPrivacyHistory(Reg, settings);
        m_settingsAfter = settings;
        return readLogEvents();
    }

    TRegistryEnhanced Reg;
    TRunnerSettings m_settingsAfter;
};

TEST_F(PrivacyCleaner, FullRun_RemovesEveryHistoryAndLogsEachItemInOrder)
{
    std::vector<bool> dated;
    CleanPrivacyHistory(Reg, m_settingsAfter = scenarioSettings());
    std::vector<std::string> events = readLogEvents(&dated);

    EXPECT_EQ(events, scenarioLogEvents());
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(events[i]);
        EXPECT_EQ(dated[i], events[i].rfind("Error deleting ", 0) != 0);
    }
    for (const std::string& problem : scenarioProblems())
        ADD_FAILURE() << problem;

    // The untouched bytes of the rewritten preferences and the files beside it.
    EXPECT_EQ(fileText(kOtherNetscapeUser + "\\Cookies.txt"), "other cookies");
    EXPECT_EQ(fileText(kTemp + "\\six-days.tmp"), "t6");

    // A cache age of 0 counts as one day, and the settings keep that.
    EXPECT_EQ(m_settingsAfter.TEMPNS_Age, 1);
    EXPECT_EQ(m_settingsAfter.TEMPWin_Age, 7);
    // The last item to set the registry component was the cache lookup.
    EXPECT_EQ(Reg.RootKey, hkLocalMachine);
    EXPECT_EQ(Reg.Key, kNetscapeUsersKey);
}

TEST_F(PrivacyCleaner, AllFlagsOff_RemovesNothingAndLogsNothing)
{
    CleanPrivacyHistory(Reg, m_settingsAfter = allFlagsOff());

    EXPECT_FALSE(pathExists(kLogPath));
    const FilePlan plan = scenarioFiles();
    for (const auto* list : {&plan.removed, &plan.kept})
        for (const std::string& path : *list)
            EXPECT_TRUE(pathExists(path)) << path;
    EXPECT_EQ(fileText(kNetscapeUser + "\\prefs.js"), kPrefsText);
    for (const std::string& name : telnetValueNames())
        EXPECT_TRUE(valueExists(HKEY_CURRENT_USER, kTelnetKey, name)) << name;
    for (const std::string& key : kHistoryKeys)
        EXPECT_TRUE(valueExists(HKEY_CURRENT_USER, key + "\\Deeper\\Deepest", "Count")) << key;
    EXPECT_EQ(m_settingsAfter.TEMPNS_Age, 0);
}

// Each flag switches its own item and nothing else: a swapped flag or a shared
// branch shows as a wrong line or a file gone that belongs to another item.
TEST_F(PrivacyCleaner, EachFlagAlone_RunsOnlyItsItem)
{
    struct Case {
        std::uint8_t TRunnerSettings::*flag;
        std::vector<std::string> events;
        std::string removedPath; // a file of this item, or empty for registry items
        std::string removedKey;  // a key of this item below HKEY_CURRENT_USER
    };
    const Case cases[] = {
        {&TRunnerSettings::Telnet_History, {" : Telnet history cleared!"}, "", ""},
        {&TRunnerSettings::Clear_Doc,
         {"Error deleting " + kRecent + "\\readonly.lnk", " : Document history cleared!"},
         kRecent + "\\Budget.lnk",
         ""},
        {&TRunnerSettings::Find_Computer, {" : Find computers history cleared!"}, "", kHistoryKeys[0]},
        {&TRunnerSettings::Find_Files, {" : Find files & folders history cleared!"}, "", kHistoryKeys[1]},
        {&TRunnerSettings::IE_History, {" : Internet Explorer history cleared!"}, "", kHistoryKeys[2]},
        {&TRunnerSettings::Network_Conn, {" : Network connection history cleared!"}, "", kHistoryKeys[3]},
        {&TRunnerSettings::Run_History, {" : Windows Run history cleared!"}, "", kHistoryKeys[4]},
        {&TRunnerSettings::NetScape_History,
         {" : Netscape global history cleared", " : Netscape local history cleared"},
         kNetscapeUser + "\\netscape.hst",
         ""},
        {&TRunnerSettings::TEMPWin, {" : Windows temp directory cleaned!"}, kTemp + "\\eight-days.tmp", ""},
        {&TRunnerSettings::NetScape_Cookies,
         {" : Netscape cookies cleared"},
         kNetscapeUser + "\\Cookies.txt",
         ""},
        {&TRunnerSettings::NSCache, {" : 3 Netscape Cache files deleted!"}, kCache + "\\M0001.gif", ""},
    };
    const FilePlan plan = scenarioFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.events.back());
        removeScenario();
        ASSERT_TRUE(seedScenario());

        TRunnerSettings settings = allFlagsOff();
        settings.*c.flag = 1;
        EXPECT_EQ(run(settings), c.events);

        std::size_t gone = 0;
        for (const std::string& path : plan.removed)
            gone += !pathExists(path);
        if (!c.removedPath.empty()) {
            EXPECT_FALSE(pathExists(c.removedPath)) << c.removedPath;
        }
        // Only this item's files went: the Recent item removes 2, the cache 3,
        // the temp folder 3, each Netscape file item 1.
        const std::size_t expectedGone = c.removedPath.empty()              ? 0
                                         : c.removedPath.find(kRecent) == 0 ? 2
                                         : c.removedPath.find(kCache) == 0  ? 3
                                         : c.removedPath.find(kTemp) == 0   ? 3
                                                                            : 1;
        EXPECT_EQ(gone, expectedGone);

        std::size_t keysGone = 0;
        for (const std::string& key : kHistoryKeys)
            keysGone += !keyExists(HKEY_CURRENT_USER, key);
        EXPECT_EQ(keysGone, c.removedKey.empty() ? 0u : 1u);
        if (!c.removedKey.empty()) {
            EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, c.removedKey));
        }
        EXPECT_EQ(valueExists(HKEY_CURRENT_USER, kTelnetKey, "TermType20"),
                  c.flag != &TRunnerSettings::Telnet_History);
        EXPECT_EQ(fileText(kNetscapeUser + "\\prefs.js"),
                  c.flag == &TRunnerSettings::NetScape_History ? kPrefsCleaned : kPrefsText);
    }
}

TEST_F(PrivacyCleaner, RegistryItemsWithoutTheirKeys_StillLogTheirLines)
{
    removeScenario();
    TRunnerSettings settings = allFlagsOff();
    settings.Telnet_History = settings.Find_Computer = settings.Find_Files = settings.IE_History =
        settings.Network_Conn = settings.Run_History = 1;

    const std::vector<std::string> expected = {
        " : Telnet history cleared!",
        " : Find computers history cleared!",
        " : Find files & folders history cleared!",
        " : Internet Explorer history cleared!",
        " : Network connection history cleared!",
        " : Windows Run history cleared!",
    };
    EXPECT_EQ(run(settings), expected);
    EXPECT_FALSE(keyExists(HKEY_CURRENT_USER, kTelnetKey)); // nothing is created on the way
    EXPECT_EQ(Reg.RootKey, hkCurrentUser);
    EXPECT_EQ(Reg.Key, kExplorerKey);
}

TEST_F(PrivacyCleaner, NetscapeNotInstalled_TouchesNoFileAndLogsOnlyCookiesAndCache)
{
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kNetscapeUsersKey.c_str());
    TRunnerSettings settings = allFlagsOff();
    settings.NetScape_History = settings.NetScape_Cookies = settings.NSCache = 1;

    const std::vector<std::string> expected = {" : Unable to clear Netscape cookies",
                                               " : 0 Netscape Cache files deleted!"};
    EXPECT_EQ(run(settings), expected);
    const std::vector<std::string> userFiles = {"bookmark.htm", "Cache", "Cookies.txt", "netscape.hst",
                                                "prefs.js"};
    EXPECT_EQ(folderNames(kNetscapeUser), userFiles);
    EXPECT_EQ(folderNames(kCache).size(), 7u);
    EXPECT_EQ(fileText(kNetscapeUser + "\\prefs.js"), kPrefsText);
    EXPECT_EQ(m_settingsAfter.TEMPNS_Age, 1);
}

// "CurrentUser" names a user whose subkey has no "DirRoot", or is itself empty:
// the folder is unknown and no path may be built from an empty one (which
// would make "\Cookies.txt" and "\Cache" of the current drive's root).
TEST_F(PrivacyCleaner, NetscapeUserWithoutFolder_IsTreatedAsNotInstalled)
{
    for (const char* user : {"nobody", ""}) {
        SCOPED_TRACE(user);
        removeLog();
        ASSERT_TRUE(setRegString(HKEY_LOCAL_MACHINE, kNetscapeUsersKey, "CurrentUser", user));
        ASSERT_TRUE(setRegString(HKEY_LOCAL_MACHINE, kNetscapeUsersKey, "\\DirRoot", kNetscapeUser));
        TRunnerSettings settings = allFlagsOff();
        settings.NetScape_History = settings.NetScape_Cookies = settings.NSCache = 1;

        const std::vector<std::string> expected = {" : Unable to clear Netscape cookies",
                                                   " : 0 Netscape Cache files deleted!"};
        EXPECT_EQ(run(settings), expected);
        EXPECT_TRUE(pathExists(kNetscapeUser + "\\netscape.hst"));
        EXPECT_TRUE(pathExists(kNetscapeUser + "\\Cookies.txt"));
    }
}

TEST_F(PrivacyCleaner, NetscapeFolderWithoutHistoryFiles_LogsNothingAndCreatesNothing)
{
    removeTree(kNetscapeUser + "\\netscape.hst");
    removeTree(kNetscapeUser + "\\prefs.js");
    TRunnerSettings settings = allFlagsOff();
    settings.NetScape_History = 1;

    EXPECT_EQ(run(settings), std::vector<std::string>{});
    const std::vector<std::string> userFiles = {"bookmark.htm", "Cache", "Cookies.txt"};
    EXPECT_EQ(folderNames(kNetscapeUser), userFiles);
}

// Files that resist deletion must be reported as failures, never as success,
// and a read-only preferences file stays exactly as it was.
TEST_F(PrivacyCleaner, NetscapeFilesThatCannotBeChanged_LogTheFailureLines)
{
    for (const char* name : {"\\netscape.hst", "\\Cookies.txt", "\\prefs.js"})
        ASSERT_TRUE(SetFileAttributesA((kNetscapeUser + name).c_str(), FILE_ATTRIBUTE_READONLY));
    TRunnerSettings settings = allFlagsOff();
    settings.NetScape_History = settings.NetScape_Cookies = 1;

    const std::vector<std::string> expected = {
        " : Unable to clear Netscape global history",
        " : Netscape local history cleared",
        " : Unable to clear Netscape cookies",
    };
    EXPECT_EQ(run(settings), expected);
    EXPECT_EQ(fileText(kNetscapeUser + "\\prefs.js"), kPrefsText);
    const std::vector<std::string> userFiles = {"bookmark.htm", "Cache", "Cookies.txt", "netscape.hst",
                                                "prefs.js"};
    EXPECT_EQ(folderNames(kNetscapeUser), userFiles);
}

TEST_F(PrivacyCleaner, MissingCookiesAndEmptyCache_LogFailureAndZero)
{
    removeTree(kNetscapeUser + "\\Cookies.txt");
    removeTree(kCache);
    ASSERT_TRUE(makeFolders(kCache));
    TRunnerSettings settings = allFlagsOff();
    settings.NetScape_Cookies = settings.NSCache = 1;

    const std::vector<std::string> expected = {" : Unable to clear Netscape cookies",
                                               " : 0 Netscape Cache files deleted!"};
    EXPECT_EQ(run(settings), expected);
}

// A Windows temp age of 0 stays 0: everything dated before now goes, while a
// cache age of 0 means one day.
TEST_F(PrivacyCleaner, TempAgeZero_DeletesEverythingDatedBeforeNow)
{
    ASSERT_TRUE(plantFile(kTemp + "\\minute.tmp", "m", daysFromNow(-1.0 / 1440)));
    ASSERT_TRUE(plantFile(kCache + "\\minute.gif", "m", daysFromNow(-1.0 / 1440)));
    TRunnerSettings settings = allFlagsOff();
    settings.TEMPWin = settings.NSCache = 1;
    settings.TEMPWin_Age = 0;
    settings.TEMPNS_Age = 0;

    const std::vector<std::string> expected = {" : Windows temp directory cleaned!",
                                               " : 3 Netscape Cache files deleted!"};
    EXPECT_EQ(run(settings), expected);
    const std::vector<std::string> temp = {"2110.tmp", "future.tmp", "Old folder", "readonly.tmp"};
    EXPECT_EQ(folderNames(kTemp), temp);
    EXPECT_TRUE(pathExists(kCache + "\\minute.gif"));
    EXPECT_TRUE(pathExists(kTemp + "\\Old folder\\inner.tmp"));
}

TEST_F(PrivacyCleaner, MissingTempAndRecentFolders_StillLogTheirLines)
{
    removeTree(kTemp);
    removeTree(kRecent);
    TRunnerSettings settings = allFlagsOff();
    settings.TEMPWin = settings.Clear_Doc = 1;

    const std::vector<std::string> expected = {" : Document history cleared!",
                                               " : Windows temp directory cleaned!"};
    EXPECT_EQ(run(settings), expected);
}

// No Windows folder known: "\Temp" of the current drive is someone else's
// folder, and nothing in it is deleted; the line is logged as ever.
TEST_F(PrivacyCleaner, EmptyWindowsFolder_DeletesNothingFromTheCurrentDrive)
{
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryA((kRoot + "\\").c_str()));
    ASSERT_TRUE(makeFolders(kRoot.substr(0, 2) + "\\Temp"));
    const std::string stray = kRoot.substr(0, 2) + "\\Temp\\qx-cleaner-old.tmp";
    ASSERT_TRUE(plantFile(stray, "keep me", daysFromNow(-30)));
    TRunnerSettings settings = allFlagsOff();
    settings.TEMPWin = 1;
    settings.SystemRoot = "";

    const std::vector<std::string> expected = {" : Windows temp directory cleaned!"};
    EXPECT_EQ(run(settings), expected);
    EXPECT_TRUE(pathExists(stray));
    DeleteFileA(stray.c_str());
    SetCurrentDirectoryA(previous);
}

// The age test compares local times with the two-second resolution the folder
// search has always had. Times outside the packed-date range (1980 to 2107)
// are compared as they are: before 1980 is old, anything after now is not.
TEST(PrivacyCleaner_Age, OldWhenTimePlusAgeIsBeforeNow)
{
    constexpr std::uint64_t kSecond = 10000000;
    constexpr std::uint64_t kDay = 86400 * kSecond;
    const std::uint64_t now = utcTicksOf(2024, 3, 15); // 12:00:00
    const std::uint64_t oddNow = now + kSecond;        // 12:00:01
    struct Case {
        const char* name;
        std::uint64_t file;
        std::int32_t age;
        bool old;
    };
    const Case cases[] = {
        {"8 days, age 7", now - 8 * kDay, 7, true},
        {"6 days, age 7", now - 6 * kDay, 7, false},
        {"exactly 7 days, age 7", now - 7 * kDay, 7, false},
        {"7 days and 1 s, age 7", now - 7 * kDay - kSecond, 7, true},
        {"7 days less 1 s, age 7", now - 7 * kDay + kSecond, 7, false},
        {"1 s ago, age 0", now - kSecond, 0, true},
        {"now, age 0", now, 0, false},
        {"1 s in the future, age 0", now + kSecond, 0, false},
        {"1 day in the future, age -5", now + kDay, -5, false},
        {"2 days ago, age -5", now - 2 * kDay, -5, true},
        {"1975, age 7", utcTicksOf(1975, 6, 1), 7, true},
        {"1601, age 0", 0, 0, true},
        {"1979-12-31, age 30", utcTicksOf(1979, 12, 31), 30, true},
        {"2110, age 0", utcTicksOf(2110, 6, 1), 0, false},
        {"30000, age -100000000", utcTicksOf(30000, 1, 1), -100000000, false},
        {"1975, age 2147483647", utcTicksOf(1975, 6, 1), 2147483647, false},
        {"10 days ago, age -2147483648", now - 10 * kDay, -2147483647 - 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cleaner::isOlderThan(c.file, c.age, now), c.old);
    }
    // The file's time counts to the even second below: a file written at the
    // odd second of now is already past at that same moment.
    EXPECT_TRUE(cleaner::isOlderThan(oddNow, 0, oddNow));
    EXPECT_TRUE(cleaner::isOlderThan(oddNow - 7 * kDay, 7, oddNow));
    EXPECT_FALSE(cleaner::isOlderThan(now - 7 * kDay, 7, oddNow - kSecond));
}

// The rewrite replaces the file only once the new text is complete. When the
// replacement cannot happen, the original keeps its bytes and no temporary
// file stays behind in the user's folder.
TEST_F(PrivacyCleaner, PrefsRewrite_LeavesTheOriginalWhenItCannotBeReplaced)
{
    const std::string prefs = kNetscapeUser + "\\prefs.js";
    {
        // Another program holds the file open without letting it be replaced.
        HANDLE holder = CreateFileA(prefs.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        EXPECT_FALSE(cleaner::rewritePrefsWithoutHistory(prefs));
        CloseHandle(holder);
    }
    EXPECT_EQ(fileText(prefs), kPrefsText);
    const std::vector<std::string> userFiles = {"bookmark.htm", "Cache", "Cookies.txt", "netscape.hst",
                                                "prefs.js"};
    EXPECT_EQ(folderNames(kNetscapeUser), userFiles);

    ASSERT_TRUE(SetFileAttributesA(prefs.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(cleaner::rewritePrefsWithoutHistory(prefs));
    EXPECT_EQ(fileText(prefs), kPrefsText);
    EXPECT_EQ(folderNames(kNetscapeUser), userFiles);

    ASSERT_TRUE(SetFileAttributesA(prefs.c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_TRUE(cleaner::rewritePrefsWithoutHistory(prefs));
    EXPECT_EQ(fileText(prefs), kPrefsCleaned);
    EXPECT_EQ(folderNames(kNetscapeUser), userFiles);
    EXPECT_EQ(GetFileAttributesA(prefs.c_str()) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});
}

TEST_F(PrivacyCleaner, PrefsRewrite_EmptyFileStaysEmpty)
{
    const std::string prefs = kNetscapeUser + "\\prefs.js";
    ASSERT_TRUE(writeFile(prefs, ""));
    EXPECT_TRUE(cleaner::rewritePrefsWithoutHistory(prefs));
    EXPECT_EQ(fileText(prefs), "");
}

} // namespace
