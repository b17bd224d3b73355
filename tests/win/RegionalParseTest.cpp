/*
 * Checks that reading dates and times and comparing texts follow the user's regional settings.
 * Each RegionalScope changes the formats for the user and restores them when it goes out of scope,
 * so inside the loops one format is put back before the next is pinned.
 */
#include "platform/Regional.h"

#include "RegionalScope.h"
#include "tests/core/ExpectConvertError.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using qxtest::RegionalScope;

// The calendar writes its entry days with the date text and reads them back with the date parser:
// every user format must give the same day back.
TEST(Regional_StrToDate, ReadsBackTheUsersDateText)
{
    const char* formats[] = {"M/d/yyyy", "dd.MM.yyyy",  "yyyy-MM-dd",
                             "d/M/yy",   "dd MMM yyyy", "yyyy'年'M'月'd'日'"};
    // Day 16 cannot pass for a month, so swapped fields show up. The second is a leap day, and
    // under d/M/yy the third keeps only 44 of its year, which must read as 2044.
    const core::TDateTime days[] = {core::encodeDate(2026, 12, 16), core::encodeDate(2000, 2, 29),
                                    core::encodeDate(2044, 1, 1)};
    for (const char* format : formats) {
        RegionalScope pin(format, "HH:mm:ss");
        for (core::TDateTime day : days) {
            const std::string text = platform::dateText(day);
            SCOPED_TRACE(std::string(format) + ": " + text);
            if (std::string(format).find('\'') != std::string::npos) {
                // Quoted words between the fields are no separator the parser knows: a conversion error.
                EXPECT_THROW(platform::strToDate(text), core::EConvertError);
                continue;
            }
            EXPECT_EQ(day, platform::strToDate(text));
        }
    }
}

TEST(Regional_StrToDate, ErrorQuotesTheText)
{
    RegionalScope pin("M/d/yyyy", "HH:mm:ss");
    // Under M/d/yyyy the 31 stands in the month's place. The parser must refuse it, not swap the
    // fields.
    qxtest::expectConvertError([] { platform::strToDate("31/12/2026"); }, "'31/12/2026' is not a valid date");
}

TEST(Regional_StrToTime, SeparatorAndHalvesOfTheUser)
{
    struct Case {
        const char* timeFormat;
        const char* text;
        core::TDateTime expected;
    };
    // Covers both ends of the 12-hour clock: 2 PM becomes 14, while 12 AM becomes 0.
    const Case cases[] = {
        {"HH:mm:ss", "14:05:00", core::encodeTime(14, 5, 0)},
        {"HH.mm.ss", "14.05.00", core::encodeTime(14, 5, 0)},
        {"h:mm:ss tt", "2:05:00 PM", core::encodeTime(14, 5, 0)},
        {"h:mm:ss tt", "12:05:00 AM", core::encodeTime(0, 5, 0)},
        {"H:mm:ss", "9:05:00", core::encodeTime(9, 5, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.timeFormat) + " " + c.text);
        RegionalScope pin("M/d/yyyy", c.timeFormat);
        EXPECT_EQ(c.expected, platform::strToTime(c.text));
    }
    RegionalScope pin("M/d/yyyy", "HH.mm.ss");
    // With a dot as the separator, colons are refused.
    EXPECT_THROW(platform::strToTime("14:05:00"), core::EConvertError);
}

TEST(Regional_CompareText, IgnoresCaseAndSortsStably)
{
    EXPECT_EQ(0, platform::compareTextIgnoringCase("Note", "NOTE"));
    // By plain byte values "B" (66) would come before "a" (97).
    EXPECT_LT(platform::compareTextIgnoringCase("apple", "Banana"), 0);
    EXPECT_GT(platform::compareTextIgnoringCase("b", "A"), 0);
    core::StringList list{"31.01.2000", "b", "01.02.2000", "A", "B", "a"};
    platform::sortTextIgnoringCase(list);
    // Equal texts keep their input order, hence A before a but b before B. Dates sort as text, so
    // 01.02. precedes 31.01.
    EXPECT_EQ((core::StringList{"01.02.2000", "31.01.2000", "A", "a", "b", "B"}), list);
}
