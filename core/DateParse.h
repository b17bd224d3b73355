#pragma once

#include "core/DateTime.h"

#include <string>
#include <string_view>

namespace core {

// How a short date is read: the order of day, month and year comes from the
// format picture (the user's short date format), the separator is the character
// that stands between the fields. Month names (MMM, MMMM in the picture) are
// read in either length, without regard to case.
struct DateReadFormat {
    std::string shortDate = "M/d/yyyy";
    char separator = '/';
    FormatNames names;
};

// How a time is read: hour, minute and optionally second and millisecond,
// separated by `separator` (a full stop before the milliseconds), with the AM or
// PM text before or after the numbers (compared without regard to case; an empty
// text never matches).
struct TimeReadFormat {
    char separator = ':';
    std::string amText = "AM";
    std::string pmText = "PM";
};

// The text of the conversion errors; `text` is quoted in them.
std::string invalidDateMessage(std::string_view text);
std::string invalidTimeMessage(std::string_view text);

// The separator that a short date picture puts between its fields: the first
// character after the first field that is no format letter, blank, or quote;
// `fallback` when the picture has none.
char dateSeparatorOf(std::string_view shortDateFormat, char fallback);
// The separator that a time picture puts after the hour: the first character after an hour
// field (h or H) that is no hour letter or quote; `fallback` when the picture has none or
// that character is a blank.
char timeSeparatorOf(std::string_view longTimeFormat, char fallback);

// Reads a date as the user writes it in the short date format: three fields in
// the picture's order, or two (day and month in the picture's order) for a date
// of `currentYear`. A year of one or two digits lies within the fifty years
// either side of `currentYear` (the later of two candidates only when the
// earlier lies more than fifty years back). Blanks around the fields are
// skipped. Throws EConvertError(invalidDateMessage(text)) for anything else or a
// date that does not exist. The result is whole days.
TDateTime parseDate(std::string_view text, const DateReadFormat& format, int currentYear);

// Reads a time of day. Hours run 0 to 23, or 1 to 12 with an AM or PM text (12
// AM is midnight); minutes and seconds 0 to 59; milliseconds up to three digits.
// Throws EConvertError(invalidTimeMessage(text)) for anything else. The result
// is the fraction of a day.
TDateTime parseTime(std::string_view text, const TimeReadFormat& format);

} // namespace core
