#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace core {

// The floating-point date-time: whole days since 1899-12-30, the fraction of a day
// for the time. Days before 1899-12-30 are negative and keep the time as a
// positive fraction: -1.25 is 1899-12-29 06:00. Valid dates run from 0001-01-01 to
// 9999-12-31.
using TDateTime = double;

// Raised where a date, a time or a number cannot be converted; callers that show
// errors show what().
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* kInvalidDateText = "Invalid argument to date encode";
inline constexpr const char* kInvalidTimeText = "Invalid argument to time encode";
inline constexpr const char* kInvalidDateTimeText = "Invalid floating point date-time value";

inline constexpr std::int64_t kMSecsPerDay = 86400000;

struct DateParts {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const DateParts&) const = default;
};

struct TimeParts {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    bool operator==(const TimeParts&) const = default;
};

bool isLeapYear(int year);
// 0 for a month outside 1..12.
int daysInMonth(int year, int month);
bool isValidDate(int year, int month, int day);
bool isValidTime(int hour, int minute, int second, int millisecond);

// Whole days, as the date part of a TDateTime. Throws EConvertError(kInvalidDateText).
TDateTime encodeDate(int year, int month, int day);
std::optional<TDateTime> tryEncodeDate(int year, int month, int day);
// The fraction of a day, 0 <= t < 1. Throws EConvertError(kInvalidTimeText).
TDateTime encodeTime(int hour, int minute, int second, int millisecond = 0);
std::optional<TDateTime> tryEncodeTime(int hour, int minute, int second, int millisecond = 0);
// Date and time together; checks the date first, then the time.
TDateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);
// Joins a date (whole days) and a time of day, minding the layout of negative days.
TDateTime combineDateTime(TDateTime date, TDateTime time);

// Decoding rounds to the nearest millisecond; a time that rounds up to 24:00 is
// 00:00 of the next day, and decodeDate agrees with decodeTime on that. A value
// outside the valid range (or not a number) throws EConvertError(kInvalidDateTimeText).
DateParts decodeDate(TDateTime value);
TimeParts decodeTime(TDateTime value);

// 1 = Sunday ... 7 = Saturday.
int dayOfWeek(TDateTime value);

// The date part (midnight of the same day) and the time part (0 <= t < 1).
TDateTime dateOf(TDateTime value);
TDateTime timeOf(TDateTime value);
// Moves by whole days, keeping the time of day, across 1899-12-30 too.
TDateTime incDay(TDateTime value, int days);

// MS-DOS packed date and time, local time: year - 1980 in bits 25..31, month in
// 21..24, day in 16..20, hour in 11..15, minute in 5..10, seconds / 2 in 0..4.
// Packing follows the file-date rule of the platform: only the years 1980 to
// 2099 are packed; any other year gives 0 (for the date half alone: a date of 0).
// Odd seconds are cut to the even second below; milliseconds are dropped.
inline constexpr int kDosFirstYear = 1980;
inline constexpr int kDosLastYear = 2099;

std::uint16_t packDosDate(int year, int month, int day);
std::uint16_t packDosTime(int hour, int minute, int second);
std::uint32_t packDosDateTime(TDateTime value);

// Unpacking accepts every year the bits can hold (1980..2107) and throws
// EConvertError for a date or a time that does not exist (month 0 or 13, day 0,
// 30 February, hour 24, minute 60, seconds 60 or 62): kInvalidDateText when the
// date is bad (checked first), kInvalidTimeText when only the time is.
TDateTime dosDateTimeToDateTime(std::uint32_t packed);

// Names used by formatting. Days are indexed 0 = Sunday .. 6 = Saturday. The
// defaults are English; the platform fills them from the user's locale.
struct FormatNames {
    std::array<std::string, 7> shortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> longDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    std::array<std::string, 12> shortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> longMonthNames{"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};
    std::string amText = "AM";
    std::string pmText = "PM";
};

// Formats with a Windows regional format picture (the user's short date, long
// time and the like). Tokens, case-sensitive:
//   d dd ddd dddd         day, day with zero, short day name, long day name
//   M MM MMM MMMM         month, month with zero, short month name, long month name
//   y yy yyy yyyy         year mod 100, the same with zero, full year (4 digits at least)
//   g gg                  era: written as nothing
//   h hh H HH             12-hour, 12-hour with zero, 24-hour, 24-hour with zero
//   m mm s ss             minute, second, without and with zero
//   t tt                  first character of the AM/PM text, the whole text
// Longer runs of a letter count as the longest form. Text between single quotes
// is copied as it is ('' inside or outside quotes gives one quote; an unclosed
// quote runs to the end). Every other character is copied.
std::string formatDateTime(std::string_view format, TDateTime value, const FormatNames& names = {});

} // namespace core
