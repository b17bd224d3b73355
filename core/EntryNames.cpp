#include "core/EntryNames.h"

#include <limits>

namespace core {

std::int32_t entryKeyNumber(int year, int month, int day)
{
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

std::string invalidIntegerMessage(std::string_view text)
{
    return "'" + std::string(text) + "' is not a valid integer value";
}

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
        if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            throw EConvertError(invalidIntegerMessage(name));
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max())
        throw EConvertError(invalidIntegerMessage(name));
    return static_cast<std::int32_t>(value);
}

bool entryKeyNotAfter(std::int32_t number, std::int32_t todayNumber)
{
    return static_cast<std::uint32_t>(number) <= static_cast<std::uint32_t>(todayNumber);
}

TDateTime entryKeyDay(std::int32_t number)
{
    return dateOf(dosDateTimeToDateTime(static_cast<std::uint32_t>(number)));
}

std::optional<TDateTime> slotTime(std::string_view slotName, const TimeReadFormat& format)
{
    std::string text(slotName);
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

bool slotHasPassed(TDateTime slot, TDateTime now)
{
    return millisecondOfDay(slot) < millisecondOfDay(now);
}

} // namespace core
