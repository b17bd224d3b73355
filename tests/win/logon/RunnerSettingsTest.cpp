// Reading the runner's settings: defaults, types, limits, and the order-sensitive
// rules (Recent forcing Clear_Doc off, LastBackup's DOS layout, alternate files).

#include "core/DateTime.h"
#include "logon/Settings.h"
#include "platform/Regional.h"
#include "platform/RegistryException.h"
#include "RegistryFixture.h"

#include <gtest/gtest.h>

namespace {

using qxtest::RawValue;
using qxtest::ScratchKey;

// Relative to HKEY_USERS, so this names the .Default hive and not the profile of whoever runs the
// tests.
constexpr const char* kShellFolders = ".Default\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Owns the settings tree and the user's Shell Folders key for one test.
class RunnerSettingsTest : public ::testing::Test {
protected:
    ScratchKey m_settings{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex\\Settings"};
    ScratchKey m_shell{HKEY_USERS, kShellFolders};
    TRegistryEnhanced m_reg;
    TRunnerSettings m_s;

    // Each test starts with Recent present and with no settings key at all: RegDeleteTreeA called
    // with a subkey name removes that key itself as well as its values and subkeys. A test that
    // needs Recent to be missing has to take it away again.
    void SetUp() override
    {
        m_shell.setString("", "Recent", "C:\\windows\\Recent");
        // The tree the settings live in exists only as far as each test builds it.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex\\Settings");
    }

    // m_reg and m_s are not renewed between two calls in one test, so a second load runs over the
    // results of the first. A default that comes back there must have been written by the load.
    void load() { LoadSettings(m_reg, m_s); }
};

TEST_F(RunnerSettingsTest, WithoutAnySettingsEveryValueHasItsDefault)
{
    // SystemRoot depends on the machine, so the expected text is looked up here, through a second
    // registry object that leaves m_reg untouched. If the value is missing or no text, the load
    // must give an empty string.
    core::Variant systemRoot;
    TRegistryEnhanced probe;
    probe.RootKey = hkLocalMachine;
    probe.Key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    probe.ReadValue("SystemRoot", systemRoot);

    // The load reads the clock itself, so the date is taken on both sides of it. If the load
    // starts at 23:59 on the 5th and ends on the 6th, LastBackup may be the 6th or the 7th.
    double before = core::incDay(core::dateOf(platform::now()), 1);
    load();
    double after = core::incDay(core::dateOf(platform::now()), 1);
    for (std::uint8_t flag : {m_s.ClearUserName, m_s.LogUsers, m_s.DefaultUser, m_s.Clear_Doc, m_s.Find_Computer,
                              m_s.Find_Files, m_s.IE_History, m_s.Network_Conn, m_s.Run_History,
                              m_s.Telnet_History, m_s.NetScape_History, m_s.NetScape_Cookies, m_s.TEMPWin,
                              m_s.NSCache, m_s.Background, m_s.PopUP, m_s.Enabled, m_s.Reg, m_s.Cfg, m_s.Pwl,
                              m_s.Dos, m_s.Alt})
        EXPECT_EQ(flag, 0);
    EXPECT_EQ(m_s.UserName, "");
    EXPECT_EQ(m_s.TEMPWin_Age, 0);
    EXPECT_EQ(m_s.TEMPNS_Age, 0);
    EXPECT_EQ(m_s.Interval, 0);
    EXPECT_EQ(m_s.Sets, 1);
    EXPECT_EQ(m_s.Dir, "C:\\Tollivandrian");
    EXPECT_TRUE(m_s.AlternateFiles.empty());
    // Tomorrow at midnight (the test may straddle midnight: either day).
    EXPECT_TRUE(m_s.LastBackup == before || m_s.LastBackup == after) << m_s.LastBackup;
    EXPECT_EQ(m_s.RecentFolder, "C:\\windows\\Recent");
    EXPECT_EQ(m_s.SystemRoot, systemRoot.isString() ? systemRoot.asString() : "");
    // The load leaves the registry object on the alternate files' key, even though that key does
    // not exist here.
    EXPECT_EQ(m_reg.RootKey, hkLocalMachine);
    EXPECT_EQ(m_reg.Key, kAlternateFilesKey);
}

TEST_F(RunnerSettingsTest, FlagsAreOneForAnyNonZeroDwordOrShortBinary)
{
    // A non-zero byte anywhere in the binary value is enough: {0, 0, 0, 1} gives 1. The dword 2
    // also gives 1, so the field holds a plain 0 or 1 and not the stored number.
    struct Case {
        RawValue stored;
        std::uint8_t expected;
    } cases[] = {
        {ScratchKey::dword(1), 1},
        {ScratchKey::dword(2), 1},
        {ScratchKey::dword(0), 0},
        {ScratchKey::binary({1, 0, 0, 0}), 1},
        {ScratchKey::binary({0}), 0},
        {ScratchKey::binary({0, 0, 0, 1}), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.type);
        m_settings.setValue("", "Telnet_History", c.stored);
        m_settings.setValue("Calendar", "PopUP", c.stored);
        m_settings.setValue("Backup", "Dos", c.stored);
        load();
        EXPECT_EQ(m_s.Telnet_History, c.expected);
        EXPECT_EQ(m_s.PopUP, c.expected);
        EXPECT_EQ(m_s.Dos, c.expected);
    }
}

TEST_F(RunnerSettingsTest, AFlagOfAnotherTypeEndsTheRead)
{
    // SetUp stored Recent and m_s is fresh, so the empty RecentFolder checked at the end means
    // that the load stopped before it got there.
    m_settings.setString("", "Find_Files", "1");
    try {
        load();
        FAIL() << "a text flag must raise the registry error";
    } catch (const platform::ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'Find_Files'");
    }
    // Nothing after the refused flag was read.
    EXPECT_EQ(m_s.RecentFolder, "");
}

TEST_F(RunnerSettingsTest, AgesAreTheNumberAtTheStartOfAText)
{
    // Leading blanks are skipped and the number ends at the first other character. A text that
    // begins with no number gives 0, and so does a dword: the stored 14 is not taken as an age.
    struct Case {
        RawValue stored;
        std::int32_t expected;
    } cases[] = {
        {ScratchKey::sz("14 days"), 14},
        {ScratchKey::sz("  7"), 7},
        {ScratchKey::sz("days"), 0},
        {ScratchKey::dword(14), 0},
    };
    for (const Case& c : cases) {
        m_settings.setValue("", "TEMPWin_Age", c.stored);
        m_settings.setValue("", "TEMPNS_Age", c.stored);
        load();
        EXPECT_EQ(m_s.TEMPWin_Age, c.expected);
        EXPECT_EQ(m_s.TEMPNS_Age, c.expected);
    }
}

TEST_F(RunnerSettingsTest, TextsAreCutToTheirLimitsAndOtherTypesKeepTheDefault)
{
    m_settings.setString("", "UserName", std::string(150, 'u'));
    m_settings.setString("Backup", "Dir", std::string(300, 'd'));
    load();
    EXPECT_EQ(m_s.UserName, std::string(100, 'u'));
    EXPECT_EQ(m_s.Dir, std::string(255, 'd'));

    m_settings.setDword("", "UserName", 5);
    m_settings.setDword("Backup", "Dir", 5);
    load();
    EXPECT_EQ(m_s.UserName, "");
    EXPECT_EQ(m_s.Dir, "C:\\Tollivandrian");
}

TEST_F(RunnerSettingsTest, BackupIntegersTakeIntegersAndBinaryCountsItsBytes)
{
    // For binary data the load takes the number of bytes and not their content: these four bytes
    // give 4, although as a little-endian integer they would be 9.
    m_settings.setValue("Backup", "Interval", ScratchKey::binary({9, 0, 0, 0}));
    m_settings.setDword("Backup", "Sets", 3);
    load();
    EXPECT_EQ(m_s.Interval, 4);
    EXPECT_EQ(m_s.Sets, 3);

    m_settings.setString("Backup", "Interval", "2");
    m_settings.setString("Backup", "Sets", "3");
    load();
    EXPECT_EQ(m_s.Interval, 0);
    EXPECT_EQ(m_s.Sets, 1);
}

TEST_F(RunnerSettingsTest, LastBackupIsReadInTheDosLayout)
{
    // 2026-03-05 14:30:20
    std::uint32_t packed = (46u << 25) | (3u << 21) | (5u << 16) | (14u << 11) | (30u << 5) | 10u;
    // The high word is the date and the low word the time. Years count from 1980, so 46 is 2026,
    // and seconds are stored halved, so 10 stands for second 20 and an odd second cannot be held.
    m_settings.setDword("Backup", "LastBackup", packed);
    load();
    EXPECT_DOUBLE_EQ(m_s.LastBackup, core::encodeDateTime(2026, 3, 5, 14, 30, 20));

    // 0 is what the backup stores for a date outside 1980 to 2099: a missing
    // value (due at once), not a conversion error that would end every logon.
    m_settings.setDword("Backup", "LastBackup", 0);
    const double tomorrow = core::incDay(core::dateOf(platform::now()), 1);
    load();
    EXPECT_TRUE(m_s.LastBackup == tomorrow || m_s.LastBackup == core::incDay(tomorrow, 1)) << m_s.LastBackup;

    // Month 13 is no date: the conversion error ends the read.
    m_settings.setDword("Backup", "LastBackup", (46u << 25) | (13u << 21) | (5u << 16));
    EXPECT_THROW(load(), core::EConvertError);
}

TEST_F(RunnerSettingsTest, WithoutRecentTheDocumentHistoryIsNeverCleared)
{
    // With Recent in place the stored 1 comes through. This shows that the 0 expected further down
    // is due to the missing folder and not to the way the flag is read.
    m_settings.setDword("", "Clear_Doc", 1);
    load();
    EXPECT_EQ(m_s.Clear_Doc, 1);

    RegDeleteKeyValueA(HKEY_USERS, kShellFolders, "Recent");
    load();
    EXPECT_EQ(m_s.Clear_Doc, 0);
    EXPECT_EQ(m_s.RecentFolder, "");
}

// Value names play no part, whatever they hold: a name with backslashes (as a
// path makes a natural name) is read by its exact name, not taken apart.
TEST_F(RunnerSettingsTest, AlternateFilesWhateverTheirValueNames)
{
    const char* key = "Backup\\Alternate Files";
    m_settings.setString(key, "C:\\data\\report.doc", "C:\\data\\report.doc");
    m_settings.setString(key, "\\leading", "C:\\b.txt");
    m_settings.setString(key, "trailing\\", "C:\\c.txt");
    m_settings.setString(key, "", "C:\\default.txt");
    // This decoy lies where the first name above would lead if it were split at its backslashes:
    // subkey C:\data, value report.doc. C:\wrong.txt in the list would mean that the name was
    // followed as a path.
    m_settings.setString("Backup\\Alternate Files\\C:\\data", "report.doc", "C:\\wrong.txt");
    load();
    EXPECT_EQ(m_s.AlternateFiles,
              (core::StringList{"C:\\b.txt", "C:\\c.txt", "C:\\data\\report.doc", "C:\\default.txt"}));
}

TEST_F(RunnerSettingsTest, AlternateFilesAreTextsSortedWithoutCaseAndKeepDuplicates)
{
    // Ignoring case puts C:\a before C:\B; by character code, B (66) would come before a (97). The
    // path stored twice is listed twice, and the dword under 5 is left out because it is no text.
    m_settings.setString("Backup\\Alternate Files", "1", "C:\\b\\Zeta.txt");
    m_settings.setString("Backup\\Alternate Files", "2", "C:\\a\\alpha.txt");
    m_settings.setString("Backup\\Alternate Files", "3", "C:\\B\\beta.txt");
    m_settings.setString("Backup\\Alternate Files", "4", "C:\\a\\alpha.txt");
    m_settings.setDword("Backup\\Alternate Files", "5", 7);
    load();
    EXPECT_EQ(m_s.AlternateFiles,
              (core::StringList{"C:\\a\\alpha.txt", "C:\\a\\alpha.txt", "C:\\B\\beta.txt", "C:\\b\\Zeta.txt"}));
}

} // namespace
