#include "reminders/CalendarFixture.h"

#include "platform/RegistryException.h"
#include "reminders/EntryStore.h"
#include "shared/RegistryEnhanced.h"

#include <sddl.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using core::encodeDate;
using core::encodeDateTime;
using qxtest::CalendarKey;
using qxtest::ClockScope;
using qxtest::KeyAccessScope;
using qxtest::RegionalScope;

namespace {

const core::TDateTime kToday = encodeDate(2026, 12, 16);
const core::TDateTime kYesterday = encodeDate(2026, 12, 15);
const core::TDateTime kTomorrow = encodeDate(2026, 12, 17);
const core::TDateTime k2044 = encodeDate(2044, 1, 1);
const core::TDateTime kNoon = encodeDateTime(2026, 12, 16, 12, 0, 0);

class EntryStoreTest : public testing::Test {
protected:
    ClockScope clock{kNoon};
    RegionalScope formats{"M/d/yyyy", "HH:mm:ss"};
    CalendarKey key;
    TRegistryEnhanced reg;
    std::vector<std::string> reports;

    core::StringList loadDates()
    {
        core::StringList dates{"stale"};
        LoadEntryDates(reg, dates, [this](const std::exception& e) { reports.push_back(e.what()); });
        return dates;
    }
    static std::set<std::string> asSet(const core::StringList& list) { return {list.begin(), list.end()}; }
};

// Access rules that make a day's key refuse the listing that the programs make (they open it with all
// access), while it can still be deleted.
struct RefusingRules {
    const char* what;
    const char* rules;
};
const RefusingRules kRefusingRules[] = {
    {"no KEY_QUERY_VALUE", "D:(D;;0x0001;;;WD)(A;;KA;;;WD)"},
    {"read-only: no KEY_SET_VALUE", "D:(D;;0x0002;;;WD)(A;;KA;;;WD)"},
};

} // namespace

TEST_F(EntryStoreTest, LoadKeepsTheDaysUpToToday)
{
    key.addEntry(kYesterday, "09:00", "a");
    key.addEntry(kToday, "08:00", "b");
    key.addEntry(kTomorrow, "08:00", "c");
    key.addEntry(k2044, "08:00", "d");
    key.addEntry(encodeDate(2099, 12, 31), "08:00", "e");
    key.addEntry(encodeDate(2000, 1, 1), "08:00", "f");
    // An earlier day under a number whose low bits are not 13:04:00 (00:00:00) still counts as its day.
    key.addEntry(std::to_string(0x598C0000), "08:00", "g");
    const core::StringList dates = loadDates();
    EXPECT_EQ((std::set<std::string>{"12/15/2026", "12/16/2026", "1/1/2000", "12/12/2024"}), asSet(dates));
    EXPECT_EQ(4u, dates.size());
    EXPECT_TRUE(reports.empty());
}

TEST_F(EntryStoreTest, MissingKeyGivesAnEmptyList)
{
    EXPECT_TRUE(loadDates().empty());
    EXPECT_TRUE(reports.empty());
}

// From 2044 on the names are negative; read as unsigned they still come after today.
TEST_F(EntryStoreTest, LoadAcrossTheSignChange)
{
    clock.set(encodeDateTime(2044, 1, 2, 12, 0, 0));
    key.addEntry(encodeDate(2043, 12, 31), "08:00", "a");
    key.addEntry(encodeDate(2044, 1, 1), "08:00", "b");
    key.addEntry(encodeDate(2044, 1, 2), "08:00", "c");
    key.addEntry(encodeDate(2044, 1, 3), "08:00", "d");
    EXPECT_EQ((std::set<std::string>{"12/31/2043", "1/1/2044", "1/2/2044"}), asSet(loadDates()));
}

// The registry lists subkeys in name order (digits before letters), and the load goes in that order:
// today (1569745024) comes first, 1 January 2000 (673278080) after "26752".
TEST_F(EntryStoreTest, BadNameStopsTheLoadWithOneReportAndKeepsWhatCameBefore)
{
    struct Case {
        const char* badName;
        const char* report;
        core::StringList kept;
    };
    const Case cases[] = {
        {"New Key #1", "'New Key #1' is not a valid integer value", {"12/16/2026", "1/1/2000"}},
        {"99999999999", "'99999999999' is not a valid integer value", {"12/16/2026", "1/1/2000"}},
        {"26752", core::kInvalidDateText, {"12/16/2026"}}, // a day outside 1980..2099: month 0
        {"673300480", core::kInvalidTimeText, {"12/16/2026", "1/1/2000"}}, // 2000-01-01 at hour 24
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.badName);
        reports.clear();
        CalendarKey fresh;
        fresh.addEntry(encodeDate(2000, 1, 1), "08:00", "kept");
        fresh.addEntry(c.badName, "08:00", "bad");
        fresh.addEntry(kToday, "08:00", "today");
        fresh.addEntry("zz", "08:00", "never reached: a second report would come from here");
        const core::StringList dates = loadDates();
        ASSERT_EQ(1u, reports.size());
        EXPECT_EQ(c.report, reports[0]);
        EXPECT_EQ(c.kept, dates);
    }
}

// Only days not after today are converted: a later number that is no valid date is skipped quietly.
TEST_F(EntryStoreTest, LaterInvalidNumberIsSkippedWithoutReport)
{
    key.addEntry(std::to_string(0x7FFF0000), "08:00", "x"); // 2043, month 15
    key.addEntry(kToday, "08:00", "b");
    EXPECT_EQ(core::StringList{"12/16/2026"}, loadDates());
    EXPECT_TRUE(reports.empty());
}

TEST_F(EntryStoreTest, PassedEntriesToday)
{
    struct Case {
        const char* what;
        core::TDateTime now;
        std::vector<std::pair<core::TDateTime, const char*>> entries;
        bool expected;
    };
    const Case cases[] = {
        {"08:00 and 20:00 at noon", kNoon, {{kToday, "08:00"}, {kToday, "20:00"}}, true},
        {"only 20:00 at noon", kNoon, {{kToday, "20:00"}}, false},
        {"only yesterday", kNoon, {{kYesterday, "09:00"}}, false},
        {"12:00 at 12:00:00.000", kNoon, {{kToday, "12:00"}}, false},
        // An entry is still to be alerted during its own minute.
        {"12:00 at 12:00:59.999", encodeDateTime(2026, 12, 16, 12, 0, 59, 999), {{kToday, "12:00"}}, false},
        {"12:00 at 12:01:00.000", encodeDateTime(2026, 12, 16, 12, 1, 0), {{kToday, "12:00"}}, true},
        {"names that are no times", kNoon, {{kToday, "Note"}, {kToday, "25:00"}, {kToday, ""}}, false},
        {"a time among other names", kNoon, {{kToday, "Note"}, {kToday, "11:59"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CalendarKey fresh;
        clock.set(c.now);
        for (const auto& [day, slot] : c.entries)
            fresh.addEntry(day, slot, "text");
        core::StringList dates = loadDates();
        EXPECT_EQ(c.expected, HasPassedEntriesToday(reg, dates));
    }
}

// The list is sorted as text, ignoring case: with day-first dates that is not the order of the days.
TEST_F(EntryStoreTest, HasPassedEntriesTodaySortsTheListAsText)
{
    RegionalScope dayFirst("dd.MM.yyyy", "HH:mm:ss");
    clock.set(encodeDateTime(2000, 2, 1, 12, 0, 0));
    core::StringList dates{"31.01.2000", "01.02.2000", "15.01.2000"};
    HasPassedEntriesToday(reg, dates);
    EXPECT_EQ((core::StringList{"01.02.2000", "15.01.2000", "31.01.2000"}), dates);
}

TEST_F(EntryStoreTest, CleanUpDeletesPastEntriesOnly)
{
    key.addEntry(kYesterday, "09:00", "old");
    key.addEntry(kYesterday, "Note", "old, no time");
    key.addEntry(kToday, "08:00", "passed");
    key.addEntry(kToday, "20:00", "to come");
    key.addEntry(kToday, "12:00", "this very millisecond");
    key.addEntry(kToday, "Memo", "no time: stays");
    key.addEntry(kTomorrow, "08:00", "later");
    key.addEntry(k2044, "08:00", "much later");
    key.create(CalendarKey::dayKey(encodeDate(2026, 12, 1))); // an empty earlier day
    const core::StringList dates = loadDates();

    CleanUpEntries(reg, dates, true);
    EXPECT_EQ((std::set<std::string>{core::entryKeyName(kToday), core::entryKeyName(kTomorrow),
                                     core::entryKeyName(k2044)}),
              key.daySubkeys());
    EXPECT_EQ((std::set<std::string>{"20:00", "12:00", "Memo"}), key.slots(kToday));
    EXPECT_EQ(std::set<std::string>{"08:00"}, key.slots(kTomorrow));
    EXPECT_EQ(std::set<std::string>{"08:00"}, key.slots(k2044));
}

TEST_F(EntryStoreTest, CleanUpOffTouchesNothing)
{
    key.addEntry(kYesterday, "09:00", "old");
    key.addEntry(kToday, "08:00", "passed");
    const core::StringList dates = loadDates();
    CleanUpEntries(reg, dates, false);
    EXPECT_EQ((std::set<std::string>{core::entryKeyName(kYesterday), core::entryKeyName(kToday)}),
              key.daySubkeys());
    EXPECT_EQ(std::set<std::string>{"08:00"}, key.slots(kToday));
}

// Today's subkey emptied by alerts goes at the next clean-up; an earlier day under other low bits is
// listed but never looked up, so it stays.
TEST_F(EntryStoreTest, CleanUpRemovesAnEmptyTodayAndLeavesOtherLowBits)
{
    key.create(CalendarKey::dayKey(kToday));
    const std::string otherBits = std::to_string(0x598C0000); // 2024-12-12 at 00:00:00
    key.addEntry(otherBits, "08:00", "never looked up");
    const core::StringList dates = loadDates();
    CleanUpEntries(reg, dates, true);
    EXPECT_EQ(std::set<std::string>{otherBits}, key.daySubkeys());
    EXPECT_EQ(std::set<std::string>{"08:00"}, key.slots(otherBits));
}

// Entries deleted since the load (answered alerts) and texts that are no dates do not stop the clean-up.
TEST_F(EntryStoreTest, CleanUpGoesOnPastWhatIsGone)
{
    key.addEntry(kYesterday, "09:00", "old");
    core::StringList dates = loadDates();
    dates.insert(dates.begin(), {"not a date", "12/14/2026"});
    CleanUpEntries(reg, dates, true);
    EXPECT_TRUE(key.daySubkeys().empty());
}

TEST_F(EntryStoreTest, DaysWithValuesAreTheDaysTheProgramsReadThatHoldEntries)
{
    key.addEntry(kToday, "08:00", "a");
    key.addEntry(k2044, "08:00", "b");
    key.create(CalendarKey::dayKey(kTomorrow)); // an empty day
    key.addEntry("junk", "08:00", "c");         // names no day
    // The day of 2024-12-12 under other low bits: no program looks it up.
    key.addEntry(std::to_string(0x598C0000), "08:00", "d");
    const std::vector<core::TDateTime> days = EntryDaysWithValues(reg);
    EXPECT_EQ((std::set<core::TDateTime>{kToday, k2044}),
              std::set<core::TDateTime>(days.begin(), days.end()));
    EXPECT_EQ(2u, days.size());
}

TEST_F(EntryStoreTest, EraseRemovesTheValueThenTheEmptyDayKey)
{
    key.addEntry(kTomorrow, "08:00", "a");
    key.addEntry(kTomorrow, "9:00:", "b");
    EraseEntry(reg, kTomorrow, "9:00:");
    EXPECT_EQ(std::set<std::string>{"08:00"}, key.slots(kTomorrow));
    EraseEntry(reg, kTomorrow, "08:00");
    EXPECT_FALSE(key.keyExists(CalendarKey::dayKey(kTomorrow)));
    EXPECT_TRUE(key.keyExists("Entries"));
}

// A day whose values cannot be listed is no empty day: the clean-up keeps it whole and reports the failure
// once, however many days fail, and goes on with the other days.
TEST_F(EntryStoreTest, CleanUpKeepsADayItCannotListAndReportsItOnce)
{
    for (const RefusingRules& c : kRefusingRules) {
        SCOPED_TRACE(c.what);
        CalendarKey fresh;
        fresh.addEntry(kYesterday, "09:00", "old, and goes");
        fresh.addEntry(encodeDate(2026, 12, 14), "09:00", "unknown to the clean-up");
        fresh.addEntry(kToday, "08:00", "unknown to the clean-up");
        fresh.addEntry(kToday, "20:00", "to come");
        reports.clear();
        const core::StringList dates = loadDates();
        ASSERT_EQ(3u, dates.size());
        KeyAccessScope earlier(fresh.pathTo(CalendarKey::dayKey(encodeDate(2026, 12, 14))), c.rules);
        KeyAccessScope today(fresh.pathTo(CalendarKey::dayKey(kToday)), c.rules);

        CleanUpEntries(reg, dates, true, [this](const std::exception& e) { reports.push_back(e.what()); });
        earlier.restore();
        today.restore();
        EXPECT_EQ(
            (std::set<std::string>{core::entryKeyName(encodeDate(2026, 12, 14)), core::entryKeyName(kToday)}),
            fresh.daySubkeys());
        EXPECT_EQ(std::set<std::string>{"09:00"}, fresh.slots(encodeDate(2026, 12, 14)));
        EXPECT_EQ((std::set<std::string>{"08:00", "20:00"}), fresh.slots(kToday));
        EXPECT_EQ(1u, reports.size());
        if (!reports.empty()) {
            EXPECT_EQ(0u, reports[0].find("Cannot list the entries of 12/")) << reports[0];
        }
    }
}

// Erasing from a day that cannot be listed afterwards raises, and the day's key stays with its values.
TEST_F(EntryStoreTest, EraseFromADayItCannotListRaisesAndKeepsTheDay)
{
    for (const RefusingRules& c : kRefusingRules) {
        SCOPED_TRACE(c.what);
        CalendarKey fresh;
        fresh.addEntry(kTomorrow, "08:00", "a");
        KeyAccessScope access(fresh.pathTo(CalendarKey::dayKey(kTomorrow)), c.rules);
        EXPECT_THROW(EraseEntry(reg, kTomorrow, "08:00"), platform::ERegistryException);
        access.restore();
        EXPECT_EQ(std::set<std::string>{"08:00"}, fresh.slots(kTomorrow));
    }
}
