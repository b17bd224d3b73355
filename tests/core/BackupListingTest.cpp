/*
 * Pins down the text form of a backup listing and of its times. One test compares the writer's
 * output with a literal text, so writer and reader cannot pass merely by sharing a mistake; the
 * others go through the reader, by round trip or with tables of good and damaged texts.
 * SCOPED_TRACE puts the row at hand into a failure's message.
 */
#include "core/BackupListing.h"

#include <gtest/gtest.h>

#include <string>

using namespace core;

namespace {

// 2026-12-18 02:14:22.1234567 UTC in FILETIME ticks, worked out by Python's datetime:
// (datetime(2026,12,18,2,14,22) - datetime(1601,1,1)).total_seconds() * 10**7 + 1234567.
constexpr std::uint64_t kTicks = 134'420'336'621'234'567ull;

// Covers the forms an entry can take: a plain copied file, one with zero size, time and checksum
// but with attributes, and a failed one. Its time is one tick later than the first, so a writer
// that rounds ticks would show up in the last digit.
BackupListing sample()
{
    BackupListing listing;
    listing.Complete = true;
    listing.Files = {
        {true, 12, kTicks, 0xCBF43926u, "Alternate\\same.dat", "C:\\A\\same.dat"},
        {true, 0, 0, 0, "Alternate\\same (2).dat", "C:\\B\\same.dat", 0x1 | 0x2},
        {false, 4096, kTicks + 1, 0, "DOS\\CONFIG.SYS", "C:\\CONFIG.SYS"},
    };
    return listing;
}

} // namespace

// What the file holds, line for line: the form that other tools and later versions read.
TEST(BackupListing, WritesTheDocumentedLines)
{
    // An attributes line follows the file it belongs to and appears only for the entry that has
    // some; fields are parted by tabs and lines end in CR LF.
    EXPECT_EQ(
        formatBackupListing(sample()),
        "Qornex backup listing 1\r\n"
        "state\tcomplete\r\n"
        "file\tok\t12\t2026-12-18T02:14:22.1234567Z\tCBF43926\tAlternate\\same.dat\tC:\\A\\same.dat\r\n"
        "file\tok\t0\t1601-01-01T00:00:00.0000000Z\t00000000\tAlternate\\same (2).dat\tC:\\B\\same.dat\r\n"
        "attributes\t00000003\r\n"
        "file\tfailed\t4096\t2026-12-18T02:14:22.1234568Z\t00000000\tDOS\\CONFIG.SYS\tC:\\CONFIG.SYS\r\n");
}

TEST(BackupListing, ReadsBackWhatItWrote)
{
    const std::optional<BackupListing> read = parseBackupListing(formatBackupListing(sample()));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, sample());
    BackupListing incomplete = sample();
    incomplete.Complete = false;
    // The files must survive in an incomplete listing too, not just the state.
    EXPECT_EQ(parseBackupListing(formatBackupListing(incomplete)), incomplete);
}

// Texts that are no listing, or a listing damaged where it matters, are refused as a whole; lines of
// kinds a later version may add are passed over, and a listing cut off before its state is incomplete.
TEST(BackupListing, RefusesDamageAndPassesOverUnknownKinds)
{
    // The damaged file rows below change a single field of `good`, so a refusal points to that
    // field.
    const std::string head = "Qornex backup listing 1\r\nstate\tcomplete\r\n";
    const std::string good = "file\tok\t1\t2026-12-18T02:14:22.0000000Z\t0000000A\tDOS\\A\tC:\\A\r\n";
    struct Case {
        const char* what;
        std::string text;
        bool readable;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"another first line", "Some listing 1\r\n", false},
        {"a later major version", "Qornex backup listing 2\r\nstate\tcomplete\r\n", false},
        {"an unknown state", "Qornex backup listing 1\r\nstate\tperhaps\r\n", false},
        {"a size that is no number",
         head + "file\tok\t1x\t2026-12-18T02:14:22.0000000Z\t0000000A\tDOS\\A\tC:\\A\r\n", false},
        {"a date that does not exist",
         head + "file\tok\t1\t2026-02-30T02:14:22.0000000Z\t0000000A\tDOS\\A\tC:\\A\r\n", false},
        {"a short checksum", head + "file\tok\t1\t2026-12-18T02:14:22.0000000Z\tA\tDOS\\A\tC:\\A\r\n", false},
        {"no original path", head + "file\tok\t1\t2026-12-18T02:14:22.0000000Z\t0000000A\tDOS\\A\t\r\n",
         false},
        {"an unknown status",
         head + "file\tmaybe\t1\t2026-12-18T02:14:22.0000000Z\t0000000A\tDOS\\A\tC:\\A\r\n", false},
        {"good", head + good, true},
        {"good with LF line ends",
         "Qornex backup listing 1\nstate\tcomplete\n" + std::string("file\tok\t1\t") +
             "2026-12-18T02:14:22.0000000Z\t0000000A\tDOS\\A\tC:\\A\n",
         true},
        {"a kind of a later version", head + "note\tanything at all\r\n" + good, true},
        {"attributes before any file", head + "attributes\t00000001\r\n" + good, false},
        {"attributes that are no number", head + good + "attributes\t0000000x\r\n", false},
        {"attributes of a later version", head + good + "attributes\t00000102\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<BackupListing> read = parseBackupListing(c.text);
        EXPECT_EQ(read.has_value(), c.readable);
        if (read) {
            // A readable row must hold exactly one file with the checksum and original path of
            // `good`, or these checks fail; keep to that when adding rows.
            ASSERT_EQ(read->Files.size(), 1u);
            EXPECT_EQ(read->Files[0].Crc, 0xAu);
            EXPECT_EQ(read->Files[0].Original, "C:\\A");
            // 0x102 is 0x100 and 0x2: the reader drops the bit it does not know and keeps the
            // other. Rows without an attributes line read as 0.
            EXPECT_EQ(read->Files[0].Attributes, c.text.find("00000102") != std::string::npos ? 0x2u : 0u);
        }
    }
    const std::optional<BackupListing> cut = parseBackupListing("Qornex backup listing 1\r\n");
    ASSERT_TRUE(cut.has_value());
    EXPECT_FALSE(cut->Complete);
}

// The rotation reads only the head of each listing: complete, incomplete, or no listing it knows.
TEST(BackupListing, TheHeadTellsWhetherTheSetIsComplete)
{
    // The first two lines take 25 and 16 characters, so 60 break off inside the first file line;
    // the answer must not depend on the rest.
    EXPECT_EQ(backupListingComplete(formatBackupListing(sample()).substr(0, 60)), std::optional<bool>(true));
    BackupListing incomplete;
    EXPECT_EQ(backupListingComplete(formatBackupListing(incomplete)), std::optional<bool>(false));
    EXPECT_EQ(backupListingComplete("Qornex backup listing 1\r\n"), std::optional<bool>(false));
    // No value means that the text is no listing at all, as opposed to false for a listing without
    // a complete state.
    EXPECT_EQ(backupListingComplete("garbage"), std::nullopt);
    EXPECT_EQ(backupListingComplete(""), std::nullopt);
}

TEST(BackupListing, TimesAreExactToTheTickAcrossTheCalendar)
{
    struct Case {
        std::uint64_t ticks;
        const char* text;
    };
    const Case cases[] = {
        {0, "1601-01-01T00:00:00.0000000Z"},
        {kTicks, "2026-12-18T02:14:22.1234567Z"},
        // 1970-01-01, the Unix epoch, and the leap day of 2000 (a year divisible by 400).
        {116'444'736'000'000'000ull, "1970-01-01T00:00:00.0000000Z"},
        {125'962'560'000'000'000ull + 9'999'999, "2000-02-29T00:00:00.9999999Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each row is checked in both directions. A second has 10,000,000 ticks, so adding
        // 9,999,999 gives the last tick before the next second.
        EXPECT_EQ(listingTimeText(c.ticks), c.text);
        EXPECT_EQ(parseListingTime(c.text), std::optional<std::uint64_t>(c.ticks));
    }
    // In turn: 1900 is no leap year, being divisible by 100 but not by 400; a blank stands in
    // place of the T; there is no month 13; and hours end at 23.
    for (const char* bad : {"1900-02-29T00:00:00.0000000Z", "2026-12-18 02:14:22.1234567Z",
                            "2026-13-01T00:00:00.0000000Z", "2026-12-18T24:00:00.0000000Z"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(parseListingTime(bad), std::nullopt);
    }
}
