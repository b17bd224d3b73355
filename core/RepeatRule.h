#pragma once

#include "core/DateTime.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Repeating reminders: a rule that stands for a series of entries. Its occurrences become ordinary entries
// of the entry store ahead of time, up to a horizon; the rule keeps how far it has been written so that an
// occurrence that was dismissed or deleted is never written again. Times are local wall-clock times, kept
// to the minute.
namespace core {

// How far ahead of now a rule's occurrences are written as entries: calendar writes them at its start and
// at each new day, so a day's entries are there well before anyone looks at them.
inline constexpr int kRepeatHorizonDays = 40;

// A minute as a whole number: minutes since 1899-12-30 00:00 (the day 0 of TDateTime). Comparing minutes
// instead of fractions of days keeps "the same minute" exact.
using Minute = std::int64_t;
Minute minuteOf(TDateTime value);
// The minute a moment falls in (its seconds dropped, where minuteOf rounds to the nearest minute): what
// "now" is for occurrences, so that an occurrence of the current minute is still to come at hh:mm:59.
Minute minuteStarted(TDateTime value);
TDateTime fromMinute(Minute minute);

struct RepeatRule {
    // The first occurrence: its date and time.
    Minute start = 0;
    // The repeat in the iCalendar RRULE vocabulary, without "RRULE:": FREQ (DAILY, WEEKLY, MONTHLY,
    // YEARLY), INTERVAL, COUNT, UNTIL, BYDAY ("MO", "2MO", "-1FR"), BYMONTHDAY, BYMONTH, BYSETPOS, WKST.
    std::string rule;
    // Days on which the series has no occurrence (whole days, as minutes of their midnight).
    std::set<Minute> excludedDays;
    std::string text;
    // Remind this many minutes before each occurrence (0: at its time).
    int beforeMinutes = 0;
    // Every occurrence up to and including this minute (of the event, not of the reminder) has been
    // written once; later fills start after it. Before the first fill: one minute before `start`.
    Minute writtenThrough = 0;
    bool operator==(const RepeatRule&) const = default;
};

// Why `rule` is no repeat that this system keeps, in words; nothing when it is one. libical reads it; a part
// outside the vocabulary above (BYHOUR, FREQ=SECONDLY and the rest) is refused, so that no rule stands for
// more than one occurrence a day.
std::optional<std::string> repeatRuleError(const std::string& rule);

// The rule in libical's own order and spelling ("FREQ=WEEKLY;UNTIL=...;BYDAY=MO"): the form that is
// stored, so that a rule written to a file and read back is the same text. A rule that does not read
// stays as it is.
std::string canonicalRepeatRule(const std::string& rule);

// The occurrences (event minutes) of a rule in [from, through], in order, excluded days left out. The
// iteration is bounded: at most kRepeatMaxSteps steps of libical's recurrence iterator per call, so a rule
// of a billion occurrences or one that starts long ago costs no more than that. A rule that does not read
// gives none.
inline constexpr int kRepeatMaxSteps = 200000;
std::vector<Minute> repeatOccurrences(const RepeatRule& rule, Minute from, Minute through);

// The text of an occurrence's entry: the rule's text, or, reminded N minutes before, the event's own time
// in front of it ("14:00 Dentist").
std::string repeatEntryText(const RepeatRule& rule, Minute occurrence);

// One entry that a fill writes: the entry's minute and text, and the occurrence it stands for.
struct PlannedEntry {
    Minute entry = 0;
    Minute occurrence = 0;
    std::string text;
};
// The entries to write for the occurrences after `writtenThrough` up to `through`, whose entry minute is
// not before `now` (a reminder whose minute passed while nothing filled the horizon is not written late).
std::vector<PlannedEntry> planRepeatEntries(const RepeatRule& rule, Minute now, Minute through);

// Where an entry goes when its minute of the day (0..1439) may already hold another entry: the minute
// itself when it is free, else the next free minute of the same day. Nothing when every later minute of
// the day is taken: the caller then joins both texts in the entry at `minute` (JoinEntryTexts), so that
// neither is lost.
std::optional<int> freeMinuteFrom(const std::set<int>& taken, int minute);
std::string joinEntryTexts(const std::string& existing, const std::string& added);

// The stored form of a rule: the values of its registry key, all text. "Start" and "Written" as
// "2027-03-01 14:00", "Rule" the RRULE text, "Exclude" the excluded days as "2027-03-08,2027-03-15",
// "Text", "Before" in minutes. readRepeatRule gives nothing for values that do not read as a rule.
std::map<std::string, std::string> repeatRuleValues(const RepeatRule& rule);
std::optional<RepeatRule> readRepeatRule(const std::map<std::string, std::string>& values);

// "2027-03-01 14:00" and "2027-03-01" texts of minutes; parseMinuteText reads either (a date alone is
// its midnight).
std::string minuteText(Minute minute);
std::string dayText(Minute minute);
std::optional<Minute> parseMinuteText(const std::string& text);

} // namespace core
