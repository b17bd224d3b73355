#include "tools/EntryCommands.h"

#include "calendar/EntryStore.h"
#include "core/EntryNames.h"
#include "platform/SystemError.h"
#include "platform/Handles.h"
#include "platform/Regional.h"
#include "tools/ToolErrors.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qxtool {

namespace {

// Reads "digits" of `min`..`max` characters at `pos`; -1 when there are none or too many.
int readNumber(const std::string& text, std::size_t& pos, std::size_t min, std::size_t max)
{
    std::size_t start = pos;
    int value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < max)
        value = value * 10 + (text[pos++] - '0');
    if (pos - start < min || (pos < text.size() && text[pos] >= '0' && text[pos] <= '9'))
        return -1;
    return value;
}

// 2027-03-01: year, month, day; nothing when the text does not have that shape.
std::optional<core::DateParts> isoDate(const std::string& text)
{
    std::size_t pos = 0;
    core::DateParts d;
    d.year = readNumber(text, pos, 4, 4);
    if (d.year < 0 || pos >= text.size() || text[pos++] != '-')
        return std::nullopt;
    d.month = readNumber(text, pos, 1, 2);
    if (d.month < 0 || pos >= text.size() || text[pos++] != '-')
        return std::nullopt;
    d.day = readNumber(text, pos, 1, 2);
    if (d.day < 0 || pos != text.size())
        return std::nullopt;
    return d;
}

// 14:05 or 14:05:00 on the 24-hour clock; nothing when the text does not have that shape.
std::optional<core::TimeParts> isoTime(const std::string& text)
{
    std::size_t pos = 0;
    core::TimeParts t;
    t.hour = readNumber(text, pos, 1, 2);
    if (t.hour < 0 || pos >= text.size() || text[pos++] != ':')
        return std::nullopt;
    t.minute = readNumber(text, pos, 2, 2);
    if (t.minute < 0)
        return std::nullopt;
    if (pos < text.size()) {
        if (text[pos++] != ':')
            return std::nullopt;
        t.second = readNumber(text, pos, 2, 2);
        if (t.second < 0 || pos != text.size())
            return std::nullopt;
    }
    return t;
}

std::string isoText(core::TDateTime day)
{
    return core::formatDateTime("yyyy-MM-dd", day);
}

std::string entryText(core::TDateTime day, core::TDateTime time)
{
    return isoText(day) + " " + core::formatDateTime("HH:mm", time);
}

std::string dayKey(core::TDateTime day)
{
    return EntryValueKey(day);
}

[[noreturn]] void registryFailure(const std::string& what, LONG code)
{
    throw Failure(what + ": " + platform::systemErrorText(static_cast<DWORD>(code)));
}

// The REG_SZ text of a value; nothing for a value that is no text.
std::optional<std::string> readText(HKEY key, const std::string& name)
{
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    std::string data(size, '\0');
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    data.resize(std::min<std::size_t>(size, data.find('\0')));
    return data;
}

// The names of a key's values, or of its subkeys (value names run to 16383 characters,
// key names to 255).
std::vector<std::string> namesIn(HKEY key, bool subkeys)
{
    std::vector<std::string> names;
    char name[16384];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        const LONG rc = subkeys ? RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr)
                                : RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    return names;
}

std::vector<std::string> valueNames(HKEY key)
{
    return namesIn(key, false);
}

std::vector<std::string> subkeyNames(HKEY key)
{
    return namesIn(key, true);
}

// The names of a key's values that stand for `minute` under the user's time format.
std::vector<std::string> namesAt(HKEY key, int minute, const core::SlotFormat& format)
{
    return EntryNamesAt(valueNames(key), minute, format);
}

int minuteOf(core::TDateTime time)
{
    return static_cast<int>(core::millisecondOfDay(time) / 60000);
}

// Prints one day's entries, ordered by their time; names that are no time come last.
int printDay(HKEY key, const std::string& dayText)
{
    const core::SlotFormat format = platform::userSlotFormat();
    const std::vector<EntryName> rows = OrderEntryNames(valueNames(key), format);
    for (const EntryName& row : rows) {
        const auto text = readText(key, row.name);
        std::printf("%s  %-5s  %s\n", dayText.c_str(), row.name.c_str(),
                    text ? text->c_str() : "(not a text)");
    }
    return static_cast<int>(rows.size());
}

} // namespace

core::TDateTime parseEntryDate(const std::string& text)
{
    core::TDateTime day = 0;
    if (auto d = isoDate(text)) {
        auto encoded = core::tryEncodeDate(d->year, d->month, d->day);
        if (!encoded)
            throw Failure("'" + text + "' is not a valid date");
        day = *encoded;
    } else {
        try {
            day = platform::strToDate(text);
        } catch (const core::EConvertError&) {
            throw Failure("'" + text +
                          "' is not a date; write it as 2027-03-01 or in your short date format (" +
                          platform::userRegionalFormats().shortDate + ")");
        }
    }
    const int year = core::decodeDate(day).year;
    if (year < core::kDosFirstYear || year > core::kDosLastYear)
        throw Failure("'" + text + "': calendar keeps entries only for days from 1980 to 2099");
    return day;
}

core::TDateTime parseEntryTime(const std::string& text)
{
    core::TDateTime time = 0;
    if (auto t = isoTime(text)) {
        auto encoded = core::tryEncodeTime(t->hour, t->minute, t->second);
        if (!encoded)
            throw Failure("'" + text + "' is not a valid time");
        time = *encoded;
    } else {
        try {
            time = platform::strToTime(text);
        } catch (const core::EConvertError&) {
            throw Failure("'" + text + "' is not a time; write it as 14:05 or in your time format (" +
                          platform::userRegionalFormats().longTime + ")");
        }
    }
    if (core::millisecondOfDay(time) % 60000 != 0)
        throw Failure("'" + text + "': entries are kept to the minute; leave out the seconds");
    return time;
}

void entryAdd(core::TDateTime day, core::TDateTime time, const std::string& text, bool replace)
{
    if (text.empty())
        throw Failure("the entry's text is empty");
    const std::string slot = core::slotName(time);
    const std::string keyPath = dayKey(day);
    platform::RegKey key;
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    if (rc != ERROR_SUCCESS)
        registryFailure("cannot create HKEY_LOCAL_MACHINE\\" + keyPath, rc);
    // The same minute may be stored under the name an older writer chose ("2:05:" for 14:05).
    const std::vector<std::string> existing = namesAt(key.get(), minuteOf(time), platform::userSlotFormat());
    if (!replace && !existing.empty()) {
        const auto existingText = readText(key.get(), existing.front());
        throw Failure("there is an entry at " + entryText(day, time) + " already: \"" +
                      existingText.value_or("") + "\"; delete it first, or add with --replace");
    }
    rc = RegSetValueExA(key.get(), slot.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1));
    if (rc != ERROR_SUCCESS)
        registryFailure("cannot write the entry", rc);
    for (const std::string& name : existing)
        if (name != slot)
            RegDeleteValueA(key.get(), name.c_str());
    std::printf("added %s: %s\n", entryText(day, time).c_str(), text.c_str());
}

void entryList(std::optional<core::TDateTime> day)
{
    if (day) {
        platform::RegKey key;
        int count = 0;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, dayKey(*day).c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS)
            count = printDay(key.get(), isoText(*day));
        if (count == 0)
            std::printf("no entries on %s\n", isoText(*day).c_str());
        return;
    }
    platform::RegKey entries;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kEntriesKey, 0, KEY_READ, entries.put()) != ERROR_SUCCESS) {
        std::printf("no entries\n");
        return;
    }
    struct Day {
        std::uint32_t number;
        std::string name;
    };
    std::vector<Day> days;
    for (const std::string& name : subkeyNames(entries.get())) {
        try {
            const std::int32_t number = core::parseEntryKeyNumber(name);
            const core::TDateTime date = core::entryKeyDay(number);
            if (core::entryKeyName(date) != name)
                std::fprintf(stderr,
                             "qxtool: note: key %s is not the name calendar looks up for %s; its entries "
                             "are never shown\n",
                             name.c_str(), isoText(date).c_str());
            else
                days.push_back({static_cast<std::uint32_t>(number), name});
        } catch (const core::EConvertError&) {
            std::fprintf(stderr,
                         "qxtool: note: key %s under Entries names no day; calendar stops reading the "
                         "entry days when it meets it\n",
                         name.c_str());
        }
    }
    std::sort(days.begin(), days.end(), [](const Day& a, const Day& b) { return a.number < b.number; });
    int count = 0;
    for (const Day& d : days) {
        platform::RegKey key;
        if (RegOpenKeyExA(entries.get(), d.name.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS)
            count += printDay(key.get(), isoText(core::entryKeyDay(static_cast<std::int32_t>(d.number))));
    }
    if (count == 0)
        std::printf("no entries\n");
}

void entryDelete(core::TDateTime day, core::TDateTime time)
{
    const std::string keyPath = dayKey(day);
    platform::RegKey key;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_ALL_ACCESS, key.put());
    if (rc == ERROR_FILE_NOT_FOUND)
        throw Failure("there is no entry at " + entryText(day, time));
    if (rc != ERROR_SUCCESS)
        registryFailure("cannot delete the entry at " + entryText(day, time), rc);
    const std::vector<std::string> names = namesAt(key.get(), minuteOf(time), platform::userSlotFormat());
    if (names.empty())
        throw Failure("there is no entry at " + entryText(day, time));
    for (const std::string& name : names) {
        rc = RegDeleteValueA(key.get(), name.c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
            registryFailure("cannot delete the entry at " + entryText(day, time), rc);
    }
    std::printf("deleted %s\n", entryText(day, time).c_str());
    if (valueNames(key.get()).empty() && subkeyNames(key.get()).empty()) {
        key.reset();
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyPath.c_str());
    }
}

} // namespace qxtool
