#pragma once

#include "core/DateParse.h"
#include "core/DateTime.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Calendar entries lie in one registry subkey per day, named by the decimal text
// of the day's MS-DOS packed date and time at 13:04:00, read as a signed 32-bit
// number. Years outside 1980..2099 pack to a date of 0, so every such day has the
// name 26752; days from 2044 on have the top bit set and negative names.
inline constexpr std::uint32_t kEntryKeyTimeOfDay = 26752; // 13:04:00 packed

std::int32_t entryKeyNumber(int year, int month, int day);
std::int32_t entryKeyNumber(TDateTime day);
std::string entryKeyName(TDateTime day);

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

// Whether an entry at `slot` (a time of day) has passed at `now`: strictly
// earlier than now's time of day, to the millisecond.
bool slotHasPassed(TDateTime slot, TDateTime now);

} // namespace core
