#include "calendar/EntryStore.h"

#include "core/EntryNames.h"
#include "platform/Regional.h"
#include "platform/Window.h"
#include "shared/RegistryEnhanced.h"

namespace {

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

std::string EntryValueKey(core::TDateTime day)
{
    return std::string(kEntriesKey) + "\\" + EntryKeyName(day);
}

std::optional<core::TDateTime> EntryDay(const std::string& dateText)
{
    try {
        return platform::strToDate(dateText);
    } catch (const core::EConvertError&) {
        return std::nullopt;
    }
}

std::optional<core::TDateTime> EntrySlotTime(const std::string& slotName)
{
    return core::slotTime(slotName, platform::userTimeReadFormat());
}

bool EntryHasPassed(const std::string& slotName, core::TDateTime now)
{
    const auto slot = EntrySlotTime(slotName);
    return slot && core::slotHasPassed(*slot, now);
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
        listValueNames(Reg, today, names);
        const core::TDateTime now = platform::now();
        for (const std::string& name : names)
            if (EntryHasPassed(name, now))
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
            const core::TDateTime today = platform::today();
            if (names.empty() || *day < today) {
                Reg.Key = kEntriesKey;
                Reg.DeleteKey(keyName);
                continue;
            }
            if (*day == today) {
                const core::TDateTime now = platform::now();
                for (const std::string& name : names) {
                    if (!EntryHasPassed(name, now))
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
