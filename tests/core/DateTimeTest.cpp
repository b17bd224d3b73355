/*
 * Fixes the value format behind dates and times: a double whose whole part counts days from
 * 1899-12-30 and whose fraction is the time of day. The tests go from encoding and decoding
 * through weekdays and day steps to the packed 32-bit DOS form and the text pictures. Later tests
 * build their inputs with the encoders, so a fault there shows up in many places, and the known
 * day numbers are the first to look at. Invalid input must throw EConvertError with a fixed text.
 */
#include "core/DateTime.h"

#include "ExpectConvertError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace core;

using qxtest::expectConvertError;

// Day numbers anchor the whole format: a shift of one day here moves every stored date.
TEST(DateTime_Encode, KnownDayNumbers)
{
    struct Case {
        int y, m, d;
        double expected;
    };
    // The rows include both ends of the range, years 1 and 9999, and both sides of day 0. They can
    // be checked against each other: from 2000-01-01 to 2024-01-01 are 24 * 365 + 6 leap days =
    // 8766 days, and 31 + 28 more reach 2024-02-29, so 36526 + 8825 = 45351.
    const Case cases[] = {
        {1899, 12, 30, 0},   {1899, 12, 31, 1},       {1900, 1, 1, 2},       {1980, 1, 1, 29221},
        {2000, 1, 1, 36526}, {2024, 2, 29, 45351},    {2107, 12, 31, 75971}, {1, 1, 1, -693593},
        {1899, 12, 29, -1},  {9999, 12, 31, 2958465},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        EXPECT_EQ(c.expected, encodeDate(c.y, c.m, c.d));
    }
}

TEST(DateTime_Encode, InvalidDatesThrowTheDateText)
{
    struct Case {
        int y, m, d;
    };
    // Each row breaks one rule. 1900 is divisible by 100 but not by 400 and so has no 29 February,
    // while 2000 has one and is accepted at the end of this test. Years 0 and 10000 lie just
    // outside the range.
    const Case cases[] = {{2023, 2, 29}, {2024, 2, 30}, {1900, 2, 29}, {0, 1, 1},     {10000, 1, 1},
                          {2000, 0, 1},  {2000, 13, 1}, {2000, 1, 0},  {2000, 1, 32}, {2000, 4, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        // The two encoders refuse the same dates in different ways, one by its result and one by
        // throwing, and they must not drift apart.
        EXPECT_FALSE(tryEncodeDate(c.y, c.m, c.d));
        expectConvertError([&] { encodeDate(c.y, c.m, c.d); }, kInvalidDateText);
    }
    EXPECT_TRUE(tryEncodeDate(2000, 2, 29));
}

TEST(DateTime_Encode, TimesAndInvalidTimes)
{
    // 0.5 and 0.25 are exact in binary and can be compared directly. The time just before midnight
    // is not, hence the comparison with a tolerance.
    EXPECT_EQ(0.5, encodeTime(12, 0, 0));
    EXPECT_EQ(0.25, encodeTime(6, 0, 0, 0));
    EXPECT_DOUBLE_EQ((23 * 3600 + 59 * 60 + 59 + 0.999) / 86400, encodeTime(23, 59, 59, 999));

    struct Case {
        int h, m, s, ms;
    };
    // The hour stops at 23 and the second at 59: 24:00 is not accepted as the end of a day, nor 60
    // as a leap second.
    const Case bad[] = {{24, 0, 0, 0},   {0, 60, 0, 0}, {0, 0, 60, 0},
                        {0, 0, 0, 1000}, {-1, 0, 0, 0}, {0, 0, -1, 0}};
    for (const Case& c : bad) {
        SCOPED_TRACE(testing::Message() << c.h << ":" << c.m << ":" << c.s << "." << c.ms);
        expectConvertError([&] { encodeTime(c.h, c.m, c.s, c.ms); }, kInvalidTimeText);
    }
    // The date is checked before the time.
    expectConvertError([] { encodeDateTime(2023, 2, 29, 24, 0, 0); }, kInvalidDateText);
}

// Days before 1899-12-30 keep the time as a positive fraction: adding the time
// to a negative day would move it backwards.
TEST(DateTime_Decode, NegativeDaysKeepTheTimeForwards)
{
    const TDateTime v = encodeDateTime(1899, 12, 29, 6, 0, 0);
    // For a negative day the time is subtracted: day -1 at 06:00 is -1 - 0.25. Reading it back
    // means cutting towards zero for the day and taking the size of the fraction for the time.
    EXPECT_EQ(-1.25, v);
    EXPECT_EQ((DateParts{1899, 12, 29}), decodeDate(v));
    EXPECT_EQ((TimeParts{6, 0, 0, 0}), decodeTime(v));
    // Between -1 and 0 the day is still 0, so -0.5 means noon on 1899-12-30, the same moment as
    // 0.5.
    EXPECT_EQ((DateParts{1899, 12, 30}), decodeDate(-0.5));
    EXPECT_EQ((TimeParts{12, 0, 0, 0}), decodeTime(-0.5));
}

// A time a hair before midnight rounds to 00:00; the date must move with it, or
// the pair would name a moment a day early.
TEST(DateTime_Decode, RoundingToMidnightCarriesIntoTheNextDay)
{
    // 0.4 ms before midnight is nearer to midnight than to 23:59:59.999, so the time rounds up to
    // a full day. Starting on 28 February 2000, the carry must land on the leap day and not on 1
    // March.
    const TDateTime v = encodeDate(2000, 2, 28) + (86400000 - 0.4) / 86400000;
    EXPECT_EQ((DateParts{2000, 2, 29}), decodeDate(v));
    EXPECT_EQ((TimeParts{0, 0, 0, 0}), decodeTime(v));
    EXPECT_EQ(encodeDate(2000, 2, 29), dateOf(v));
    EXPECT_EQ(0.0, timeOf(v));

    // At 0.6 ms before midnight the nearest millisecond is still the last one of the day, so
    // nothing is carried.
    const TDateTime almost = encodeDate(2000, 2, 28) + (86400000 - 0.6) / 86400000;
    EXPECT_EQ((TimeParts{23, 59, 59, 999}), decodeTime(almost));
}

TEST(DateTime_Decode, OutOfRangeOrNotANumberThrows)
{
    // The two whole numbers are the first day after 9999-12-31 and the last one before 0001-01-01.
    // NaN needs care in the range check, because every ordered comparison with it is false and a
    // test for "too small or too large" would let it pass. decodeTime refuses these values as
    // well, although it returns no date.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          2958466.0,
                          -693594.0,
                          1e300};
    for (double v : bad) {
        SCOPED_TRACE(v);
        expectConvertError([&] { decodeDate(v); }, kInvalidDateTimeText);
        expectConvertError([&] { decodeTime(v); }, kInvalidDateTimeText);
    }
}

// Decoding gives back the encoded date and the weekday runs on by one a day:
// every day from 1800 to 2200, and every 97th day of the whole range.
TEST(DateTime_Decode, DaysRoundTrip)
{
    // Checks one day together with its successor. The next day is either one higher in the same
    // month or the 1st of the following one, where 12 % 12 + 1 turns December into January; in the
    // same way weekday 7 is followed by 1.
    const auto check = [](int day) {
        const DateParts d = decodeDate(day);
        const DateParts next = decodeDate(day + 1);
        const bool nextFollows = next.day == d.day + 1 || (next.day == 1 && next.month == d.month % 12 + 1);
        const bool dowFollows = dayOfWeek(day + 1) == dayOfWeek(day) % 7 + 1;
        if (encodeDate(d.year, d.month, d.day) != day || !nextFollows || !dowFollows)
            ADD_FAILURE() << "day " << day << " decodes to " << d.year << "-" << d.month << "-" << d.day;
        // Returning false ends the calling loop, so a broken calendar gives one message and not
        // thousands. HasFailure looks at the whole test, so after a failure in the first loop the
        // second one stops after its first day.
        return !testing::Test::HasFailure();
    };
    for (int day = -36522; day <= 109572 && check(day); ++day) {
    }
    // The end is exclusive because check also decodes day + 1, and a day past 2958465 would throw.
    // Since 97 is not a multiple of 7, the steps still pass through all weekdays.
    for (int day = -693593; day < 2958465 && check(day); day += 97) {
    }
    EXPECT_EQ(2, dayOfWeek(-693593)); // 0001-01-01, a Monday in the proleptic calendar
    EXPECT_EQ(6, dayOfWeek(2958465)); // 9999-12-31, a Friday
}

// Weekdays count from 1 for Sunday to 7 for Saturday. The time must not change the result:
// 1899-12-29 18:00 is -1.75, which has to be cut to day -1, a Friday; rounding down would give -2,
// a Thursday.
TEST(DateTime_DayOfWeek, KnownDays)
{
    EXPECT_EQ(7, dayOfWeek(0));                                      // 1899-12-30 Saturday
    EXPECT_EQ(7, dayOfWeek(encodeDate(2000, 1, 1)));                 // Saturday
    EXPECT_EQ(1, dayOfWeek(encodeDate(2024, 3, 10)));                // Sunday
    EXPECT_EQ(3, dayOfWeek(encodeDateTime(1980, 1, 1, 23, 0, 0)));   // Tuesday
    EXPECT_EQ(6, dayOfWeek(encodeDateTime(1899, 12, 29, 18, 0, 0))); // Friday, negative value
}

TEST(DateTime_Arithmetic, IncDayAcrossTheEpochKeepsTheTime)
{
    // This value is 1.25. Plain subtraction of 3 would give -1.75, which means 29 December 18:00,
    // while the right answer is 28 December 06:00, or -2.25. The step therefore has to move the
    // day and put the time back on afterwards.
    const TDateTime v = encodeDateTime(1899, 12, 31, 6, 0, 0);
    EXPECT_EQ(encodeDateTime(1899, 12, 28, 6, 0, 0), incDay(v, -3));
    EXPECT_EQ(v, incDay(incDay(v, -3), 3));
    EXPECT_EQ(encodeDateTime(2024, 3, 1, 6, 0, 0), incDay(encodeDateTime(2024, 2, 28, 6, 0, 0), 2));
}

// The calendar's day keys are these numbers read as signed; a wrong bit position
// or year range puts entries under keys nobody looks at.
TEST(DateTime_Dos, PacksKnownMoments)
{
    struct Case {
        DateParts d;
        TimeParts t;
        std::int32_t expected;
    };
    // The high 16 bits hold year - 1980, month and day, the low 16 hour, minute and second / 2.
    // For 2000-01-01 13:04 that is (20 * 512 + 32 + 1) * 65536 + 26752 = 673278080. From 2044 on,
    // year - 1980 reaches 64 and sets the top bit, so the signed number turns negative. Outside
    // 1980 to 2099 the whole value is 0, the time included.
    const Case cases[] = {
        {{2000, 1, 1}, {13, 4, 0, 0}, 673278080},
        {{2043, 12, 31}, {13, 4, 0, 0}, 2141153408},
        {{2044, 1, 1}, {13, 4, 0, 0}, -2145294208},
        {{2099, 12, 31}, {13, 4, 0, 0}, -274765696},
        {{1980, 1, 1}, {0, 0, 0, 0}, 0x00210000},
        {{1980, 1, 1}, {23, 59, 59, 999}, 0x0021BF7D}, // odd second cut to 58, milliseconds dropped
        {{1979, 12, 31}, {13, 4, 0, 0}, 0},
        {{2100, 1, 1}, {13, 4, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d.year << "-" << c.d.month << "-" << c.d.day);
        const TDateTime v =
            encodeDateTime(c.d.year, c.d.month, c.d.day, c.t.hour, c.t.minute, c.t.second, c.t.millisecond);
        EXPECT_EQ(c.expected, static_cast<std::int32_t>(packDosDateTime(v)));
    }
    EXPECT_EQ(0, packDosDate(2100, 1, 1));
    // 13 * 2048 + 4 * 32 = 26752; 59 seconds add 59 / 2 = 29.
    EXPECT_EQ(26752, packDosTime(13, 4, 0));
    EXPECT_EQ(26752 + 29, packDosTime(13, 4, 59));
}

TEST(DateTime_Dos, UnpacksValidValues)
{
    EXPECT_EQ(encodeDateTime(2000, 1, 1, 13, 4, 0), dosDateTimeToDateTime(673278080));
    EXPECT_EQ(encodeDateTime(1980, 1, 1, 0, 0, 0), dosDateTimeToDateTime(0x00210000));
    // The bits reach 2107 although packing stops at 2099.
    const std::uint32_t last = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    EXPECT_EQ(encodeDateTime(2107, 12, 31, 23, 59, 58), dosDateTimeToDateTime(last));
    // The cast keeps the bits, so a key held as a negative signed number unpacks to the moment it
    // was packed from.
    EXPECT_EQ(encodeDateTime(2044, 1, 1, 13, 4, 0),
              dosDateTimeToDateTime(static_cast<std::uint32_t>(-2145294208)));
}

TEST(DateTime_Dos, InvalidValuesThrowTheMatchingText)
{
    // Puts the fields in place unchecked, which is what lets the table build impossible moments.
    // The values must still fit their bits: up to 15 for the month, 31 for the hour, 63 for the
    // minute and 31 for s2, which counts in steps of two seconds, so 30 stands for 60 seconds.
    const auto pack = [](unsigned y, unsigned mo, unsigned d, unsigned h, unsigned mi, unsigned s2) {
        return ((y - 1980) << 25) | (mo << 21) | (d << 16) | (h << 11) | (mi << 5) | s2;
    };
    struct Case {
        const char* name;
        std::uint32_t value;
        const char* text;
    };
    // The date is judged before the time, so a value wrong in both reports the date. Zero is
    // refused as well, because its month and day are 0; the 0 that packing returns for years it
    // can't hold therefore never unpacks to a moment.
    const Case cases[] = {
        {"zero", 0, kInvalidDateText},
        {"time alone (month 0)", 26752, kInvalidDateText},
        {"month 13", pack(2000, 13, 1, 0, 0, 0), kInvalidDateText},
        {"day 0", pack(2000, 1, 0, 0, 0, 0), kInvalidDateText},
        {"30 February", pack(2000, 2, 30, 0, 0, 0), kInvalidDateText},
        {"29 February 2001", pack(2001, 2, 29, 0, 0, 0), kInvalidDateText},
        {"31 April", pack(2000, 4, 31, 0, 0, 0), kInvalidDateText},
        {"hour 24", pack(2000, 1, 1, 24, 0, 0), kInvalidTimeText},
        {"minute 60", pack(2000, 1, 1, 0, 60, 0), kInvalidTimeText},
        {"60 seconds", pack(2000, 1, 1, 0, 0, 30), kInvalidTimeText},
        {"62 seconds", pack(2000, 1, 1, 0, 0, 31), kInvalidTimeText},
        {"bad date and bad time", pack(2000, 0, 1, 31, 63, 31), kInvalidDateText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectConvertError([&] { dosDateTimeToDateTime(c.value); }, c.text);
    }
}

// Packing what was unpacked gives the same bits for every valid value in the
// packable years (sampled: every date, a spread of times).
TEST(DateTime_Dos, PackUnpackRoundTrip)
{
    for (std::uint32_t date = 0; date < 0x10000; ++date) {
        // Unsigned multiplication wraps, and because the factor is odd, its low 16 bits differ for
        // every date. Each time half is thus tried exactly once, and a failing pair comes up again
        // on the next run.
        const std::uint32_t packed = (date << 16) | ((date * 2654435761u) & 0xFFFF);
        TDateTime v = 0;
        try {
            v = dosDateTimeToDateTime(packed);
        } catch (const EConvertError&) {
            continue; // no such date or time: the cases above
        }
        // Later years unpack but pack to 0, so comparing them would report a fault where there is
        // none.
        if (decodeDate(v).year > kDosLastYear)
            continue;
        if (packDosDateTime(v) != packed)
            FAIL() << std::hex << packed << " packs back to " << packDosDateTime(v);
    }
}

TEST(DateTime_Format, RegionalPictures)
{
    // The values are chosen to show padding and the 12-hour clock: single-digit month, day, minute
    // and second, an hour past noon, one just after midnight that must print as 12 AM, and noon
    // itself, which is 12 PM.
    const TDateTime afternoon = encodeDateTime(2024, 3, 5, 14, 7, 9); // a Tuesday
    const TDateTime morning = encodeDateTime(2005, 12, 25, 0, 5, 3);  // a Sunday
    const TDateTime noon = encodeDateTime(2005, 12, 25, 12, 0, 0);
    struct Case {
        const char* format;
        TDateTime value;
        const char* expected;
    };
    // Runs of a letter longer than the longest known form act like that form, as in ddddd or
    // yyyyy. A doubled quote prints one quote inside or outside quoted text, and a quote left open
    // runs to the end. gg prints nothing, but the blank after it stays.
    const Case cases[] = {
        {"M/d/yyyy", afternoon, "3/5/2024"},
        {"dd.MM.yyyy", afternoon, "05.03.2024"},
        {"yyyy-MM-dd", afternoon, "2024-03-05"},
        {"d/M/yy", morning, "25/12/05"},
        {"y", morning, "5"},
        {"yyy", morning, "2005"},
        {"yyyyy", morning, "2005"},
        {"ddd, MMM d", afternoon, "Tue, Mar 5"},
        {"dddd, MMMM dd, yyyy", afternoon, "Tuesday, March 05, 2024"},
        {"ddddd MMMMM", morning, "Sunday December"},
        {"h:mm:ss tt", afternoon, "2:07:09 PM"},
        {"HH:mm:ss", afternoon, "14:07:09"},
        {"H:m:s", afternoon, "14:7:9"},
        {"hh:mm t", afternoon, "02:07 P"},
        {"h:mm:ss tt", morning, "12:05:03 AM"},
        {"HH:mm", morning, "00:05"},
        {"h tt", noon, "12 PM"},
        {"'Day' d", afternoon, "Day 5"},
        {"d 'de' MMMM", afternoon, "5 de March"},
        {"'it''s' h", afternoon, "it's 2"},
        {"hh'h'mm", afternoon, "02h07"},
        {"h''mm", afternoon, "2'07"},
        {"'dd", afternoon, "dd"},
        {"gg yyyy", afternoon, " 2024"},
        {"yyyy/MM/dd ", afternoon, "2024/03/05 "},
        {"", afternoon, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.expected, formatDateTime(c.format, c.value));
    }
}

TEST(DateTime_Format, NamesComeFromTheCaller)
{
    // Day names start with Sunday at index 0 and month names with January, so index 2 is March.
    // Names that are not set here keep their defaults.
    FormatNames names;
    names.longDayNames = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
    names.shortMonthNames[2] = "Mrz";
    names.longMonthNames[2] = "M\xE4rz";
    names.amText = "vorm.";
    names.pmText = "nachm.";
    const TDateTime v = encodeDateTime(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ("Dienstag, 5. M\xE4rz 2024", formatDateTime("dddd, d. MMMM yyyy", v, names));
    // A single t prints the first character of the half-day text. Inserted names are not read as a
    // picture again, so the h and m in "nachm." stay letters.
    EXPECT_EQ("Mrz h:2 nachm. n", formatDateTime("MMM 'h':h tt t", v, names));

    // With an empty half-day text, t has no first character to take and must print nothing; only
    // the blank from the picture remains.
    names.pmText.clear();
    EXPECT_EQ("14:07 ", formatDateTime("HH:mm t", v, names));
}
