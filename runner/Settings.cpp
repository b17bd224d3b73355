/*
 * Fills the settings record from the registry. LoadSettings resets the record and then reads it
 * group by group: flags go through the tables below and carry their own key, while the other
 * values come through Reg, whose RootKey and Key must be set before each group. Text, ages and
 * numbers that are absent or of the wrong type fall back to a default, whereas a flag of the wrong
 * type raises an error. The remaining functions test for a registry value, list a key's string
 * values and sort them.
 */
#include "runner/Settings.h"

#include "core/DateTime.h"
#include "core/TextNumber.h"
#include "platform/Handles.h"
#include "platform/Regional.h"

#include <algorithm>

// Shared by the whole run; LoadSettings replaces its contents completely.
TRunnerSettings RunnerSettings;

namespace {

constexpr std::size_t kUserNameLimit = 100;
constexpr std::size_t kPathLimit = 255;

// One flag of the settings table: where it is stored and the field it fills.
struct FlagRow {
    // Binding a reference does not read the string, so the tables do not depend on the key strings
    // being constructed first.
    const std::string& key;
    const char* name;
    // A pointer to member, so one table can fill whichever record readFlags is given.
    std::uint8_t TRunnerSettings::*field;
};

// The flags, in the order of the settings table, in the groups between which
// the other settings are read.
const FlagRow kLogonFlags[] = {
    {kSettingsKey, "ClearUserName", &TRunnerSettings::ClearUserName},
    {kSettingsKey, "LogUsers", &TRunnerSettings::LogUsers},
    {kSettingsKey, "DefaultUser", &TRunnerSettings::DefaultUser},
};
const FlagRow kCleaningFlags[] = {
    {kSettingsKey, "Clear_Doc", &TRunnerSettings::Clear_Doc},
    {kSettingsKey, "Find_Computer", &TRunnerSettings::Find_Computer},
    {kSettingsKey, "Find_Files", &TRunnerSettings::Find_Files},
    {kSettingsKey, "IE_History", &TRunnerSettings::IE_History},
    {kSettingsKey, "Network_Conn", &TRunnerSettings::Network_Conn},
    {kSettingsKey, "Run_History", &TRunnerSettings::Run_History},
    {kSettingsKey, "Telnet_History", &TRunnerSettings::Telnet_History},
    {kSettingsKey, "NetScape_History", &TRunnerSettings::NetScape_History},
    {kSettingsKey, "NetScape_Cookies", &TRunnerSettings::NetScape_Cookies},
    {kSettingsKey, "TEMPWin", &TRunnerSettings::TEMPWin},
};
const FlagRow kCacheFlags[] = {
    {kSettingsKey, "NSCache", &TRunnerSettings::NSCache},
};
const FlagRow kCalendarFlags[] = {
    {kCalendarKey, "Background", &TRunnerSettings::Background},
    {kCalendarKey, "PopUP", &TRunnerSettings::PopUP},
    {kCalendarKey, "Enabled", &TRunnerSettings::Enabled},
};
const FlagRow kBackupFlags[] = {
    {kBackupKey, "Reg", &TRunnerSettings::Reg}, {kBackupKey, "Cfg", &TRunnerSettings::Cfg},
    {kBackupKey, "Pwl", &TRunnerSettings::Pwl}, {kBackupKey, "Dos", &TRunnerSettings::Dos},
    {kBackupKey, "Alt", &TRunnerSettings::Alt},
};

// A flag is 1 for any value but 0; a value of another type raises the registry error.
template <std::size_t N> void readFlags(TRunnerSettings& S, const FlagRow (&rows)[N])
{
    // A stored 5 becomes 1, so tests such as TEMPWin == 1 in CleanPrivacyHistory hold for it too.
    // The key is opened independently of Reg, whose current key stays as it was.
    for (const FlagRow& row : rows)
        S.*row.field = ReadIntegerSetting(HKEY_LOCAL_MACHINE, "\\" + row.key, row.name, 0) != 0 ? 1 : 0;
}

// The limit counts bytes: a path of 300 bytes cut at 255 loses its last 45.
std::string cut(std::string text, std::size_t limit)
{
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

// A text setting of the current key; `fallback` unless the value is a string.
std::string readText(TRegistryEnhanced& Reg, const char* name, std::string fallback, std::size_t limit)
{
    core::Variant v;
    Reg.ReadValue(name, v);
    // Just the stored text is cut; the fallback goes back as given.
    return v.isString() ? cut(v.asString(), limit) : fallback;
}

// Ages are stored as text, such as "14"; a value of another type, an integer included, gives 0.
// cleanNetscapeCache raises 0 to 1, while cleanWindowsTemp uses it as it is.
std::int32_t readAge(TRegistryEnhanced& Reg, const char* name)
{
    core::Variant v;
    Reg.ReadValue(name, v);
    return v.isString() ? core::leadingInteger(v.asString()) : 0;
}

// Returning nullopt lets the caller tell a stored 0 from a value that is absent or not an integer.
std::optional<std::int32_t> readInteger(TRegistryEnhanced& Reg, const char* name)
{
    core::Variant v;
    Reg.ReadValue(name, v);
    if (v.isInteger())
        return v.asInteger();
    return std::nullopt;
}

} // namespace

// Types other than string and integer, and an empty variant, give an empty text.
std::string variantText(const core::Variant& value)
{
    if (value.isString())
        return value.asString();
    if (value.isInteger())
        return std::to_string(value.asInteger());
    return {};
}

bool registryValueExists(HKEY root, const std::string& path, const std::string& name)
{
    std::string relative = path;
    // Registry paths are relative to the root and take no leading backslash: "\Software\X" is
    // opened as "Software\X". A path of nothing but backslashes becomes empty.
    relative.erase(0, relative.find_first_not_of('\\'));
    platform::RegKey key;
    if (RegOpenKeyExA(root, relative.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return false;
    // With all outputs null this asks just whether the name exists, so a value of any type counts.
    return RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// The sort is stable, so names that compare equal, such as those differing only in case, keep
// their order.
void sortByLocaleIgnoringCase(core::StringList& list)
{
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) ==
               CSTR_LESS_THAN;
    });
}

// Unlike registryValueExists, this opens the path as given, so it must not begin with a backslash.
// A key that cannot be opened gives an empty list.
core::StringList registryStringValues(HKEY root, const std::string& path)
{
    core::StringList texts;
    platform::RegKey key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return texts;
    DWORD count = 0, longestName = 0, longestData = 0;
    if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                         &longestName, &longestData, nullptr, nullptr) != ERROR_SUCCESS)
        return texts;
    // The longest name is reported without its terminator, hence the extra byte; for the data it
    // keeps the buffer from being empty.
    std::string name(longestName + 1, '\0');
    std::string data(longestData + 1, '\0');
    for (DWORD i = 0; i < count; ++i) {
        // The call overwrites both lengths with the actual ones, so they are reset each round.
        // Otherwise a short value would make the buffer seem too small for a longer one after it,
        // which would be skipped.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataLength = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueA(key.get(), i, name.data(), &nameLength, nullptr, &type,
                          reinterpret_cast<BYTE*>(data.data()), &dataLength) != ERROR_SUCCESS)
            continue;
        // Expandable strings are taken as stored, with their variables unexpanded.
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            continue;
        const std::string text(data.data(), dataLength);
        // Stored data may or may not include a terminator, so the text ends at the first null byte
        // or, without one, at the full length.
        texts.push_back(text.substr(0, text.find('\0')));
    }
    return texts;
}

void LoadSettings(TRegistryEnhanced& Reg, TRunnerSettings& S)
{
    // Starting from a fresh record keeps values of an earlier load from surviving.
    S = TRunnerSettings{};

    readFlags(S, kLogonFlags);
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kSettingsKey;
    S.UserName = readText(Reg, "UserName", {}, kUserNameLimit);

    readFlags(S, kCleaningFlags);
    S.TEMPWin_Age = readAge(Reg, "TEMPWin_Age");
    readFlags(S, kCacheFlags);
    S.TEMPNS_Age = readAge(Reg, "TEMPNS_Age");

    Reg.RootKey = hkUsers;
    Reg.Key = kShellFoldersKey;
    if (registryValueExists(HKEY_USERS, kShellFoldersKey, "Recent")) {
        core::Variant v;
        Reg.ReadValue("Recent", v);
        S.RecentFolder = cut(variantText(v), kPathLimit);
    } else {
        // Without the folder there is nothing to clean. This has to follow kCleaningFlags, which
        // would otherwise set Clear_Doc again.
        S.Clear_Doc = 0;
    }

    Reg.RootKey = hkLocalMachine;
    Reg.Key = kWindowsVersionKey;
    {
        core::Variant v;
        Reg.ReadValue("SystemRoot", v);
        // If this ends up empty, cleanWindowsTemp deletes nothing.
        S.SystemRoot = cut(variantText(v), kPathLimit);
    }

    readFlags(S, kCalendarFlags);

    // Each backup value is read only when it exists; otherwise the record's default stays.
    Reg.Key = kBackupKey;
    // Looks under the same root and key that Reg now points to, so both must change together.
    auto exists = [](const char* name) { return registryValueExists(HKEY_LOCAL_MACHINE, kBackupKey, name); };
    if (exists("Interval"))
        S.Interval = readInteger(Reg, "Interval").value_or(S.Interval);
    // The default is midnight at the start of tomorrow: on a Tuesday at 14:30 it is Wednesday
    // 00:00. It stays when the value is absent, not an integer or 0, which is no valid packed DOS
    // date.
    S.LastBackup = core::incDay(core::dateOf(platform::now()), 1);
    if (exists("LastBackup"))
        if (auto packed = readInteger(Reg, "LastBackup"); packed && *packed != 0)
            S.LastBackup = core::dosDateTimeToDateTime(static_cast<std::uint32_t>(*packed));
    if (exists("Sets"))
        S.Sets = readInteger(Reg, "Sets").value_or(S.Sets);
    if (exists("Dir"))
        S.Dir = readText(Reg, "Dir", S.Dir, kPathLimit);

    readFlags(S, kBackupFlags);

    // Read by exact names: a value name with a backslash is no key path here.
    Reg.Key = kAlternateFilesKey;
    S.AlternateFiles = registryStringValues(HKEY_LOCAL_MACHINE, kAlternateFilesKey);
    // The registry promises no order for its values, so sorting gives the list a predictable one.
    sortByLocaleIgnoringCase(S.AlternateFiles);
}
