/*
 * Expands repeat rules into the minutes on which they fall, plans the entries to write for them,
 * and converts rules to and from stored text values. Times travel as whole minutes and become
 * libical times only around the recurrence iterator, which does the calendar arithmetic. A rule is
 * checked against the permitted parts before libical's reading of it is used, both when it is
 * loaded and when it is expanded. Planning starts just after the rule's written mark and leaves
 * that mark unchanged, so moving it on is up to the caller.
 */
#include "core/RepeatRule.h"

#include <libical/ical.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace core {

namespace {

constexpr Minute kMinutesPerDay = 1440;

// The rule parts a stored repeat may have. Each stands for at most one occurrence a day, at the time of
// the first one.
constexpr const char* kAllowedParts[] = {"FREQ",       "INTERVAL", "COUNT",    "UNTIL", "BYDAY",
                                         "BYMONTHDAY", "BYMONTH",  "BYSETPOS", "WKST"};

// Changes ASCII letters only, so the result does not depend on the locale.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

icaltimetype icalMinute(Minute minute)
{
    const TDateTime value = fromMinute(minute);
    const DateParts d = decodeDate(value);
    // The remainder of a negative number is negative in C++, so a day is added and the remainder
    // taken again: minute -1 gives 1439, which is 23:59 of the day before day 0.
    const Minute ofDay = ((minute % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
    // The null time carries no time zone, so libical steps through plain wall-clock times and
    // 14:00 stays 14:00 across a daylight saving change.
    icaltimetype t = icaltime_null_time();
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    t.hour = static_cast<int>(ofDay / 60);
    t.minute = static_cast<int>(ofDay % 60);
    t.second = 0;
    t.is_date = 0;
    return t;
}

std::optional<Minute> minuteOfIcal(const icaltimetype& t)
{
    const auto day = tryEncodeDate(t.year, t.month, t.day);
    if (!day)
        return std::nullopt;
    // Only the date passes through a floating-point value; hours and minutes are added as
    // integers, so they cannot be rounded to a neighbouring minute. Seconds are dropped.
    return minuteOf(*day) + t.hour * 60 + t.minute;
}

struct IteratorFree {
    void operator()(icalrecur_iterator* it) const { icalrecur_iterator_free(it); }
};
using Iterator = std::unique_ptr<icalrecur_iterator, IteratorFree>;

// The rule as libical reads it; nothing when it does not read.
std::optional<icalrecurrencetype> readRule(const std::string& rule)
{
    if (rule.empty())
        return std::nullopt;
    // libical's error number keeps its value until it is cleared, so an earlier failure elsewhere
    // would otherwise make a good rule fail the test below.
    icalerror_clear_errno();
    // A malformed rule is an error for the caller to report, never an abort of the program.
    const icalerrorstate state = icalerror_get_error_state(ICAL_MALFORMEDDATA_ERROR);
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
    const icalrecurrencetype recur = icalrecurrencetype_from_string(rule.c_str());
    // The error state is shared with other users of libical, so the previous setting is put back
    // before any return.
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, state);
    if (recur.freq == ICAL_NO_RECURRENCE || icalerrno != ICAL_NO_ERROR)
        return std::nullopt;
    return recur;
}

} // namespace

Minute minuteOf(TDateTime value)
{
    // Most times of day have no exact double: 14:00 is 0.58333... of a day, and its product may
    // fall just below 840. Rounding gives 840 where truncation could give 839.
    return static_cast<Minute>(std::llround(value * static_cast<double>(kMinutesPerDay)));
}

Minute minuteStarted(TDateTime value)
{
    // A millisecond of slack: a whole minute held in a double may lie a hair below itself.
    constexpr double kSlack = 1.0 / 60'000.0;
    // The slack is in minutes, as the product is. Floor, unlike a cast alone, also goes down to
    // the started minute for negative values.
    return static_cast<Minute>(std::floor(value * static_cast<double>(kMinutesPerDay) + kSlack));
}

TDateTime fromMinute(Minute minute)
{
    // Whole days and the minute of the day apart, so that the date part stays exact for days before 1899.
    Minute days = minute / kMinutesPerDay;
    // For minute -1 the division gives day 0 and remainder -1; the correction makes this day -1
    // and minute 1439, so the fraction always counts forward from the day's midnight.
    Minute ofDay = minute % kMinutesPerDay;
    if (ofDay < 0) {
        ofDay += kMinutesPerDay;
        --days;
    }
    return static_cast<TDateTime>(days) + static_cast<TDateTime>(ofDay) / kMinutesPerDay;
}

std::optional<std::string> repeatRuleError(const std::string& rule)
{
    std::size_t pos = 0;
    bool hasFreq = false;
    // The bound includes the size so that an empty rule, or the empty piece after a trailing
    // semicolon, is still examined and refused for lacking "=". Without a trailing semicolon, the
    // last step sets pos to size + 1 and ends the loop.
    while (pos <= rule.size()) {
        const std::size_t end = std::min(rule.find(';', pos), rule.size());
        const std::string part = rule.substr(pos, end - pos);
        const std::size_t eq = part.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == part.size())
            return "\"" + part + "\" is no rule part (NAME=VALUE)";
        const std::string name = upper(part.substr(0, eq));
        if (std::find_if(std::begin(kAllowedParts), std::end(kAllowedParts),
                         [&](const char* allowed) { return name == allowed; }) == std::end(kAllowedParts))
            return name + " is not kept: a repeat has FREQ, INTERVAL, COUNT, UNTIL, BYDAY, BYMONTHDAY, "
                          "BYMONTH, BYSETPOS and WKST only";
        if (name == "FREQ") {
            const std::string freq = upper(part.substr(eq + 1));
            if (freq != "DAILY" && freq != "WEEKLY" && freq != "MONTHLY" && freq != "YEARLY")
                return "FREQ=" + freq + " is not kept: a repeat is DAILY, WEEKLY, MONTHLY or YEARLY";
            hasFreq = true;
        }
        pos = end + 1;
    }
    if (!hasFreq)
        return std::string("the rule has no FREQ");
    // The names have passed, but their values have not been examined except for FREQ; libical
    // judges the rest. It gets the rule as written, since the upper-case copies serve the
    // comparisons only.
    const auto recur = readRule(rule);
    if (!recur)
        return "\"" + rule + "\" does not read as a repeat rule";
    if (recur->interval < 1)
        return std::string("INTERVAL must be 1 or more");
    if (recur->count < 0)
        return std::string("COUNT must be 1 or more");
    return std::nullopt;
}

std::string canonicalRepeatRule(const std::string& rule)
{
    auto recur = readRule(rule);
    if (!recur)
        return rule;
    // The _r function hands over a buffer that the caller owns, so the text is copied before the
    // buffer is freed.
    char* text = icalrecurrencetype_as_string_r(&*recur);
    std::string canonical = text ? text : rule;
    icalmemory_free_buffer(text);
    return canonical;
}

std::vector<Minute> repeatOccurrences(const RepeatRule& rule, Minute from, Minute through)
{
    std::vector<Minute> found;
    if (from > through || repeatRuleError(rule.rule))
        return found;
    const auto recur = readRule(rule.rule);
    if (!recur)
        return found;
    Iterator it(icalrecur_iterator_new(*recur, icalMinute(rule.start)));
    if (!it)
        return found;
    // Without COUNT the iterator may start at `from`: the steps then go to the horizon only. With COUNT
    // it must count from the first occurrence, and the bound on the steps keeps that cheap.
    if (recur->count == 0 && from > rule.start)
        icalrecur_iterator_set_start(it.get(), icalMinute(from));
    // Steps that yield nothing, such as those before `from` or on excluded days, count towards the
    // limit too.
    for (int step = 0; step < kRepeatMaxSteps; ++step) {
        const icaltimetype next = icalrecur_iterator_next(it.get());
        if (icaltime_is_null_time(next))
            break;
        const auto minute = minuteOfIcal(next);
        // Occurrences come in ascending order, so the first one past the end finishes the search.
        if (!minute || *minute > through)
            break;
        // With COUNT the iterator runs from the first occurrence, so earlier ones are passed over
        // here after they have used up their share of the count.
        if (*minute < from || *minute < rule.start)
            continue;
        // Goes back to the day's midnight, the form in which excluded days are kept: minute 3000
        // is 120 minutes into its day, giving 2880. An excluded day still uses up one of COUNT, so
        // COUNT=5 with one excluded occurrence yields four.
        const Minute day = *minute - (((*minute % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay);
        if (rule.excludedDays.count(day) == 0)
            found.push_back(*minute);
    }
    return found;
}

std::string repeatEntryText(const RepeatRule& rule, Minute occurrence)
{
    if (rule.beforeMinutes <= 0)
        return rule.text;
    return formatDateTime("HH:mm", fromMinute(occurrence)) + " " + rule.text;
}

std::vector<PlannedEntry> planRepeatEntries(const RepeatRule& rule, Minute now, Minute through)
{
    std::vector<PlannedEntry> planned;
    // The written mark is inclusive, hence the + 1; a new rule's mark is start - 1, so its first
    // occurrence is included. `through` limits the occurrence, not its earlier reminder.
    for (Minute occurrence : repeatOccurrences(rule, rule.writtenThrough + 1, through)) {
        // An event at 14:00 with 30 minutes' notice gives an entry at 13:30, which is left out
        // once `now` is 13:31 even though the event is still ahead.
        const Minute entry = occurrence - std::max(rule.beforeMinutes, 0);
        if (entry < now)
            continue;
        planned.push_back({entry, occurrence, repeatEntryText(rule, occurrence)});
    }
    return planned;
}

std::optional<int> freeMinuteFrom(const std::set<int>& taken, int minute)
{
    // With 840 and 841 taken, a request for 840 gives 842. The search never wraps to the next day,
    // and a start of 1440 or more finds nothing.
    for (int m = std::max(minute, 0); m < kMinutesPerDay; ++m)
        if (taken.count(m) == 0)
            return m;
    return std::nullopt;
}

std::string joinEntryTexts(const std::string& existing, const std::string& added)
{
    return existing + " / " + added;
}

std::string minuteText(Minute minute)
{
    return formatDateTime("yyyy-MM-dd HH:mm", fromMinute(minute));
}

std::string dayText(Minute minute)
{
    return formatDateTime("yyyy-MM-dd", fromMinute(minute));
}

std::optional<Minute> parseMinuteText(const std::string& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    char tail = 0;
    int read = 0;
    // The final %c catches trailing text: a result of exactly 3, or 5 in the longer form, means
    // that nothing followed the last number.
    if (text.size() == 10 && std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &tail) == 3)
        read = 3;
    else if (text.size() == 16 && text[10] == ' ' &&
             std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%c", &year, &month, &day, &hour, &minute, &tail) ==
                 5)
        read = 5;
    // %4d and %2d also accept fewer digits, so the separators are checked at their fixed
    // positions.
    if (read == 0 || text[4] != '-' || text[7] != '-' || (read == 5 && text[13] != ':'))
        return std::nullopt;
    const auto date = tryEncodeDate(year, month, day);
    if (!date || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    return minuteOf(*date) + hour * 60 + minute;
}

std::map<std::string, std::string> repeatRuleValues(const RepeatRule& rule)
{
    std::string excluded;
    // The set is sorted, so the same days always give the same text.
    for (Minute day : rule.excludedDays)
        excluded += (excluded.empty() ? "" : ",") + dayText(day);
    return {{"Start", minuteText(rule.start)},
            {"Rule", rule.rule},
            {"Exclude", excluded},
            {"Text", rule.text},
            {"Before", std::to_string(rule.beforeMinutes)},
            {"Written", minuteText(rule.writtenThrough)}};
}

// Start and Rule are required, and an unreadable Before or Exclude rejects the whole rule. A
// missing Text becomes empty.
std::optional<RepeatRule> readRepeatRule(const std::map<std::string, std::string>& values)
{
    auto value = [&](const char* name) -> std::optional<std::string> {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    RepeatRule rule;
    const auto start = value("Start");
    const auto text = value("Rule");
    if (!start || !text)
        return std::nullopt;
    const auto startMinute = parseMinuteText(*start);
    if (!startMinute || repeatRuleError(*text))
        return std::nullopt;
    rule.start = *startMinute;
    rule.rule = *text;
    rule.text = value("Text").value_or("");
    if (const auto before = value("Before"); before && !before->empty()) {
        char* end = nullptr;
        const long minutes = std::strtol(before->c_str(), &end, 10);
        // The limit is seven days, 10080 minutes. A number too large for a long comes back as the
        // largest long and is refused here as well.
        if (*end != '\0' || minutes < 0 || minutes > 7 * kMinutesPerDay)
            return std::nullopt;
        rule.beforeMinutes = static_cast<int>(minutes);
    }
    if (const auto excluded = value("Exclude"); excluded && !excluded->empty()) {
        std::size_t pos = 0;
        while (pos <= excluded->size()) {
            const std::size_t end = std::min(excluded->find(',', pos), excluded->size());
            const auto day = parseMinuteText(excluded->substr(pos, end - pos));
            if (!day)
                return std::nullopt;
            rule.excludedDays.insert(*day);
            pos = end + 1;
        }
    }
    const auto written = value("Written");
    const auto writtenMinute = written ? parseMinuteText(*written) : std::nullopt;
    // A missing or unreadable mark counts as nothing written yet, so planning begins at the first
    // occurrence.
    rule.writtenThrough = writtenMinute ? *writtenMinute : rule.start - 1;
    return rule;
}

} // namespace core
