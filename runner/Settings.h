#pragma once

#include "runner/RunnerSettings.h"
#include "shared/RegistryEnhanced.h"

#include <string>

// The settings' registry keys, below HKEY_LOCAL_MACHINE unless said otherwise.
inline constexpr const char* kSettingsKey = "Software\\Vondrel\\Qornex\\Settings";
inline constexpr const char* kCalendarKey = "Software\\Vondrel\\Qornex\\Settings\\Calendar";
inline constexpr const char* kBackupKey = "Software\\Vondrel\\Qornex\\Settings\\Backup";
inline constexpr const char* kAlternateFilesKey = "Software\\Vondrel\\Qornex\\Settings\\Backup\\Alternate Files";
// Below HKEY_USERS.
inline constexpr const char* kShellFoldersKey =
    "\\.Default\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr const char* kWindowsVersionKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// Fills `Settings` from the registry in the fixed order of the settings table,
// each with its default when the key or the value is missing or has another
// type. Leaves Reg at HKEY_LOCAL_MACHINE and the alternate files' key.
// Raises platform::ERegistryException for a flag stored with an unreadable type
// and core::EConvertError for a "LastBackup" that is no valid date and time.
void LoadSettings(TRegistryEnhanced& Reg, TRunnerSettings& Settings);

// Sorts texts by the user's locale without regard to case; equal texts keep
// their order.
void sortByLocaleIgnoringCase(core::StringList& list);

// Whether the value exists in the key (opened on its own, read access).
bool registryValueExists(HKEY root, const std::string& path, const std::string& name);

// A variant as text: a string as it stands, an integer in decimal, anything else empty.
std::string variantText(const core::Variant& value);
