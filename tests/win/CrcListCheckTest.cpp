// The checksum list check: which entries count as changed, the order of the
// results and of the log, and the cases in which no check takes place.

#include "ActivityLogFixture.h"
#include "CrcOracle.h"
#include "RegistryFixture.h"
#include "TestFiles.h"
#include "runner/CrcListCheck.h"

#include <gtest/gtest.h>

namespace {

using qxtest::ScratchKey;
using qxtest::crcListText;

constexpr const char* kRoot = "C:\\qx-crc";
constexpr const char* kConfigDir = "C:\\qx-crc\\Config";
constexpr const char* kList = "C:\\qx-crc\\Config\\CrcList.Dat";
// Because crcListText works on single bytes and the list is cut at this byte, a path in the list
// must not contain it.
constexpr char kSep = '\xA7';

void writeBytes(const std::string& path, const std::string& data)
{
    ASSERT_TRUE(qxtest::writeFile(path, data)) << path;
}

class CrcListCheckTest : public ::testing::Test {
protected:
    ScratchKey m_qornex{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex"};
    qxtest::FreshActivityLog m_log;
    TRegistryEnhanced m_reg;
    TCRCCheck m_crc;

    void SetUp() override
    {
        CreateDirectoryA(kRoot, nullptr);
        CreateDirectoryA(kConfigDir, nullptr);
        // The check finds the list through this value: from C:\qx-crc\Config\Qornex.exe it takes
        // the folder and adds CrcList.Dat, which gives kList. No test here creates the program
        // itself; its path is enough.
        m_qornex.setString("", "Exe", std::string(kConfigDir) + "\\Qornex.exe");
    }
    void TearDown() override
    {
        WIN32_FIND_DATAA fd;
        // The first find already fills fd, hence the do loop below. After a test that wrote no
        // .txt file the result is INVALID_HANDLE_VALUE and the loop is skipped.
        HANDLE h = FindFirstFileA("C:\\qx-crc\\*.txt", &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do
                DeleteFileA((std::string(kRoot) + "\\" + fd.cFileName).c_str());
            while (FindNextFileA(h, &fd));
            FindClose(h);
        }
        DeleteFileA(kList);
        RemoveDirectoryA(kConfigDir);
        RemoveDirectoryA(kRoot);
    }

    static std::string file(const std::string& name) { return std::string(kRoot) + "\\" + name; }
    static std::string entry(const std::string& path, const std::string& text)
    {
        return path + kSep + text + "\r\n";
    }
};

TEST_F(CrcListCheckTest, ReportsChangedEntriesInFileOrderAndLogsEach)
{
    writeBytes(file("same.txt"), "0123456789");
    writeBytes(file("first.txt"), "Xsame tail");
    writeBytes(file("Z.txt"), "new z");
    writeBytes(file("a.txt"), "new a");
    writeBytes(file("B.txt"), "new b");
    const std::string same = crcListText("0123456789");
    // Ties the oracle to a known value: the first byte is left out, so the sum covers "123456789",
    // whose standard CRC-32 is CBF43926; without the final inversion that is 340BC6D9.
    ASSERT_EQ(same, "00340BC6D9");

    std::string list = entry(file("same.txt"), same) +
                       // Only the first byte changed: the sum leaves it out.
                       entry(file("first.txt"), crcListText("Ysame tail")) +
                       entry(file("Z.txt"), crcListText("old z")) + entry(file("a.txt"), crcListText("old a")) +
                       entry(file("B.txt"), crcListText("old b")) +
                       // Same file, stored text in the wrong form: lower case, short, trailing blank.
                       entry(file("same.txt"), "00340bc6d9") + entry(file("same.txt"), "340BC6D9") +
                       entry(file("same.txt"), same + " ") +
                       // A deleted file sums to 0000000000.
                       entry(file("gone.txt"), same) + entry(file("gone2.txt"), "0000000000") +
                       // A later separator belongs to the stored text.
                       entry(file("same.txt"), same + kSep) +
                       // An empty line is an empty path; "0000000000" alone matches it.
                       "\r\n" + "0000000000\n" + "\r";
    writeBytes(kList, list);

    auto changed = CheckCRCList(m_reg, m_crc);
    ASSERT_TRUE(changed.has_value());
    // Z, a, B is neither byte order (B, Z, a) nor alphabetical order (a, B, Z), so a sorted result
    // would fail. same.txt comes back four times, once for each entry that does not match, and the
    // two empty paths come from the bare "\r\n" and the final "\r".
    std::vector<std::string> expected = {file("Z.txt"),    file("a.txt"),    file("B.txt"),    file("same.txt"),
                                         file("same.txt"), file("same.txt"), file("gone.txt"), file("same.txt"),
                                         "",               ""};
    EXPECT_EQ(*changed, expected);
    std::vector<std::string> events;
    for (const std::string& path : expected)
        events.push_back(path + " crc has changed!");
    EXPECT_EQ(m_log.events(), events);
}

TEST_F(CrcListCheckTest, NoCheckWithoutAStringExeOrWithoutAList)
{
    // Only the local machine's value counts.
    ScratchKey user{HKEY_CURRENT_USER, "Software\\Vondrel\\Qornex"};
    user.setString("", "exe", std::string(kConfigDir) + "\\Qornex.exe");
    // This entry would count as changed if a check took place, since a missing file sums to
    // 0000000000 and not to 00FFFFFFFF.
    writeBytes(kList, entry(file("gone.txt"), "00FFFFFFFF"));

    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex", "Exe");
    EXPECT_FALSE(CheckCRCList(m_reg, m_crc).has_value());

    // Value names ignore case in the registry, so this is the same value, now a number in place of
    // a string.
    m_qornex.setDword("", "exe", 1);
    EXPECT_FALSE(CheckCRCList(m_reg, m_crc).has_value());

    m_qornex.setString("", "EXE", std::string(kConfigDir) + "\\Qornex.exe");
    DeleteFileA(kList);
    EXPECT_FALSE(CheckCRCList(m_reg, m_crc).has_value());
    EXPECT_TRUE(m_log.lines().empty());
}

TEST_F(CrcListCheckTest, AListHeldOpenElsewhereReadsAsEmpty)
{
    writeBytes(kList, entry(file("gone.txt"), "00FFFFFFFF"));
    HANDLE held = CreateFileA(kList, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    auto changed = CheckCRCList(m_reg, m_crc);
    // Closed before the first ASSERT, which could otherwise leave the test with the list still
    // open when TearDown deletes it.
    CloseHandle(held);
    ASSERT_TRUE(changed.has_value());
    // A list that exists but cannot be read gives an empty result, not the missing one of an
    // absent list; the entry for gone.txt would otherwise be in it.
    EXPECT_TRUE(changed->empty());
}

TEST(CrcListPath, TheListLiesBesideTheConfigurationProgram)
{
    EXPECT_EQ(crcListPath("C:\\Prog\\Cfg.exe"), "C:\\Prog\\CrcList.Dat");
    // The folder part ends at the last backslash or colon, so a drive-relative path keeps its
    // drive, and a bare or empty name gives the bare list name.
    EXPECT_EQ(crcListPath("D:Cfg.exe"), "D:CrcList.Dat");
    EXPECT_EQ(crcListPath("Cfg.exe"), "CrcList.Dat");
    EXPECT_EQ(crcListPath(""), "CrcList.Dat");
}

} // namespace
