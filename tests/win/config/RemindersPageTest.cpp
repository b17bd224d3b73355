// The "Reminders" page's decisions without its windows: how an entry's time is shown, and what SaveEntry
// refuses, asks and writes, against the real registry under the calendar's fixed key.

#include "calendar/CalendarFixture.h"

#include "config/RemindersPage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using core::encodeDate;
using core::encodeDateTime;
using qxtest::CalendarKey;
using qxtest::ClockScope;
using qxtest::RegionalScope;

namespace {

const core::TDateTime kToday = encodeDate(2026, 12, 16);
const core::TDateTime kTomorrow = encodeDate(2026, 12, 17);
const core::TDateTime kNoon = encodeDateTime(2026, 12, 16, 12, 0, 30);

constexpr int at(int hour, int minute)
{
    return hour * 60 + minute;
}

TEST(EntryTimeLabel, ShowsWhatMinutesANameStandsFor)
{
    struct Case {
        const char* name;
        std::vector<int> minutes;
        const char* shown;
    } cases[] = {
        {"14:05", {at(14, 5)}, "14:05"},
        {"2:05:", {at(2, 5), at(14, 5)}, "2:05: (02:05 or 14:05)"},
        {"10:05", {at(10, 5), at(22, 5)}, "10:05 (10:05 or 22:05)"},
        {"14.05", {at(14, 5)}, "14.05 (14:05)"},
        {"9:00:", {at(9, 0)}, "9:00: (09:00)"},
        {"lunch", {}, "lunch (not a time)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shown, config::EntryTimeLabel(c.name, c.minutes));
    }
}

class SaveEntryTest : public testing::Test {
protected:
    ClockScope clock{kNoon};
    RegionalScope formats{"M/d/yyyy", "HH:mm:ss"};
    CalendarKey key;
    TRegistryEnhanced reg;
    std::vector<std::string> refusals;
    std::vector<std::string> questions;
    bool answer = false;

    bool save(const config::EntryEdit& edit)
    {
        const config::EntryPrompts prompts{[this](const std::string& text) { refusals.push_back(text); },
                                           [this](const std::string& question) {
                                               questions.push_back(question);
                                               return answer;
                                           }};
        return config::SaveEntry(reg, edit, prompts);
    }
    static config::EntryEdit entry(core::TDateTime day, int minute, const std::string& text)
    {
        config::EntryEdit edit;
        edit.day = day;
        edit.minute = minute;
        edit.text = text;
        return edit;
    }
    static config::EntryEdit edited(core::TDateTime oldDay, const std::string& oldName, core::TDateTime day,
                                    int minute, const std::string& text)
    {
        config::EntryEdit edit = entry(day, minute, text);
        edit.oldName = oldName;
        edit.oldDay = oldDay;
        return edit;
    }
    std::string text(core::TDateTime day, const std::string& name) const
    {
        const auto raw = key.value(CalendarKey::dayKey(day), name);
        if (!raw || raw->type != REG_SZ)
            return "(no REG_SZ)";
        return std::string(raw->bytes.begin(), raw->bytes.end()).c_str();
    }
    // Every day key with its value names, to see that a refusal changed nothing.
    std::set<std::string> store() const
    {
        std::set<std::string> all;
        for (const std::string& day : key.daySubkeys()) {
            all.insert(day);
            for (const std::string& slot : key.slots(day))
                all.insert(day + "\\" + slot + "=" + text(day, slot));
        }
        return all;
    }
    std::string text(const std::string& dayName, const std::string& name) const
    {
        const auto raw = key.value(CalendarKey::dayKey(dayName), name);
        return raw ? std::string(raw->bytes.begin(), raw->bytes.end()).c_str() : "(none)";
    }
};

TEST_F(SaveEntryTest, RefusalsWriteNothing)
{
    key.addEntry(kTomorrow, "14:05", "meeting");
    key.addEntry(kTomorrow, "9:30:", "legacy");
    struct Case {
        const char* what;
        config::EntryEdit edit;
        const char* refusal;  // the refusal's text holds this, or
        const char* question; // the question declined holds this
    } cases[] = {
        {"empty text", entry(kTomorrow, at(8, 0), ""), "no text", nullptr},
        {"blank text", entry(kTomorrow, at(8, 0), "   "), "no text", nullptr},
        {"1979", entry(encodeDate(1979, 12, 31), at(8, 0), "a"), "from 1980 to 2099", nullptr},
        {"2100", entry(encodeDate(2100, 1, 1), at(8, 0), "a"), "from 1980 to 2099", nullptr},
        {"no day", entry(0, at(8, 0), "a"), "from 1980 to 2099", nullptr},
        {"taken time", entry(kTomorrow, at(14, 5), "other"), nullptr, "\"meeting\"\n\nReplace it?"},
        {"time of an older name", entry(kTomorrow, at(9, 30), "other"), nullptr, "\"legacy\""},
        {"edited onto a taken time", edited(kTomorrow, "9:30:", kTomorrow, at(14, 5), "x"), nullptr,
         "at 14:05 on 12/17/2026 already"},
        {"passed today", entry(kToday, at(11, 59), "late"), nullptr, "11:59 on 12/16/2026 has passed"},
        {"earlier day", entry(encodeDate(2026, 12, 15), at(18, 0), "late"), nullptr, "has passed"},
    };
    const std::set<std::string> before = store();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refusals.clear();
        questions.clear();
        EXPECT_FALSE(save(c.edit));
        if (c.refusal) {
            ASSERT_EQ(1u, refusals.size());
            EXPECT_NE(std::string::npos, refusals[0].find(c.refusal)) << refusals[0];
            EXPECT_TRUE(questions.empty());
        } else {
            ASSERT_EQ(1u, questions.size());
            EXPECT_NE(std::string::npos, questions[0].find(c.question)) << questions[0];
            EXPECT_TRUE(refusals.empty());
        }
        EXPECT_EQ(before, store());
    }
}

TEST_F(SaveEntryTest, AddWritesTheTwentyFourHourNameAsText)
{
    ASSERT_TRUE(save(entry(kTomorrow, at(14, 5), "Team meeting")));
    EXPECT_EQ(std::set<std::string>{"14:05"}, key.slots(kTomorrow));
    EXPECT_EQ("Team meeting", text(kTomorrow, "14:05"));
    // The current minute has not passed: no question.
    ASSERT_TRUE(save(entry(kToday, at(12, 0), "now")));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ("now", text(kToday, "12:00"));
}

TEST_F(SaveEntryTest, AnsweredYesWritesAndReplacesEveryNameOfTheMinute)
{
    answer = true;
    RegionalScope twelveHours{"M/d/yyyy", "h:mm:ss tt"};
    key.addEntry(kTomorrow, "2:05:", "stands for 02:05 and 14:05");
    key.addEntry(kTomorrow, "08:00", "stays");
    ASSERT_TRUE(save(entry(kTomorrow, at(14, 5), "new")));
    EXPECT_EQ(1u, questions.size());
    EXPECT_EQ((std::set<std::string>{"08:00", "14:05"}), key.slots(kTomorrow));
    EXPECT_EQ("new", text(kTomorrow, "14:05"));

    ASSERT_TRUE(save(entry(kToday, at(7, 0), "passed, written anyway")));
    EXPECT_EQ("passed, written anyway", text(kToday, "07:00"));
}

TEST_F(SaveEntryTest, EditMovesTheEntryAndLeavesNoOldName)
{
    answer = true;
    RegionalScope twelveHours{"M/d/yyyy", "h:mm:ss tt"};
    key.addEntry(kTomorrow, "9:00:", "legacy morning");
    key.addEntry(kTomorrow, "10:30", "occupant");
    struct Case {
        const char* what;
        config::EntryEdit edit;
        std::set<std::string> tomorrow;
        std::set<std::string> dayAfter;
    } cases[] = {
        // The same minute under its own name: the older name goes, the text changes.
        {"same minute", edited(kTomorrow, "9:00:", kTomorrow, at(9, 0), "renamed"), {"09:00", "10:30"}, {}},
        {"other time", edited(kTomorrow, "09:00", kTomorrow, at(11, 15), "moved"), {"10:30", "11:15"}, {}},
        {"onto a taken time", edited(kTomorrow, "11:15", kTomorrow, at(10, 30), "moved"), {"10:30"}, {}},
        {"other day", edited(kTomorrow, "10:30", kTomorrow + 1, at(10, 30), "moved"), {}, {"10:30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(save(c.edit));
        EXPECT_EQ(c.tomorrow, key.slots(kTomorrow));
        EXPECT_EQ(c.dayAfter, key.slots(kTomorrow + 1));
    }
    EXPECT_EQ("moved", text(kTomorrow + 1, "10:30"));
    // The last entry of a day gone, its key goes with it.
    EXPECT_EQ(std::set<std::string>{core::entryKeyName(kTomorrow + 1)}, key.daySubkeys());
}

} // namespace
