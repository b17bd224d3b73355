/*
 * Maps days to numeric key names and times of day to short slot names, and reads both back. A day
 * becomes a packed MS-DOS date above a fixed low half, stored as a signed decimal number. A slot
 * name may be plain "HH:MM" or the first five characters of a time in the user's format, which can
 * stand for two times, so names are turned into a sorted list of minutes. The tests for a slot
 * being due or over work on that list.
 */
#include "core/EntryNames.h"

#include "core/SettingsKeys.h"

#include <algorithm>
#include <limits>

namespace core {

std::int32_t entryKeyNumber(int year, int month, int day)
{
    // Days outside 1980 to 2099 pack to 0 and so share one number. From 2044 on the top bit is set
    // and the number is negative.
    const std::uint32_t date = packDosDate(year, month, day);
    // The shift is done unsigned, then the bits are read as signed (two's complement).
    return static_cast<std::int32_t>(date << 16 | kEntryKeyTimeOfDay);
}

std::int32_t entryKeyNumber(TDateTime day)
{
    const DateParts d = decodeDate(day);
    return entryKeyNumber(d.year, d.month, d.day);
}

std::string entryKeyName(TDateTime day)
{
    return std::to_string(entryKeyNumber(day));
}

std::string entryDayKey(TDateTime day)
{
    return std::string(kEntriesKey) + "\\" + entryKeyName(day);
}

std::string invalidIntegerMessage(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid integer value";
}

// Takes an optional sign and then digits alone. Leading zeros and a plus are accepted, so "+7" and
// "007" both give 7, and different names can mean the same number.
std::int32_t parseEntryKeyNumber(std::string_view name)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < name.size() && (name[i] == '-' || name[i] == '+')) {
        negative = name[i] == '-';
        ++i;
    }
    if (i == name.size())
        throw EConvertError(invalidIntegerMessage(name));
    std::int64_t magnitude = 0;
    for (; i < name.size(); ++i) {
        const char c = name[i];
        if (c < '0' || c > '9')
            throw EConvertError(invalidIntegerMessage(name));
        magnitude = magnitude * 10 + (c - '0');
        // Allows one more than the largest positive value so that "-2147483648" can be read.
        // Testing after each digit also keeps the 64-bit sum from overflowing on long names.
        if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            throw EConvertError(invalidIntegerMessage(name));
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Without a minus sign 2147483648 got past the test in the loop and is refused here.
    if (value > std::numeric_limits<std::int32_t>::max())
        throw EConvertError(invalidIntegerMessage(name));
    return static_cast<std::int32_t>(value);
}

bool entryKeyNotAfter(std::int32_t number, std::int32_t todayNumber)
{
    // Compared unsigned because keys from 2044 on are negative; a signed comparison would put them
    // before 1980.
    return static_cast<std::uint32_t>(number) <= static_cast<std::uint32_t>(todayNumber);
}

TDateTime entryKeyDay(std::int32_t number)
{
    // Throws EConvertError when the bits hold no real date or time.
    return dateOf(dosDateTimeToDateTime(static_cast<std::uint32_t>(number)));
}

std::optional<TDateTime> slotTime(std::string_view slotName, const TimeReadFormat& format)
{
    std::string text(slotName);
    // A five-character cut of "8:30:00 AM" leaves "8:30:", which already ends in the separator,
    // while "08:30" needs one. Both then end in ":00" and parse as full times.
    if (text.empty() || text.back() != format.separator)
        text += format.separator;
    text += "00";
    try {
        return parseTime(text, format);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

std::int64_t millisecondOfDay(TDateTime value)
{
    const TimeParts t = decodeTime(value);
    return ((std::int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

namespace {

constexpr int kMinutesPerDay = 24 * 60;
constexpr std::int64_t kMillisecondsPerMinute = 60 * 1000;

int minuteOfDay(TDateTime time)
{
    // Seconds are cut, not rounded: 08:30:59 still belongs to minute 510.
    return static_cast<int>(millisecondOfDay(time) / kMillisecondsPerMinute) % kMinutesPerDay;
}

TDateTime timeOfMinute(int minute)
{
    return encodeTime(minute / 60, minute % 60, 0);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string slotName(TDateTime time)
{
    const int minute = minuteOfDay(time);
    // Minute 510 gives the digits 0, 8, 3 and 0, hence "08:30". The array has no terminating NUL,
    // so its size is passed along.
    const char text[] = {static_cast<char>('0' + minute / 600), static_cast<char>('0' + minute / 60 % 10),
                         ':', static_cast<char>('0' + minute % 60 / 10),
                         static_cast<char>('0' + minute % 10)};
    return std::string(text, sizeof text);
}

std::string formattedSlotName(TDateTime time, const SlotFormat& format)
{
    // Under "h:mm:ss tt" both 08:30 and 20:30 come out as "8:30:"; slotMinutes has to allow for
    // that.
    return formatDateTime(format.longTime, timeOf(time), format.names).substr(0, 5);
}

std::vector<int> slotMinutes(std::string_view name, const SlotFormat& format)
{
    std::vector<int> minutes;
    if (name.size() == 5 && isDigit(name[0]) && isDigit(name[1]) && name[2] == ':' && isDigit(name[3]) &&
        isDigit(name[4])) {
        const int hour = (name[0] - '0') * 10 + (name[1] - '0');
        const int minute = (name[3] - '0') * 10 + (name[4] - '0');
        if (hour < 24 && minute < 60)
            minutes.push_back(hour * 60 + minute);
    }
    // A formatted name read as a time gives its hour on the 12- or the 24-hour clock; the morning and the
    // afternoon minute of that reading are the candidates, and each counts when it is formatted to this name.
    if (const auto read = slotTime(name, format.read)) {
        // With "h:mm:ss tt", the name "12:30" reads as minute 750 and morning is 30. Both 30 and
        // 750 format to "12:30", so both are kept.
        const int morning = minuteOfDay(*read) % (kMinutesPerDay / 2);
        bool formatted = false;
        for (int candidate : {morning, morning + kMinutesPerDay / 2}) {
            if (formattedSlotName(timeOfMinute(candidate), format) == name) {
                minutes.push_back(candidate);
                formatted = true;
            }
        }
        // A name written under another format than today's stands for the time it reads as.
        if (!formatted)
            minutes.push_back(minuteOfDay(*read));
    }
    // slotHasPassed relies on this order to find the latest minute at the back. Duplicates arise
    // when the plain and the formatted reading agree.
    std::sort(minutes.begin(), minutes.end());
    minutes.erase(std::unique(minutes.begin(), minutes.end()), minutes.end());
    return minutes;
}

bool slotIsDue(const std::vector<int>& minutes, std::int64_t sinceMs, std::int64_t nowMs)
{
    for (int minute : minutes) {
        const std::int64_t begins = minute * kMillisecondsPerMinute;
        // The slot's minute must have begun by nowMs and must not have ended by sinceMs, so one
        // already running at sinceMs still counts. Both values are milliseconds of the same day; a
        // span across midnight is not handled here.
        if (begins <= nowMs && begins + kMillisecondsPerMinute > sinceMs)
            return true;
    }
    return false;
}

bool slotHasPassed(const std::vector<int>& minutes, TDateTime now)
{
    // Waits for the end of the latest minute: {30, 750} has passed from 12:31 on. Minute 1439 ends
    // at 24:00, so it never passes within its own day. The empty test must come before back().
    return !minutes.empty() && (minutes.back() + 1) * kMillisecondsPerMinute <= millisecondOfDay(now);
}

} // namespace core
