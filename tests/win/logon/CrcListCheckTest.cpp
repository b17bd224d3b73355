// The checksum list check: which entries count as changed, the order of the
// results and of the log, and the cases in which no check takes place.

#include "ActivityLogFixture.h"
#include "CrcOracle.h"
#include "logon/CrcListCheck.h"
#include "platform/Handles.h"
#include "RegistryFixture.h"
#include "SlowSizeLookup.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using qxtest::crcListText;
using qxtest::ScratchKey;

constexpr const char* kRoot = "C:\\qx-crc";
constexpr const char* kConfigDir = "C:\\qx-crc\\Config";
constexpr const char* kList = "C:\\qx-crc\\Config\\CrcList.Dat";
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
        m_qornex.setString("", "Exe", std::string(kConfigDir) + "\\Qornex.exe");
    }
    void TearDown() override
    {
        WIN32_FIND_DATAA fd;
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
    ASSERT_EQ(same, "00340BC6D9");

    std::string list =
        entry(file("same.txt"), same) +
        // Only the first byte changed: the sum leaves it out.
        entry(file("first.txt"), crcListText("Ysame tail")) + entry(file("Z.txt"), crcListText("old z")) +
        entry(file("a.txt"), crcListText("old a")) + entry(file("B.txt"), crcListText("old b")) +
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
    std::vector<std::string> expected = {file("Z.txt"),
                                         file("a.txt"),
                                         file("B.txt"),
                                         file("same.txt"),
                                         file("same.txt"),
                                         file("same.txt"),
                                         file("gone.txt"),
                                         file("same.txt"),
                                         "",
                                         ""};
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
    writeBytes(kList, entry(file("gone.txt"), "00FFFFFFFF"));

    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex", "Exe");
    EXPECT_FALSE(CheckCRCList(m_reg, m_crc).has_value());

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
    CloseHandle(held);
    ASSERT_TRUE(changed.has_value());
    EXPECT_TRUE(changed->empty());
}

// What the configuration program shows per entry, next to what Velmar reports: a file that
// cannot be read is never "unchanged", yet Velmar is quiet about it when the stored text is that of
// a checksum of 0; a readable file that really sums to 0 is unchanged.
TEST_F(CrcListCheckTest, StatusPerEntryAndVelmarsVerdict)
{
    // After the first byte, the register preset's own bytes bring the register to 0.
    const std::string zeroSum = "x\xFF\xFF\xFF\xFF";
    ASSERT_EQ(crcListText(zeroSum), "0000000000");
    writeBytes(file("same.txt"), "0123456789");
    writeBytes(file("edited.txt"), "new text");
    writeBytes(file("zero.txt"), zeroSum);
    CreateDirectoryA(file("folder.txt").c_str(), nullptr);

    struct Case {
        std::string path;
        std::string stored;
        CrcFileStatus status;
        bool reported;
    };
    const Case cases[] = {
        {file("same.txt"), "00340BC6D9", CrcFileStatus::unchanged, false},
        {file("edited.txt"), crcListText("old text"), CrcFileStatus::changed, true},
        {file("zero.txt"), "0000000000", CrcFileStatus::unchanged, false},
        {file("gone.txt"), "00340BC6D9", CrcFileStatus::unreadable, true},
        {file("gone.txt"), "0000000000", CrcFileStatus::unreadable, false},
        {file("folder.txt"), "0000000000", CrcFileStatus::unreadable, false},
    };
    std::string list;
    for (const Case& c : cases)
        list += entry(c.path, c.stored);
    writeBytes(kList, list);

    TCRCCheck crc;
    const CrcListCheck check = checkCrcList(kList, crc);
    RemoveDirectoryA(file("folder.txt").c_str());
    EXPECT_EQ(check.list, CrcListState::read);
    EXPECT_FALSE(check.stopped);
    ASSERT_EQ(check.entries.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const CrcEntryCheck& e = check.entries[i];
        SCOPED_TRACE(c.path + " stored " + c.stored);
        EXPECT_EQ(e.path, c.path);
        EXPECT_EQ(e.storedText, c.stored);
        EXPECT_EQ(e.status, c.status);
        EXPECT_EQ(e.reported(), c.reported);
    }
    EXPECT_EQ(check.entries[1].computedText, crcListText("new text"));
    EXPECT_EQ(check.entries[3].computedText, "0000000000");
}

// The files are read ahead of their sums on another thread, through a ring of a few buffers. Every
// entry of a list longer than that ring, of sizes around the read step, still gets the sum of its own
// content, with or without an observer; a file that cannot be opened (missing, held unshared) takes
// nothing from the files after it.
TEST_F(CrcListCheckTest, EveryFileOfALongListGetsTheSumOfItsOwnContent)
{
    const std::size_t chunk = TCRCCheck::kChunkSize;
    const std::size_t sizes[] = {0, 1, 2, 10, chunk - 1, chunk, chunk + 1, 2 * chunk + 3, 5, 0, 3 * chunk, 7};
    std::string list;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        std::string content(sizes[i], '\0');
        for (std::size_t k = 0; k < content.size(); ++k)
            content[k] = static_cast<char>(i * 131 + k * 7 + k / 251);
        const std::string path = file("n" + std::to_string(i) + ".txt");
        writeBytes(path, content);
        list += entry(path, "0000000000");
        expected.push_back(crcListText(content));
        if (i == 3 || i == 7) {
            list += entry(file(i == 3 ? "gone.txt" : "held.txt"), "0000000000");
            expected.push_back("unreadable");
        }
    }
    writeBytes(file("held.txt"), "held elsewhere");
    writeBytes(kList, list);
    const platform::FileHandle held(
        CreateFileA(file("held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);

    for (const bool observed : {false, true}) {
        SCOPED_TRACE(observed ? "with an observer" : "as Velmar checks");
        TCRCCheck crc;
        const CrcListCheck check =
            observed ? checkCrcList(kList, crc, [](const CrcCheckProgress&) { return true; })
                     : checkCrcList(kList, crc);
        ASSERT_EQ(check.entries.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(check.entries[i].path);
            if (expected[i] == "unreadable") {
                EXPECT_EQ(check.entries[i].status, CrcFileStatus::unreadable);
                EXPECT_EQ(check.entries[i].computedText, "0000000000");
            } else {
                EXPECT_NE(check.entries[i].status, CrcFileStatus::unreadable);
                EXPECT_EQ(check.entries[i].computedText, expected[i]);
            }
        }
    }
}

TEST_F(CrcListCheckTest, TheListIsMissingUnreadableWhileHeldOrRead)
{
    TCRCCheck crc;
    EXPECT_EQ(checkCrcList(kList, crc).list, CrcListState::missing);
    CreateDirectoryA(kList, nullptr);
    EXPECT_EQ(checkCrcList(kList, crc).list, CrcListState::missing) << "a folder is no list";
    RemoveDirectoryA(kList);

    writeBytes(kList, entry(file("gone.txt"), "00FFFFFFFF"));
    {
        // Any other open handle, even one that lets everybody read, write and delete.
        const platform::FileHandle held(CreateFileA(kList, GENERIC_READ,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                    nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        const CrcListCheck check = checkCrcList(kList, crc);
        EXPECT_EQ(check.list, CrcListState::unreadable);
        EXPECT_TRUE(check.entries.empty());
    }
    const CrcListCheck check = checkCrcList(kList, crc);
    EXPECT_EQ(check.list, CrcListState::read);
    EXPECT_EQ(check.entries.size(), 1u);
}

// The observer hears of every chunk of a large file and of every finished file, with totals
// known from the start; its "stop" ends the check at once, keeping only the finished entries.
TEST_F(CrcListCheckTest, ProgressCountsChunksAndFilesAndAStopEndsTheCheck)
{
    const std::size_t bigSize = 3 * TCRCCheck::kChunkSize + 7;
    writeBytes(file("small.txt"), "0123456789");
    writeBytes(file("big.txt"), std::string(bigSize, 'b'));
    writeBytes(kList, entry(file("small.txt"), "00340BC6D9") + entry(file("gone.txt"), "0000000000") +
                          entry(file("big.txt"), "0000000001") + entry(file("small.txt"), "0000000002"));
    const std::uint64_t total = 10 + bigSize + 10;

    TCRCCheck crc;
    std::vector<CrcCheckProgress> seen;
    const CrcListCheck all = checkCrcList(kList, crc, [&](const CrcCheckProgress& p) {
        seen.push_back(p);
        return true;
    });
    EXPECT_FALSE(all.stopped);
    ASSERT_EQ(all.entries.size(), 4u);
    EXPECT_EQ(all.entries[2].status, CrcFileStatus::changed);
    ASSERT_FALSE(seen.empty());
    std::size_t chunksOfBig = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("report " + std::to_string(i));
        EXPECT_EQ(seen[i].filesTotal, 4u);
        EXPECT_EQ(seen[i].bytesTotal, total);
        EXPECT_LE(seen[i].bytesDone, total);
        if (i > 0) {
            EXPECT_GE(seen[i].bytesDone, seen[i - 1].bytesDone);
            EXPECT_GE(seen[i].filesDone, seen[i - 1].filesDone);
        }
        if (seen[i].filesDone == 2 && seen[i].bytesDone > 10)
            ++chunksOfBig;
    }
    EXPECT_EQ(chunksOfBig, 4u) << "three full chunks and the rest";
    EXPECT_EQ(seen.back().filesDone, 4u);
    EXPECT_EQ(seen.back().bytesDone, total);

    // Stopped inside the large file: the entries before it, and nothing about it.
    const CrcListCheck stopped =
        checkCrcList(kList, crc, [&](const CrcCheckProgress& p) { return p.bytesDone <= 10; });
    EXPECT_TRUE(stopped.stopped);
    ASSERT_EQ(stopped.entries.size(), 2u);
    EXPECT_EQ(stopped.entries[0].status, CrcFileStatus::unchanged);
    EXPECT_EQ(stopped.entries[1].status, CrcFileStatus::unreadable);

    // Stopped at the end of the first file.
    const CrcListCheck first =
        checkCrcList(kList, crc, [&](const CrcCheckProgress& p) { return p.filesDone == 0; });
    EXPECT_TRUE(first.stopped);
    EXPECT_EQ(first.entries.size(), 1u);
}

// The totals are looked up alongside the sums: with a long list behind a large first file, the large
// file's chunks are summed before the last size is known. Their reports wait and are told in order once
// the totals are known, every one with those totals; a stop at a waiting report keeps only the entries
// finished before it.
TEST_F(CrcListCheckTest, ReportsThatWaitForTheTotalsAreToldInOrder)
{
    const std::size_t bigSize = 3 * TCRCCheck::kChunkSize + 7;
    writeBytes(file("big.txt"), std::string(bigSize, 'b'));
    std::string list = entry(file("big.txt"), "0000000000");
    const std::size_t missing = 2000;
    for (std::size_t i = 0; i < missing; ++i)
        list += entry(file("gone" + std::to_string(i) + ".txt"), "0000000000");
    writeBytes(kList, list);

    TCRCCheck crc;
    std::vector<CrcCheckProgress> seen;
    const CrcListCheck all = checkCrcList(kList, crc, [&](const CrcCheckProgress& p) {
        seen.push_back(p);
        return true;
    });
    ASSERT_EQ(all.entries.size(), missing + 1);
    ASSERT_EQ(seen.size(), 4 + missing + 1) << "four chunks, then every file";
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE("report " + std::to_string(i));
        EXPECT_EQ(seen[i].bytesTotal, bigSize);
        EXPECT_EQ(seen[i].bytesDone, std::min<std::uint64_t>(bigSize, (i + 1) * TCRCCheck::kChunkSize));
        EXPECT_EQ(seen[i].filesDone, i < 4 ? 0 : i - 3);
    }

    const CrcListCheck stopped = checkCrcList(
        kList, crc, [&](const CrcCheckProgress& p) { return p.bytesDone <= TCRCCheck::kChunkSize; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_TRUE(stopped.entries.empty()) << "stopped inside the first file";
}

// A list whose files lie on a path that answers slowly: the check's totals wait for each size. A stop
// ends the check at once wherever it stands (here inside the first lookup, before any report could be
// told), keeps no entry it did not finish, and waits for no slow call to end. Velmar's own check takes
// no totals, so it never waits for them.
TEST_F(CrcListCheckTest, AStopEndsTheCheckWhileItsTotalsWaitForASlowPath)
{
    std::vector<core::CrcListEntry> entries;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        writeBytes(file(name), name);
        entries.push_back({file(name), crcListText(name)});
    }
    std::string list;
    for (const core::CrcListEntry& e : entries)
        list += entry(e.path, e.storedText);
    writeBytes(kList, list);

    {
        qxtest::SlowSizeLookup slow;
        std::stop_source stop;
        std::thread stopper([&] {
            if (slow.waitEntered(std::chrono::seconds(20)))
                stop.request_stop();
        });
        int reports = 0;
        TCRCCheck crc;
        const CrcListCheck check = checkCrcEntries(
            entries, crc,
            [&](const CrcCheckProgress&) {
                ++reports;
                return true;
            },
            stop.get_token());
        const int leftBeforeTheEnd = slow.left();
        slow.open();
        stopper.join();
        EXPECT_TRUE(check.stopped);
        EXPECT_TRUE(check.entries.empty());
        EXPECT_EQ(reports, 0);
        EXPECT_EQ(leftBeforeTheEnd, 0) << "the stop waited for the slow lookup to end";
    }
    {
        qxtest::SlowSizeLookup slow;
        TCRCCheck crc;
        const CrcListCheck check = checkCrcList(kList, crc);
        EXPECT_EQ(slow.entered(), 0) << "Velmar's check looked up totals";
        ASSERT_EQ(check.entries.size(), 3u);
        for (const CrcEntryCheck& e : check.entries)
            EXPECT_EQ(e.status, CrcFileStatus::unchanged) << e.path;
    }
    {
        // A stop asked before the check begins: nothing is read.
        qxtest::SlowSizeLookup slow(false);
        std::stop_source stop;
        stop.request_stop();
        TCRCCheck crc;
        const CrcListCheck check = checkCrcEntries(
            entries, crc, [](const CrcCheckProgress&) { return true; }, stop.get_token());
        EXPECT_TRUE(check.stopped);
        EXPECT_TRUE(check.entries.empty());
    }
}

TEST(CrcListPath, TheListLiesBesideTheConfigurationProgram)
{
    EXPECT_EQ(crcListPath("C:\\Prog\\Cfg.exe"), "C:\\Prog\\CrcList.Dat");
    EXPECT_EQ(crcListPath("D:Cfg.exe"), "D:CrcList.Dat");
    EXPECT_EQ(crcListPath("Cfg.exe"), "CrcList.Dat");
    EXPECT_EQ(crcListPath(""), "CrcList.Dat");
}

} // namespace
