/*
 * Fills a settings record from the registry in one pass. Flags come from tables that pair a key
 * and value name with a record field, and readFlags reads them straight from HKEY_LOCAL_MACHINE.
 * Texts, ages and numbers come from whichever key Reg stands at, so LoadSettings must set RootKey
 * and Key before it calls readText, readAge or readInteger. The record's own defaults are set
 * first and serve as fallbacks for the backup values.
 */
#include "logon/Settings.h"

#include "core/DateTime.h"
#include "core/TextNumber.h"
#include "platform/RegistryKey.h"
#include "platform/Regional.h"

#include <algorithm>

TRunnerSettings RunnerSettings;

namespace {

constexpr std::size_t kUserNameLimit = 100;
constexpr std::size_t kPathLimit = 255;

// One flag of the settings table: where it is stored and the field it fills.
struct FlagRow {
    const char* key;
    const char* name;
    // A pointer to member lets one loop fill any flag. It fits only std::uint8_t fields, so ages,
    // counts and texts are read separately.
    std::uint8_t TRunnerSettings::*field;
};

// The flags, in the order of the settings table, in the groups between which
// the other settings are read.
const FlagRow kLogonFlags[] = {
    {kSettingsKey, valueName::kClearUserName, &TRunnerSettings::ClearUserName},
    {kSettingsKey, valueName::kLogUsers, &TRunnerSettings::LogUsers},
    {kSettingsKey, valueName::kDefaultUser, &TRunnerSettings::DefaultUser},
};
const FlagRow kCleaningFlags[] = {
    {kSettingsKey, valueName::kClear_Doc, &TRunnerSettings::Clear_Doc},
    {kSettingsKey, valueName::kFind_Computer, &TRunnerSettings::Find_Computer},
    {kSettingsKey, valueName::kFind_Files, &TRunnerSettings::Find_Files},
    {kSettingsKey, valueName::kIE_History, &TRunnerSettings::IE_History},
    {kSettingsKey, valueName::kNetwork_Conn, &TRunnerSettings::Network_Conn},
    {kSettingsKey, valueName::kRun_History, &TRunnerSettings::Run_History},
    {kSettingsKey, valueName::kTelnet_History, &TRunnerSettings::Telnet_History},
    {kSettingsKey, valueName::kNetScape_History, &TRunnerSettings::NetScape_History},
    {kSettingsKey, valueName::kNetScape_Cookies, &TRunnerSettings::NetScape_Cookies},
    {kSettingsKey, valueName::kTEMPWin, &TRunnerSettings::TEMPWin},
};
const FlagRow kCacheFlags[] = {
    {kSettingsKey, valueName::kNSCache, &TRunnerSettings::NSCache},
};
const FlagRow kCalendarFlags[] = {
    {kCalendarKey, valueName::kBackground, &TRunnerSettings::Background},
    {kCalendarKey, valueName::kPopUP, &TRunnerSettings::PopUP},
    {kCalendarKey, valueName::kEnabled, &TRunnerSettings::Enabled},
};
const FlagRow kBackupFlags[] = {
    {kBackupKey, valueName::kReg, &TRunnerSettings::Reg},
    {kBackupKey, valueName::kCfg, &TRunnerSettings::Cfg},
    {kBackupKey, valueName::kPwl, &TRunnerSettings::Pwl},
    {kBackupKey, valueName::kDos, &TRunnerSettings::Dos},
    {kBackupKey, valueName::kAlt, &TRunnerSettings::Alt},
};

// A flag is 1 for any value but 0; a value of another type raises the registry error.
template <std::size_t N> void readFlags(TRunnerSettings& S, const FlagRow (&rows)[N])
{
    // The default of 0 turns a missing flag off. Stored values such as 5 or -1 both become 1.
    for (const FlagRow& row : rows)
        S.*row.field = ReadIntegerSetting(HKEY_LOCAL_MACHINE, row.key, row.name, 0) != 0 ? 1 : 0;
}

// Counts chars: with a limit of 255, a text of 255 stays whole and one of 256 loses its last char.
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
    // Only the stored text is cut; the fallback is returned at its full length.
    return v.isString() ? cut(v.asString(), limit) : fallback;
}

// The age is stored as text. A value of another type, even an integer, gives 0.
std::int32_t readAge(TRegistryEnhanced& Reg, const char* name)
{
    core::Variant v;
    Reg.ReadValue(name, v);
    return v.isString() ? core::leadingInteger(v.asString()) : 0;
}

// An empty result means that no integer was stored, which keeps it apart from a stored 0 and
// leaves the default to the caller.
std::optional<std::int32_t> readInteger(TRegistryEnhanced& Reg, const char* name)
{
    core::Variant v;
    Reg.ReadValue(name, v);
    if (v.isInteger())
        return v.asInteger();
    return std::nullopt;
}

} // namespace

core::StringList registryStringValues(HKEY root, const std::string& path)
{
    core::StringList texts;
    const platform::RegistryKey key = platform::RegistryKey::Open(root, path);
    for (const std::string& name : key.ValueNames())
        if (auto text = key.ReadString(name))
            texts.push_back(std::move(*text));
    return texts;
}

void LoadSettings(TRegistryEnhanced& Reg, TRunnerSettings& S)
{
    // Drops whatever an earlier load left. The backup part below relies on this, because it falls
    // back on the fields' current values.
    S = TRunnerSettings{};

    readFlags(S, kLogonFlags);
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kSettingsKey;
    S.UserName = readText(Reg, valueName::kUserName, {}, kUserNameLimit);

    readFlags(S, kCleaningFlags);
    // readFlags does not touch Reg, so the key set above still applies here.
    S.TEMPWin_Age = readAge(Reg, valueName::kTEMPWin_Age);
    readFlags(S, kCacheFlags);
    S.TEMPNS_Age = readAge(Reg, valueName::kTEMPNS_Age);

    Reg.RootKey = hkUsers;
    Reg.Key = kShellFoldersKey;
    if (platform::RegistryKey::Open(HKEY_USERS, kShellFoldersKey).HasValue("Recent")) {
        core::Variant v;
        Reg.ReadValue("Recent", v);
        S.RecentFolder = cut(v.text(), kPathLimit);
    } else {
        // Without a "Recent" value there is no folder to clear, so the flag is switched off. This
        // must stay after the cleaning flags are read, or they would set it again.
        S.Clear_Doc = 0;
    }

    // This root stays in force for the backup and alternate files' keys below, which set only
    // Reg.Key.
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kWindowsVersionKey;
    {
        core::Variant v;
        Reg.ReadValue("SystemRoot", v);
        S.SystemRoot = cut(v.text(), kPathLimit);
    }

    readFlags(S, kCalendarFlags);

    // Each backup value is read only when it exists; otherwise the record's default stays.
    Reg.Key = kBackupKey;
    const platform::RegistryKey backup = platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, kBackupKey);
    auto exists = [&backup](const char* name) { return backup.HasValue(name); };
    if (exists(valueName::kInterval))
        S.Interval = readInteger(Reg, valueName::kInterval).value_or(S.Interval);
    // The default is the coming midnight: at 45000.75 it is 45001.0. A usable stored stamp
    // replaces it below.
    S.LastBackup = core::incDay(core::dateOf(platform::now()), 1);
    // The packed DOS stamp is read as a signed number. Its top bit is set from the year 2044 on,
    // so it can be negative, and the cast to unsigned keeps the bits as they are.
    if (exists(valueName::kLastBackup))
        if (auto packed = readInteger(Reg, valueName::kLastBackup); packed && *packed != 0)
            S.LastBackup = core::dosDateTimeToDateTime(static_cast<std::uint32_t>(*packed));
    if (exists(valueName::kSets))
        S.Sets = readInteger(Reg, valueName::kSets).value_or(S.Sets);
    // A value that is not a string keeps the default folder.
    if (exists(valueName::kDir))
        S.Dir = readText(Reg, valueName::kDir, S.Dir, kPathLimit);

    readFlags(S, kBackupFlags);

    // Read by exact names: a value name with a backslash is no key path here.
    Reg.Key = kAlternateFilesKey;
    S.AlternateFiles = registryStringValues(HKEY_LOCAL_MACHINE, kAlternateFilesKey);
    platform::sortTextIgnoringCase(S.AlternateFiles);
}
