// The logon backup as it happens at a logon: Velmar.exe run on a seeded prefix
// (a Windows folder, root files of C:, alternate files, old sets), then the sets
// that remain, the new set's contents, "LastBackup" and the log line.

#include "BackupScenario.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

namespace {

using namespace backuptest;

constexpr const char* kFolder = "C:\\qxv backup\\Velmar dir";

class VelmarBackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        removeScenario();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex");
        SetFileAttributesA("C:\\Tollivandrian.dat", FILE_ATTRIBUTE_NORMAL);
        DeleteFileA("C:\\Tollivandrian.dat");
        ASSERT_TRUE(seedScenario());
        ASSERT_TRUE(seedBackupRegistry(scenarioSettings()));
        ASSERT_TRUE(seedSystemRoot(kWindows));
        ASSERT_TRUE(e2e::makeDirs(kFolder));
        ASSERT_TRUE(e2e::copyFile(e2e::binDir() + "\\runner\\Velmar.exe", std::string(kFolder) + "\\Velmar.exe"));
    }

    void TearDown() override
    {
        removeScenario();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex");
        SetFileAttributesA("C:\\Tollivandrian.dat", FILE_ATTRIBUTE_NORMAL);
        DeleteFileA("C:\\Tollivandrian.dat");
        e2e::removeTree("C:\\qxv backup");
    }

    void runVelmar()
    {
        auto velmar = e2e::Process::start(std::string(kFolder) + "\\Velmar.exe", {}, "C:\\");
        auto code = velmar.waitExit(std::chrono::seconds(60));
        if (!code)
            velmar.terminate();
        ASSERT_TRUE(code.has_value()) << "Velmar did not end by itself";
        EXPECT_EQ(*code, 0u);
    }

    static std::optional<DWORD> lastBackup()
    {
        DWORD type = 0, value = 0, size = sizeof value;
        if (RegGetValueA(HKEY_LOCAL_MACHINE, kBackupKey.c_str(), "LastBackup", RRF_RT_ANY, &type, &value, &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD)
            return std::nullopt;
        return value;
    }
};

TEST_F(VelmarBackupTest, TheOldestSetIsReplacedByAFullNewOne)
{
    SYSTEMTIME before;
    GetLocalTime(&before);
    runVelmar();
    SYSTEMTIME after;
    GetLocalTime(&after);

    EXPECT_EQ(scenarioProblems(), std::vector<std::string>{});
    auto stamp = lastBackup();
    ASSERT_TRUE(stamp.has_value()) << "LastBackup was not written as REG_DWORD";
    EXPECT_GE(*stamp, dosPacked(before) & ~1u);
    EXPECT_LE(*stamp, dosPacked(after));
    auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find(" : Tollivandrian Autobackup executed!"), std::string::npos) << lines[0];
}

TEST_F(VelmarBackupTest, ALinkInAnOldSetNeverLeadsTheRotationOutside)
{
    ASSERT_TRUE(makeFolders(kOutside + "\\Inner"));
    ASSERT_TRUE(writeFile(kOutside + "\\keep.txt", "outside"));
    ASSERT_TRUE(writeFile(kOutside + "\\Inner\\deep.txt", "outside deep"));
    if (!plantUnixLink(kOutside, kOldestSet + "\\INI\\FolderLink"))
        GTEST_SKIP() << "links cannot be planted from the Unix side here";
    // Wine marks the planted link as a reparse point only in its own attributes,
    // not in the directory search: the rotation must notice it all the same.
    ASSERT_TRUE(attributesOf(kOldestSet + "\\INI\\FolderLink") & FILE_ATTRIBUTE_REPARSE_POINT);
    runVelmar();
    std::string text;
    ASSERT_TRUE(readFile(kOutside + "\\keep.txt", text));
    EXPECT_EQ(text, "outside");
    ASSERT_TRUE(readFile(kOutside + "\\Inner\\deep.txt", text));
    EXPECT_EQ(text, "outside deep");
}

TEST_F(VelmarBackupTest, IntervalZeroMakesNoBackupAtAll)
{
    ASSERT_TRUE(setRegDword(HKEY_LOCAL_MACHINE, kBackupKey, "Interval", 0));
    runVelmar();
    EXPECT_FALSE(lastBackup().has_value());
    EXPECT_TRUE(logLines().empty());
    EXPECT_TRUE(pathExists(kOldestSet));
}

} // namespace
