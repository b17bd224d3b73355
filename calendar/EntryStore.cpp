/*
 * Keeps the reminder entries in the registry: a key for each day, holding values whose name gives
 * the time and whose data is the text. LoadEntryDates lists the days up to today as date texts,
 * and HasPassedEntriesToday and CleanUpEntries turn those texts back into days to look at their
 * values. FindDueEntry picks the entry to alert, and PostponeEntry or DeleteEntry then acts on it.
 * The functions share the caller's registry component and move its RootKey and Key, so no caller
 * may count on its own selection surviving a call.
 */
#include "calendar/EntryStore.h"

#include "core/EntryNames.h"
#include "platform/Regional.h"
#include "platform/RegistryException.h"
#include "platform/Window.h"
#include "shared/RegistryEnhanced.h"

#include <algorithm>
#include <vector>

namespace {

// Leaves the component on the day's key; callers that need another key must select it again, but
// can rely on RootKey.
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

} // namespace

std::string EntryKeyName(core::TDateTime day)
{
    return core::entryKeyName(day);
}

// The path for work on a day's values. EntryKeyName gives just the last part, for deleting the
// day's key from its parent.
std::string EntryValueKey(core::TDateTime day)
{
    return core::entryDayKey(day);
}

// Reverses the date text written by LoadEntryDates. A text that does not read as a date gives
// nullopt, and the callers skip it.
std::optional<core::TDateTime> EntryDay(const std::string& dateText)
{
    try {
        return platform::strToDate(dateText);
    } catch (const core::EConvertError&) {
        return std::nullopt;
    }
}

bool EntryHasPassed(const std::string& slotName, core::TDateTime now, const core::SlotFormat& format)
{
    return core::slotHasPassed(core::slotMinutes(slotName, format), now);
}

// Returns at most one entry, the earliest due one that has a text. Errors from the registry pass
// through to the caller, so a failed look can be told from a look that found nothing.
std::optional<DueEntry> FindDueEntry(TRegistryEnhanced& Reg, core::TDateTime since, core::TDateTime now)
{
    const core::TDateTime today = core::dateOf(now);
    core::StringList names;
    Reg.RootKey = hkLocalMachine;
    Reg.Key = EntryValueKey(today);
    Reg.GetValueNames("", names);

    const core::SlotFormat format = platform::userSlotFormat();
    // Only today's key is searched, so a previous check from another day counts from midnight.
    // With since at 23:59:55 yesterday and now at 00:00:05, the span runs from 0 to 5000 ms.
    const std::int64_t sinceMs = core::dateOf(since) == today ? core::millisecondOfDay(since) : 0;
    const std::int64_t nowMs = core::millisecondOfDay(now);
    struct Due {
        int minute;
        std::string name;
    };
    std::vector<Due> due;
    for (std::string& name : names) {
        // A name can stand for more than one minute. The first due one is taken and the loop left,
        // so that an entry is listed once and its moved-from name is not used again.
        for (int minute : core::slotMinutes(name, format)) {
            if (core::slotIsDue({minute}, sinceMs, nowMs)) {
                due.push_back({minute, std::move(name)});
                break;
            }
        }
    }
    // Entries of the same minute keep the order in which the registry listed them.
    std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.minute < b.minute; });
    for (const Due& entry : due) {
        core::Variant value;
        Reg.ReadValue(entry.name, value);
        // An entry without text is passed over, so that it cannot hold back a later one that has
        // something to show.
        if (value.isString() && !value.asString().empty())
            return DueEntry{today, entry.name, value.asString()};
    }
    return std::nullopt;
}

// Writes the entry under its new time first and removes the old one last, so an error on the way
// leaves the old entry in place. Returns the new value name.
std::string PostponeEntry(TRegistryEnhanced& Reg, const DueEntry& entry, core::TDateTime when)
{
    const std::string name = core::slotName(when);
    const core::TDateTime day = core::dateOf(when);
    Reg.RootKey = hkLocalMachine;
    Reg.Key = EntryValueKey(day);
    Reg.WriteValue(name, core::Variant::string(entry.text));
    // The registry component skips a key it may not open without a word: the entry is read back to know
    // that it is there before the old one goes.
    core::Variant written;
    Reg.ReadValue(name, written);
    if (!written.isString() || written.asString() != entry.text)
        throw platform::ERegistryException::setDataFailed(name);
    // When the new time falls on the same day and name, the value just written is the old entry
    // itself, and deleting it would lose the reminder.
    if (day != entry.day || name != entry.name)
        DeleteEntry(Reg, entry);
    return name;
}

void DeleteEntry(TRegistryEnhanced& Reg, const DueEntry& entry)
{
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
            // Today's key is kept along with the earlier ones; later days are left out.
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

// Also sorts the caller's date list, whether or not a passed entry was found. The order is that of
// the texts, not of the calendar.
bool HasPassedEntriesToday(TRegistryEnhanced& Reg, core::StringList& entryDates)
{
    bool result = false;
    const core::TDateTime today = platform::today();
    core::StringList names;
    for (const std::string& text : entryDates) {
        const auto day = EntryDay(text);
        if (!day || *day != today)
            continue;
        listValueNames(Reg, today, names);
        const core::TDateTime now = platform::now();
        const core::SlotFormat format = platform::userSlotFormat();
        for (const std::string& name : names)
            if (EntryHasPassed(name, now, format))
                result = true;
    }
    platform::sortTextIgnoringCase(entryDates);
    return result;
}

void CleanUpEntries(TRegistryEnhanced& Reg, const core::StringList& entryDates, bool cleanUp)
{
    if (!cleanUp)
        return;
    core::StringList names;
    for (const std::string& text : entryDates) {
        try {
            const auto day = EntryDay(text);
            if (!day)
                continue;
            const std::string keyName = EntryKeyName(*day);
            listValueNames(Reg, *day, names);
            platform::sortTextIgnoringCase(names);
            // Read again for each day, so a clean-up that runs across midnight judges the
            // remaining days by the new date.
            const core::TDateTime today = platform::today();
            if (names.empty() || *day < today) {
                // Listing the names left the component on the day's own key; the deletion takes a
                // name below the entries key, so that one is selected first.
                Reg.Key = kEntriesKey;
                Reg.DeleteKey(keyName);
                continue;
            }
            // Today's key itself stays, and only values whose time has passed are removed, so
            // reminders still to come today survive.
            if (*day == today) {
                const core::TDateTime now = platform::now();
                const core::SlotFormat format = platform::userSlotFormat();
                for (const std::string& name : names) {
                    if (!EntryHasPassed(name, now, format))
                        continue;
                    // Has its own handler so that one refused value does not end the work on the
                    // day's other values.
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
