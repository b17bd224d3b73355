#pragma once

#include "core/DateTime.h"

#include <optional>
#include <string>

// Calendar entries as calendar reads them: under HKEY_LOCAL_MACHINE
// "Software\Vondrel\Qornex\Settings\Calendar\Entries", one subkey per day named by the day's
// entry key number, one REG_SZ value per entry named by its time ("HH:MM" on the 24-hour clock as
// this tool writes it; older writers stored the first five characters of the time in the user's
// long time format, which are read too) and holding the entry's text.
namespace qxtool {

// A day written as 2027-03-01 or in the user's short date format; whole days. Throws Failure
// for a text that is neither, and for a day outside 1980 to 2099, the only years whose days
// have key names of their own.
core::TDateTime parseEntryDate(const std::string& text);
// A time written as 14:05 (24 hours) or in the user's time notation; the fraction of a day.
// Throws Failure for a text that is neither and for a time with seconds (entries are kept to
// the minute).
core::TDateTime parseEntryTime(const std::string& text);

// Adds an entry. An entry of that day whose name stands for the same minute is kept unless `replace`
// is set, which deletes it.
void entryAdd(core::TDateTime day, core::TDateTime time, const std::string& text, bool replace);
// Prints the entries of one day, or of every day, by day and time.
void entryList(std::optional<core::TDateTime> day);
// Deletes the entries of a day whose names stand for that minute, and the day's key when it is left
// empty. Failure when there is no such entry.
void entryDelete(core::TDateTime day, core::TDateTime time);

} // namespace qxtool
