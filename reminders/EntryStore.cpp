/*
 * Keeps the calendar's entries in the registry, with a subkey per day and a value per entry. The
 * readers list a day's value names, turn them into minutes of the day with core::slotMinutes, and
 * order, filter or match on those minutes. The functions share the caller's TRegistryEnhanced and
 * point its RootKey and Key at what they need, so a call may leave Key somewhere else.
 * LoadEntryDates fills the list of day texts that HasPassedEntriesToday, PassedEntries and
 * CleanUpEntries then work through. PostponeEntry, DeleteEntry and CleanUpEntries take the
 * settings lock themselves, while WriteEntry and EraseEntry take none.
 */
#include "reminders/EntryStore.h"

#include "core/EntryNames.h"
#include "platform/Regional.h"
#include "platform/RegistryException.h"
#include "platform/RegistryKey.h"
#include "platform/SystemError.h"
#include "platform/SettingsLock.h"
#include "platform/Window.h"
#include "shared/RegistryEnhanced.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

namespace {

// The clean-up runs as calendar ends, often at a logoff: it waits for the settings lock only briefly, and
// what it leaves is cleaned up the next time.
constexpr DWORD kCleanUpPatienceMs = 5000;

// The settings lock for calendar's own writes; nothing when it cannot be had in `patienceMs`.
platform::SettingsLock lockForEntries(DWORD patienceMs)
{
    // An exception while taking the lock ends as an empty lock too, so callers have a single
    // condition to test.
    try {
        return platform::SettingsLock::take(patienceMs, {},
                                            platform::SettingsLock::Waiting::answeringWindows);
    } catch (const std::exception&) {
        return {};
    }
}

// Leaves Reg at the day's key, and ReadDayEntries relies on that to read the values afterwards. A
// failure looks the same as a day without entries, so a step that deletes on an empty answer must
// use listValueNamesOrRaise instead.
void listValueNames(TRegistryEnhanced& Reg, core::TDateTime day, core::StringList& names)
{
    names.clear();
    Reg.RootKey = hkLocalMachine;
    Reg.Key = EntryValueKey(day);
    try {
        Reg.GetValueNames("", names);
    } catch (const std::exception&) {
        names.clear();
    }
}

// The value names of a day's key, for a step that deletes on what it finds. A missing key holds none. A key
// that is there but does not open with the component's access raises: its entries are unknown, and an
// empty answer would have the day deleted with them.
core::StringList listValueNamesOrRaise(const TRegistryEnhanced& Reg, core::TDateTime day)
{
    // The key is opened directly and not through the component, because the error code is needed
    // to tell a missing key from a refused one. The access mask comes from Reg, so the answer
    // matches what the component itself could open.
    const platform::RegistryKey key = platform::RegistryKey::Open(rootKeyHandle(hkLocalMachine),
                                                                  EntryValueKey(day), accessMask(Reg.Access));
    if (!key && key.Error() == ERROR_FILE_NOT_FOUND)
        return {};
    if (!key)
        throw platform::ERegistryException("Cannot list the entries of " + platform::dateText(day) + ": " +
                                           platform::systemErrorText(key.Error()));
    return key.ValueNames();
}

} // namespace

std::string EntryKeyName(core::TDateTime day)
{
    return core::entryKeyName(day);
}

std::string EntryValueKey(core::TDateTime day)
{
    return core::entryDayKey(day);
}

std::optional<core::TDateTime> EntryDay(const std::string& dateText)
{
    try {
        // The text is read under the user's regional settings, the counterpart of
        // platform::dateText, which LoadEntryDates uses to write these texts.
        return platform::strToDate(dateText);
    } catch (const core::EConvertError&) {
        return std::nullopt;
    }
}

bool EntryHasPassed(const std::string& slotName, core::TDateTime now, const core::SlotFormat& format)
{
    // Only the name and the present time go in, not the entry's day. Callers must first make sure
    // that the entry belongs to today, as CleanUpEntries and PassedEntries do.
    return core::slotHasPassed(core::slotMinutes(slotName, format), now);
}

std::optional<DueEntry> FindDueEntry(TRegistryEnhanced& Reg, core::TDateTime since, core::TDateTime now)
{
    const core::TDateTime today = core::dateOf(now);
    core::StringList names;
    Reg.RootKey = hkLocalMachine;
    Reg.Key = EntryValueKey(today);
    // Listed without listValueNames, which would swallow a registry failure that the caller is to
    // see.
    Reg.GetValueNames("", names);

    const core::SlotFormat format = platform::userSlotFormat();
    // A previous check on another day counts as one at midnight. With `since` at 23:59:30
    // yesterday and `now` at 00:00:10, the span runs from 0 to 10000 ms of today.
    const std::int64_t sinceMs = core::dateOf(since) == today ? core::millisecondOfDay(since) : 0;
    const std::int64_t nowMs = core::millisecondOfDay(now);
    struct Due {
        int minute;
        std::string name;
    };
    std::vector<Due> due;
    for (std::string& name : names) {
        // A name can stand for two minutes, such as 125 and 845 for "2:05:", and each is tested on
        // its own. The first due one places the entry in the order. The break is needed because
        // the name has been moved into the list and must not be used again.
        for (int minute : core::slotMinutes(name, format)) {
            if (core::slotIsDue({minute}, sinceMs, nowMs)) {
                due.push_back({minute, std::move(name)});
                break;
            }
        }
    }
    // The stable sort leaves names of the same minute in the order in which the registry listed
    // them.
    std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.minute < b.minute; });
    // Data is read only for due names, earliest first. An entry with empty or non-text data is
    // passed over, so it does not hide a later one that has a text.
    for (const Due& entry : due) {
        core::Variant value;
        Reg.ReadValue(entry.name, value);
        if (value.isString() && !value.asString().empty())
            return DueEntry{today, entry.name, value.asString()};
    }
    return std::nullopt;
}

std::vector<EntryName> OrderEntryNames(std::vector<std::string> names, const core::SlotFormat& format)
{
    std::vector<EntryName> ordered;
    ordered.reserve(names.size());
    for (std::string& name : names)
        ordered.push_back({std::move(name), {}});
    // The minutes are worked out once per name before sorting, so the comparison does not have to
    // parse names again.
    for (EntryName& entry : ordered)
        entry.minutes = core::slotMinutes(entry.name, format);
    std::stable_sort(ordered.begin(), ordered.end(), [](const EntryName& a, const EntryName& b) {
        // Two names without minutes compare as equal, which keeps the ordering consistent for the
        // sort. Names with first minutes 540, none and 510 come out as 510, 540, none.
        if (!a.minutes.empty() && !b.minutes.empty())
            return a.minutes.front() < b.minutes.front();
        return !a.minutes.empty() && b.minutes.empty();
    });
    return ordered;
}

std::vector<std::string> EntryNamesAt(const std::vector<std::string>& names, int minute,
                                      const core::SlotFormat& format)
{
    std::vector<std::string> found;
    for (const std::string& name : names) {
        // All the minutes of a name are searched, not just the first: minute 845 has to find
        // "2:05:", whose first minute is 125.
        const std::vector<int> minutes = core::slotMinutes(name, format);
        if (std::find(minutes.begin(), minutes.end(), minute) != minutes.end())
            found.push_back(name);
    }
    return found;
}

std::vector<StoredEntry> ReadDayEntries(TRegistryEnhanced& Reg, core::TDateTime day,
                                        const core::SlotFormat& format)
{
    core::StringList names;
    // This also sets Reg.Key to the day, which the ReadValue calls below depend on.
    listValueNames(Reg, day, names);
    std::vector<StoredEntry> entries;
    for (EntryName& entry : OrderEntryNames({names.begin(), names.end()}, format)) {
        core::Variant value;
        Reg.ReadValue(entry.name, value);
        // Worked out before the entry is built, so that a value of another type is still listed,
        // with an empty text and the flag off.
        const bool isText = value.isString();
        entries.push_back(
            {std::move(entry.name), std::move(entry.minutes), isText ? value.asString() : "", isText});
    }
    return entries;
}

std::vector<StoredEntry> ReadDayEntries(const platform::RegistryKey& key, const core::SlotFormat& format)
{
    if (!key)
        return {};
    LONG error = ERROR_SUCCESS;
    std::vector<platform::NamedRegistryValue> values = key.Values(error);
    // An error raises even if some values were read, since a partial list would pass for the whole
    // day.
    if (error != ERROR_SUCCESS)
        throw platform::ERegistryException(
            platform::registryFailureText("Cannot list a day's entries", error));
    std::vector<std::string> names;
    names.reserve(values.size());
    for (const platform::NamedRegistryValue& value : values)
        names.push_back(value.name);
    // The map points into `values`, which must therefore stay unchanged until the loop below has
    // ended. It is needed because ordering the names loses their positions in that list.
    std::map<std::string, const platform::RegistryValue*> byName;
    for (const platform::NamedRegistryValue& value : values)
        byName.emplace(value.name, &value.value);
    std::vector<StoredEntry> entries;
    entries.reserve(values.size());
    for (EntryName& entry : OrderEntryNames(std::move(names), format)) {
        // The lookup has to come before the name is moved into the result.
        const platform::RegistryValue* value = byName[entry.name];
        const bool isText = value && (value->type == REG_SZ || value->type == REG_EXPAND_SZ);
        std::string text;
        if (isText) {
            text.assign(reinterpret_cast<const char*>(value->data.data()), value->data.size());
            // Registry text usually carries its terminating zero in the data, but need not. The
            // text is cut at the first zero, so the three bytes 'A', 'B', 0 give "AB"; without a
            // zero, find returns npos and the full size is kept.
            text.resize(std::min(text.find('\0'), text.size()));
        }
        entries.push_back({std::move(entry.name), std::move(entry.minutes), std::move(text), isText});
    }
    return entries;
}

std::vector<core::TDateTime> EntryDaysWithValues(TRegistryEnhanced& Reg)
{
    core::StringList keys;
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kEntriesKey;
    Reg.GetKeyNames("", keys);
    std::vector<core::TDateTime> days;
    core::StringList names;
    for (const std::string& key : keys) {
        try {
            // A subkey name that does not convert raises EConvertError, which skips that key
            // alone. Other errors leave the function.
            const core::TDateTime day = core::entryKeyDay(core::parseEntryKeyNumber(key));
            // Only the key that the day's name leads to is read by the programs.
            if (EntryKeyName(day) != key)
                continue;
            // A day whose values cannot be listed comes back empty here and is left out like an
            // empty one.
            listValueNames(Reg, day, names);
            if (!names.empty())
                days.push_back(day);
        } catch (const core::EConvertError&) {
            // A key that names no day holds no entry that anyone reads.
        }
    }
    return days;
}

std::string WriteEntry(TRegistryEnhanced& Reg, core::TDateTime day, core::TDateTime time,
                       const std::string& text)
{
    // The name depends only on the time, so two entries for the same slot of a day share one value
    // name. This function does not look for an entry already there; a caller that must keep it has
    // to check first.
    const std::string name = core::slotName(time);
    Reg.RootKey = hkLocalMachine;
    Reg.Key = EntryValueKey(day);
    Reg.WriteValue(name, core::Variant::string(text));
    // The registry component skips a key it may not open without a word: the entry is read back to know
    // that it is there.
    core::Variant written;
    Reg.ReadValue(name, written);
    // The text is compared as well as the type, because an older value of the same name would
    // otherwise pass for the new one after a skipped write.
    if (!written.isString() || written.asString() != text)
        throw platform::ERegistryException::setDataFailed(name);
    return name;
}

void EraseEntry(TRegistryEnhanced& Reg, core::TDateTime day, const std::string& name)
{
    Reg.RootKey = hkLocalMachine;
    Reg.Key = EntryValueKey(day);
    Reg.DeleteValue(name);
    // The day is listed again to learn whether the delete took effect, and the same list then
    // decides whether the key can go.
    const core::StringList names = listValueNamesOrRaise(Reg, day);
    if (std::find(names.begin(), names.end(), name) != names.end())
        throw std::runtime_error("Cannot delete the entry \"" + name + "\"");
    if (names.empty()) {
        core::StringList subkeys;
        Reg.Key = EntryValueKey(day);
        Reg.GetKeyNames("", subkeys);
        // A day key that still has subkeys is kept, even with no value left in it.
        if (subkeys.empty()) {
            // DeleteKey takes a name below the current Key, so Key has to move up to the parent
            // first.
            Reg.Key = kEntriesKey;
            Reg.DeleteKey(EntryKeyName(day));
        }
    }
}

std::string PostponeEntry(TRegistryEnhanced& Reg, const DueEntry& entry, core::TDateTime when)
{
    // Held across both the write and the delete. DeleteEntry takes the lock again inside this one,
    // so the lock has to allow nested takes in the same program.
    const platform::SettingsLock lock = lockForEntries(platform::kSettingsLockPatienceMs);
    if (!lock)
        throw std::runtime_error("Another program is changing the settings; the entry stays at its time.");
    const core::TDateTime day = core::dateOf(when);
    const std::string name = WriteEntry(Reg, day, when, entry.text);
    // When day and name are unchanged, the write has replaced the old value in place, and deleting
    // it would remove the entry just written.
    if (day != entry.day || name != entry.name)
        DeleteEntry(Reg, entry);
    return name;
}

void DeleteEntry(TRegistryEnhanced& Reg, const DueEntry& entry)
{
    const platform::SettingsLock lock = lockForEntries(platform::kSettingsLockPatienceMs);
    if (!lock)
        return;
    try {
        Reg.RootKey = hkLocalMachine;
        Reg.Key = EntryValueKey(entry.day);
        Reg.DeleteValue(entry.name);
    } catch (const std::exception&) {
        // The checks that follow find the entry again.
    }
}

void LoadEntryDates(TRegistryEnhanced& Reg, core::StringList& entryDates, const ErrorReporter& report)
{
    entryDates.clear();
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kEntriesKey;
    core::StringList names;
    try {
        Reg.GetKeyNames("", names);
    } catch (const std::exception&) {
        names.clear();
    }

    const std::int32_t today = core::entryKeyNumber(platform::today());
    try {
        for (const std::string& name : names) {
            const std::int32_t number = core::parseEntryKeyNumber(name);
            // The number is compared before it is decoded, so a later number that is no valid date
            // is passed over without an error.
            if (!core::entryKeyNotAfter(number, today))
                continue;
            entryDates.push_back(platform::dateText(core::entryKeyDay(number)));
        }
    } catch (const core::EConvertError& error) {
        if (report)
            report(error);
        else
            platform::reportException(error);
    }
}

bool HasPassedEntriesToday(TRegistryEnhanced& Reg, core::StringList& entryDates)
{
    bool result = false;
    const core::TDateTime today = platform::today();
    core::StringList names;
    for (const std::string& text : entryDates) {
        const auto day = EntryDay(text);
        if (!day || *day != today)
            continue;
        // A day that cannot be listed gives no names and so counts as having nothing passed.
        listValueNames(Reg, today, names);
        const core::TDateTime now = platform::now();
        const core::SlotFormat format = platform::userSlotFormat();
        for (const std::string& name : names)
            if (EntryHasPassed(name, now, format))
                result = true;
    }
    // Done after the loop, and whether or not anything has passed. PassedEntries lists the days in
    // the order that this leaves.
    platform::sortTextIgnoringCase(entryDates);
    return result;
}

void CleanUpEntries(TRegistryEnhanced& Reg, const core::StringList& entryDates, bool cleanUp,
                    const ErrorReporter& report)
{
    if (!cleanUp)
        return;
    const platform::SettingsLock lock = lockForEntries(kCleanUpPatienceMs);
    if (!lock)
        return;
    bool reported = false;
    for (const std::string& text : entryDates) {
        try {
            const auto day = EntryDay(text);
            if (!day)
                continue;
            const std::string keyName = EntryKeyName(*day);
            core::StringList names;
            try {
                // The raising variant is essential here: an empty list leads to the deletion of
                // the whole day key below.
                names = listValueNamesOrRaise(Reg, *day);
            } catch (const platform::ERegistryException& error) {
                // The day's entries are unknown: the day stays whole, and one report says so.
                if (!reported) {
                    if (report)
                        report(error);
                    else
                        platform::reportException(error);
                }
                reported = true;
                continue;
            }
            platform::sortTextIgnoringCase(names);
            const core::TDateTime today = platform::today();
            Reg.RootKey = hkLocalMachine;
            // An empty key goes whatever its day is. A day after today that has values matches
            // neither branch and stays.
            if (names.empty() || *day < today) {
                Reg.Key = kEntriesKey;
                Reg.DeleteKey(keyName);
                continue;
            }
            // Today's key stays even if its last value is deleted here; a later clean-up that
            // lists the day finds it empty and removes it.
            if (*day == today) {
                const core::TDateTime now = platform::now();
                const core::SlotFormat format = platform::userSlotFormat();
                for (const std::string& name : names) {
                    // A name that is no time never passes, so it stays today and goes with the
                    // whole key once the day is over.
                    if (!EntryHasPassed(name, now, format))
                        continue;
                    try {
                        Reg.Key = EntryValueKey(*day);
                        Reg.DeleteValue(name);
                    } catch (const std::exception&) {
                        // A value that cannot be deleted stays for the next clean-up.
                    }
                }
            }
        } catch (const std::exception&) {
            // This day stays as it is; the clean-up goes on with the next one.
        }
    }
}

namespace {

// The data of a value as the warning lists it: a text as it is, a number in decimal, anything else empty.
std::string entryDataText(TRegistryEnhanced& Reg, const std::string& name)
{
    // Reads from the key that PassedEntries has set on Reg. A failed read gives an empty text, so
    // the entry still gets its row.
    try {
        core::Variant value;
        Reg.ReadValue(name, value);
        return value.text();
    } catch (const std::exception&) {
    }
    return {};
}

} // namespace

std::vector<PassedEntry> PassedEntries(TRegistryEnhanced& Reg, const core::StringList& entryDates,
                                       core::TDateTime now, const core::SlotFormat& format)
{
    std::vector<PassedEntry> rows;
    const core::TDateTime today = core::dateOf(now);
    for (const std::string& dateText : entryDates) {
        const auto day = EntryDay(dateText);
        if (!day)
            continue;
        core::StringList names;
        // Key has to stay at this day until its rows are built, because entryDataText reads
        // through it.
        Reg.RootKey = hkLocalMachine;
        Reg.Key = EntryValueKey(*day);
        try {
            Reg.GetValueNames("", names);
        } catch (const std::exception&) {
            names.clear();
        }
        platform::sortTextIgnoringCase(names);
        for (const std::string& name : names) {
            // The time is tested for today alone, and any other day is listed in full. The list
            // must therefore hold no day after today, which is how LoadEntryDates fills it.
            if (*day == today && !EntryHasPassed(name, now, format))
                continue;
            rows.push_back({dateText, name, entryDataText(Reg, name)});
        }
    }
    return rows;
}
