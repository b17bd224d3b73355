#pragma once

#include "core/RepeatRule.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// iCalendar files (.ics) read into entries and repeat rules, and written from them, with libical. Texts
// are UTF-8 here; the caller converts them to and from the ANSI code page.
namespace core {

// A file that does not read: what() names the line ("line 12: ...").
class ICalError : public std::runtime_error {
public:
    ICalError(int line, const std::string& message);
    int line() const { return m_line; }

private:
    int m_line;
};

struct ICalImportOptions {
    // The local time of day (minutes) that an all-day event is reminded at.
    int allDayMinute = 9 * 60;
    // Turns a UTC minute into the machine's local minute, daylight saving included. Times with a TZID are
    // first taken to UTC with the file's own VTIMEZONE; floating times are local already.
    std::function<Minute(Minute)> utcToLocal;
};

// One entry to write: its local minute and text. `line` is where its component begins.
struct ICalEntry {
    Minute when = 0;
    std::string text;
    int line = 0;
};
struct ICalRepeat {
    RepeatRule rule;
    int line = 0;
};
struct ICalPlan {
    std::vector<ICalEntry> entries;
    std::vector<ICalRepeat> repeats;
};

// Reads a whole file and plans what it adds: a VEVENT is an entry at its start, or at its first VALARM's
// trigger (then "14:00 " and the summary, as a reminder before the event); with RRULE it is a repeat rule
// (EXDATE its excluded days, each RDATE an entry of its own); a VTODO with DUE is an entry at its due time.
// Raises ICalError for anything it cannot read in full (a malformed line, a BEGIN without END, a TZID that
// the file does not define, a repeat rule that is not kept): nothing is planned then.
ICalPlan planICalImport(std::string_view text, const ICalImportOptions& options);

// The machine's time zone as a VTIMEZONE describes it: offsets in minutes east of UTC, and the yearly
// changes (month 1..12, week 1..4 or 5 for the last, weekday 0 = Sunday, local minute of day). Without
// changes the zone has standard time only.
struct ZoneChange {
    int month = 0;
    int week = 0;
    int weekday = 0;
    int minute = 0;
};
struct LocalZone {
    std::string tzid;
    int standardOffset = 0;
    int daylightOffset = 0;
    bool hasDaylight = false;
    ZoneChange toStandard;
    ZoneChange toDaylight;
};

struct ICalExportEntry {
    Minute when = 0;
    std::string text;
    std::string uid;
};
struct ICalExportRepeat {
    RepeatRule rule;
    std::string uid;
};

// The file: a VTIMEZONE for `zone`, then a VEVENT per entry and per rule, with DTSTART in that zone,
// SUMMARY, RRULE and EXDATE for a rule, and a DISPLAY VALARM at the start (or `beforeMinutes` before it).
// Lines end in CR LF and are folded at 75 octets, never inside a UTF-8 character.
std::string writeICal(const std::vector<ICalExportEntry>& entries,
                      const std::vector<ICalExportRepeat>& repeats, const LocalZone& zone);

// A UID that stays the same for the same entry across exports: from its minute and text.
std::string entryUid(Minute when, const std::string& text);

} // namespace core
