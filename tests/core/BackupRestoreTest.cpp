/*
 * Pins down how files of a backup set are matched to their originals, compared with the disk,
 * given a restore target, chosen by name and totalled. The tests pass in literal paths, sizes and
 * times, the state of the disk included, so the expected results don't depend on the machine. Most
 * are tables of cases run through one loop, where an empty string stands for "no path".
 */
#include "core/BackupRestore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace core;

// A set made before sets carried a listing: each place the collectors write maps back to where its file
// came from; places no collector writes, and places that would leave the set, map to nothing.
TEST(BackupRestore, LegacySetsFindTheirOriginalsFromTheCollectorsLayout)
{
    // Order matters: two originals share the name same.dat, and the copy called "same (2).dat"
    // belongs to the second of them in this list. Swapping the first two entries would swap the
    // expected originals. NOTES.DOC finds notes.doc, so case is ignored, while gone.txt matches no
    // entry and gives an empty path.
    const StringList alternates = {"D:\\Work\\same.dat", "E:\\Other\\same.dat", "D:\\Work\\notes.doc"};
    struct Case {
        const char* stored;
        const char* original;
    } cases[] = {
        {"Registry\\System.Dat", "C:\\WINDOWS\\System.Dat"},
        {"INI\\WIN.INI", "C:\\WINDOWS\\WIN.INI"},
        {"ini\\system\\DRIVERS.INF", "C:\\WINDOWS\\System\\DRIVERS.INF"},
        {"PWL\\USER1.PWL", "C:\\WINDOWS\\USER1.PWL"},
        {"DOS\\CONFIG.SYS", "C:\\CONFIG.SYS"},
        {"Alternate\\same.dat", "D:\\Work\\same.dat"},
        {"Alternate\\same (2).dat", "E:\\Other\\same.dat"},
        {"Alternate\\NOTES.DOC", "D:\\Work\\notes.doc"},
        {"Alternate\\gone.txt", ""},
        {"INI\\Other\\x.ini", ""},
        {"DOS\\Sub\\x", ""},
        {"Elsewhere\\x", ""},
        {"QXBCK_LISTING.TXT", ""},
        {"DOS\\..\\..\\x", ""},
        {"\\DOS\\x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(legacyOriginalPath(c.stored, "C:\\WINDOWS", alternates), c.original) << c.stored;
}

TEST(BackupRestore, ComparesTheFileOnDiskWithTheCopy)
{
    // Times count in 100-nanosecond ticks, hence 10,000,000 to the second. A gap of 2 seconds
    // still counts as the same time and one of 3 seconds does not; FAT keeps write times in
    // 2-second steps.
    constexpr std::uint64_t t = 134'420'336'621'234'567ull, second = 10'000'000;
    struct Case {
        bool onDisk;
        std::uint64_t diskSize, diskTime;
        RestoreCompare expected;
        const char* text;
    } cases[] = {
        {false, 0, 0, RestoreCompare::absent, "not on disk"},
        {true, 10, t, RestoreCompare::same, "same"},
        {true, 10, t - 2 * second, RestoreCompare::same, "same"},
        {true, 10, t + 3 * second, RestoreCompare::newerOnDisk, "newer on disk"},
        {true, 10, t - 3 * second, RestoreCompare::olderOnDisk, "older on disk"},
        {true, 11, t, RestoreCompare::differs, "differs"},
    };
    for (const Case& c : cases) {
        // The copy is fixed at 10 bytes and time t, so the rows vary the disk side alone. With 11
        // bytes on disk and equal times, the answer is "differs".
        const RestoreCompare got = compareWithDisk(c.onDisk, c.diskSize, c.diskTime, 10, t);
        EXPECT_EQ(got, c.expected) << c.text;
        // Compares characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(restoreCompareText(got), c.text);
    }
}

// A listing is a plain file in the set: a place in it that climbs out of the set, or an original that
// is no full path, gives no target at all.
TEST(BackupRestore, RestoreTargetsStayWhereTheyBelong)
{
    struct Case {
        const char* stored;
        const char* original;
        // Empty means back to the original place, which makes the original path decisive;
        // otherwise the stored place is appended to this folder.
        const char* folder;
        const char* target;
    } cases[] = {
        {"Alternate\\same (2).dat", "C:\\B\\same.dat", "", "C:\\B\\same.dat"},
        {"Alternate\\same (2).dat", "C:\\B\\same.dat", "D:\\Back", "D:\\Back\\Alternate\\same (2).dat"},
        {"DOS\\CONFIG.SYS", "\\\\server\\share\\CONFIG.SYS", "", "\\\\server\\share\\CONFIG.SYS"},
        {"DOS\\CONFIG.SYS", "", "", ""},
        {"DOS\\CONFIG.SYS", "relative\\x", "", ""},
        {"DOS\\CONFIG.SYS", "C:\\A\\..\\Windows\\x", "", ""},
        {"DOS\\CONFIG.SYS", "\\\\?\\C:\\x", "", ""},
        {"..\\..\\Windows\\x", "C:\\x", "D:\\Back", ""},
        {"DOS\\..\\..\\x", "C:\\x", "D:\\Back", ""},
        {"C:\\Windows\\x", "C:\\x", "D:\\Back", ""},
        {"\\Windows\\x", "C:\\x", "D:\\Back", ""},
        {"DOS\\\\x", "C:\\x", "D:\\Back", ""},
        {"DOS/../x", "C:\\x", "D:\\Back", ""},
    };
    for (const Case& c : cases) {
        BackupListingEntry file{true, 1, 0, 0, c.stored, c.original};
        EXPECT_EQ(restoreTarget(file, c.folder), c.target)
            << c.stored << " " << c.original << " " << c.folder;
    }
}

TEST(BackupRestore, NamesChooseFilesByPlaceOriginalOrName)
{
    const std::vector<BackupListingEntry> files = {
        {true, 1, 0, 0, "Alternate\\same.dat", "C:\\A\\same.dat"},
        {true, 2, 0, 0, "Alternate\\same (2).dat", "C:\\B\\same.dat"},
        {true, 3, 0, 0, "DOS\\CONFIG.SYS", "C:\\CONFIG.SYS"},
    };
    EXPECT_EQ(chooseFiles(files, {}), (std::vector<std::size_t>{0, 1, 2}));
    StringList unmatched;
    // Results are indices into files. The full path picks only the second same.dat, despite its
    // different case, and the name that fits nothing is handed back through unmatched.
    EXPECT_EQ(chooseFiles(files, {"c:\\b\\SAME.DAT", "config.sys", "nothing.txt"}, &unmatched),
              (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(unmatched, StringList{"nothing.txt"});
    EXPECT_EQ(chooseFiles(files, {"alternate\\same.dat"}), (std::vector<std::size_t>{0}));
}

TEST(BackupRestore, TotalsAndTexts)
{
    // The entry marked false counts neither as a file nor in bytes: 1000 + 24 = 1024.
    const std::vector<BackupListingEntry> files = {
        {true, 1000, 0, 0, "a", "C:\\a"}, {false, 5000, 0, 0, "b", "C:\\b"}, {true, 24, 0, 0, "c", "C:\\c"}};
    const SetTotals totals = setTotals(files);
    EXPECT_EQ(totals.Files, 2u);
    EXPECT_EQ(totals.Bytes, 1024u);
    EXPECT_EQ(byteCountText(1), "1 byte");
    EXPECT_EQ(byteCountText(812), "812 bytes");
    EXPECT_EQ(byteCountText(1024), "1.0 KB");
    // 3,248,128 / 1,048,576 is about 3.098, shown rounded to one decimal.
    EXPECT_EQ(byteCountText(3 * 1024 * 1024 + 100 * 1024), "3.1 MB");
    EXPECT_TRUE(isSetFault(SetFileState::damaged));
    // A changed original says nothing against the stored copy, so it is not a fault of the set.
    EXPECT_FALSE(isSetFault(SetFileState::originalChanged));
    EXPECT_STREQ(setFileStateText(SetFileState::originalMissing), "Gone from disk");
}
