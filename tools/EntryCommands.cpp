/*
 * Adds, lists and deletes calendar entries directly in the registry, and turns a typed date or
 * time into the values those operations take. The two parsers try the fixed notation first and the
 * user's regional one second; their results pick the day's key and the minute within it. Because
 * one minute can be stored under several names, adding and deleting look entries up by minute, not
 * by exact name. Refused input and failed writes reach the caller as Failure, while odd day keys
 * met in listing are only noted on stderr.
 */
#include "tools/EntryCommands.h"

#include "core/EntryNames.h"
#include "core/SettingsKeys.h"
#include "platform/Regional.h"
#include "platform/RegistryKey.h"
#include "reminders/EntryStore.h"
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
    // A further digit after `max` of them makes the number too long instead of starting the next
    // field: with 4 to 4 digits, "20270" stops at 2027, sees the 0 and gives -1.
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
    // Nothing may follow the day, so "2027-03-01x" does not have the shape, while "2027-3-1" does.
    // Whether the day exists is left to parseEntryDate.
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
    // Seconds are optional, but anything after the minutes must be a colon and exactly two digits
    // that end the text.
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

[[noreturn]] void registryFailure(const std::string& what, LONG code)
{
    throw Failure(platform::registryFailureText(what, code));
}

// The names of a key's values that stand for `minute` under the user's time format.
std::vector<std::string> namesAt(const platform::RegistryKey& key, int minute, const core::SlotFormat& format)
{
    return EntryNamesAt(key.ValueNames(), minute, format);
}

// Minutes since midnight, with any seconds dropped: 14:05 is 50,700,000 ms, which gives 845.
int minuteOf(core::TDateTime time)
{
    return static_cast<int>(core::millisecondOfDay(time) / 60000);
}

// Prints one day's entries, ordered by their time; names that are no time come last.
int printDay(const platform::RegistryKey& key, const std::string& dayText)
{
    const core::SlotFormat format = platform::userSlotFormat();
    const std::vector<EntryName> rows = OrderEntryNames(key.ValueNames(), format);
    for (const EntryName& row : rows) {
        // A value that cannot be read as text still gets its row and still counts, so its day is
        // not reported as empty.
        const auto text = key.ReadString(row.name);
        std::printf("%s  %-5s  %s\n", dayText.c_str(), row.name.c_str(),
                    text ? text->c_str() : "(not a text)");
    }
    return static_cast<int>(rows.size());
}

} // namespace

core::TDateTime parseEntryDate(const std::string& text)
{
    core::TDateTime day = 0;
    // Text with the ISO shape is settled here: 2027-02-30 is refused at once and not retried as a
    // regional date. Only text without that shape goes to strToDate.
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
    // Checked after both branches, so a regional date is held to the same years as an ISO one.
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
    // Tests the value, not the notation: 14:05:00 passes, while 14:05:30 leaves a remainder of
    // 30000 ms and is refused.
    if (core::millisecondOfDay(time) % 60000 != 0)
        throw Failure("'" + text + "': entries are kept to the minute; leave out the seconds");
    return time;
}

void entryAdd(core::TDateTime day, core::TDateTime time, const std::string& text, bool replace)
{
    if (text.empty())
        throw Failure("the entry's text is empty");
    const std::string slot = core::slotName(time);
    const std::string keyPath = EntryValueKey(day);
    const platform::RegistryKey key = platform::RegistryKey::Create(HKEY_LOCAL_MACHINE, keyPath);
    if (!key)
        registryFailure("cannot create HKEY_LOCAL_MACHINE\\" + keyPath, key.Error());
    // The same minute may be stored under the name an older writer chose ("2:05:" for 14:05).
    const std::vector<std::string> existing = namesAt(key, minuteOf(time), platform::userSlotFormat());
    if (!replace && !existing.empty()) {
        const auto existingText = key.ReadString(existing.front());
        throw Failure("there is an entry at " + entryText(day, time) + " already: \"" +
                      existingText.value_or("") + "\"; delete it first, or add with --replace");
    }
    // The new text is written before the older names are removed, so a failed write leaves the
    // existing entries in place.
    if (const LONG rc = key.WriteString(slot, text); rc != ERROR_SUCCESS)
        registryFailure("cannot write the entry", rc);
    // `existing` was collected before the write and may contain the slot itself, which now holds
    // the new text and must stay. With both "14:05" and "2:05:" present for that minute, only
    // "2:05:" is deleted.
    for (const std::string& name : existing)
        if (name != slot)
            key.DeleteValue(name);
    std::printf("added %s: %s\n", entryText(day, time).c_str(), text.c_str());
}

void entryList(std::optional<core::TDateTime> day)
{
    if (day) {
        const int count =
            printDay(platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, EntryValueKey(*day)), isoText(*day));
        if (count == 0)
            std::printf("no entries on %s\n", isoText(*day).c_str());
        return;
    }
    const platform::RegistryKey entries = platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, kEntriesKey);
    if (!entries) {
        std::printf("no entries\n");
        return;
    }
    // Keeps the name for reopening the key and the number in unsigned form for sorting: a key
    // number of -1 becomes 4294967295 and so comes after the positive ones. The cast back when
    // printing restores the signed number.
    struct Day {
        std::uint32_t number;
        std::string name;
    };
    std::vector<Day> days;
    for (const std::string& name : entries.SubkeyNames()) {
        try {
            // Leaves out a name that does not parse and one that parses but differs from the name
            // built from its day. The notes go to stderr, apart from the listing, and the loop
            // carries on with the next key.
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
        count += printDay(platform::RegistryKey::Open(entries.get(), d.name),
                          isoText(core::entryKeyDay(static_cast<std::int32_t>(d.number))));
    }
    // A day key can exist without values, so the total of printed rows decides, not the number of
    // days.
    if (count == 0)
        std::printf("no entries\n");
}

void entryDelete(core::TDateTime day, core::TDateTime time)
{
    const std::string keyPath = EntryValueKey(day);
    platform::RegistryKey key = platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, keyPath, KEY_ALL_ACCESS);
    if (key.Error() == ERROR_FILE_NOT_FOUND)
        throw Failure("there is no entry at " + entryText(day, time));
    if (!key)
        registryFailure("cannot delete the entry at " + entryText(day, time), key.Error());
    const std::vector<std::string> names = namesAt(key, minuteOf(time), platform::userSlotFormat());
    if (names.empty())
        throw Failure("there is no entry at " + entryText(day, time));
    // Every name of the minute has to go, or the entry would still be listed under the one left. A
    // failure ends the loop, and names already deleted stay deleted.
    for (const std::string& name : names) {
        if (const LONG rc = key.DeleteValue(name); rc != ERROR_SUCCESS)
            registryFailure("cannot delete the entry at " + entryText(day, time), rc);
    }
    std::printf("deleted %s\n", entryText(day, time).c_str());
    // Other minutes may remain, so the names are read again. The handle is closed first because
    // Windows finishes removing a key only when its last handle is closed.
    if (key.ValueNames().empty() && key.SubkeyNames().empty()) {
        key.Close();
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyPath.c_str());
    }
}

} // namespace qxtool
