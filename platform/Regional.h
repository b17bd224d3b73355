#pragma once

#include "core/DateTime.h"

#include <string>

namespace platform {

// The user's regional formats as the locale reports them at the moment of the
// call (under Wine: HKCU\Control Panel\International, sShortDate and sTimeFormat).
struct RegionalFormats {
    std::string shortDate = "M/d/yyyy";
    std::string longTime = "h:mm:ss tt";
    core::FormatNames names;
};

// Reads the formats afresh; a format the locale does not report keeps the default above.
RegionalFormats userRegionalFormats();

// Texts in the user's formats: short date, long time, and both joined by a blank.
std::string dateText(core::TDateTime value);
std::string timeText(core::TDateTime value);
std::string dateTimeText(core::TDateTime value);

// The current local date and time, to the millisecond.
core::TDateTime now();
// Midnight at the start of today, local time.
core::TDateTime today();

} // namespace platform
