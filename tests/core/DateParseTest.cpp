/*
 * Checks how dates and times are read from text by a regional picture and its separator. The first
 * tests find the separator in a picture, and the round trip then uses it to read back what
 * formatDateTime wrote. The tables list single texts; a row without an expected value must throw
 * EConvertError with the message built from that same text. The current year is handed in by the
 * tests, so no result depends on the day they run.
 */
#include "core/DateParse.h"

#include "ExpectConvertError.h"

#include <gtest/gtest.h>

#include <optional>

using namespace core;
using qxtest::expectConvertError;

namespace {

// Sets the two members these tests vary; anything else in DateReadFormat keeps its default.
DateReadFormat dateFormat(const char* picture, char separator)
{
    DateReadFormat f;
    f.shortDate = picture;
    f.separator = separator;
    return f;
}

} // namespace

// No picture contains '#', so that result can only be the fallback, as for yyyyMMdd, where the
// fields touch. Quoted text and the blank after it don't count: 'Day' d/M/yy gives the slash.
TEST(DateParse_Separator, TakenFromThePicture)
{
    struct Case {
        const char* picture;
        char expected;
    };
    const Case cases[] = {
        {"M/d/yyyy", '/'},    {"dd.MM.yyyy", '.'},   {"yyyy-MM-dd", '-'},
        {"dd MMM yyyy", ' '}, {"'Day' d/M/yy", '/'}, {"yyyyMMdd", '#'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        EXPECT_EQ(c.expected, dateSeparatorOf(c.picture, '#'));
    }
}

// The hour's separator: a blank, or no character after the hour, gives the fallback.
TEST(DateParse_Separator, TimeSeparatorFollowsTheHour)
{
    struct Case {
        const char* picture;
        char expected;
    };
    // Only what follows the hour matters. "tt hh:mm" gives the colon although a blank comes
    // earlier, "mm:ss" has no hour and gives the fallback, and the quoted h in "'h' H-mm" is not
    // taken for the hour.
    const Case cases[] = {
        {"h:mm:ss tt", ':'}, {"HH.mm.ss", '.'}, {"tt hh:mm", ':'}, {"'h' H-mm", '-'},
        {"H 'h' mm", '#'},   {"mm:ss", '#'},    {"HH", '#'},       {"", '#'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        EXPECT_EQ(c.expected, timeSeparatorOf(c.picture, '#'));
    }
}

// Every text the platform writes for a day must read back as that day, or the entry store
// looks up the wrong subkey.
TEST(DateParse_Date, ReadsWhatTheFormatWrites)
{
    // The pictures mix field orders, named months and a comma between day and year. d/M/yy loses
    // the century, so its texts come back right only through the two-digit rule: read in 2026, 99
    // is 1999 and 44 is 2044.
    const char* pictures[] = {"M/d/yyyy", "dd.MM.yyyy",  "yyyy-MM-dd",
                              "d/M/yy",   "dd MMM yyyy", "MMMM d, yyyy"};
    // 5 June is there because both its numbers are valid months: day and month swapped would give
    // another real day instead of an error.
    const TDateTime days[] = {encodeDate(2026, 12, 16), encodeDate(2000, 2, 29), encodeDate(1999, 1, 1),
                              encodeDate(2044, 1, 1), encodeDate(2026, 6, 5)};
    for (const char* picture : pictures) {
        const DateReadFormat f = dateFormat(picture, dateSeparatorOf(picture, '/'));
        for (TDateTime day : days) {
            const std::string text = formatDateTime(picture, day);
            SCOPED_TRACE(text);
            EXPECT_EQ(day, parseDate(text, f, 2026));
        }
    }
}

TEST(DateParse_Date, Table)
{
    // One format for each field order. The picture alone decides which number is the month, so
    // 16/12/2026 fails under the first one as month 16.
    const DateReadFormat mdy = dateFormat("M/d/yyyy", '/');
    const DateReadFormat dmy = dateFormat("dd.MM.yyyy", '.');
    const DateReadFormat ymd = dateFormat("yyyy-MM-dd", '-');
    struct Case {
        const char* text;
        const DateReadFormat* format;
        std::optional<TDateTime> expected;
        // Rows that leave this out are read in 2026, where two digits name 1976 to 2075: 75 gives
        // 2075 and 76 gives 1976.
        int currentYear = 2026;
    };
    const Case cases[] = {
        {"12/16/2026", &mdy, encodeDate(2026, 12, 16)},
        {" 12 / 16 / 2026 ", &mdy, encodeDate(2026, 12, 16)},
        {"16.12.2026", &dmy, encodeDate(2026, 12, 16)},
        {"2026-12-16", &ymd, encodeDate(2026, 12, 16)},
        {"12/16", &mdy, encodeDate(2026, 12, 16)}, // two fields: the current year
        {"16.12", &dmy, encodeDate(2026, 12, 16)},
        {"12/16/26", &mdy, encodeDate(2026, 12, 16)}, // two-digit years within fifty years of now
        {"12/16/75", &mdy, encodeDate(2075, 12, 16)},
        {"12/16/76", &mdy, encodeDate(1976, 12, 16)},
        // Late in a century the window reaches into the next one: in 2076 two digits name 2026 to
        // 2125 (a year exactly fifty back stays, one more back goes a century on), in 2080 2030 to 2129.
        {"12/16/26", &mdy, encodeDate(2026, 12, 16), 2076},
        {"12/16/25", &mdy, encodeDate(2125, 12, 16), 2076},
        {"12/16/0", &mdy, encodeDate(2100, 12, 16), 2076},
        {"12/16/76", &mdy, encodeDate(2076, 12, 16), 2076},
        {"12/16/99", &mdy, encodeDate(2099, 12, 16), 2076},
        {"12/16/30", &mdy, encodeDate(2030, 12, 16), 2080},
        {"12/16/29", &mdy, encodeDate(2129, 12, 16), 2080},
        {"12/16/5", &mdy, encodeDate(2105, 12, 16), 2080},
        {"12/16/79", &mdy, encodeDate(2079, 12, 16), 2080},
        {"12/16", &mdy, encodeDate(2080, 12, 16), 2080},
        {"2/29/00", &mdy, std::nullopt, 2080}, // 2100 is no leap year, where 2000 was
        {"2/29/2000", &mdy, encodeDate(2000, 2, 29)},
        {"2/29/2001", &mdy, std::nullopt}, // no such day
        {"13/1/2026", &mdy, std::nullopt},
        {"16/12/2026", &mdy, std::nullopt},
        {"12-16-2026", &mdy, std::nullopt}, // another separator
        {"12/16/2026/1", &mdy, std::nullopt},
        {"12/16/", &mdy, std::nullopt},
        {"12", &mdy, std::nullopt},
        {"", &mdy, std::nullopt},
        {"123/16/2026", &mdy, std::nullopt},
        {"12/16/20265", &mdy, std::nullopt},
        {"Dec/16/2026", &mdy, std::nullopt}, // names only where the picture has them
        {"12/16/2026x", &mdy, std::nullopt},
    };
    for (const Case& c : cases) {
        // The year belongs in the trace because some texts occur twice with different years, such
        // as 12/16/76, which is 1976 when read in 2026 and 2076 when read in 2076.
        SCOPED_TRACE(testing::Message() << c.text << " in " << c.currentYear);
        if (c.expected)
            EXPECT_EQ(*c.expected, parseDate(c.text, *c.format, c.currentYear));
        else
            expectConvertError([&] { parseDate(c.text, *c.format, c.currentYear); },
                               invalidDateMessage(c.text));
    }
}

// A month may be given by its short name, its full name or its number, even where the picture asks
// for a name. Names must match as a whole: "Juni" starts with "Jun" and is still refused.
TEST(DateParse_Date, MonthNamesIgnoreCase)
{
    const DateReadFormat f = dateFormat("dd MMM yyyy", ' ');
    EXPECT_EQ(encodeDate(2026, 6, 5), parseDate("05 jun 2026", f, 2026));
    EXPECT_EQ(encodeDate(2026, 6, 5), parseDate("5 JUNE 2026", f, 2026));
    EXPECT_EQ(encodeDate(2026, 6, 5), parseDate("5 6 2026", f, 2026));
    EXPECT_THROW(parseDate("5 Juni 2026", f, 2026), EConvertError);
}

// Hour and minute are required, seconds and their fraction are optional. A half-day mark may stand
// before or after the time but only once, and it limits the hour to 1 to 12: 12:05 AM is 0:05,
// while 13:05 PM and 0:05 AM are refused.
TEST(DateParse_Time, Table)
{
    const TimeReadFormat colon;
    // With this separator the dot between fields looks like the dot before a fraction, so 14.05.00
    // must be read as three fields.
    TimeReadFormat dot;
    dot.separator = '.';
    // A region may have no half-day texts. An empty text matches at the start of any input, so it
    // must not count as a mark, or a plain 07:30:00 would seem to carry both.
    TimeReadFormat noHalves;
    noHalves.amText.clear();
    noHalves.pmText.clear();
    struct Case {
        const char* text;
        const TimeReadFormat* format;
        std::optional<TDateTime> expected;
    };
    // The fraction is a decimal part of a second, so .5 is 500 milliseconds and not 5. It has at
    // most three digits; a fourth is refused, not rounded.
    const Case cases[] = {
        {"07:30:00", &colon, encodeTime(7, 30, 0)},
        {"7:30", &colon, encodeTime(7, 30, 0)},
        {"23:59:59", &colon, encodeTime(23, 59, 59)},
        {"00:00:00", &colon, 0.0},
        {"12:00:00.5", &colon, encodeTime(12, 0, 0, 500)},
        {"12:00:00.123", &colon, encodeTime(12, 0, 0, 123)},
        {" 7:30 ", &colon, encodeTime(7, 30, 0)},
        {"7:30:00 PM", &colon, encodeTime(19, 30, 0)},
        {"7:30:00 am", &colon, encodeTime(7, 30, 0)},
        {"PM 7:30", &colon, encodeTime(19, 30, 0)},
        {"12:05 AM", &colon, encodeTime(0, 5, 0)},
        {"12:05 PM", &colon, encodeTime(12, 5, 0)},
        {"13:05 PM", &colon, std::nullopt},
        {"0:05 AM", &colon, std::nullopt},
        {"AM 7:30 PM", &colon, std::nullopt},
        {"14.05.00", &dot, encodeTime(14, 5, 0)},
        {"14:05:00", &dot, std::nullopt},
        {"07:30:00", &noHalves, encodeTime(7, 30, 0)},
        {"24:00:00", &colon, std::nullopt},
        {"12:60:00", &colon, std::nullopt},
        {"12:00:60", &colon, std::nullopt},
        {"9:05::00", &colon, std::nullopt},
        {"7", &colon, std::nullopt},
        {"7:", &colon, std::nullopt},
        {"07:30:00:00", &colon, std::nullopt},
        {"123:00", &colon, std::nullopt},
        {"12:00:00.1234", &colon, std::nullopt},
        {"Note:00", &colon, std::nullopt},
        {"", &colon, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Compared exactly, so parseTime has to arrive at the same double as encodeTime; adding up
        // the parts in another way could differ in the last bit.
        if (c.expected)
            EXPECT_EQ(*c.expected, parseTime(c.text, *c.format));
        else
            expectConvertError([&] { parseTime(c.text, *c.format); }, invalidTimeMessage(c.text));
    }
}
