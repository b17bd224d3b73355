#include "core/EntryNames.h"

#include "ExpectConvertError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace core;
using qxtest::expectConvertError;

// The subkey names are the only link between the configuration program's entries and the days the
// calendar looks up; a wrong bit here hides a whole day's entries.
TEST(EntryNames_KeyName, KnownDays)
{
    struct Case {
        int y, m, d;
        const char* expected;
    };
    const Case cases[] = {
        {2000, 1, 1, "673278080"},    // the usual positive name
        {1980, 1, 1, "2189440"},      // the first day that packs: year bits 0
        {2043, 12, 31, "2141153408"}, // the last positive name
        {2044, 1, 1, "-2145294208"},  // bit 31 set: the sign changes
        {2099, 12, 31, "-274765696"}, // the last day that packs
        {1979, 12, 31, "26752"},      // before the packed range: date 0
        {2100, 1, 1, "26752"},        // after it: date 0
        {1899, 12, 30, "26752"},      {2024, 2, 29, "1482516608"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
        EXPECT_EQ(c.expected, entryKeyName(encodeDate(c.y, c.m, c.d)));
        // The time of day of the argument plays no part.
        EXPECT_EQ(c.expected, entryKeyName(encodeDateTime(c.y, c.m, c.d, 23, 59, 59, 999)));
        EXPECT_EQ(std::string("Software\\Vondrel\\Qornex\\Settings\\Calendar\\Entries\\") + c.expected,
                  entryDayKey(encodeDate(c.y, c.m, c.d)));
    }
}

TEST(EntryNames_ParseNumber, SignedDecimalOnly)
{
    struct Case {
        const char* name;
        std::optional<std::int32_t> expected;
    };
    const Case cases[] = {
        {"673278080", 673278080},
        {"-2145294208", -2145294208},
        {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
        {"+26752", 26752},
        {"0026752", 26752},
        {"2147483648", std::nullopt}, // one beyond the range must not wrap to a negative day
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {" 26752", std::nullopt},
        {"26752 ", std::nullopt},
        {"2675x", std::nullopt},
        {"$6880", std::nullopt},
        {"New Key #1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected)
            EXPECT_EQ(*c.expected, parseEntryKeyNumber(c.name));
        else
            expectConvertError([&] { parseEntryKeyNumber(c.name); }, invalidIntegerMessage(c.name));
    }
}

// The unsigned comparison keeps the days up to today in order across 2044; a signed one would
// take every day from 2044 on for a past day.
TEST(EntryNames_NotAfter, UnsignedOrderAcrossTheSignChange)
{
    struct Case {
        TDateTime day;
        TDateTime today;
        bool expected;
    };
    const Case cases[] = {
        {encodeDate(2026, 12, 16), encodeDate(2026, 12, 16), true},
        {encodeDate(2026, 12, 15), encodeDate(2026, 12, 16), true},
        {encodeDate(2026, 12, 17), encodeDate(2026, 12, 16), false},
        {encodeDate(2044, 1, 1), encodeDate(2026, 12, 16), false},
        {encodeDate(2099, 12, 31), encodeDate(2026, 12, 16), false},
        {encodeDate(2043, 12, 31), encodeDate(2044, 1, 1), true},
        {encodeDate(2044, 1, 1), encodeDate(2044, 1, 2), true},
        {encodeDate(2044, 1, 3), encodeDate(2044, 1, 2), false},
        {encodeDate(1980, 1, 1), encodeDate(2044, 6, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << entryKeyName(c.day) << " vs " << entryKeyName(c.today));
        EXPECT_EQ(c.expected, entryKeyNotAfter(entryKeyNumber(c.day), entryKeyNumber(c.today)));
    }
}

TEST(EntryNames_Day, ValidNamesGiveTheirDay)
{
    struct Case {
        std::int32_t number;
        TDateTime expected;
    };
    const Case cases[] = {
        {673278080, encodeDate(2000, 1, 1)},
        {-2145294208, encodeDate(2044, 1, 1)},
        {-274765696, encodeDate(2099, 12, 31)},
        // Low 16 bits other than 13:04:00 still name the day (a valid time: 00:00:00, 23:59:58).
        {static_cast<std::int32_t>(0x28210000u), encodeDate(2000, 1, 1)},
        {static_cast<std::int32_t>(0x2821BF7Du), encodeDate(2000, 1, 1)},
        // Bits 25..31 all set: 2107, beyond what the calendar writes but a valid packed date.
        {static_cast<std::int32_t>(0xFF9F6880u), encodeDate(2107, 12, 31)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(c.expected, entryKeyDay(c.number));
    }
}

TEST(EntryNames_Day, InvalidDateOrTimeRaises)
{
    struct Case {
        std::uint32_t packed;
        const char* text;
    };
    const Case cases[] = {
        {26752, kInvalidDateText},       // month 0: the name of days outside 1980..2099
        {0x28016880u, kInvalidDateText}, // month 0 with day 1
        {0x29A16880u, kInvalidDateText}, // month 13
        {0x28206880u, kInvalidDateText}, // day 0
        {0x285E6880u, kInvalidDateText}, // 30 February 2000
        {0x2821C000u, kInvalidTimeText}, // hour 24
        {0x28210780u, kInvalidTimeText}, // minute 60
        {0x2821001Eu, kInvalidTimeText}, // seconds 60
        {0x2821001Fu, kInvalidTimeText}, // seconds 62
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.packed);
        expectConvertError([&] { entryKeyDay(static_cast<std::int32_t>(c.packed)); }, c.text);
    }
    EXPECT_EQ(encodeDate(2000, 2, 29), entryKeyDay(static_cast<std::int32_t>(0x285D6880u)));
}

TEST(EntryNames_SlotTime, NamesThatAreTimes)
{
    const TimeReadFormat colon;
    TimeReadFormat dot;
    dot.separator = '.';
    struct Case {
        const char* name;
        const TimeReadFormat* format;
        std::optional<TDateTime> expected;
    };
    const Case cases[] = {
        {"07:30", &colon, encodeTime(7, 30, 0)},
        {"00:00", &colon, encodeTime(0, 0, 0)},
        {"23:59", &colon, encodeTime(23, 59, 0)},
        {"9:05:", &colon, encodeTime(9, 5, 0)}, // one-digit hour: the separator is the fifth character
        {"14.05", &dot, encodeTime(14, 5, 0)},
        {"9.05.", &dot, encodeTime(9, 5, 0)}, // the one-digit hour under the format's own separator
        {"24:00", &colon, std::nullopt},
        {"12:60", &colon, std::nullopt},
        {"Note", &colon, std::nullopt},
        {"", &colon, std::nullopt},
        {"07:30:00", &colon, std::nullopt}, // a whole time is no slot name
        {"14.05", &colon, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, slotTime(c.name, *c.format));
    }
}

// The names the system writes: "HH:MM" on the 24-hour clock under every format.
TEST(EntryNames_SlotName, TwentyFourHourNames)
{
    EXPECT_EQ("14:05", slotName(encodeTime(14, 5, 10)));
    EXPECT_EQ("00:00", slotName(encodeTime(0, 0, 0)));
    EXPECT_EQ("09:05", slotName(encodeDateTime(2026, 12, 16, 9, 5, 59, 999)));
    EXPECT_EQ("23:59", slotName(encodeTime(23, 59, 59, 999)));
}

SlotFormat slotFormat(const char* longTime, char separator = ':')
{
    SlotFormat f;
    f.longTime = longTime;
    f.read.separator = separator;
    return f;
}

// The minutes a name stands for: its "HH:MM" reading, and every minute that the user's format writes as that
// name. A 12-hour name says no AM or PM and stands for both.
TEST(EntryNames_SlotMinutes, EveryMinuteTheNameCanStandFor)
{
    constexpr int h = 60;
    struct Case {
        const char* format;
        char separator;
        const char* name;
        std::vector<int> minutes;
    };
    const Case cases[] = {
        {"HH:mm:ss", ':', "14:05", {14 * h + 5}},
        {"HH:mm:ss", ':', "00:00", {0}},
        {"HH:mm:ss", ':', "24:00", {}},
        {"HH:mm:ss", ':', "Note", {}},
        {"HH:mm:ss", ':', "9:05:", {9 * h + 5}}, // written under another format: the time it reads as
        {"h:mm:ss", ':', "9:05:", {9 * h + 5, 21 * h + 5}}, // h is the 12-hour clock, with or without tt
        {"h:mm:ss tt", ':', "2:05:", {2 * h + 5, 14 * h + 5}},
        {"h:mm:ss tt", ':', "10:05", {10 * h + 5, 22 * h + 5}},
        {"h:mm:ss tt", ':', "12:05", {5, 12 * h + 5}},
        {"h:mm:ss tt", ':', "14:05", {14 * h + 5}}, // only the system's own form writes this
        {"h:mm:ss tt", ':', "09:05", {9 * h + 5}},  // ... and this: the format writes "9:05:"
        {"hh:mm:ss tt", ':', "09:05", {9 * h + 5, 21 * h + 5}},
        {"HH.mm.ss", '.', "14.05", {14 * h + 5}},
        {"HH.mm.ss", '.', "14:05", {14 * h + 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.name);
        EXPECT_EQ(c.minutes, slotMinutes(c.name, slotFormat(c.format, c.separator)));
    }
    EXPECT_EQ("2:05:", formattedSlotName(encodeTime(14, 5, 30), slotFormat("h:mm:ss tt")));
}

TEST(EntryNames_Due, MinuteBegunAndNotEndedAtThePreviousCheck)
{
    const std::vector<int> at1405{14 * 60 + 5};
    const auto ms = [](int hour, int minute, int second, int milli = 0) {
        return millisecondOfDay(encodeTime(hour, minute, second, milli));
    };
    struct Case {
        const char* name;
        std::int64_t since, now;
        bool due;
    };
    const Case cases[] = {
        {"first check of its minute", ms(14, 4, 50), ms(14, 5, 5), true},
        {"the minute's first millisecond", ms(14, 4, 45), ms(14, 5, 0), true},
        {"a millisecond early", ms(14, 4, 45), ms(14, 4, 59, 999), false},
        {"the minute ended after the previous check", ms(14, 5, 55), ms(14, 6, 10), true},
        {"the minute ended at the previous check", ms(14, 6, 0), ms(14, 6, 15), false},
        {"started in the minute's last second", ms(14, 5, 59), ms(14, 6, 9), true},
        {"first check after midnight", 0, ms(14, 5, 30), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.due, slotIsDue(at1405, c.since, c.now));
    }
    EXPECT_FALSE(slotIsDue({}, 0, ms(23, 59, 59)));
}

// Passed once every minute the name stands for is over: never during its own minute, and a 12-hour name only
// after its afternoon reading.
TEST(EntryNames_Passed, EveryMinuteOver)
{
    const auto at = [](int hour, int minute, int second, int milli = 0) {
        return encodeDateTime(2026, 12, 16, hour, minute, second, milli);
    };
    struct Case {
        std::vector<int> minutes;
        TDateTime now;
        bool passed;
    };
    const Case cases[] = {
        {{12 * 60}, at(12, 0, 0), false},
        {{12 * 60}, at(12, 0, 59, 999), false},
        {{12 * 60}, at(12, 1, 0), true},
        {{12 * 60}, at(0, 0, 0), false},
        {{8 * 60}, at(12, 0, 0), true},
        {{20 * 60}, at(12, 0, 0), false},
        {{2 * 60 + 5, 14 * 60 + 5}, at(9, 0, 0), false},
        {{2 * 60 + 5, 14 * 60 + 5}, at(14, 6, 0), true},
        {{}, at(23, 59, 59), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(millisecondOfDay(c.now));
        EXPECT_EQ(c.passed, slotHasPassed(c.minutes, c.now));
    }
}
