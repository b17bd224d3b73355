#pragma once

#include "core/DateParse.h"
#include "core/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// Calendar entries lie in one registry subkey per day, named by the decimal text
// of the day's MS-DOS packed date and time at 13:04:00, read as a signed 32-bit
// number. Years outside 1980..2099 pack to a date of 0, so every such day has the
// name 26752; days from 2044 on have the top bit set and negative names.
inline constexpr std::uint32_t kEntryKeyTimeOfDay = 26752; // 13:04:00 packed

std::int32_t entryKeyNumber(int year, int month, int day);
std::int32_t entryKeyNumber(TDateTime day);
std::string entryKeyName(TDateTime day);
// The whole key of a day's entries below HKEY_LOCAL_MACHINE: kEntriesKey and the day's name.
std::string entryDayKey(TDateTime day);

// The text of a failed integer conversion; `text` is quoted in it.
std::string invalidIntegerMessage(std::string_view text);

// Reads a subkey name as a signed 32-bit decimal number: an optional sign, then
// digits only, nothing around them. Throws EConvertError(invalidIntegerMessage).
std::int32_t parseEntryKeyNumber(std::string_view name);

// Whether the day named by `number` is not after the day named by `todayNumber`:
// both compared as unsigned 32-bit numbers, which orders the names written by
// entryKeyName by their days, across the change of sign in 2044 too.
bool entryKeyNotAfter(std::int32_t number, std::int32_t todayNumber);

// The day (whole days) that a subkey number names. The number must be a valid
// MS-DOS date AND time (26752 alone has month 0 and is not); otherwise
// EConvertError with the date or the time message. The low 16 bits play no part
// in the day.
TDateTime entryKeyDay(std::int32_t number);

// The time of day that an entry's value name (its slot name: the first five
// characters of a time text, "07:30") stands for: the name followed by the
// separator and "00" read as a time. A name that ends in the separator already
// (the five characters of a one-digit hour, "9:05:") reads as the time before
// it. Nothing when the name does not read as a time.
std::optional<TDateTime> slotTime(std::string_view slotName, const TimeReadFormat& format);

// Milliseconds since midnight of a date-time, rounded as decoding rounds.
std::int64_t millisecondOfDay(TDateTime value);

// How the user's long time format writes a time of day, and how its texts read
// back: what the entry names that older writers stored look like.
struct SlotFormat {
    std::string longTime = "HH:mm:ss";
    FormatNames names;
    TimeReadFormat read;
};

// The name this system writes for an entry at `time`: "HH:MM" on the 24-hour
// clock whatever the user's format, so that it names one minute under every
// format ("14:05" for 2:05 PM).
std::string slotName(TDateTime time);

// The first five characters of `time` as the user's long time format writes it:
// the name that older writers stored, and the tray tip's text ("2:05:" for 2:05
// PM with h:mm:ss tt, "14.05" with HH.mm.ss).
std::string formattedSlotName(TDateTime time, const SlotFormat& format);

// The minutes of the day (0..1439, ascending, each once) that an entry name
// stands for: the minute of an "HH:MM" name, and every minute whose formatted
// name under `format` is this name. Under a 12-hour format a formatted name
// says no AM or PM, so "2:05:" stands for 02:05 and 14:05, and "10:05" for 10:05
// and 22:05. A name that reads as a time but that the format does not write
// (stored under another format) stands for the time it reads as. Empty for a
// name that is no time.
std::vector<int> slotMinutes(std::string_view name, const SlotFormat& format);

// Whether an entry is due at a check at `nowMs` (milliseconds of today): one of
// its minutes has begun by then and had not yet ended at `sinceMs`, the previous
// check or the start (0 when that was on an earlier day). With checks every 15 seconds that is
// the minute of the check; a minute that fell between two checks (the program
// busy, an alert open, the start in the last seconds of the entry's minute) is
// still alerted at the next check.
bool slotIsDue(const std::vector<int>& minutes, std::int64_t sinceMs, std::int64_t nowMs);

// Whether an entry has passed at `now`: every minute it stands for is over. An
// entry is never passed during its own minute, and a name of a 12-hour format
// only once its afternoon reading is over. Never for a name that is no time.
bool slotHasPassed(const std::vector<int>& minutes, TDateTime now);

} // namespace core
