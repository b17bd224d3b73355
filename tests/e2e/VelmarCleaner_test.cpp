// The privacy clean-up as it happens at a logon: Velmar.exe run on a seeded
// prefix (histories in the registry, shortcuts, Netscape files, temp files of
// chosen ages), then what is gone, what stays byte for byte, and the log.

#include "CleanerScenario.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

namespace {

using namespace cleanertest;

constexpr const char* kFolder = "C:\\qxv clean\\Velmar dir";

class VelmarCleanerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        removeScenario();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex");
        ASSERT_TRUE(seedScenario());
        ASSERT_TRUE(e2e::makeDirs(kFolder));
        ASSERT_TRUE(e2e::copyFile(e2e::binDir() + "\\runner\\Velmar.exe", std::string(kFolder) + "\\Velmar.exe"));
    }

    void TearDown() override
    {
        removeScenario();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex");
        e2e::removeTree("C:\\qxv clean");
    }

    // Runs Velmar to its end (no changed files: it ends by itself).
    void runVelmar()
    {
        auto velmar = e2e::Process::start(std::string(kFolder) + "\\Velmar.exe", {}, "C:\\");
        auto code = velmar.waitExit(std::chrono::seconds(30));
        if (!code)
            velmar.terminate();
        ASSERT_TRUE(code.has_value()) << "Velmar did not end by itself";
        EXPECT_EQ(*code, 0u);
    }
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
