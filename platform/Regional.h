#pragma once

#include "core/DateTime.h"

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

// The current local date and time, to the millisecond. Every reading of the clock in the programs goes
// through here, so that tests can set the instant.
core::TDateTime now();
// Midnight at the start of now()'s day.
core::TDateTime today();

// Replaces the clock that now() reads; an empty function restores the system clock. For tests.
void setClock(std::function<core::TDateTime()> clock);

} // namespace platform
