#pragma once

#include "RegionalScope.h"
#include "RegistryFixture.h"

#include "core/DateTime.h"
#include "core/EntryNames.h"
#include "core/RepeatRule.h"
#include "platform/Regional.h"
#include "reminders/CalendarSettings.h"
#include "reminders/EntryStore.h"
#include "shared/RegistryEnhanced.h"

#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace qxtest {

// Every entry of the store as "2027-03-08 14:00" -> text, read from the registry itself.
inline std::map<std::string, std::string> storedEntries(TRegistryEnhanced& reg)
{
    std::map<std::string, std::string> all;
    for (core::TDateTime day : EntryDaysWithValues(reg))
        for (const StoredEntry& e : ReadDayEntries(reg, day, platform::userSlotFormat()))
            all[core::dayText(core::minuteOf(day)) + " " + e.name] = e.text;
    return all;
}

// The calendar reads fixed paths under HKEY_LOCAL_MACHINE: the settings key is the test's scratch key,
// the entries lie below it.
inline constexpr const char* kCalendarPath = "Software\\Vondrel\\Qornex\\Settings\\Calendar";

// Sets the instant that platform::now() gives for one test; the system clock comes back afterwards.
class ClockScope {
public:
    explicit ClockScope(core::TDateTime instant) { set(instant); }
    ~ClockScope() { platform::setClock({}); }
    ClockScope(const ClockScope&) = delete;
    ClockScope& operator=(const ClockScope&) = delete;
    void set(core::TDateTime instant)
    {
        platform::setClock([instant] { return instant; });
    }
};

// The calendar's settings key as a scratch key, with helpers for the entries below it.
class CalendarKey : public ScratchKey {
public:
    CalendarKey() : ScratchKey(HKEY_LOCAL_MACHINE, kCalendarPath) {}

    static std::string dayKey(const std::string& subkeyName) { return "Entries\\" + subkeyName; }
    static std::string dayKey(core::TDateTime day) { return dayKey(core::entryKeyName(day)); }

    void addEntry(core::TDateTime day, const std::string& slot, const std::string& text) const
    {
        setString(dayKey(day), slot, text);
    }
    void addEntry(const std::string& subkeyName, const std::string& slot, const std::string& text) const
    {
        setString(dayKey(subkeyName), slot, text);
    }

    // Names of the day subkeys, and of one day's values, as the registry holds them.
    std::set<std::string> daySubkeys() const { return names(pathTo("Entries"), true); }
    std::set<std::string> slots(core::TDateTime day) const { return names(pathTo(dayKey(day)), false); }
    std::set<std::string> slots(const std::string& subkeyName) const
    {
        return names(pathTo(dayKey(subkeyName)), false);
    }

private:
    std::set<std::string> names(const std::string& path, bool keys) const
    {
        std::set<std::string> result;
        platform::RegKey key;
        if (RegOpenKeyExA(root(), path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
            return result;
        for (DWORD i = 0;; ++i) {
            char name[256];
            DWORD size = sizeof name;
            const LONG r = keys
                               ? RegEnumKeyExA(key.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr)
                               : RegEnumValueA(key.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr);
            if (r != ERROR_SUCCESS)
                break;
            result.insert(std::string(name, size));
        }
        return result;
    }
};

// Gives a key of HKEY_LOCAL_MACHINE other access rules, and full access back when it ends, so that the
// fixture can look at the key and remove it.
class KeyAccessScope {
public:
    KeyAccessScope(std::string path, const char* rules) : m_path(std::move(path)) { set(rules); }
    ~KeyAccessScope() { restore(); }
    KeyAccessScope(const KeyAccessScope&) = delete;
    KeyAccessScope& operator=(const KeyAccessScope&) = delete;
    void restore()
    {
        if (m_set)
            set("D:(A;;KA;;;WD)");
        m_set = false;
    }

private:
    void set(const char* rules)
    {
        platform::RegKey key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_path.c_str(), 0, WRITE_DAC, key.put()), ERROR_SUCCESS);
        PSECURITY_DESCRIPTOR sd = nullptr;
        ASSERT_TRUE(
            ConvertStringSecurityDescriptorToSecurityDescriptorA(rules, SDDL_REVISION_1, &sd, nullptr));
        EXPECT_EQ(RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
        LocalFree(sd);
        m_set = true;
    }
    std::string m_path;
    bool m_set = false;
};

} // namespace qxtest
