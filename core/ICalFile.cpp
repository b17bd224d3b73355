/*
 * Turns iCalendar text into planned entries and repeat rules, and turns entries and rules back
 * into iCalendar text, with libical doing the parsing and printing. On import a strict pass over
 * the raw lines runs first and records where components begin; the parsed tree is then walked in
 * the same file order, so that the nth event pairs with the nth recorded line for error messages.
 * Times become local minutes through the caller's UTC conversion, and an error at any step is
 * thrown, so the caller gets the whole plan or none. On export a component tree is built and
 * printed, and the printed lines are then folded anew.
 */
#include "core/ICalFile.h"

#include "core/Crc32.h"

#include <libical/ical.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

namespace core {

namespace {

// Typed as Minute so that the remainders and products below stay in that type.
constexpr Minute kMinutesPerDay = 1440;

// Frees a whole component tree from its root. Components added to a parent belong to that parent,
// so just the root goes into a Component; the raw pointers taken from the tree are borrowed.
struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

// The lines where each kind of component begins, in file order, from a check of the file's lines that
// libical's lenient reader does not make: every content line has a name and a colon, and every BEGIN has
// its END.
struct LineMap {
    // Keyed by the component name in capitals; the numbers count physical lines from 1 and ascend,
    // since they are added while reading forward.
    std::map<std::string, std::vector<int>> begins;
};

// ASCII ranges rather than isalnum, so that the locale plays no part and bytes of UTF-8 characters
// are refused.
bool nameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Changes ASCII letters alone; the bytes of UTF-8 characters pass through untouched.
std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Works in two passes: the first joins continued lines into logical ones, the second checks their
// form and matches BEGIN with END on a stack. It must run before libical parses, because its line
// numbers are what later errors quote.
LineMap checkLines(std::string_view text)
{
    // A content line after unfolding, with the number of the physical line it started on.
    struct Logical {
        std::string text;
        int line;
    };
    std::vector<Logical> lines;
    int number = 0;
    std::size_t pos = 0;
    // A UTF-8 byte order mark would otherwise count as part of the first name and fail the name
    // check.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        pos = 3;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // Accepts lines ended by CR LF and by LF alone.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Counted before the blank and continued lines are sorted out, so that the numbers agree
        // with what an editor shows.
        ++number;
        pos = end + 1;
        // The text goes to libical as a C string, which would end at the first NUL and silently
        // lose the rest of the file.
        if (line.find('\0') != std::string_view::npos)
            throw ICalError(number, "the line holds a NUL character");
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            if (lines.empty())
                throw ICalError(number, "a continued line before the first line");
            // Just the one leading blank marks the continuation; further blanks belong to the
            // value.
            lines.back().text.append(line.substr(1));
        } else if (!line.empty()) {
            lines.push_back({std::string(line), number});
        }
    }
    if (lines.empty())
        throw ICalError(0, "the file is empty");
    LineMap map;
    std::vector<std::pair<std::string, int>> open;
    for (const Logical& l : lines) {
        std::size_t i = 0;
        while (i < l.text.size() && nameChar(l.text[i]))
            ++i;
        // A name must be followed directly by its value or by parameters. The message quotes at
        // most 40 bytes of the line.
        if (i == 0 || i == l.text.size() || (l.text[i] != ':' && l.text[i] != ';'))
            throw ICalError(l.line, "\"" + l.text.substr(0, 40) + "\" is no iCalendar line (NAME:VALUE)");
        // Parameters may quote a colon; the value starts at the first colon outside quotes.
        bool quoted = false;
        // For example, in X;P="a:b":c the colon between a and b is passed over and the value is c.
        std::size_t colon = std::string::npos;
        for (std::size_t k = i; k < l.text.size(); ++k) {
            if (l.text[k] == '"')
                quoted = !quoted;
            else if (l.text[k] == ':' && !quoted) {
                colon = k;
                break;
            }
        }
        if (colon == std::string::npos)
            throw ICalError(l.line, "the line has no value (no colon outside quotes)");
        // Names and component kinds are compared without regard to case, so begin:vevent matches
        // END:VEVENT.
        const std::string name = upper(l.text.substr(0, i));
        const std::string value = upper(l.text.substr(colon + 1));
        if (name == "BEGIN") {
            // Checked only with nothing open, so several calendars may follow one another in a
            // file.
            if (open.empty() && value != "VCALENDAR")
                throw ICalError(l.line, "the file must begin with BEGIN:VCALENDAR");
            open.push_back({value, l.line});
            map.begins[value].push_back(l.line);
        } else if (name == "END") {
            // Components must close in reverse order of opening; an END with nothing open fails
            // here as well.
            if (open.empty() || open.back().first != value)
                throw ICalError(l.line,
                                "END:" + value + " does not close " +
                                    (open.empty() ? std::string("anything") : "BEGIN:" + open.back().first));
            open.pop_back();
        } else if (open.empty()) {
            throw ICalError(l.line, "a line outside BEGIN:VCALENDAR ... END:VCALENDAR");
        }
    }
    // With several components left open, the innermost one is reported, at the line of its BEGIN.
    if (!open.empty())
        throw ICalError(open.back().second, "BEGIN:" + open.back().first + " has no END");
    return map;
}

// Checks the parts before combining them, so that 30 February or hour 24 raises an error at `line`
// instead of rolling over into another day. Seconds are not passed in and so are dropped.
Minute minuteOfParts(int year, int month, int day, int hour, int minute, int line)
{
    const auto date = tryEncodeDate(year, month, day);
    if (!date || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        throw ICalError(line, "a date or time that does not exist");
    return minuteOf(*date) + hour * 60 + minute;
}

// A date-time property's time as a local minute: TZID through the file's VTIMEZONE and UTC through the
// machine's zone, floating as it is, a date at the chosen time of day. `allDay` says it was a date.
Minute localMinute(icalproperty* prop, icaltimetype t, icalcomponent* calendar,
                   const ICalImportOptions& options, int line, bool* allDay = nullptr)
{
    if (allDay)
        *allDay = t.is_date != 0;
    // Must come before the zone cases: a date has no time of day to convert. With allDayMinute at
    // 540 it becomes 09:00 local on that day.
    if (t.is_date)
        return minuteOfParts(t.year, t.month, t.day, 0, 0, line) + options.allDayMinute;
    // A TZID that names no zone in the file is an error rather than a floating time, which could
    // land hours off.
    if (icalparameter* tzid = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER)) {
        const char* name = icalparameter_get_tzid(tzid);
        icaltimezone* zone = name ? icalcomponent_get_timezone(calendar, name) : nullptr;
        if (!zone)
            throw ICalError(line, std::string("the time zone \"") + (name ? name : "") +
                                      "\" has no VTIMEZONE in the file");
        // Two steps: the file's zone to UTC, then UTC to the machine's zone. 14:00 in a zone two
        // hours east of UTC becomes 12:00 UTC, and utcToLocal makes the local minute of that.
        t = icaltime_convert_to_zone(icaltime_set_timezone(&t, zone), icaltimezone_get_utc_timezone());
        return options.utcToLocal(minuteOfParts(t.year, t.month, t.day, t.hour, t.minute, line));
    }
    if (icaltime_is_utc(t))
        return options.utcToLocal(minuteOfParts(t.year, t.month, t.day, t.hour, t.minute, line));
    return minuteOfParts(t.year, t.month, t.day, t.hour, t.minute, line);
}

// libical does not stop at a value it cannot read but leaves an X-LIC-ERROR property in the
// component. This looks for the first one, in the component itself and then depth first in those
// inside it, such as a VALARM. An empty result means none was found.
std::string firstError(icalcomponent* c)
{
    if (icalproperty* p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY)) {
        const char* text = icalproperty_get_xlicerror(p);
        return text ? text : "a value that does not read";
    }
    for (icalcomponent* sub = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); sub;
         sub = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT)) {
        const std::string error = firstError(sub);
        if (!error.empty())
            return error;
    }
    return {};
}

// A missing and an empty summary both get the placeholder, so that the entry's text is not empty.
std::string summaryOf(icalcomponent* c)
{
    const char* summary = icalcomponent_get_summary(c);
    return summary && *summary ? summary : "(no summary)";
}

std::string hhmm(Minute minute)
{
    char text[8];
    // The second remainder brings minutes before day zero into 0..1439: -30 gives 1410, which is
    // 23:30.
    const Minute ofDay = ((minute % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(ofDay / 60), static_cast<int>(ofDay % 60));
    return text;
}

// The first VALARM's trigger relative to `start` in minutes (negative: before); nothing without one.
std::optional<Minute> alarmMinute(icalcomponent* event, icalcomponent* calendar, Minute start,
                                  const ICalImportOptions& options, int line)
{
    icalcomponent* alarm = icalcomponent_get_first_component(event, ICAL_VALARM_COMPONENT);
    if (!alarm)
        return std::nullopt;
    // An alarm without a trigger counts as no alarm; later alarms of the event are not looked at.
    icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
    if (!trigger)
        return std::nullopt;
    const icaltriggertype value = icalproperty_get_trigger(trigger);
    // An absolute trigger has its time set and is turned into a distance from the start; otherwise
    // the duration applies.
    if (!icaltime_is_null_time(value.time))
        return localMinute(trigger, value.time, calendar, options, line) - start;
    // Seconds to minutes, cut toward zero: -PT15M is -900 seconds and gives -15, while -PT90S
    // gives -1.
    return icaldurationtype_as_int(value.duration) / 60;
}

// Adds either one entry or one repeat rule for the event, then an entry per RDATE in both cases.
// `line` is the line of its BEGIN and serves for errors in its properties too.
void planEvent(icalcomponent* event, icalcomponent* calendar, int line, const ICalImportOptions& options,
               ICalPlan& plan)
{
    icalproperty* dtstart = icalcomponent_get_first_property(event, ICAL_DTSTART_PROPERTY);
    if (!dtstart)
        throw ICalError(line, "a VEVENT without DTSTART");
    const Minute start = localMinute(dtstart, icalproperty_get_dtstart(dtstart), calendar, options, line);
    const std::string summary = summaryOf(event);
    const std::optional<Minute> alarm = alarmMinute(event, calendar, start, options, line);
    icalproperty* rrule = icalcomponent_get_first_property(event, ICAL_RRULE_PROPERTY);
    if (!rrule) {
        // The entry moves to the alarm's time and the text then carries the real start: 14:00 with
        // an alarm of -15 is planned at 13:45 as "14:00 " and the summary. Without an alarm, or
        // with one at the start, the summary stands alone.
        const Minute when = start + alarm.value_or(0);
        plan.entries.push_back({when, when == start ? summary : hhmm(start) + " " + summary, line});
    } else {
        icalrecurrencetype recur = icalproperty_get_rrule(rrule);
        // A date-only UNTIL names a day and is left as it is; one with a time has to be brought to
        // the same local clock as the start.
        if (!icaltime_is_null_time(recur.until) && !recur.until.is_date) {
            // The end of the series in local time, as the rule's start is.
            const Minute until =
                icaltime_is_utc(recur.until)
                    ? options.utcToLocal(minuteOfParts(recur.until.year, recur.until.month, recur.until.day,
                                                       recur.until.hour, recur.until.minute, line))
                    : minuteOfParts(recur.until.year, recur.until.month, recur.until.day, recur.until.hour,
                                    recur.until.minute, line);
            const TDateTime value = fromMinute(until);
            const DateParts d = decodeDate(value);
            // Starting from the null time drops the UTC mark and the seconds, so that the rule's
            // text shows a plain local time.
            recur.until = icaltime_null_time();
            recur.until.year = d.year;
            recur.until.month = d.month;
            recur.until.day = d.day;
            recur.until.hour = static_cast<int>((until % kMinutesPerDay) / 60);
            recur.until.minute = static_cast<int>(until % 60);
        }
        // The rule is kept as text, printed again by libical after the change to UNTIL. The _r
        // variant hands over the buffer, which is freed once it has been copied.
        char* text = icalrecurrencetype_as_string_r(&recur);
        RepeatRule rule;
        rule.rule = text ? text : "";
        icalmemory_free_buffer(text);
        // A result here is the reason the rule is refused; the whole import then fails, rather
        // than planning the event without its repeats.
        if (const auto error = repeatRuleError(rule.rule))
            throw ICalError(line, "RRULE: " + *error);
        rule.start = start;
        rule.text = summary;
        // Just an alarm before the start and at most 7 days (10080 minutes) ahead is carried over,
        // with its sign turned: -15 becomes 15. With other alarms beforeMinutes keeps its default.
        if (alarm && *alarm < 0 && *alarm >= -7 * kMinutesPerDay)
            rule.beforeMinutes = static_cast<int>(-*alarm);
        if (rule.beforeMinutes > 0)
            rule.text = summary;
        // One minute before the start, so that the start itself lies after this mark.
        rule.writtenThrough = rule.start - 1;
        for (icalproperty* ex = icalcomponent_get_first_property(event, ICAL_EXDATE_PROPERTY); ex;
             ex = icalcomponent_get_next_property(event, ICAL_EXDATE_PROPERTY)) {
            const Minute day = localMinute(ex, icalproperty_get_exdate(ex), calendar, options, line);
            // Cut down to local midnight, because exclusions are kept by day. The conversion comes
            // first: an EXDATE in UTC late in the evening may fall on the next local day.
            rule.excludedDays.insert(day - ((day % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay);
        }
        plan.repeats.push_back({rule, line});
    }
    for (icalproperty* rdate = icalcomponent_get_first_property(event, ICAL_RDATE_PROPERTY); rdate;
         rdate = icalcomponent_get_next_property(event, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype value = icalproperty_get_rdate(rdate);
        // An RDATE may hold a period instead of a time; its start is then used and its length
        // ignored.
        const icaltimetype t = icaltime_is_null_time(value.time) ? value.period.start : value.time;
        const Minute when = localMinute(rdate, t, calendar, options, line) + alarm.value_or(0);
        // The same alarm shift as for a single entry. Taking the alarm off `when` again gives the
        // true start for the text; the alarm is dereferenced only when it is present and not 0.
        plan.entries.push_back(
            {when, alarm.value_or(0) == 0 ? summary : hhmm(when - *alarm) + " " + summary, line});
    }
}

void planTodo(icalcomponent* todo, icalcomponent* calendar, int line, const ICalImportOptions& options,
              ICalPlan& plan)
{
    icalproperty* due = icalcomponent_get_first_property(todo, ICAL_DUE_PROPERTY);
    // A task without a due time has no minute to be placed at, so it is passed over without an
    // error.
    if (!due)
        return;
    plan.entries.push_back(
        {localMinute(due, icalproperty_get_due(due), calendar, options, line), summaryOf(todo), line});
}

// Folds a content line at 75 octets, between UTF-8 characters.
void appendFolded(std::string& out, std::string_view line)
{
    std::size_t width = 75;
    while (line.size() > width) {
        std::size_t cut = width;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If the byte after the cut is one,
        // the cut moves back to the character's first byte: with a two-byte character at offsets
        // 74 and 75, the cut goes from 75 to 74.
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
            --cut;
        out.append(line.substr(0, cut));
        out.append("\r\n ");
        line.remove_prefix(cut);
        // The blank that opens a continued line takes one of its 75 octets.
        width = 74;
    }
    out.append(line);
    out.append("\r\n");
}

// The result has no zone of its own, so it prints without a Z; withZone supplies the TZID that
// gives it meaning.
icaltimetype icalLocal(Minute minute)
{
    const DateParts d = decodeDate(fromMinute(minute));
    const Minute ofDay = ((minute % kMinutesPerDay) + kMinutesPerDay) % kMinutesPerDay;
    icaltimetype t = icaltime_null_time();
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    t.hour = static_cast<int>(ofDay / 60);
    t.minute = static_cast<int>(ofDay % 60);
    return t;
}

// Returns the same property, so that the call can stand inside icalcomponent_add_property;
// ownership does not change here.
icalproperty* withZone(icalproperty* p, const LocalZone& zone)
{
    icalproperty_add_parameter(p, icalparameter_new_tzid(zone.tzid.c_str()));
    return p;
}

// The TZID written here must be the one that withZone puts on the times, or a reader could not
// find their zone. The returned component belongs to the caller until it is added to a parent.
icalcomponent* zoneComponent(const LocalZone& zone)
{
    icalcomponent* tz = icalcomponent_new(ICAL_VTIMEZONE_COMPONENT);
    icalcomponent_add_property(tz, icalproperty_new_tzid(zone.tzid.c_str()));
    // Adds one observance: `from` is the offset in force before it and `to` the one it brings,
    // both in minutes and written in seconds. A null `change` gives a single observance from 1970
    // on without a rule.
    auto part = [&](icalcomponent_kind kind, int from, int to, const ZoneChange* change) {
        icalcomponent* c = icalcomponent_new(kind);
        icaltimetype start = icaltime_null_time();
        start.year = 1970;
        start.month = change ? change->month : 1;
        start.day = 1;
        // The change's minute of the day is split into a clock time: 120 becomes 02:00.
        start.hour = change ? change->minute / 60 : 0;
        start.minute = change ? change->minute % 60 : 0;
        icalcomponent_add_property(c, icalproperty_new_dtstart(start));
        icalcomponent_add_property(c, icalproperty_new_tzoffsetfrom(from * 60));
        icalcomponent_add_property(c, icalproperty_new_tzoffsetto(to * 60));
        if (change) {
            static const char* const kDays[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
            // Week 5 stands for the last such weekday of the month, which a rule writes as -1.
            // Month 3, week 5, weekday 0 gives FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU.
            const int week = change->week >= 5 ? -1 : change->week;
            const std::string rule = "FREQ=YEARLY;BYMONTH=" + std::to_string(change->month) +
                                     ";BYDAY=" + std::to_string(week) + kDays[change->weekday % 7];
            icalcomponent_add_property(c,
                                       icalproperty_new_rrule(icalrecurrencetype_from_string(rule.c_str())));
        }
        icalcomponent_add_component(tz, c);
    };
    if (zone.hasDaylight) {
        // The offsets cross over: standard time begins from the daylight offset, and daylight time
        // from the standard one.
        part(ICAL_XSTANDARD_COMPONENT, zone.daylightOffset, zone.standardOffset, &zone.toStandard);
        part(ICAL_XDAYLIGHT_COMPONENT, zone.standardOffset, zone.daylightOffset, &zone.toDaylight);
    } else {
        part(ICAL_XSTANDARD_COMPONENT, zone.standardOffset, zone.standardOffset, nullptr);
    }
    return tz;
}

// Builds an event with its alarm for both single entries and rules; for a rule, writeICal adds
// RRULE and EXDATE afterwards. The caller owns the result until it is added to the calendar.
icalcomponent* eventComponent(Minute start, const std::string& text, const std::string& uid, int before,
                              const LocalZone& zone)
{
    icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_add_property(event, icalproperty_new_uid(uid.c_str()));
    // A constant stamp instead of the current time, so that it adds no difference between two
    // exports of the same data.
    icaltimetype stamp = icaltime_null_time();
    stamp.year = 2000;
    stamp.month = 1;
    stamp.day = 1;
    icalcomponent_add_property(
        event, icalproperty_new_dtstamp(icaltime_convert_to_zone(stamp, icaltimezone_get_utc_timezone())));
    icalcomponent_add_property(event, withZone(icalproperty_new_dtstart(icalLocal(start)), zone));
    icalcomponent_add_property(event, icalproperty_new_summary(text.c_str()));
    icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
    icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icaltriggertype trigger{};
    // The null time makes libical write the trigger as a duration; `before` 15 becomes -900
    // seconds, and 0 puts the alarm at the start.
    trigger.time = icaltime_null_time();
    trigger.duration = icaldurationtype_from_int(-before * 60);
    icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
    icalcomponent_add_property(alarm, icalproperty_new_description(text.c_str()));
    icalcomponent_add_component(event, alarm);
    return event;
}

} // namespace

ICalError::ICalError(int line, const std::string& message)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + message : message), m_line(line)
{}

ICalPlan planICalImport(std::string_view text, const ICalImportOptions& options)
{
    const LineMap lines = checkLines(text);
    const icalerrorstate state = icalerror_get_error_state(ICAL_MALFORMEDDATA_ERROR);
    // A malformed value should leave an error property in the tree for firstError to find, not end
    // the program. The setting is libical's own and not this parse's, so the former state is put
    // back right after.
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, ICAL_ERROR_NONFATAL);
    // The copy gives the parser the closing NUL that a string_view lacks, and lives until the call
    // returns.
    Component root(icalparser_parse_string(std::string(text).c_str()));
    icalerror_set_error_state(ICAL_MALFORMEDDATA_ERROR, state);
    if (!root)
        throw ICalError(0, "the file does not read as iCalendar");
    std::vector<icalcomponent*> calendars;
    // A single calendar is itself the root; several come back below a common root component and
    // are gathered from it. These pointers are valid as long as `root` is.
    if (icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT)
        calendars.push_back(root.get());
    else
        for (icalcomponent* c = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root.get(), ICAL_VCALENDAR_COMPONENT))
            calendars.push_back(c);
    ICalPlan plan;
    // Outside the loop over calendars, because the recorded lines run through the whole file.
    std::size_t eventIndex = 0, todoIndex = 0;
    auto lineOf = [&](const char* kind, std::size_t index) {
        const auto it = lines.begins.find(kind);
        // 0 when no line was recorded for that index, which leaves the line out of the message.
        return it != lines.begins.end() && index < it->second.size() ? it->second[index] : 0;
    };
    for (icalcomponent* calendar : calendars) {
        // libical keeps the position of this walk inside the calendar component, so the functions
        // called in the loop must not start another component walk on the same calendar.
        for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(c);
            if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT)
                continue;
            // The index moves on before anything can skip the component, so a VTODO without DUE
            // still uses up its line.
            const int line =
                kind == ICAL_VEVENT_COMPONENT ? lineOf("VEVENT", eventIndex++) : lineOf("VTODO", todoIndex++);
            // Checked before planning, since a property that failed to parse could otherwise look
            // merely absent, such as a VTODO's DUE.
            if (const std::string error = firstError(c); !error.empty())
                throw ICalError(line, error);
            if (kind == ICAL_VEVENT_COMPONENT)
                planEvent(c, calendar, line, options, plan);
            else
                planTodo(c, calendar, line, options, plan);
        }
    }
    return plan;
}

// The text passes through libical twice in effect: as the printed tree, and as logical lines put
// together from it, which appendFolded breaks again with its own CR LF.
std::string writeICal(const std::vector<ICalExportEntry>& entries,
                      const std::vector<ICalExportRepeat>& repeats, const LocalZone& zone)
{
    Component calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Vondrel//Qornex calendar//EN"));
    // Placed ahead of the events that refer to it by TZID.
    icalcomponent_add_component(calendar.get(), zoneComponent(zone));
    for (const ICalExportEntry& e : entries)
        icalcomponent_add_component(calendar.get(), eventComponent(e.when, e.text, e.uid, 0, zone));
    for (const ICalExportRepeat& r : repeats) {
        icalcomponent* event = eventComponent(r.rule.start, r.rule.text, r.uid, r.rule.beforeMinutes, zone);
        icalcomponent_add_property(
            event, icalproperty_new_rrule(icalrecurrencetype_from_string(r.rule.rule.c_str())));
        for (Minute day : r.rule.excludedDays)
            icalcomponent_add_property(
                event,
                withZone(icalproperty_new_exdate(icalLocal(day + (r.rule.start % kMinutesPerDay))), zone));
        icalcomponent_add_component(calendar.get(), event);
    }
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    std::string unfolded = text ? text : "";
    icalmemory_free_buffer(text);
    // libical folds by its own measure; the lines are unfolded and folded again between characters.
    std::string out;
    std::size_t pos = 0;
    std::string logical;
    // Writes the collected logical line, if there is one; the check also keeps blank lines out of
    // the file.
    auto flush = [&] {
        if (!logical.empty())
            appendFolded(out, logical);
        logical.clear();
    };
    while (pos < unfolded.size()) {
        std::size_t end = unfolded.find('\n', pos);
        if (end == std::string::npos)
            end = unfolded.size();
        std::string_view line(unfolded.data() + pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Undoes libical's fold by dropping the one blank it put in. Since breaks may have split a
        // character, the pieces are joined as bytes before folding again.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t'))
            logical.append(line.substr(1));
        else {
            flush();
            logical.assign(line);
        }
        pos = end + 1;
    }
    // The last logical line has no following line to push it out.
    flush();
    return out;
}

// Two entries with the same minute and the same text get the same UID. A change to the format here
// or in minuteText would make later exports look like new events to programs that imported earlier
// ones.
std::string entryUid(Minute when, const std::string& text)
{
    char uid[64];
    // The starting value and the final inversion of the checksum are supplied here, around
    // crcUpdate. It is printed as eight hexadecimal digits, and snprintf keeps the whole within
    // the buffer.
    std::snprintf(uid, sizeof uid, "%s-%08X@qornex", minuteText(when).c_str(),
                  static_cast<unsigned>(crcUpdate(0xFFFFFFFFu, text.data(), text.size()) ^ 0xFFFFFFFFu));
    std::string result = uid;
    // Leaves no blank in the UID; one between date and time becomes a T.
    std::replace(result.begin(), result.end(), ' ', 'T');
    return result;
}

} // namespace core
