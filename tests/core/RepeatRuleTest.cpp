/*
 * Checks repeat rules from their text to the calendar entries planned from them. Times are whole
 * minutes, turned from and to text by two helpers so that failures show dates. Expansion is
 * compared with a second implementation run as a Python process, which needs python3 with dateutil
 * installed. Later tests cover excluded days, bounds on huge counts, refused rules, the planning
 * of entries still to be written, and the stored form of a rule.
 */
#include "core/RepeatRule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace core;

namespace {

// Accepts a date with a time or a date alone. A text that does not parse is reported as a failure
// and yields 0, so the caller goes on with a wrong minute instead of reading an empty optional.
Minute at(const char* text)
{
    const auto minute = parseMinuteText(text);
    EXPECT_TRUE(minute) << text;
    return minute.value_or(0);
}

std::vector<std::string> texts(const std::vector<Minute>& minutes)
{
    std::vector<std::string> out;
    for (Minute m : minutes)
        out.push_back(minuteText(m));
    return out;
}

// The occurrences that Python's dateutil finds for the same rule: an implementation of its own, the
// oracle for libical's iterator as this code drives it.
std::vector<std::string> oracle(const std::string& start, const std::string& rule, const std::string& from,
                                const std::string& through)
{
    // mkstemp writes the chosen name over the X characters, so this has to be a writable array.
    // Its descriptor is closed at once because the script is written through a stream opened by
    // path.
    char path[] = "/tmp/qx-rrule-oracle-XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    close(fd);
    {
        // The inner block ends the stream's life, which flushes and closes the script before
        // Python reads it.
        std::ofstream script(path);
        script << "import sys\n"
                  "from datetime import datetime\n"
                  "from dateutil.rrule import rrulestr\n"
                  "p = lambda t: datetime.strptime(t, '%Y-%m-%d %H:%M')\n"
                  "r = rrulestr('RRULE:' + sys.argv[2], dtstart=p(sys.argv[1]))\n"
                  "for d in r.between(p(sys.argv[3]), p(sys.argv[4]), inc=True):\n"
                  "    print(d.strftime('%Y-%m-%d %H:%M'))\n";
    }
    // The single quotes are needed because a rule contains semicolons, at which the shell would
    // otherwise end the command. The arguments must not contain a single quote themselves.
    const std::string command = std::string("/usr/bin/python3 ") + path + " '" + start + "' '" + rule +
                                "' '" + from + "' '" + through + "'";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    char line[64];
    while (pipe && std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        lines.push_back(text);
    }
    // The exit status has to be checked, since a script that failed prints nothing and would look
    // like a rule without occurrences. The file is deleted only after pclose has waited for Python
    // to finish.
    const int status = pipe ? pclose(pipe) : -1;
    unlink(path);
    EXPECT_EQ(status, 0) << "python3 with dateutil (python3-dateutil) did not run: " << command;
    return lines;
}

} // namespace

// The expansion against an independent implementation, over a horizon as the fills use it, for every
// rule part that a repeat keeps: leap days, month ends, the Nth and last weekday, intervals, COUNT and
// UNTIL that end inside or before the window, and a series whose first occurrence lies years back.
// "Now" for occurrences is the minute now falls in, to its last second; stored minutes round to themselves.
TEST(RepeatRule_Minutes, NowIsTheMinuteItFallsIn)
{
    // A TDateTime counts days, with the time of day as the fraction, so 14:00 adds 14 / 24 and a
    // minute adds 1 / 1440.
    const TDateTime day = 46'447; // 2027-03-01
    const Minute at1400 = minuteOf(day) + 14 * 60;
    const struct {
        double seconds;
        Minute minute;
    } cases[] = {{0, at1400}, {0.5, at1400}, {30, at1400}, {40, at1400}, {59.9, at1400}, {60, at1400 + 1}};
    // Rounding to the nearest minute would already give 14:01 at 30 seconds; here the minute
    // changes only at 60.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(minuteStarted(day + (14 * 3600 + c.seconds) / 86'400.0), c.minute);
    }
    // Most fractions of 1440 have no exact binary value and may lie just below their minute. Plain
    // truncation could then give the minute before, so the whole day is tried.
    for (int minute = 0; minute < 1440; ++minute)
        ASSERT_EQ(minuteStarted(day + minute / 1440.0), minuteOf(day) + minute) << minute;
}

TEST(RepeatRule_Occurrences, MatchTheOracle)
{
    struct Case {
        const char* start;
        const char* rule;
        const char* from;
        const char* through;
    };
    // COUNT runs from the series start, not from the window: 20 daily occurrences from 1 March end
    // on 20 March, so a window from 10 March holds 11. A monthly rule starting on the 31st skips
    // the shorter months, and a yearly one on 29 February comes back in 2028.
    const Case cases[] = {
        {"2027-03-01 14:00", "FREQ=WEEKLY;BYDAY=MO", "2027-03-01 00:00", "2027-04-10 00:00"},
        {"2027-03-01 14:00", "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,TH", "2027-03-05 00:00", "2027-05-10 23:59"},
        {"2027-01-31 09:30", "FREQ=MONTHLY", "2027-01-01 00:00", "2027-12-31 23:59"},
        {"2027-01-31 09:30", "FREQ=MONTHLY;BYMONTHDAY=-1", "2027-01-01 00:00", "2028-03-31 23:59"},
        {"2027-01-12 08:00", "FREQ=MONTHLY;BYDAY=2MO", "2027-01-01 00:00", "2027-12-31 23:59"},
        {"2027-01-29 17:00", "FREQ=MONTHLY;BYDAY=-1FR", "2027-01-01 00:00", "2027-12-31 23:59"},
        {"2024-02-29 07:00", "FREQ=YEARLY", "2024-01-01 00:00", "2036-12-31 23:59"},
        {"2027-03-10 12:00", "FREQ=YEARLY;BYMONTH=3,9;BYMONTHDAY=10", "2027-01-01 00:00", "2030-12-31 23:59"},
        {"2027-03-01 06:15", "FREQ=DAILY;INTERVAL=3;COUNT=7", "2027-03-01 00:00", "2027-06-01 00:00"},
        {"2027-03-01 06:15", "FREQ=DAILY;COUNT=20", "2027-03-10 00:00", "2027-04-10 00:00"},
        {"2027-03-01 06:15", "FREQ=DAILY;UNTIL=20270312T061500", "2027-03-01 00:00", "2027-04-10 00:00"},
        {"2027-03-01 06:15", "FREQ=WEEKLY;UNTIL=20270320", "2027-03-01 00:00", "2027-04-10 00:00"},
        {"1985-06-03 10:00", "FREQ=WEEKLY;BYDAY=MO,WE,FR", "2027-03-01 00:00", "2027-04-10 00:00"},
        {"1985-06-03 10:00", "FREQ=DAILY;COUNT=20000", "2027-03-01 00:00", "2027-04-10 00:00"},
        {"2027-01-04 09:00", "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", "2027-01-01 00:00",
         "2027-12-31 23:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + c.rule);
        RepeatRule rule;
        rule.start = at(c.start);
        rule.rule = c.rule;
        ASSERT_EQ(repeatRuleError(c.rule), std::nullopt);
        const std::vector<std::string> expected = oracle(c.start, c.rule, c.from, c.through);
        EXPECT_EQ(texts(repeatOccurrences(rule, at(c.from), at(c.through))), expected);
    }
}

// Excluded days drop their occurrence only.
TEST(RepeatRule_Occurrences, ExcludedDaysAreLeftOut)
{
    // The excluded days are given without a time, yet they remove the 14:00 occurrences of 8 and
    // 22 March.
    RepeatRule rule{at("2027-03-01 14:00"), "FREQ=WEEKLY", {at("2027-03-08"), at("2027-03-22")}, "Dentist"};
    EXPECT_EQ(texts(repeatOccurrences(rule, rule.start, at("2027-03-31 00:00"))),
              (std::vector<std::string>{"2027-03-01 14:00", "2027-03-15 14:00", "2027-03-29 14:00"}));
}

// A rule that would cost without a bound: a billion occurrences stop at the end of the window, also when
// the series began decades before it and COUNT makes the iteration start at its first occurrence.
TEST(RepeatRule_Occurrences, HugeRulesAreBounded)
{
    RepeatRule rule{at("2027-03-01 00:00"), "FREQ=DAILY;COUNT=1000000000", {}, "Daily"};
    // Both ends of the window count, so a daily rule gives one occurrence more than the window has
    // days.
    EXPECT_EQ(repeatOccurrences(rule, rule.start, rule.start + kRepeatHorizonDays * 1440).size(),
              static_cast<std::size_t>(kRepeatHorizonDays + 1));
    RepeatRule old{at("1980-01-01 00:00"), "FREQ=DAILY;COUNT=1000000000", {}, "Daily"};
    const auto late = repeatOccurrences(old, at("2027-03-01 00:00"), at("2027-04-10 00:00"));
    // From 1 March to 10 April is 40 days, hence 41 occurrences. The assertion also protects
    // front() below from an empty list.
    ASSERT_EQ(late.size(), static_cast<std::size_t>(kRepeatHorizonDays + 1));
    EXPECT_EQ(minuteText(late.front()), "2027-03-01 00:00");
}

TEST(RepeatRule_Validation, KeptAndRefusedRules)
{
    // Part names are accepted in lower case too, and UNTIL may carry a UTC time.
    for (const char* good :
         {"FREQ=DAILY", "FREQ=WEEKLY;BYDAY=2MO,-1FR", "freq=monthly;bymonthday=15",
          "FREQ=YEARLY;BYMONTH=2;BYMONTHDAY=29;COUNT=3", "FREQ=DAILY;UNTIL=20270401T000000Z"})
        EXPECT_EQ(repeatRuleError(good), std::nullopt) << good;
    // Refused are frequencies shorter than a day, parts that set a time of day, a missing FREQ, a
    // zero interval, an unknown weekday or part, an empty part between two semicolons, and a part
    // without a value.
    for (const char* bad :
         {"", "FREQ=SECONDLY", "FREQ=MINUTELY", "FREQ=HOURLY", "FREQ=DAILY;BYHOUR=1,2",
          "FREQ=DAILY;BYMINUTE=5", "INTERVAL=2", "FREQ=DAILY;INTERVAL=0", "FREQ=WEEKLY;BYDAY=XX",
          "FREQ=DAILY;;COUNT=2", "FREQ=DAILY;X-NAME=1", "FREQ=DAILY;COUNT"})
        EXPECT_NE(repeatRuleError(bad), std::nullopt) << bad;
}

// A fill writes each occurrence once: after `writtenThrough` only, and never a reminder whose minute has
// passed; a reminder before the event carries the event's time.
TEST(RepeatRule_Plan, WritesOnlyWhatIsNewAndToCome)
{
    // Occurrences up to 8 March count as written. The reminder for 15 March was due at 13:30, one
    // minute before now, so the plan starts with 22 March.
    RepeatRule rule{at("2027-03-01 14:00"), "FREQ=WEEKLY", {}, "Dentist", 30, at("2027-03-08 14:00")};
    const auto planned = planRepeatEntries(rule, at("2027-03-15 13:31"), at("2027-03-29 23:59"));
    ASSERT_EQ(planned.size(), 2u);
    EXPECT_EQ(minuteText(planned[0].entry), "2027-03-22 13:30");
    EXPECT_EQ(minuteText(planned[0].occurrence), "2027-03-22 14:00");
    EXPECT_EQ(planned[0].text, "14:00 Dentist");
    EXPECT_EQ(minuteText(planned[1].entry), "2027-03-29 13:30");

    // Without lead time the entry for 15 March falls at 14:00, still ahead of 13:31, so it is
    // planned now. Its text no longer needs the event's time in front.
    rule.beforeMinutes = 0;
    const auto atTime = planRepeatEntries(rule, at("2027-03-15 13:31"), at("2027-03-22 23:59"));
    ASSERT_EQ(atTime.size(), 2u);
    EXPECT_EQ(minuteText(atTime[0].entry), "2027-03-15 14:00");
    EXPECT_EQ(atTime[0].text, "Dentist");
}

TEST(RepeatRule_Plan, TakenMinutesMoveToTheNextFreeOne)
{
    // The numbers are minutes of a day: 840 is 14:00 and 1439 is 23:59. The search takes the first
    // gap, here 842 between 841 and 843, and gives nothing when the day is full to its end instead
    // of moving into the next.
    EXPECT_EQ(freeMinuteFrom({}, 840), 840);
    EXPECT_EQ(freeMinuteFrom({840, 841, 843}, 840), 842);
    EXPECT_EQ(freeMinuteFrom({1438, 1439}, 1438), std::nullopt);
    EXPECT_EQ(joinEntryTexts("Call", "Dentist"), "Call / Dentist");
}

TEST(RepeatRule_Stored, ValuesReadBackAndBadOnesDoNot)
{
    // The text contains a semicolon, the separator inside rules, to show that it is stored
    // unharmed.
    RepeatRule rule{at("2027-03-01 14:00"),
                    "FREQ=MONTHLY;BYDAY=-1FR",
                    {at("2027-04-30"), at("2027-05-28")},
                    "Bill; rent",
                    15,
                    at("2027-04-30 14:00")};
    EXPECT_EQ(readRepeatRule(repeatRuleValues(rule)), rule);
    auto values = repeatRuleValues(rule);
    values.erase("Written");
    // Without a stored mark, the minute before the start is used. As planning takes only what
    // comes after the mark, the first occurrence is still written.
    EXPECT_EQ(readRepeatRule(values)->writtenThrough, rule.start - 1);
    for (auto [name, bad] : std::vector<std::pair<std::string, std::string>>{{"Start", "2027-02-30 14:00"},
                                                                             {"Start", "tomorrow"},
                                                                             {"Rule", "FREQ=SECONDLY"},
                                                                             {"Before", "-5"},
                                                                             {"Before", "5x"},
                                                                             {"Exclude", "2027-04-30,"}}) {
        // Starts from fresh valid values each time, so the one changed entry is the sole reason
        // for the refusal. The rows include a day that does not exist, trailing characters after a
        // number and a list ending in a comma.
        auto changed = repeatRuleValues(rule);
        changed[name] = bad;
        EXPECT_EQ(readRepeatRule(changed), std::nullopt) << name << "=" << bad;
    }
}
