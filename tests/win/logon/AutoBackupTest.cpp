#include "logon/AutoBackup.h"
#include "logon/BackupCollectors.h"

#include "tests/win/BackupScenario.h"
#include "tests/win/RegistryFixture.h"

#include "core/BackupPlan.h"
#include "core/DateTime.h"
#include "platform/Handles.h"
#include "platform/Regional.h"
#include "shared/RegistryEnhanced.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

using namespace backuptest;

namespace {

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

std::string fileText(const std::string& path)
{
    std::string text;
    EXPECT_TRUE(readFile(path, text)) << path;
    return text;
}

// Each test owns the scenario's folders, the entries it plants in the root of
// C: and the backup key below HKEY_LOCAL_MACHINE, and leaves none of them.
class AutoBackup : public testing::Test {
protected:
    void SetUp() override
    {
        removeScenario();
        m_key = std::make_unique<qxtest::ScratchKey>(HKEY_LOCAL_MACHINE, kBackupKey);
    }
    void TearDown() override
    {
        m_key.reset();
        removeScenario();
    }

    // Runs the backup, counting the message pumps; notes the local time
    // around the run.
    void run(const TRunnerSettings& settings)
    {
        m_logBefore = logLines();
        GetLocalTime(&m_before);
        m_nowBefore = platform::now();
        RunAutoBackup(Reg, settings, [this] { ++m_pumps; });
        GetLocalTime(&m_after);
        m_nowAfter = platform::now();
    }

    std::optional<qxtest::RawValue> lastBackup() const { return m_key->value("", "LastBackup"); }

    // The lines the run added to the activity log.
    std::vector<std::string> newLogLines() const
    {
        std::vector<std::string> lines = logLines();
        if (lines.size() < m_logBefore.size())
            return lines;
        return {lines.begin() + static_cast<std::ptrdiff_t>(m_logBefore.size()), lines.end()};
    }

    // "LastBackup" holds the local time of the run, MS-DOS packed, as a REG_DWORD.
    void expectLastBackupOfThisRun() const
    {
        const auto raw = lastBackup();
        ASSERT_TRUE(raw.has_value()) << "LastBackup not written";
        ASSERT_EQ(raw->type, static_cast<DWORD>(REG_DWORD));
        ASSERT_EQ(raw->bytes.size(), 4u);
        const std::uint32_t stored = raw->bytes[0] | raw->bytes[1] << 8 | raw->bytes[2] << 16 |
                                     static_cast<std::uint32_t>(raw->bytes[3]) << 24;
        // Packed values grow with time, so the stored one lies between the
        // packed times taken just before and just after the run.
        EXPECT_LE(dosPacked(m_before), stored);
        EXPECT_GE(dosPacked(m_after), stored);
    }

    // Exactly one new log line: a date-time text of the run and the event.
    void expectOneLogLineOfThisRun() const
    {
        const std::vector<std::string> lines = newLogLines();
        ASSERT_EQ(lines.size(), 1u) << joined(lines);
        const std::string& line = lines[0];
        ASSERT_GT(line.size(), kLogSuffix.size());
        EXPECT_EQ(line.substr(line.size() - kLogSuffix.size()), kLogSuffix);
        const std::string stamp = line.substr(0, line.size() - kLogSuffix.size());
        bool matches = false;
        for (core::TDateTime t = m_nowBefore - 1.0 / 86400; t <= m_nowAfter + 1.0 / 86400; t += 0.5 / 86400)
            matches |= stamp == platform::dateTimeText(t);
        EXPECT_TRUE(matches) << "date-time text of the line: " << stamp;
    }

    TRegistryEnhanced Reg;
    std::unique_ptr<qxtest::ScratchKey> m_key;
    std::vector<std::string> m_logBefore;
    SYSTEMTIME m_before{}, m_after{};
    core::TDateTime m_nowBefore = 0, m_nowAfter = 0;
    int m_pumps = 0;
};

} // namespace

// The whole backup on the seeded machine: the older of two sets goes and its
// name is reused, every collector copies exactly its selection without
// attributes, two alternate files of one name are both kept, the listing
// names every copy, and the record of the run is written.
TEST_F(AutoBackup, FullScenario_RotatesCopiesEveryGroupAndRecordsTheRun)
{
    ASSERT_TRUE(seedScenario());
    run(scenarioSettings());

    expectLastBackupOfThisRun();
    expectOneLogLineOfThisRun();
    EXPECT_EQ(joined(scenarioProblems(kOldestSet)), "");
    EXPECT_GE(m_pumps, 21) << "messages are let through before every copy";
    EXPECT_EQ(fileText(kOldestSet + "\\Alternate\\same.dat"), "from A");
    EXPECT_EQ(fileText(kOldestSet + "\\Alternate\\same (2).dat"), "from B");
    EXPECT_TRUE(isFolder(kOldestSet + "\\DOS"));
}

// Codes and stamps that are not due leave everything as it was: no
// "LastBackup", no log line, no set touched.
TEST_F(AutoBackup, NotDue_TouchesNothing)
{
    ASSERT_TRUE(seedScenario());
    const core::TDateTime now = platform::now();
    struct Case {
        const char* what;
        std::int32_t interval;
        core::TDateTime last;
    } const cases[] = {
        {"code 7, stamp in the past", 7, now - 30},
        {"code 3, a day ago", 3, now - 1},
        {"code 0, stamp in the future", 0, now + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TRunnerSettings s = scenarioSettings();
        s.Interval = c.interval;
        s.LastBackup = c.last;
        s.Sets = 0;
        run(s);
        EXPECT_FALSE(lastBackup().has_value());
        EXPECT_EQ(joined(newLogLines()), "");
        EXPECT_EQ(m_pumps, 0);
        EXPECT_EQ(folderNames(kSets),
                  (std::vector<std::string>{"QXBCK_00", "QXBCK_01", "QXBCK_07", "QXBCK_ABC"}));
        EXPECT_EQ(fileText(kOldestSet + "\\top.txt"), "old top.txt");
    }
}

// A stamp in the future (clock set back) makes any code due, even one that
// the table never makes due.
TEST_F(AutoBackup, FutureStamp_IsDueForAnyCode)
{
    ASSERT_TRUE(makeFolders(kSets));
    TRunnerSettings s = scenarioSettings();
    s.Interval = 9;
    s.LastBackup = platform::now() + 1;
    s.Reg = s.Cfg = s.Pwl = s.Dos = s.Alt = 0;
    run(s);
    expectLastBackupOfThisRun();
    expectOneLogLineOfThisRun();
}

// The log line carries the same instant as "LastBackup": the "now" of the due
// test, not a second reading of the clock. A clock that moves on an hour at
// every reading tells the two apart.
TEST_F(AutoBackup, LogLineAndLastBackupShareOneInstant)
{
    ASSERT_TRUE(makeFolders(kSets));
    const core::TDateTime first = core::encodeDateTime(2026, 3, 5, 14, 30, 20);
    int readings = 0;
    platform::setClock([&] { return first + readings++ / 24.0; });
    TRunnerSettings s = scenarioSettings();
    s.Reg = s.Cfg = s.Pwl = s.Dos = s.Alt = 0;
    m_logBefore = logLines();
    RunAutoBackup(Reg, s, nullptr);
    platform::setClock({});

    const auto raw = lastBackup();
    ASSERT_TRUE(raw.has_value());
    const std::uint32_t stored = raw->bytes.at(0) | raw->bytes.at(1) << 8 | raw->bytes.at(2) << 16 |
                                 static_cast<std::uint32_t>(raw->bytes.at(3)) << 24;
    EXPECT_EQ(stored, core::packDosDateTime(first));
    EXPECT_EQ(joined(newLogLines()), platform::dateTimeText(first) + kLogSuffix + "\n");
}

// With every switch off the run is still recorded and old sets still rotate,
// but no new set folder appears.
TEST_F(AutoBackup, AllSwitchesOff_RecordsAndRotatesButMakesNoSet)
{
    ASSERT_TRUE(makeFolders(kSets));
    ASSERT_TRUE(plantOldSet(kOldestSet, daysFromNow(-3)));
    TRunnerSettings s = scenarioSettings();
    s.Sets = 0;
    s.Reg = s.Cfg = s.Pwl = s.Dos = s.Alt = 0;
    run(s);
    expectLastBackupOfThisRun();
    expectOneLogLineOfThisRun();
    EXPECT_EQ(folderNames(kSets), std::vector<std::string>{});
    EXPECT_EQ(m_pumps, 0);
}

// Sources that are missing, or folders that pass a selection, still make the
// collector's sub-folder appear; a missing backup root is made on the way.
TEST_F(AutoBackup, MissingSources_LeaveEmptySubFoldersInANewRoot)
{
    ASSERT_TRUE(makeFolders(kWindows + "\\ONLY.INI"));
    TRunnerSettings s = scenarioSettings();
    s.Dir = kRoot + "\\New\\Root\\";
    s.Pwl = s.Dos = 0;
    s.AlternateFiles = {kRoot + "\\missing.doc"};
    run(s);
    const std::string set = kRoot + "\\New\\Root\\QXBCK_00";
    for (const char* sub : {"Registry", "INI", "Alternate"}) {
        SCOPED_TRACE(sub);
        EXPECT_TRUE(isFolder(set + "\\" + sub));
        EXPECT_EQ(folderNames(set + "\\" + sub), std::vector<std::string>{});
    }
    EXPECT_FALSE(pathExists(set + "\\INI\\System")) << "no entry of a missing System folder is handed over";
    EXPECT_EQ(folderNames(set), (std::vector<std::string>{"Alternate", "INI", kListingName, "Registry"}));
    // Nothing was there to copy, so nothing failed: the set is complete and the run recorded.
    ASSERT_TRUE(listingOf(set).has_value());
    EXPECT_TRUE(listingOf(set)->Complete);
    EXPECT_TRUE(listingOf(set)->Files.empty());
    expectLastBackupOfThisRun();
}

// Which sets go and which name the new set takes, on folders with chosen
// times. Each removed set held read-only and hidden files at several depths.
TEST_F(AutoBackup, PrepareBackupSet_RemovesTheOldestAndTakesTheLowestFreeName)
{
    struct Planted {
        const char* name;
        double ageDays;
        DWORD attributes;
    };
    struct Case {
        const char* what;
        std::vector<Planted> planted;
        std::int32_t sets;
        std::vector<std::string> remaining;
        const char* newName;
    };
    const DWORD plain = FILE_ATTRIBUTE_NORMAL;
    const std::vector<Case> cases = {
        {"one kept: the older goes, its name returns",
         {{"QXBCK_00", 10, plain}, {"QXBCK_01", 5, plain}},
         1,
         {"QXBCK_01"},
         "QXBCK_00"},
        {"none kept",
         {{"QXBCK_00", 1, plain}, {"QXBCK_01", 3, plain}, {"QXBCK_02", 2, plain}},
         0,
         {},
         "QXBCK_00"},
        {"negative count keeps none", {{"QXBCK_00", 1, plain}, {"QXBCK_05", 3, plain}}, -1, {}, "QXBCK_00"},
        {"the oldest is in the middle",
         {{"QXBCK_00", 1, plain}, {"QXBCK_01", 9, plain}, {"QXBCK_02", 5, plain}},
         2,
         {"QXBCK_00", "QXBCK_02"},
         "QXBCK_01"},
        {"fewer sets than kept",
         {{"QXBCK_00", 1, plain}, {"QXBCK_01", 2, plain}},
         3,
         {"QXBCK_00", "QXBCK_01"},
         "QXBCK_02"},
        {"equal times go by name",
         {{"QXBCK_01", 4, plain}, {"QXBCK_00", 4, plain}},
         1,
         {"QXBCK_01"},
         "QXBCK_00"},
        {"hidden and system folders are no sets but hold their names",
         {{"QXBCK_00", 20, FILE_ATTRIBUTE_HIDDEN},
          {"QXBCK_01", 9, plain},
          {"QXBCK_02", 5, plain},
          {"QXBCK_03", 30, FILE_ATTRIBUTE_SYSTEM}},
         1,
         {"QXBCK_00", "QXBCK_02", "QXBCK_03"},
         "QXBCK_01"},
        {"other names are left alone",
         {{"QXBCK_ABC", 40, plain}, {"BACKUP_00", 30, plain}},
         0,
         {"BACKUP_00", "QXBCK_ABC"},
         "QXBCK_00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        removeScenario();
        ASSERT_TRUE(makeFolders(kSets));
        const std::uint64_t now = nowUtcTicks();
        for (const Planted& p : c.planted) {
            const auto age = static_cast<std::uint64_t>(p.ageDays * static_cast<double>(kTicksPerDay));
            ASSERT_TRUE(plantOldSet(kSets + "\\" + p.name, now - age));
            ASSERT_TRUE(SetFileAttributesA((kSets + "\\" + p.name).c_str(), p.attributes));
        }
        for (const std::string& root : {kSets, kSets + "\\"}) {
            EXPECT_EQ(PrepareBackupSet(root, c.sets), kSets + "\\" + c.newName);
        }
        EXPECT_EQ(folderNames(kSets), c.remaining);
    }
}

// A backup started by hand rotates only once its set is complete: the set it is making is neither
// counted nor removed, however old its folder's time stamp.
TEST_F(AutoBackup, RotateBackupSets_LeavesTheSetBeingMadeOutOfTheCount)
{
    for (const double spareAge : {0.0, 30.0}) {
        SCOPED_TRACE(spareAge);
        removeScenario();
        ASSERT_TRUE(makeFolders(kSets));
        ASSERT_TRUE(plantOldSet(kSets + "\\QXBCK_00", daysFromNow(-10)));
        ASSERT_TRUE(plantOldSet(kSets + "\\QXBCK_01", daysFromNow(-5)));
        EXPECT_EQ(NextBackupSet(kSets), kSets + "\\QXBCK_02");
        ASSERT_TRUE(plantOldSet(kSets + "\\QXBCK_02", daysFromNow(-spareAge)));
        RotateBackupSets(kSets, 1, kSets + "\\QXBCK_02");
        EXPECT_EQ(folderNames(kSets), (std::vector<std::string>{"QXBCK_01", "QXBCK_02"}));
    }
}

// With every two-digit name taken, a backup started by hand rotates first as a logon does: a set named
// past QXBCK_99 would never be found by a later rotation.
TEST_F(AutoBackup, ABackupByHandWithEveryNameTakenRotatesFirst)
{
    ASSERT_TRUE(makeFolders(kSets));
    for (int n = 0; n < 100; ++n)
        ASSERT_TRUE(makeFolders(kSets + "\\" + core::backupSetName(n)));
    TRunnerSettings settings = scenarioSettings();
    settings.Reg = settings.Cfg = settings.Pwl = settings.Dos = settings.Alt = 0;
    TBackupMonitor monitor;
    const std::string set = RunBackup(Reg, settings, nullptr, &monitor);
    EXPECT_EQ(set.substr(set.find_last_of('\\') + 1).size(), std::string("QXBCK_00").size()) << set;
    EXPECT_EQ(folderNames(kSets).size(), 1u);
}

// A plain file of a set's name is counted like a set but never removed, and
// its name is not taken for the new set (no folder could be made there).
TEST_F(AutoBackup, PrepareBackupSet_FileOfASetNameStaysAndKeepsItsName)
{
    ASSERT_TRUE(makeFolders(kSets));
    ASSERT_TRUE(writeFile(kSets + "\\QXBCK_00", "a file"));
    ASSERT_TRUE(setLastWriteTime(kSets + "\\QXBCK_00", daysFromNow(-50)));
    ASSERT_TRUE(SetFileAttributesA((kSets + "\\QXBCK_00").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(plantOldSet(kSets + "\\QXBCK_01", daysFromNow(-1)));
    EXPECT_EQ(PrepareBackupSet(kSets, 1), kSets + "\\QXBCK_02");
    EXPECT_EQ(fileText(kSets + "\\QXBCK_00"), "a file");
    EXPECT_EQ(folderNames(kSets), (std::vector<std::string>{"QXBCK_00", "QXBCK_01"}));
}

TEST_F(AutoBackup, PrepareBackupSet_EmptyRootMeansTheDefaultRoot)
{
    // INT_MAX keeps whatever the default root already holds.
    const std::string set = PrepareBackupSet("", INT_MAX);
    EXPECT_EQ(set.rfind("C:\\Tollivandrian\\QXBCK_", 0), 0u) << set;
}

TEST_F(AutoBackup, EmptyFolderTree_DeletesEveryFileAndListsEveryFolder)
{
    ASSERT_TRUE(plantOldSet(kOldestSet, daysFromNow(-1)));
    core::StringList list = {"already there"};
    EmptyFolderTree(kOldestSet, list);
    EXPECT_EQ(filesBelow(kOldestSet), std::vector<std::string>{});
    std::vector<std::string> sorted(list.begin() + 1, list.end());
    std::sort(sorted.begin(), sorted.end());
    const std::vector<std::string> expected = {
        kOldestSet,
        kOldestSet + "\\DOS",
        kOldestSet + "\\Empty",
        kOldestSet + "\\Empty\\Deeper",
        kOldestSet + "\\INI",
        kOldestSet + "\\INI\\System",
        kOldestSet + "\\Registry",
    };
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(list.front(), "already there");
    EXPECT_EQ(list[1], kOldestSet) << "the folder itself comes first";
    EXPECT_TRUE(isFolder(kOldestSet + "\\Empty\\Deeper")) << "folders are only listed, not removed";
}

// Links planted in old sets (and an old set that is itself a link) point
// outside the backup root; the rotation must leave the outside exactly as it
// was, whatever it can or cannot do with the links themselves.
TEST_F(AutoBackup, PrepareBackupSet_NeverFollowsLinksOutOfTheRoot)
{
    ASSERT_TRUE(makeFolders(kOutside + "\\Inner") && makeFolders(kSets));
    ASSERT_TRUE(writeFile(kOutside + "\\keep.txt", "outside", FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(writeFile(kOutside + "\\Inner\\deep.txt", "outside deep"));
    ASSERT_TRUE(writeFile(kOutside + "\\file-target.txt", "file target"));
    ASSERT_TRUE(plantOldSet(kOldestSet, daysFromNow(-10)));
    ASSERT_TRUE(plantOldSet(kKeptSet, daysFromNow(-5)));
    if (!plantUnixLink(kOutside, kOldestSet + "\\INI\\FolderLink") ||
        !plantUnixLink(kOutside + "\\file-target.txt", kOldestSet + "\\FileLink.txt") ||
        !plantUnixLink(kOutside, kSets + "\\QXBCK_02"))
        GTEST_SKIP() << "cannot plant links here: needs Wine with its Unix side (ln -s through the Z: drive)";

    PrepareBackupSet(kSets, 0);

    EXPECT_EQ(fileText(kOutside + "\\keep.txt"), "outside");
    EXPECT_EQ(attributesOf(kOutside + "\\keep.txt") & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(fileText(kOutside + "\\Inner\\deep.txt"), "outside deep");
    EXPECT_EQ(fileText(kOutside + "\\file-target.txt"), "file target");
    EXPECT_FALSE(pathExists(kKeptSet)) << "the set without links goes as usual";
    // What is left of the set with links is the links (where the system
    // cannot remove them) and the folders that hold them; every file of its
    // own is gone.
    for (const std::string& relative : filesBelow(kOldestSet))
        EXPECT_TRUE(relative == "FileLink.txt" || relative == "INI\\FolderLink") << relative;
}

// One copy into a set: folders made first, messages let through before the
// copy, an existing read-only copy replaced, no attributes on the result, the
// source unchanged.
TEST_F(AutoBackup, CopyToSet_ReplacesAReadOnlyCopyAndClearsAttributes)
{
    const std::string source = kRoot + "\\src\\data.bin";
    const std::string dest = kSets + "\\QXBCK_00\\A\\B\\data.bin";
    ASSERT_TRUE(makeFolders(kRoot + "\\src"));
    ASSERT_TRUE(
        writeFile(source, std::string("new\0data", 8), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

    int pumps = 0;
    auto pump = [&] {
        ++pumps;
        EXPECT_TRUE(isFolder(kSets + "\\QXBCK_00\\A\\B")) << "folders come before the message pump";
    };
    CopyToSet(source, dest, pump);
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(fileText(dest), std::string("new\0data", 8));
    EXPECT_EQ(attributesOf(dest) & 0x7, 0u);
    EXPECT_EQ(attributesOf(source) & 0x7,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));

    ASSERT_TRUE(writeFile(dest, "old copy", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(writeFile(source, "second", FILE_ATTRIBUTE_NORMAL));
    CopyToSet(source, dest, pump);
    EXPECT_EQ(pumps, 2);
    EXPECT_EQ(fileText(dest), "second");
    EXPECT_EQ(attributesOf(dest) & 0x7, 0u);
}

// A source that cannot be copied leaves its folder behind and nothing else;
// no message pump is required.
TEST_F(AutoBackup, CopyToSet_FailuresAreSilentButFoldersStay)
{
    ASSERT_TRUE(makeFolders(kRoot + "\\src\\AFolder"));
    CopyToSet(kRoot + "\\src\\missing.txt", kSets + "\\S1\\missing.txt", nullptr);
    CopyToSet(kRoot + "\\src\\AFolder", kSets + "\\S2\\AFolder", nullptr);
    EXPECT_EQ(folderNames(kSets + "\\S1"), std::vector<std::string>{});
    EXPECT_EQ(folderNames(kSets + "\\S2"), std::vector<std::string>{});
}

// Every copy says what became of it: a copy carries the source's size, checksum and time; a missing
// source or a folder is nothing to copy; a source another program holds open without sharing fails
// with its reason and leaves no file in the set.
TEST_F(AutoBackup, CopyToSet_ReportsWhatBecameOfEachCopy)
{
    const std::string src = kRoot + "\\src";
    ASSERT_TRUE(makeFolders(src + "\\AFolder"));
    const std::string content(3 * 1024 * 1024 + 17, 'q');
    ASSERT_TRUE(writeFile(src + "\\big.bin", content));
    ASSERT_TRUE(setLastWriteTime(src + "\\big.bin", daysFromNow(-3)));
    ASSERT_TRUE(writeFile(src + "\\locked.bin", "locked"));
    const platform::FileHandle lock(
        CreateFileA((src + "\\locked.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);

    struct Case {
        const char* what;
        std::string source;
        TCopyResult result;
    };
    const Case cases[] = {
        {"a file", src + "\\big.bin", TCopyResult::copied},
        {"a missing file", src + "\\missing.bin", TCopyResult::notAFile},
        {"a folder", src + "\\AFolder", TCopyResult::notAFile},
        {"a file held open without sharing", src + "\\locked.bin", TCopyResult::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dest = kSets + "\\S\\" + c.source.substr(c.source.find_last_of('\\') + 1);
        const TCopyOutcome outcome = CopyToSet(c.source, dest, nullptr);
        EXPECT_EQ(outcome.Result, c.result) << outcome.Reason;
        if (c.result == TCopyResult::copied)
            continue;
        EXPECT_FALSE(pathExists(dest) && !isFolder(dest)) << "nothing of a failed copy stays";
        if (c.result == TCopyResult::failed) {
            EXPECT_FALSE(outcome.Reason.empty());
        }
    }
    const TCopyOutcome copied = CopyToSet(src + "\\big.bin", kSets + "\\S\\big.bin", nullptr);
    EXPECT_EQ(copied.Size, content.size());
    EXPECT_EQ(copied.Crc, crc32Of(content));
    EXPECT_EQ(fileText(kSets + "\\S\\big.bin"), content);
    WIN32_FILE_ATTRIBUTE_DATA source{}, copy{};
    ASSERT_TRUE(GetFileAttributesExA((src + "\\big.bin").c_str(), GetFileExInfoStandard, &source));
    ASSERT_TRUE(GetFileAttributesExA((kSets + "\\S\\big.bin").c_str(), GetFileExInfoStandard, &copy));
    EXPECT_EQ(CompareFileTime(&source.ftLastWriteTime, &copy.ftLastWriteTime), 0)
        << "the copy keeps the time";
}

// A backup stopped in the middle of a file removes what it copied of it, copies nothing more and records
// nothing; every old set stays.
TEST_F(AutoBackup, AStopInTheMiddleOfAFileLeavesNoPartAndRecordsNothing)
{
    ASSERT_TRUE(makeFolders(kAltA) && makeFolders(kSets));
    ASSERT_TRUE(plantOldSet(kOldestSet, daysFromNow(-3)));
    ASSERT_TRUE(writeFile(kAltA + "\\big.bin", std::string(8 * 1024 * 1024, 'b')));
    ASSERT_TRUE(writeFile(kAltA + "\\later.bin", "later"));
    TRunnerSettings s = scenarioSettings();
    s.Reg = s.Cfg = s.Pwl = s.Dos = 0;
    s.Sets = 0;
    s.AlternateFiles = {kAltA + "\\big.bin", kAltA + "\\later.bin"};
    m_logBefore = logLines();
    TBackupMonitor monitor;
    std::uint64_t seen = 0;
    monitor.OnBytes = [&](std::uint64_t bytes) {
        seen += bytes;
        return seen < 2 * 1024 * 1024;
    };
    const std::string set = RunBackup(Reg, s, nullptr, &monitor);
    EXPECT_TRUE(monitor.Stopped);
    EXPECT_LT(seen, 4u * 1024 * 1024) << "the stop landed within a few pieces of the file";
    EXPECT_FALSE(pathExists(set + "\\Alternate\\big.bin"));
    EXPECT_FALSE(pathExists(set + "\\Alternate\\later.bin"));
    EXPECT_FALSE(lastBackup().has_value());
    EXPECT_EQ(joined(newLogLines()), "");
    EXPECT_EQ(fileText(kOldestSet + "\\top.txt"), "old top.txt");
}

// A logon whose copy fails: the failed file is named on a line of its own, the set stays marked
// incomplete, nothing is recorded as the last backup or "executed", and the complete set that the
// rotation kept is never pushed out by the incomplete one at the next logons; once the source can be
// read again, the next logon makes a complete set and records it.
TEST_F(AutoBackup, AFailedCopyAtLogonIsNamedAndNeverCostsTheLastCompleteSet)
{
    ASSERT_TRUE(seedScenario());
    const std::string locked = kAltA + "\\unique.doc";
    auto lock = std::make_unique<platform::FileHandle>(
        CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(*lock);

    for (int logon = 1; logon <= 2; ++logon) {
        SCOPED_TRACE("logon " + std::to_string(logon));
        run(scenarioSettings());
        EXPECT_FALSE(lastBackup().has_value()) << "an incomplete set counts as no backup";
        const std::vector<std::string> lines = newLogLines();
        ASSERT_EQ(lines.size(), 2u) << joined(lines);
        EXPECT_NE(lines[0].find("could not copy " + locked + " ("), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("Autobackup incomplete: 1 file(s) not copied"), std::string::npos)
            << lines[1];
        EXPECT_EQ(joined(lines).find("executed"), std::string::npos);
        // The older complete set went before the copying (Sets 1 keeps one beside the new set); the newer
        // complete one stays whatever the incomplete set does.
        EXPECT_EQ(folderNames(kSets),
                  (std::vector<std::string>{"QXBCK_00", "QXBCK_01", "QXBCK_07", "QXBCK_ABC"}));
        EXPECT_EQ(fileText(kKeptSet + "\\top.txt"), "old top.txt");
        const auto listing = listingOf(kOldestSet);
        ASSERT_TRUE(listing.has_value());
        EXPECT_FALSE(listing->Complete);
        const auto failed =
            std::find_if(listing->Files.begin(), listing->Files.end(),
                         [&](const core::BackupListingEntry& e) { return e.Original == locked; });
        ASSERT_NE(failed, listing->Files.end());
        EXPECT_FALSE(failed->Copied);
        EXPECT_FALSE(pathExists(kOldestSet + "\\Alternate\\unique.doc"));
    }

    lock.reset();
    run(scenarioSettings());
    expectLastBackupOfThisRun();
    expectOneLogLineOfThisRun();
    EXPECT_EQ(joined(scenarioProblems(kOldestSet)), "");
}

// With no old set to keep, a logon still rotates first, but keeps its newest complete set until the new
// one is complete: a failed backup never leaves the backup folder without a complete set.
TEST_F(AutoBackup, KeepingNoSetAtLogonGivesUpTheLastCompleteOneOnlyForAComplete)
{
    ASSERT_TRUE(seedScenario());
    TRunnerSettings s = scenarioSettings();
    s.Sets = 0;
    {
        const platform::FileHandle lock(CreateFileA((kAltA + "\\unique.doc").c_str(), GENERIC_READ, 0,
                                                    nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(lock);
        run(s);
    }
    EXPECT_FALSE(lastBackup().has_value());
    EXPECT_EQ(fileText(kKeptSet + "\\top.txt"), "old top.txt") << "the newest complete set stays";
    EXPECT_FALSE(pathExists(kOldestSet + "\\top.txt")) << "the older complete set went, as Sets 0 asks";
    ASSERT_TRUE(listingOf(kOldestSet).has_value());
    EXPECT_FALSE(listingOf(kOldestSet)->Complete);

    run(s);
    expectLastBackupOfThisRun();
    // The incomplete set went before the copying and the kept one once the new set was complete.
    EXPECT_EQ(folderNames(kSets), (std::vector<std::string>{"QXBCK_00", "QXBCK_07", "QXBCK_ABC"}));
    ASSERT_TRUE(listingOf(kOldestSet).has_value());
    EXPECT_TRUE(listingOf(kOldestSet)->Complete);
}

// Sources that vanish between the moment the backup looks and their copy are failures, not files
// quietly left out: the set is incomplete and nothing is rotated or recorded.
TEST_F(AutoBackup, SourcesThatVanishDuringTheBackupMakeItIncomplete)
{
    ASSERT_TRUE(seedScenario());
    TBackupMonitor monitor;
    bool removed = false;
    monitor.BeforeCopy = [&](const std::string&, const std::string&) {
        if (!removed) {
            removed = true;
            removeTree(kAltB);
        }
        return true;
    };
    m_logBefore = logLines();
    const std::string set = RunBackup(Reg, scenarioSettings(), nullptr, &monitor);
    const TBackupReport& report = monitor.Report;
    EXPECT_FALSE(report.Complete);
    EXPECT_FALSE(report.Recorded);
    ASSERT_EQ(report.Failures.size(), 1u);
    EXPECT_EQ(report.Failures[0].Source, kAltB + "\\same.dat");
    EXPECT_EQ(report.Copied + 1, report.Files);
    EXPECT_FALSE(lastBackup().has_value());
    EXPECT_TRUE(pathExists(kOldestSet + "\\top.txt")) << "no rotation after an incomplete set";
    EXPECT_NE(joined(newLogLines()).find("could not copy " + kAltB + "\\same.dat"), std::string::npos);
    ASSERT_TRUE(listingOf(set).has_value());
    EXPECT_FALSE(listingOf(set)->Complete);
}
