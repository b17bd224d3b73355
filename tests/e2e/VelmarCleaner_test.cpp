// The privacy clean-up as it happens at a logon: Velmar.exe run on a seeded
// prefix (histories in the registry, shortcuts, Netscape files, temp files of
// chosen ages), then what is gone, what stays byte for byte, and the log.

#include "CleanerLogonFixture.h"
#include "CleanerScenario.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace cleanertest;

class VelmarCleanerTest : public CleanerLogonTest {
protected:
    VelmarCleanerTest() : CleanerLogonTest("C:\\qxv clean") {}
};

TEST_F(VelmarCleanerTest, EverySwitchedOnHistoryIsClearedAndLoggedInOrder)
{
    ASSERT_TRUE(seedRunnerSettings(scenarioSettings()));
    runVelmar();
    EXPECT_EQ(scenarioProblems(), std::vector<std::string>{});
    std::vector<bool> dated;
    EXPECT_EQ(readLogEvents(&dated), scenarioLogEvents());
    // Every line but "Error deleting ..." carries the date-time text.
    for (size_t i = 0; i < dated.size(); ++i)
        EXPECT_EQ(dated[i], i != 1) << i;
}

TEST_F(VelmarCleanerTest, AllSwitchesOffRemoveAndLogNothing)
{
    TRunnerSettings off = scenarioSettings();
    off.Telnet_History = off.Clear_Doc = off.Find_Computer = off.Find_Files = off.IE_History =
        off.Network_Conn = off.Run_History = off.NetScape_History = off.TEMPWin = off.NetScape_Cookies =
            off.NSCache = 0;
    ASSERT_TRUE(seedRunnerSettings(off));
    runVelmar();
    for (const std::string& path : scenarioFiles().removed)
        EXPECT_TRUE(pathExists(path)) << path;
    for (const std::string& key : kHistoryKeys)
        EXPECT_TRUE(keyExists(HKEY_CURRENT_USER, key)) << key;
    EXPECT_FALSE(pathExists(kLogPath));
}

TEST_F(VelmarCleanerTest, WithoutNetscapeOnlyCookiesAndCacheAreLogged)
{
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kNetscapeUsersKey.c_str());
    TRunnerSettings s = scenarioSettings();
    s.Telnet_History = s.Clear_Doc = s.Find_Computer = s.Find_Files = s.IE_History = s.Network_Conn =
        s.Run_History = s.TEMPWin = 0;
    ASSERT_TRUE(seedRunnerSettings(s));
    runVelmar();
    EXPECT_EQ(readLogEvents(), (std::vector<std::string>{" : Unable to clear Netscape cookies",
                                                         " : 0 Netscape Cache files deleted!"}));
    std::string prefs;
    ASSERT_TRUE(readFile(kNetscapeUser + "\\prefs.js", prefs));
    EXPECT_EQ(prefs, kPrefsText);
    EXPECT_TRUE(pathExists(kNetscapeUser + "\\netscape.hst"));
    EXPECT_TRUE(pathExists(kNetscapeUser + "\\Cookies.txt"));
}

} // namespace

namespace {

// Links planted from the Unix side in every place the clean-up deletes files,
// each pointing at a file outside the cleaned folders, plus folder links in the
// temp and cache folders. The outside must stay byte for byte; what happens to
// a link itself depends on the system: Windows removes it as a link, Wine can
// only leave it. The log and the cache count must say which.
class VelmarCleanerLinkTest : public VelmarCleanerTest {
protected:
    static inline const std::string kOutside = kRoot + "\\Outside";

    struct Link {
        std::string link;
        std::string target;
        std::string content;
    };

    std::vector<Link> links() const
    {
        return {
            {kRecent + "\\filelink.lnk", kOutside + "\\recent-target.doc", "outside: recent"},
            {kTemp + "\\filelink.tmp", kOutside + "\\temp-target.dat", "outside: temp"},
            {kCache + "\\M0009.gif", kOutside + "\\cache-target.gif", "outside: cache"},
            {kNetscapeUser + "\\netscape.hst", kOutside + "\\history-target.hst", "outside: history"},
            {kNetscapeUser + "\\Cookies.txt", kOutside + "\\cookies-target.txt", "outside: cookies"},
        };
    }

    // The outside files, old enough for every age test, and the links to them
    // (the scenario's own history and cookie files make way for their links).
    // False when links cannot be planted here.
    bool plantLinks()
    {
        bool ok = makeFolders(kOutside + "\\Folder");
        for (const Link& l : links())
            ok &= plantFile(l.target, l.content, utcTicksOf(2020, 3, 1));
        ok &= plantFile(kOutside + "\\Folder\\old.tmp", "outside: folder", utcTicksOf(2020, 3, 1));
        ok &= DeleteFileA((kNetscapeUser + "\\netscape.hst").c_str()) &&
              DeleteFileA((kNetscapeUser + "\\Cookies.txt").c_str());
        if (!ok)
            return false;
        for (const Link& l : links())
            if (!plantUnixLink(l.target, l.link))
                return false;
        return plantUnixLink(kOutside + "\\Folder", kTemp + "\\FolderLink") &&
               plantUnixLink(kOutside + "\\Folder", kCache + "\\FolderLink");
    }

    void expectOutsideIntact()
    {
        for (const Link& l : links()) {
            std::string bytes;
            EXPECT_TRUE(readFile(l.target, bytes) && bytes == l.content) << l.target << ": " << bytes;
        }
        std::string bytes;
        EXPECT_TRUE(readFile(kOutside + "\\Folder\\old.tmp", bytes) && bytes == "outside: folder") << bytes;
    }
};

TEST_F(VelmarCleanerLinkTest, FileLinksNeverCostTheirTargets)
{
    ASSERT_TRUE(seedRunnerSettings(scenarioSettings()));
    if (!plantLinks())
        GTEST_SKIP() << "cannot plant links here: needs Wine with its Unix side (ln -s through the Z: drive)";

    runVelmar();

    expectOutsideIntact();

    // The ordinary files beside the links went as usual, the kept ones stayed.
    FilePlan plan = scenarioFiles();
    for (const std::string& path : plan.removed) {
        if (path != kNetscapeUser + "\\netscape.hst" && path != kNetscapeUser + "\\Cookies.txt") {
            EXPECT_FALSE(pathExists(path)) << path;
        }
    }
    for (const std::string& path : plan.kept)
        EXPECT_TRUE(pathExists(path)) << path;
    EXPECT_TRUE(pathExists(kTemp + "\\FolderLink")) << "a folder link in temp is neither entered nor removed";
    EXPECT_TRUE(pathExists(kCache + "\\FolderLink"));

    // The log tells what became of each link: gone (Windows) or refused (Wine).
    const auto gone = [](const std::string& path) { return !pathExists(path); };
    std::vector<std::string> expected = scenarioLogEvents();
    auto at = [&](const std::string& line) { return std::find(expected.begin(), expected.end(), line); };
    if (!gone(kRecent + "\\filelink.lnk"))
        expected.insert(at(" : Document history cleared!"), "Error deleting " + kRecent + "\\filelink.lnk");
    if (!gone(kNetscapeUser + "\\netscape.hst"))
        *at(" : Netscape global history cleared") = " : Unable to clear Netscape global history";
    if (!gone(kNetscapeUser + "\\Cookies.txt"))
        *at(" : Netscape cookies cleared") = " : Unable to clear Netscape cookies";
    // Only what was deleted counts: the three old cache files, and the link
    // where the system removed it.
    *at(" : 3 Netscape Cache files deleted!") =
        " : " + std::to_string(gone(kCache + "\\M0009.gif") ? 4 : 3) + " Netscape Cache files deleted!";

    std::vector<std::string> events = readLogEvents();
    // The shortcuts' error lines come in the order of the folder search.
    const auto sortErrors = [](std::vector<std::string>& lines) {
        auto first = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& l) { return l.rfind("Error deleting ", 0) == 0; });
        auto last = std::find_if(first, lines.end(),
                                 [](const std::string& l) { return l.rfind("Error deleting ", 0) != 0; });
        std::sort(first, last);
    };
    sortErrors(events);
    sortErrors(expected);
    EXPECT_EQ(events, expected);
}

// The folders the settings name are taken as given, links included (today's
// profile Recent folder often is one): what lies inside them is cleaned.
TEST_F(VelmarCleanerLinkTest, FoldersNamedBySettingsMayThemselvesBeLinks)
{
    const std::string realRecent = kOutside + "\\RealRecent";
    const std::string realTemp = kOutside + "\\RealWindows\\Temp";
    ASSERT_TRUE(makeFolders(realRecent) && makeFolders(realTemp) && makeFolders(kOutside + "\\Windows"));
    ASSERT_TRUE(plantFile(realRecent + "\\Report.lnk", "shortcut") &&
                plantFile(realRecent + "\\keep.txt", "k"));
    ASSERT_TRUE(plantFile(realTemp + "\\old.tmp", "old", daysFromNow(-30)) &&
                plantFile(realTemp + "\\new.tmp", "new"));
    if (!plantUnixLink(realRecent, kOutside + "\\RecentLink") ||
        !plantUnixLink(realTemp, kOutside + "\\Windows\\Temp"))
        GTEST_SKIP() << "cannot plant links here: needs Wine with its Unix side (ln -s through the Z: drive)";

    TRunnerSettings s = scenarioSettings();
    s.Telnet_History = s.Find_Computer = s.Find_Files = s.IE_History = s.Network_Conn = s.Run_History =
        s.NetScape_History = s.NetScape_Cookies = s.NSCache = 0;
    s.RecentFolder = kOutside + "\\RecentLink";
    s.SystemRoot = kOutside + "\\Windows";
    ASSERT_TRUE(seedRunnerSettings(s));

    runVelmar();

    EXPECT_FALSE(pathExists(realRecent + "\\Report.lnk"));
    EXPECT_TRUE(pathExists(realRecent + "\\keep.txt"));
    EXPECT_FALSE(pathExists(realTemp + "\\old.tmp"));
    EXPECT_TRUE(pathExists(realTemp + "\\new.tmp"));
    EXPECT_EQ(readLogEvents(), (std::vector<std::string>{" : Document history cleared!",
                                                         " : Windows temp directory cleaned!"}));
}

} // namespace
