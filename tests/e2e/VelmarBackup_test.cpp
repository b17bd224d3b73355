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
        ASSERT_TRUE(
            e2e::copyFile(e2e::binDir() + "\\runner\\Velmar.exe", std::string(kFolder) + "\\Velmar.exe"));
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
        if (RegGetValueA(HKEY_LOCAL_MACHINE, kBackupKey.c_str(), "LastBackup", RRF_RT_ANY, &type, &value,
                         &size) != ERROR_SUCCESS ||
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

// A backup folder on a small disk of its own (a 10 MB tmpfs mounted from the Unix side) and a set of
// 16 MB: the copies that do not fit fail and are named in the log, no part of a file stays in the set,
// the set is marked incomplete, nothing is recorded, and the complete set kept from before survives
// this logon and the next.
TEST_F(VelmarBackupTest, AFullBackupFolderLeavesTheSetIncompleteAndCostsNoCompleteSet)
{
    const std::string small = "C:\\bk-small";
    ASSERT_TRUE(makeFolders(small));
    const std::string unixSmall = unixPathOf(small);
    auto totalBytes = [&] {
        ULARGE_INTEGER total{};
        GetDiskFreeSpaceExA((small + "\\").c_str(), nullptr, &total, nullptr);
        return total.QuadPart;
    };
    constexpr std::uint64_t kSize = 10 * 1024 * 1024;
    if (unixSmall.empty() || !runUnix("Z:\\bin\\mount -t tmpfs -o size=10m tmpfs " + unixSmall))
        GTEST_SKIP() << "cannot mount a small disk here";
    // Wine does not wait for a Unix child.
    for (int i = 0; i < 500 && totalBytes() != kSize; ++i)
        Sleep(10);
    struct Unmount {
        std::string folder, unixFolder;
        ~Unmount()
        {
            runUnix("Z:\\bin\\umount " + unixFolder);
            for (int i = 0; i < 500 && pathExists(folder + "\\QXBCK_01"); ++i)
                Sleep(10);
            removeTree(folder);
        }
    } unmount{small, unixSmall};
    if (totalBytes() != kSize)
        GTEST_SKIP() << "mounting a small disk is refused here";

    ASSERT_TRUE(plantOldSet(small + "\\QXBCK_00", daysFromNow(-10)));
    ASSERT_TRUE(plantOldSet(small + "\\QXBCK_01", daysFromNow(-5)));
    TRunnerSettings s = scenarioSettings();
    s.Dir = small;
    s.Reg = s.Cfg = s.Pwl = s.Dos = 0;
    s.AlternateFiles.clear();
    for (int i = 0; i < 16; ++i) {
        const std::string path = kAltA + "\\part" + std::to_string(10 + i) + ".bin";
        ASSERT_TRUE(writeFile(path, std::string(1024 * 1024, static_cast<char>('a' + i))));
        s.AlternateFiles.push_back(path);
    }
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kAlternateKey.c_str());
    ASSERT_TRUE(seedBackupRegistry(s));

    for (int logon = 1; logon <= 2; ++logon) {
        SCOPED_TRACE("logon " + std::to_string(logon));
        const std::size_t linesBefore = logLines().size();
        runVelmar();
        EXPECT_FALSE(lastBackup().has_value());
        const std::vector<std::string> lines = logLines();
        std::size_t failed = 0;
        bool incomplete = false;
        for (std::size_t i = linesBefore; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].find("executed"), std::string::npos) << lines[i];
            failed += lines[i].find("could not copy " + kAltA + "\\part") != std::string::npos;
            incomplete |= lines[i].find("Autobackup incomplete") != std::string::npos;
        }
        EXPECT_GT(failed, 0u);
        EXPECT_TRUE(incomplete);
        // The complete set kept beside the new one is whole; the new set holds only whole files.
        for (const auto& [relative, attributes] : oldSetFiles()) {
            std::string content;
            EXPECT_TRUE(readFile(small + "\\QXBCK_01\\" + relative, content) && content == "old " + relative)
                << relative;
        }
        const auto listing = listingOf(small + "\\QXBCK_00");
        ASSERT_TRUE(listing.has_value());
        EXPECT_FALSE(listing->Complete);
        std::size_t copied = 0;
        for (const core::BackupListingEntry& entry : listing->Files)
            copied += entry.Copied;
        EXPECT_EQ(copied + failed, 16u);
        for (const std::string& name : filesBelow(small + "\\QXBCK_00\\Alternate")) {
            std::string content;
            EXPECT_TRUE(readFile(small + "\\QXBCK_00\\Alternate\\" + name, content) &&
                        content.size() == 1024 * 1024)
                << name << ": " << content.size() << " bytes";
        }
    }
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
