#include "reminders/CalendarFixture.h"

#include "core/RepeatRule.h"
#include "platform/RegistryKey.h"
#include "reminders/EntryStore.h"
#include "reminders/Repeats.h"
#include "shared/RegistryEnhanced.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using core::encodeDate;
using core::encodeDateTime;
using qxtest::CalendarKey;
using qxtest::ClockScope;
using qxtest::RegionalScope;

namespace {

const core::TDateTime kNow = encodeDateTime(2027, 3, 1, 9, 0, 0);

core::RepeatRule weekly(const char* text, int before = 0)
{
    core::RepeatRule rule;
    rule.start = core::minuteOf(encodeDateTime(2027, 3, 1, 14, 0, 0));
    rule.rule = "FREQ=WEEKLY;BYDAY=MO";
    rule.text = text;
    rule.beforeMinutes = before;
    return rule;
}

class RepeatsTest : public testing::Test {
protected:
    ClockScope clock{kNow};
    RegionalScope formats{"M/d/yyyy", "HH:mm:ss"};
    CalendarKey key;
    TRegistryEnhanced reg;

    // Every entry of the store as "2027-03-08 14:00=Text", from the registry itself.
    std::map<std::string, std::string> entries() { return qxtest::storedEntries(reg); }
};

} // namespace

// The horizon is 40 days: Mondays 1 March to 5 April (6 entries). A second fill writes nothing; an entry
// deleted by hand (or dismissed) stays gone; a later day moves the horizon and writes only the new
// Monday.
TEST_F(RepeatsTest, FillsTheHorizonOnceAndNeverRewrites)
{
    const std::string id = AddRepeat(reg, weekly("Meeting"), kNow);
    auto written = entries();
    EXPECT_EQ(written.size(), 6u);
    EXPECT_EQ(written["2027-03-01 14:00"], "Meeting");
    EXPECT_EQ(written["2027-04-05 14:00"], "Meeting");
    EXPECT_EQ(FillRepeatHorizon(reg, kNow), 0);

    EraseEntry(reg, encodeDate(2027, 3, 8), "14:00");
    const core::TDateTime later = encodeDateTime(2027, 3, 9, 0, 5, 0);
    EXPECT_EQ(FillRepeatHorizon(reg, later), 1);
    written = entries();
    EXPECT_EQ(written.count("2027-03-08 14:00"), 0u);
    EXPECT_EQ(written["2027-04-12 14:00"], "Meeting");
    ASSERT_EQ(ReadRepeats().size(), 1u);
    EXPECT_EQ(ReadRepeats()[0].id, id);
    EXPECT_EQ(core::minuteText(ReadRepeats()[0].rule.writtenThrough), "2027-04-18 00:05");
}

// A series added in the second half of its own minute still gets that minute's entry, as a single entry
// would, for calendar to alert.
TEST_F(RepeatsTest, AnOccurrenceOfTheCurrentMinuteIsWrittenToItsLastSecond)
{
    AddRepeat(reg, weekly("Meeting"), encodeDateTime(2027, 3, 1, 14, 0, 40));
    EXPECT_EQ(entries()["2027-03-01 14:00"], "Meeting");
}

// An occupied minute loses nothing: the occurrence takes the next free minute; when the rest of the day
// is taken, both texts share the entry.
TEST_F(RepeatsTest, TakenMinutesKeepBothEntries)
{
    key.addEntry(encodeDate(2027, 3, 1), "14:00", "Call Anna");
    for (int m = 0; m < 60; ++m) {
        char slot[6];
        std::snprintf(slot, sizeof slot, "23:%02d", m);
        key.addEntry(encodeDate(2027, 3, 8), slot, "busy");
    }
    core::RepeatRule late = weekly("Late");
    late.start = core::minuteOf(encodeDateTime(2027, 3, 1, 23, 59, 0));
    AddRepeat(reg, weekly("Meeting"), kNow);
    AddRepeat(reg, late, kNow);
    auto written = entries();
    EXPECT_EQ(written["2027-03-01 14:00"], "Call Anna");
    EXPECT_EQ(written["2027-03-01 14:01"], "Meeting");
    EXPECT_EQ(written["2027-03-08 14:00"], "Meeting");
    EXPECT_EQ(written["2027-03-08 23:59"], "busy / Late");
    EXPECT_EQ(written["2027-03-15 23:59"], "Late");
}

// "Remind 30 minutes before" writes the entry at 13:30 with the event's time in its text.
TEST_F(RepeatsTest, RemindBeforeCarriesTheEventTime)
{
    AddRepeat(reg, weekly("Dentist", 30), kNow);
    auto written = entries();
    EXPECT_EQ(written.count("2027-03-01 14:00"), 0u);
    EXPECT_EQ(written["2027-03-01 13:30"], "14:00 Dentist");
}

// Editing rewrites the series' entries to come that still carry its text; one changed by hand stays.
// Deleting the rule removes its entries to come and the rule.
TEST_F(RepeatsTest, EditAndDeleteTouchOnlyTheSeriesEntries)
{
    const std::string id = AddRepeat(reg, weekly("Meeting"), kNow);
    key.addEntry(encodeDate(2027, 3, 15), "14:00", "Meeting moved to room 2");
    key.addEntry(encodeDate(2027, 3, 15), "16:00", "Meeting");

    core::RepeatRule tuesday = weekly("Team meeting");
    tuesday.rule = "FREQ=WEEKLY;BYDAY=TU";
    ReplaceRepeat(reg, id, tuesday, kNow);
    auto written = entries();
    EXPECT_EQ(written.count("2027-03-08 14:00"), 0u);
    EXPECT_EQ(written["2027-03-15 14:00"], "Meeting moved to room 2");
    EXPECT_EQ(written["2027-03-15 16:00"], "Meeting");
    EXPECT_EQ(written["2027-03-02 14:00"], "Team meeting");

    DeleteRepeat(reg, id, kNow);
    written = entries();
    EXPECT_EQ(written.count("2027-03-02 14:00"), 0u);
    EXPECT_EQ(written["2027-03-15 14:00"], "Meeting moved to room 2");
    EXPECT_TRUE(ReadRepeats().empty());
}

// An edit of the whole series, from any caller, never brings back an occurrence that was deleted by hand:
// its day becomes an excluded day of the new rule, and later fills keep away from it too.
TEST_F(RepeatsTest, AnEditKeepsAwayTheOccurrencesDeletedByHand)
{
    const std::string id = AddRepeat(reg, weekly("Meeting"), kNow);
    EraseEntry(reg, encodeDate(2027, 3, 8), "14:00");

    ReplaceRepeat(reg, id, weekly("Team meeting"), kNow);
    auto written = entries();
    EXPECT_EQ(written.count("2027-03-08 14:00"), 0u);
    EXPECT_EQ(written["2027-03-01 14:00"], "Team meeting");
    EXPECT_EQ(written["2027-03-15 14:00"], "Team meeting");
    ASSERT_EQ(ReadRepeats().size(), 1u);
    EXPECT_EQ(ReadRepeats()[0].rule.excludedDays,
              std::set<core::Minute>{core::minuteOf(encodeDate(2027, 3, 8))});

    EXPECT_EQ(FillRepeatHorizon(reg, encodeDateTime(2027, 3, 9, 0, 5, 0)), 1);
    EXPECT_EQ(entries().count("2027-03-08 14:00"), 0u);
}

// A rule that is not kept, or an empty text, is refused before anything is written.
TEST_F(RepeatsTest, RefusedRulesWriteNothing)
{
    for (const char* bad : {"FREQ=SECONDLY", "FREQ=DAILY;BYHOUR=3", "FREQ=WEEKLY;BYDAY=XX"}) {
        core::RepeatRule rule = weekly("Meeting");
        rule.rule = bad;
        EXPECT_THROW(AddRepeat(reg, rule, kNow), std::invalid_argument) << bad;
    }
    EXPECT_THROW(AddRepeat(reg, weekly(""), kNow), std::invalid_argument);
    EXPECT_TRUE(entries().empty());
    EXPECT_TRUE(ReadRepeats().empty());
}

// One fill places every rule's occurrences of a day together: two rules on the same minute take that
// minute and the next in the order of their ids, and a rule on the minute the first one moved to moves on
// again. A fill that ended before it recorded how far the rules are written (the extents put back here)
// finds every occurrence where it went and writes nothing twice.
TEST_F(RepeatsTest, OneFillPlacesRulesOfTheSameMinuteInTurn)
{
    core::RepeatRule next = weekly("Next");
    next.start = core::minuteOf(encodeDateTime(2027, 3, 1, 14, 1, 0));
    const std::string first = AddRepeat(reg, weekly("Meeting"), kNow);
    const std::string second = AddRepeat(reg, weekly("Call"), kNow);
    const std::string third = AddRepeat(reg, next, kNow);
    for (const std::string& id : {first, second, third})
        key.setString("Repeats\\" + id, "Written", "2027-02-28 00:00");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.pathTo("Entries").c_str());

    EXPECT_EQ(FillRepeatHorizon(reg, kNow), 18);
    auto written = entries();
    EXPECT_EQ(written.size(), 18u);
    for (const char* day : {"2027-03-01", "2027-03-15", "2027-04-05"}) {
        EXPECT_EQ(written[std::string(day) + " 14:00"], "Meeting") << day;
        EXPECT_EQ(written[std::string(day) + " 14:01"], "Call") << day;
        EXPECT_EQ(written[std::string(day) + " 14:02"], "Next") << day;
    }

    for (const std::string& id : {first, second, third})
        key.setString("Repeats\\" + id, "Written", "2027-02-28 00:00");
    EXPECT_EQ(FillRepeatHorizon(reg, kNow), 0);
    EXPECT_EQ(entries(), written);
}
