#include "runner/Settings.h"

#include "core/DateTime.h"
#include "core/TextNumber.h"
#include "platform/Handles.h"
#include "platform/Regional.h"

#include <algorithm>

TRunnerSettings RunnerSettings;

namespace {

constexpr std::size_t kUserNameLimit = 100;
constexpr std::size_t kPathLimit = 255;

std::uint8_t readFlag(const char* key, const char* name)
{
    return ReadIntegerSetting(HKEY_LOCAL_MACHINE, std::string("\\") + key, name, 0) != 0 ? 1 : 0;
}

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
    return v.isString() ? cut(v.asString(), limit) : fallback;
}

std::int32_t readAge(TRegistryEnhanced& Reg, const char* name)
{
    core::Variant v;
    Reg.ReadValue(name, v);
    return v.isString() ? core::leadingInteger(v.asString()) : 0;
}

std::optional<std::int32_t> readInteger(TRegistryEnhanced& Reg, const char* name)
{
    core::Variant v;
    Reg.ReadValue(name, v);
    if (v.isInteger())
        return v.asInteger();
    return std::nullopt;
}

} // namespace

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
    relative.erase(0, relative.find_first_not_of('\\'));
    platform::RegKey key;
    if (RegOpenKeyExA(root, relative.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return false;
    return RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void sortByLocaleIgnoringCase(core::StringList& list)
{
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_LESS_THAN;
    });
}

void LoadSettings(TRegistryEnhanced& Reg, TRunnerSettings& S)
{
    S = TRunnerSettings{};

    S.ClearUserName = readFlag(kSettingsKey, "ClearUserName");
    S.LogUsers = readFlag(kSettingsKey, "LogUsers");
    S.DefaultUser = readFlag(kSettingsKey, "DefaultUser");
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kSettingsKey;
    S.UserName = readText(Reg, "UserName", {}, kUserNameLimit);

    S.Clear_Doc = readFlag(kSettingsKey, "Clear_Doc");
    S.Find_Computer = readFlag(kSettingsKey, "Find_Computer");
    S.Find_Files = readFlag(kSettingsKey, "Find_Files");
    S.IE_History = readFlag(kSettingsKey, "IE_History");
    S.Network_Conn = readFlag(kSettingsKey, "Network_Conn");
    S.Run_History = readFlag(kSettingsKey, "Run_History");
    S.Telnet_History = readFlag(kSettingsKey, "Telnet_History");
    S.NetScape_History = readFlag(kSettingsKey, "NetScape_History");
    S.NetScape_Cookies = readFlag(kSettingsKey, "NetScape_Cookies");
    S.TEMPWin = readFlag(kSettingsKey, "TEMPWin");
    S.TEMPWin_Age = readAge(Reg, "TEMPWin_Age");
    S.NSCache = readFlag(kSettingsKey, "NSCache");
    S.TEMPNS_Age = readAge(Reg, "TEMPNS_Age");

    Reg.RootKey = hkUsers;
    Reg.Key = kShellFoldersKey;
    if (registryValueExists(HKEY_USERS, kShellFoldersKey, "Recent")) {
        core::Variant v;
        Reg.ReadValue("Recent", v);
        S.RecentFolder = cut(variantText(v), kPathLimit);
    } else {
        S.Clear_Doc = 0;
    }

    Reg.RootKey = hkLocalMachine;
    Reg.Key = kWindowsVersionKey;
    {
        core::Variant v;
        Reg.ReadValue("SystemRoot", v);
        S.SystemRoot = cut(variantText(v), kPathLimit);
    }

    S.Background = readFlag(kCalendarKey, "Background");
    S.PopUP = readFlag(kCalendarKey, "PopUP");
    S.Enabled = readFlag(kCalendarKey, "Enabled");

    Reg.Key = kBackupKey;
    auto exists = [](const char* name) { return registryValueExists(HKEY_LOCAL_MACHINE, kBackupKey, name); };
    S.Interval = 0;
    if (exists("Interval"))
        S.Interval = readInteger(Reg, "Interval").value_or(S.Interval);
    S.LastBackup = core::incDay(core::dateOf(platform::now()), 1);
    if (exists("LastBackup"))
        if (auto packed = readInteger(Reg, "LastBackup"))
            S.LastBackup = core::dosDateTimeToDateTime(static_cast<std::uint32_t>(*packed));
    S.Sets = 1;
    if (exists("Sets"))
        S.Sets = readInteger(Reg, "Sets").value_or(S.Sets);
    S.Dir = "C:\\Tollivandrian";
    if (exists("Dir"))
        S.Dir = readText(Reg, "Dir", S.Dir, kPathLimit);

    S.Reg = readFlag(kBackupKey, "Reg");
    S.Cfg = readFlag(kBackupKey, "Cfg");
    S.Pwl = readFlag(kBackupKey, "Pwl");
    S.Dos = readFlag(kBackupKey, "Dos");
    S.Alt = readFlag(kBackupKey, "Alt");

    Reg.Key = kAlternateFilesKey;
    core::StringList names;
    Reg.GetValueNames("", names);
    for (const std::string& name : names) {
        core::Variant v;
        Reg.ReadValue(name, v);
        if (v.isString())
            S.AlternateFiles.push_back(v.asString());
    }
    sortByLocaleIgnoringCase(S.AlternateFiles);
}
