#pragma once

#include "core/DateParse.h"
#include "core/DateTime.h"
#include "core/EntryNames.h"
#include "core/StringList.h"

#include <functional>
#include <string>

namespace platform {

// The user's regional formats as the locale reports them at the moment of the
// call (under Wine: HKCU\Control Panel\International, sShortDate and sTimeFormat).
struct RegionalFormats {
    std::string shortDate = "M/d/yyyy";
    std::string longTime = "h:mm:ss tt";
    std::string longDate = "dddd, MMMM d, yyyy";
    core::FormatNames names;
};

// Reads the formats afresh; a format the locale does not report keeps the default above.
RegionalFormats userRegionalFormats();

// Texts in the user's formats: short date, long time, and both joined by a blank.
std::string dateText(core::TDateTime value);
std::string timeText(core::TDateTime value);
std::string dateTimeText(core::TDateTime value);

// How the user's short dates and times are read back: the field order and separator of the short date
// format, the time separator of the long time format, the AM and PM texts.
core::DateReadFormat userDateReadFormat();
core::TimeReadFormat userTimeReadFormat();
// How the user's long time format writes and reads calendar entry names.
core::SlotFormat userSlotFormat();

// The platform's date and time parsers: a text in the user's short date format (the current year when it
// has day and month only) and a time of day in the user's time notation. Throw core::EConvertError with
// the text quoted ("'xx' is not a valid date").
core::TDateTime strToDate(const std::string& text);
core::TDateTime strToTime(const std::string& text);

// The platform's text comparison that ignores case (the user's locale decides the order of letters);
// negative, 0 or positive.
int compareTextIgnoringCase(const std::string& a, const std::string& b);
// Sorts ascending by that comparison; equal texts keep their order.
void sortTextIgnoringCase(core::StringList& list);

// The current local date and time, to the millisecond. Every reading of the clock in the programs goes
// through here, so that tests can set the instant.
core::TDateTime now();
// Midnight at the start of now()'s day.
core::TDateTime today();

// Replaces the clock that now() reads; an empty function restores the system clock. For tests.
void setClock(std::function<core::TDateTime()> clock);

} // namespace platform
