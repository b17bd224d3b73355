#include "core/BackupPlan.h"
#include "core/DateTime.h"
#include "core/Path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>

using namespace core;

namespace {

TDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return encodeDateTime(y, mo, d, h, mi, s);
}

constexpr double kSecond = 1.0 / 86400.0;

} // namespace

// The whole due table in one place: each row is a fault that a plausible
// misreading of the schedule codes would make (whole dates for day and month,
// an inclusive week, a forgotten future stamp).
TEST(BackupPlan_Due, FollowsTheScheduleTable)
{
    struct Case {
        const char* what;
        std::int32_t interval;
        TDateTime last;
        TDateTime now;
        bool due;
    };
    const Case cases[] = {
        {"every run: same instant", 1, at(2024, 6, 10, 8), at(2024, 6, 10, 8), true},
        {"every run: an hour later", 1, at(2024, 6, 10, 8), at(2024, 6, 10, 9), true},

        {"day: same instant", 2, at(2024, 6, 10, 8), at(2024, 6, 10, 8), false},
        {"day: same day, later time", 2, at(2024, 6, 10, 0, 0, 1), at(2024, 6, 10, 23, 59, 58), false},
        {"day: next day just after midnight", 2, at(2024, 6, 10, 23, 59), at(2024, 6, 11, 0, 1), true},
        {"day: 5th to 5th of the next month", 2, at(2024, 1, 5, 10), at(2024, 2, 5, 9), false},
        {"day: 5th to 5th a year on", 2, at(2023, 7, 5), at(2024, 7, 5, 12), false},
        {"day: 31st to 1st", 2, at(2024, 1, 31, 12), at(2024, 2, 1, 12), true},

        {"week: same instant", 3, at(2024, 3, 1, 10, 20, 30), at(2024, 3, 1, 10, 20, 30), false},
        {"week: six days", 3, at(2024, 3, 1, 10, 20, 30), at(2024, 3, 7, 10, 20, 30), false},
        {"week: exactly seven days", 3, at(2024, 3, 1, 10, 20, 30), at(2024, 3, 8, 10, 20, 30), false},
        {"week: seven days and a second", 3, at(2024, 3, 1, 10, 20, 30), at(2024, 3, 8, 10, 20, 31), true},
        {"week: across the new year", 3, at(2023, 12, 28, 18), at(2024, 1, 4, 18), false},
        {"week: a month later", 3, at(2024, 3, 1), at(2024, 4, 1), true},

        {"month: same instant", 4, at(2024, 3, 1, 10), at(2024, 3, 1, 10), false},
        {"month: same month", 4, at(2024, 3, 1), at(2024, 3, 31, 23, 59, 58), false},
        {"month: March to March of the next year", 4, at(2023, 3, 15), at(2024, 3, 2), false},
        {"month: 31 March to 1 April", 4, at(2024, 3, 31, 23), at(2024, 4, 1, 0, 30), true},
        {"month: January to December", 4, at(2024, 1, 1), at(2024, 12, 31), true},

        {"code 7, past stamp", 7, at(2020, 1, 1), at(2024, 6, 10), false},
        {"code 5, past stamp", 5, at(2020, 1, 1), at(2024, 6, 10), false},
        {"code -1, past stamp", -1, at(2020, 1, 1), at(2024, 6, 10), false},

        // A missing "LastBackup" reads as tomorrow at midnight, so it is due at once.
        {"code 7, missing value", 7, at(2024, 6, 11), at(2024, 6, 10, 15), true},
        {"day: missing value, same day number next month", 2, at(2024, 7, 10), at(2024, 6, 10, 15), true},
        {"month: clock set back within the month", 4, at(2024, 6, 20), at(2024, 6, 10), true},
        {"week: clock set back a second", 3, at(2024, 6, 10, 12, 0, 1), at(2024, 6, 10, 12), true},
        {"every run: future stamp", 1, at(2030, 1, 1), at(2024, 6, 10), true},

        {"code 0 never, even with a future stamp", 0, at(2030, 1, 1), at(2024, 6, 10), false},
        {"code 0 never, past stamp", 0, at(2020, 1, 1), at(2024, 6, 10), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isBackupDue(c.interval, c.now, c.last), c.due);
    }
}

// The stored stamp and now are each encoded from their own date and time of
// day. Where a week spans a power of two of days (1989-09-17 is day 32768) the
// two sums round differently, and a plain floating-point "now > last + 7"
// calls an exact week late (or a week and a second not late). Walk the even
// seconds of the days whose week crosses that point, and an ordinary date.
TEST(BackupPlan_Due, ExactlyOneWeekIsNeverDueWhateverTheTimeOfDay)
{
    const TDateTime firstDays[] = {encodeDate(1989, 9, 10), encodeDate(1989, 9, 13), encodeDate(1989, 9, 16),
                                   encodeDate(2024, 12, 28)};
    for (TDateTime date : firstDays) {
        for (int sec = 0; sec < 86400; sec += 2) {
            const TDateTime time = encodeTime(sec / 3600, sec / 60 % 60, sec % 60);
            const TDateTime last = combineDateTime(date, time);
            const TDateTime week = combineDateTime(incDay(date, 7), time);
            if (isBackupDue(3, week, last) || !isBackupDue(3, week + kSecond, last)) {
                ADD_FAILURE() << "day " << date << ", second of day " << sec;
                return;
            }
        }
    }
}

TEST(BackupPlan_Naming, TwoDigitsAtLeast)
{
    EXPECT_EQ(backupSetName(0), "QXBCK_00");
    EXPECT_EQ(backupSetName(7), "QXBCK_07");
    EXPECT_EQ(backupSetName(10), "QXBCK_10");
    EXPECT_EQ(backupSetName(99), "QXBCK_99");
    EXPECT_EQ(backupSetName(100), "QXBCK_100");
}

TEST(BackupPlan_Naming, TakesTheLowestFreeNumberAskingInOrder)
{
    std::vector<std::string> asked;
    const std::set<std::string> taken = {"QXBCK_00", "QXBCK_01", "QXBCK_03", "QXBCK_10"};
    auto isTaken = [&](const std::string& name) {
        asked.push_back(name);
        return taken.count(name) != 0;
    };
    EXPECT_EQ(firstFreeSetName(isTaken), "QXBCK_02");
    EXPECT_EQ(asked, (std::vector<std::string>{"QXBCK_00", "QXBCK_01", "QXBCK_02"}));

    EXPECT_EQ(firstFreeSetName([](const std::string&) { return false; }), "QXBCK_00");

    // Past the two-digit names the count just goes on.
    auto below100 = [](const std::string& name) { return name.size() == 8; };
    EXPECT_EQ(firstFreeSetName(below100), "QXBCK_100");
}

TEST(BackupPlan_Root, EndsWithOneBackslashAndEmptyMeansTheDefault)
{
    EXPECT_EQ(backupRootWithSlash(""), "C:\\Tollivandrian\\");
    EXPECT_EQ(backupRootWithSlash("D:\\Sets"), "D:\\Sets\\");
    EXPECT_EQ(backupRootWithSlash("D:\\Sets\\"), "D:\\Sets\\");
    EXPECT_EQ(backupRootWithSlash("D:\\"), "D:\\");
}

TEST(BackupPlan_Rotation, OldestFirstThenByNameIgnoringCase)
{
    std::vector<BackupSetEntry> entries = {
        {"QXBCK_03", 500}, {"qxbck_02", 100}, {"QXBCK_01", 100}, {"QXBCK_00", 900}, {"QXBCK_10", 50},
    };
    sortOldestFirst(entries);
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"QXBCK_10", "QXBCK_01", "qxbck_02", "QXBCK_03", "QXBCK_00"}));
}

TEST(BackupPlan_Rotation, RemovesAllButSetsAndANegativeCountKeepsNone)
{
    struct Case {
        std::size_t count;
        std::int32_t sets;
        std::size_t removed;
    };
    const Case cases[] = {
        {0, 1, 0}, {1, 1, 0},  {2, 1, 1},       {5, 3, 2},  {2, 5, 0},
        {3, 0, 3}, {3, -1, 3}, {3, INT_MIN, 3}, {0, -4, 0}, {4, INT_MAX, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " sets, keep " << c.sets);
        EXPECT_EQ(setsToRemove(c.count, c.sets), c.removed);
    }
}

// Removal only works when every sub-folder goes before the folder holding it,
// including names that sort between a folder and its children.
TEST(BackupPlan_Rotation, SubFoldersAreRemovedBeforeTheirParents)
{
    const StringList gathered = {
        "C:\\R\\QXBCK_00",        "C:\\R\\QXBCK_00\\INI",         "C:\\R\\QXBCK_00\\INI\\System",
        "C:\\R\\QXBCK_00\\DOS",   "C:\\R\\QXBCK_00\\INI-old",     "C:\\R\\QXBCK_00\\ini-old\\x",
        "C:\\R\\QXBCK_00\\ini_a", "C:\\R\\QXBCK_00\\Ini_a\\deep", "C:\\R\\QXBCK_00\\Ini_a\\deep\\er",
    };
    const StringList order = folderRemovalOrder(gathered);
    ASSERT_EQ(order.size(), gathered.size());
    EXPECT_TRUE(std::is_permutation(order.begin(), order.end(), gathered.begin()));
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (std::size_t j = i + 1; j < order.size(); ++j) {
            // Nothing removed later may lie inside a folder removed earlier.
            const std::string prefix = order[i] + "\\";
            EXPECT_NE(compareTextAscii(order[j].substr(0, prefix.size()), prefix), 0)
                << order[j] << " comes after " << order[i];
        }
    }
    EXPECT_EQ(order.back(), "C:\\R\\QXBCK_00");
}

TEST(BackupPlan_Selection, ExtensionIsFromTheLastDotUpperCasedAToZOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"WIN.INI", ".INI"}, {"system.ini", ".INI"}, {"Setup.Inf", ".INF"},
        {"README", ""},      {"a.b.cfg", ".CFG"},    {".profile", ".PROFILE"},
        {"name.", "."},      {"x.ini2", ".INI2"},    {"caf\xe9.\xe9t\xe9", ".\xe9T\xe9"},
        {"dir.d\\file", ""}, {"C:name", ""},         {"x.$$$", ".$$$"},
        {"x.ini:s", ""}, // no dot after the last colon
    };
    for (const auto& [name, ext] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(upperExtension(name), ext);
    }
}

TEST(BackupPlan_Selection, ConfigFilesMatchWholeExtensionsInAnyCase)
{
    const std::pair<const char*, bool> cases[] = {
        {"WIN.INI", true},  {"system.ini", true}, {"Setup.Inf", true}, {"PROTOCOL.cfg", true},
        {"x.INIx", false},  {"x.IN", false},      {"INI", false},      {"x.ini.bak", false},
        {"x.in_", false},   {"x.PWL", false},     {".inf", true},      {"x.CF", false},
        {"x.ini:s", false},
    };
    for (const auto& [name, taken] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(isConfigFileName(name), taken);
    }
}

// The nine extensions, and the files Windows holds open in its root: copying those would fail at every
// logon and leave every set incomplete.
TEST(BackupPlan_Selection, RootFilesKeepAllButTheNineExcludedExtensionsAndTheSystemsOwn)
{
    const std::pair<const char*, bool> cases[] = {
        {"CONFIG.SYS", true},    {"AUTOEXEC.BAT", true}, {"README", true},
        {"io.sys", true},        {"COMMAND.COM", false}, {"SCANDISK.LOG", false},
        {"BOOTLOG.TXT", false},  {"setup.exe", false},   {"x.Bak", false},
        {"x.bin", false},        {"x.$$$", false},       {"x.old", false},
        {"SETUPLOG.1st", false}, {"a.exe1", true},       {"a.ex", true},
        {"a.TXT.sav", true},     {"name.", true},        {"Tollivandrian.dat", true},
        {"pagefile.sys", false}, {"HIBERFIL.SYS", false}, {"swapfile.sys", false},
        {"DumpStack.log.tmp", false}, {"pagefile.sys.txt2", true}, {"my pagefile.sys", true},
    };
    for (const auto& [name, kept] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(isRootFileKept(name), kept);
    }
}

// An alternate file goes into the set under the name part of its path.
TEST(BackupPlan_Selection, FileNamePartFollowsTheLastBackslashOrColon)
{
    EXPECT_EQ(nameOf("C:\\Data\\notes.doc"), "notes.doc");
    EXPECT_EQ(nameOf("D:notes.doc"), "notes.doc");
    EXPECT_EQ(nameOf("\\\\host\\share\\a.b"), "a.b");
    EXPECT_EQ(nameOf("plain.txt"), "plain.txt");
    EXPECT_EQ(nameOf("C:\\Data\\"), "");
}

// Incomplete sets never count as kept sets, and a backup that rotates before it copies keeps its last
// complete set. Each row names the set that a plain count would have lost.
TEST(BackupPlan_Rotation, IncompleteSetsGoFirstAndTheLastCompleteSetStays)
{
    struct Case {
        const char* what;
        std::vector<BackupSetEntry> sets;
        std::int32_t keep;
        bool keepNewestComplete;
        std::vector<std::string> removed;
    };
    const Case cases[] = {
        {"all complete: as the plain count",
         {{"QXBCK_00", 1, false}, {"QXBCK_01", 2, false}, {"QXBCK_02", 3, false}},
         1,
         false,
         {"QXBCK_00", "QXBCK_01"}},
        {"a newer incomplete set does not push out the complete one",
         {{"QXBCK_02", 1, false}, {"QXBCK_00", 5, true}},
         1,
         false,
         {"QXBCK_00"}},
        {"several incomplete sets: all go, the complete one stays",
         {{"QXBCK_00", 9, true}, {"QXBCK_01", 2, false}, {"QXBCK_03", 7, true}},
         1,
         true,
         {"QXBCK_03", "QXBCK_00"}},
        {"none kept, before copying: the newest complete stays",
         {{"QXBCK_00", 1, false}, {"QXBCK_01", 4, false}, {"QXBCK_02", 6, true}},
         0,
         true,
         {"QXBCK_02", "QXBCK_00"}},
        {"none kept, after a complete set: every old one goes",
         {{"QXBCK_00", 1, false}, {"QXBCK_01", 4, false}},
         0,
         false,
         {"QXBCK_00", "QXBCK_01"}},
        {"negative keep with only incomplete sets", {{"QXBCK_00", 1, true}}, -3, true, {"QXBCK_00"}},
        {"nothing there", {}, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> removed;
        for (const BackupSetEntry& set : setsToRotateAway(c.sets, c.keep, c.keepNewestComplete))
            removed.push_back(set.Name);
        EXPECT_EQ(removed, c.removed);
    }
}

// Two files of one name both keep a place: the first keeps the name, later ones take a numbered name
// that no other destination holds, in the same folder; names that clash with none are left alone.
TEST(BackupPlan_Destinations, ClashesGetNumberedNamesInTheSameFolder)
{
    struct Case {
        const char* what;
        std::vector<std::string> wanted;
        std::vector<std::string> given;
    };
    const Case cases[] = {
        {"no clash",
         {"S\\Alternate\\a.dat", "S\\Alternate\\b.dat"},
         {"S\\Alternate\\a.dat", "S\\Alternate\\b.dat"}},
        {"two of one name",
         {"S\\Alternate\\same.dat", "S\\Alternate\\same.dat"},
         {"S\\Alternate\\same.dat", "S\\Alternate\\same (2).dat"}},
        {"case does not tell names apart",
         {"S\\Alternate\\Same.DAT", "S\\Alternate\\same.dat", "S\\Alternate\\SAME.dat"},
         {"S\\Alternate\\Same.DAT", "S\\Alternate\\same (2).dat", "S\\Alternate\\SAME (3).dat"}},
        {"a file really named like the numbered name keeps its own name",
         {"S\\Alternate\\same.dat", "S\\Alternate\\same.dat", "S\\Alternate\\same (2).dat"},
         {"S\\Alternate\\same.dat", "S\\Alternate\\same (3).dat", "S\\Alternate\\same (2).dat"}},
        {"no extension, and a dot only in the folder",
         {"S\\Al.t\\readme", "S\\Al.t\\README"},
         {"S\\Al.t\\readme", "S\\Al.t\\README (2)"}},
        {"the same name in other folders is no clash",
         {"S\\INI\\a.ini", "S\\INI\\System\\a.ini"},
         {"S\\INI\\a.ini", "S\\INI\\System\\a.ini"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(distinctDestinations(c.wanted), c.given);
    }
}
