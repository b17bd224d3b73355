/*
 * Converts between calendar fields, the floating-point date-time, the packed MS-DOS form and text.
 * Encoding validates the fields, counts days from the calendar and adds the time as a fraction of
 * a day. Decoding goes through one helper that rounds to whole milliseconds and carries into the
 * next day, which is why date, time and weekday of the same value agree. Days before 1899-12-30
 * store their time with the sign reversed, so code that joins or moves values has to respect that
 * layout instead of simply adding.
 */
#include "core/DateTime.h"

#include <algorithm>
#include <cmath>

namespace core {

namespace {

// Day numbers of the first and last valid dates, 0001-01-01 and 9999-12-31.
constexpr std::int64_t kMinDay = -693593;
constexpr std::int64_t kMaxDay = 2958465;

// Days between 1970-01-01 and 1899-12-30.
constexpr std::int64_t kEpochShift = 25569;

// Proleptic Gregorian day count relative to 1970-01-01 (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    // Years are counted from March, which puts the leap day at the end; January and February
    // belong to the year before. For 1970-01-01 this gives y = 1969, era 4, yoe 369, doy 306 and
    // doe 135080, and 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// The inverse of daysFromCivil, working on the same March-based years.
DateParts civilFromDays(std::int64_t z)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The corrections take out the leap days before dividing by 365. On the last day of an era,
    // doe 146096, the sum is 146096 - 100 + 4 - 1 = 145999, which gives year 399 and not 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp is 0 for March and 10 for January. January and February get their calendar year back in
    // the return below.
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), m, d};
}

struct DayAndTime {
    std::int64_t day; // day number, 0 = 1899-12-30
    std::int64_t ms;  // milliseconds since midnight, 0 <= ms < kMSecsPerDay
};

// Truncation goes toward zero and the fraction is taken without its sign, so -1.25 gives day -1
// and 21600000 ms, which is 06:00.
DayAndTime split(TDateTime value)
{
    // Runs before the cast, since converting NaN or a huge double to an integer is undefined. The
    // bounds are one day wider than the valid range to leave room for the fraction.
    if (!std::isfinite(value) || value < static_cast<double>(kMinDay - 1) ||
        value > static_cast<double>(kMaxDay + 1))
        throw EConvertError(kInvalidDateTimeText);
    DayAndTime r;
    const double whole = std::trunc(value);
    r.day = static_cast<std::int64_t>(whole);
    r.ms = std::llround(std::fabs(value - whole) * static_cast<double>(kMSecsPerDay));
    // Rounding can reach a full 24:00, which becomes midnight of the next day. Adding 1 is right
    // for negative days too.
    if (r.ms >= kMSecsPerDay) {
        r.ms -= kMSecsPerDay;
        ++r.day;
    }
    // Checked again because of the wider bounds above and the carry, which can push the end of
    // 9999-12-31 past kMaxDay.
    if (r.day < kMinDay || r.day > kMaxDay)
        throw EConvertError(kInvalidDateTimeText);
    return r;
}

TDateTime join(const DayAndTime& t)
{
    return combineDateTime(static_cast<double>(t.day), static_cast<double>(t.ms) / kMSecsPerDay);
}

void appendNumber(std::string& out, int value, int minDigits)
{
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (value < 0)
        out += '-';
    // Pads without cutting: 5 with two digits is "05", while 12345 with four stays whole.
    if (static_cast<int>(digits.size()) < minDigits)
        out.append(static_cast<std::size_t>(minDigits) - digits.size(), '0');
    out += digits;
}

} // namespace

bool isLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int daysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Guards the table index. The 0 also makes isValidDate refuse every day of a month that does
    // not exist.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool isValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && day >= 1 && day <= daysInMonth(year, month);
}

bool isValidTime(int hour, int minute, int second, int millisecond)
{
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
           millisecond >= 0 && millisecond < 1000;
}

std::optional<TDateTime> tryEncodeDate(int year, int month, int day)
{
    // daysFromCivil checks nothing and would turn 30 February into a day in March, so the fields
    // are checked first.
    if (!isValidDate(year, month, day))
        return std::nullopt;
    return static_cast<double>(daysFromCivil(year, month, day) + kEpochShift);
}

TDateTime encodeDate(int year, int month, int day)
{
    if (auto d = tryEncodeDate(year, month, day))
        return *d;
    throw EConvertError(kInvalidDateText);
}

std::optional<TDateTime> tryEncodeTime(int hour, int minute, int second, int millisecond)
{
    if (!isValidTime(hour, minute, second, millisecond))
        return std::nullopt;
    // Counts whole milliseconds before the single division: 06:00 is 21600000 ms, or 0.25.
    const std::int64_t ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return static_cast<double>(ms) / kMSecsPerDay;
}

TDateTime encodeTime(int hour, int minute, int second, int millisecond)
{
    if (auto t = tryEncodeTime(hour, minute, second, millisecond))
        return *t;
    throw EConvertError(kInvalidTimeText);
}

TDateTime encodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    // A separate statement fixes the order, so a bad date is reported ahead of a bad time;
    // function arguments have no such order.
    const TDateTime date = encodeDate(year, month, day);
    return combineDateTime(date, encodeTime(hour, minute, second, millisecond));
}

TDateTime combineDateTime(TDateTime date, TDateTime time)
{
    // Day -1 with 0.25 is -1.25; adding would give -0.75, which decodes as 18:00 on 1899-12-30.
    return date < 0 ? date - time : date + time;
}

DateParts decodeDate(TDateTime value)
{
    return civilFromDays(split(value).day - kEpochShift);
}

TimeParts decodeTime(TDateTime value)
{
    std::int64_t ms = split(value).ms;
    TimeParts t;
    t.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    t.second = static_cast<int>(ms % 60);
    ms /= 60;
    t.minute = static_cast<int>(ms % 60);
    t.hour = static_cast<int>(ms / 60);
    return t;
}

int dayOfWeek(TDateTime value)
{
    // Day 0, 1899-12-30, was a Saturday.
    const std::int64_t day = split(value).day;
    // The + 7 keeps the remainder positive for days before 1899-12-30: day 0 gives 6 + 1 = 7,
    // Saturday, and day -1 gives 6, Friday.
    return static_cast<int>(((day % 7) + 7 + 6) % 7) + 1;
}

TDateTime dateOf(TDateTime value)
{
    return static_cast<double>(split(value).day);
}

TDateTime timeOf(TDateTime value)
{
    return static_cast<double>(split(value).ms) / kMSecsPerDay;
}

TDateTime incDay(TDateTime value, int days)
{
    // Plain addition is exact while both ends lie on the positive side.
    if (value >= 0 && value + days >= 0)
        return value + days;
    // -1.25 moved by 2 days must be 1.25, still 06:00; plain addition would give 0.75, which is
    // 18:00.
    DayAndTime t = split(value);
    t.day += days;
    return join(t);
}

std::uint16_t packDosDate(int year, int month, int day)
{
    if (year < kDosFirstYear || year > kDosLastYear)
        return 0;
    // 2024-03-15 packs to 44 * 512 + 3 * 32 + 15 = 22639. Month and day are not checked, and
    // larger values would spill into neighbouring bits.
    return static_cast<std::uint16_t>(((year - kDosFirstYear) << 9) | (month << 5) | day);
}

std::uint16_t packDosTime(int hour, int minute, int second)
{
    return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

std::uint32_t packDosDateTime(TDateTime value)
{
    const DateParts d = decodeDate(value);
    // Tested here as well, because packDosDate's 0 clears just the date half and the time bits
    // would remain.
    if (d.year < kDosFirstYear || d.year > kDosLastYear)
        return 0;
    const TimeParts t = decodeTime(value);
    return static_cast<std::uint32_t>(packDosDate(d.year, d.month, d.day)) << 16 |
           packDosTime(t.hour, t.minute, t.second);
}

TDateTime dosDateTimeToDateTime(std::uint32_t packed)
{
    const TDateTime date =
        encodeDate(kDosFirstYear + static_cast<int>(packed >> 25), static_cast<int>((packed >> 21) & 0xF),
                   static_cast<int>((packed >> 16) & 0x1F));
    // Plain addition is enough, as dates from 1980 on are positive. The five bits for seconds can
    // hold 30 and 31, which become 60 and 62 and are refused by encodeTime.
    return date + encodeTime(static_cast<int>((packed >> 11) & 0x1F), static_cast<int>((packed >> 5) & 0x3F),
                             static_cast<int>(packed & 0x1F) * 2, 0);
}

std::string formatDateTime(std::string_view format, TDateTime value, const FormatNames& names)
{
    const DateParts d = decodeDate(value);
    const TimeParts t = decodeTime(value);
    // dayOfWeek counts from 1, the name arrays from 0.
    const int dow = dayOfWeek(value) - 1;
    const std::string& ampm = t.hour < 12 ? names.amText : names.pmText;

    std::string out;
    bool quoted = false;
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c == '\'') {
            // A doubled quote is looked for first, inside and outside quoted text, so it writes
            // one quote and leaves the quoted state alone.
            if (i + 1 < format.size() && format[i + 1] == '\'') {
                out += '\'';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            continue;
        }
        if (quoted) {
            out += c;
            ++i;
            continue;
        }
        std::size_t run = 1;
        while (i + run < format.size() && format[i + run] == c)
            ++run;
        switch (c) {
        case 'd':
            if (run == 1 || run == 2)
                appendNumber(out, d.day, static_cast<int>(run));
            else
                out += run == 3 ? names.shortDayNames[dow] : names.longDayNames[dow];
            break;
        case 'M':
            if (run == 1 || run == 2)
                appendNumber(out, d.month, static_cast<int>(run));
            else
                out += run == 3 ? names.shortMonthNames[d.month - 1] : names.longMonthNames[d.month - 1];
            break;
        case 'y':
            if (run <= 2)
                appendNumber(out, d.year % 100, static_cast<int>(run));
            else
                appendNumber(out, d.year, 4);
            break;
        case 'g':
            break;
        case 'h':
            // Hours 0 and 12 are both written as 12, and 13 as 1.
            appendNumber(out, t.hour % 12 == 0 ? 12 : t.hour % 12, run >= 2 ? 2 : 1);
            break;
        case 'H':
            appendNumber(out, t.hour, run >= 2 ? 2 : 1);
            break;
        case 'm':
            appendNumber(out, t.minute, run >= 2 ? 2 : 1);
            break;
        case 's':
            appendNumber(out, t.second, run >= 2 ? 2 : 1);
            break;
        case 't':
            if (run == 1)
                out += ampm.substr(0, 1);
            else
                out += ampm;
            break;
        default:
            out.append(run, c);
            break;
        }
        i += run;
    }
    return out;
}

} // namespace core
