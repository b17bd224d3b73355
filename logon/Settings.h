#pragma once

#include "core/SettingsKeys.h"
#include "logon/RunnerSettings.h"
#include "shared/RegistryEnhanced.h"

#include <string>

// The system's keys that Velmar reads: the default user's shell folders below HKEY_USERS, and the key
// that holds the Windows folder.
inline constexpr const char* kShellFoldersKey =
    "\\.Default\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
inline constexpr const char* kWindowsVersionKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// Fills `Settings` from the registry in the fixed order of the settings table,
// each with its default when the key or the value is missing or has another
// type. Leaves Reg at HKEY_LOCAL_MACHINE and the alternate files' key.
// Raises platform::ERegistryException for a flag stored with an unreadable type
// and core::EConvertError for a "LastBackup" that is no valid date and time.
// A "LastBackup" of 0, which the backup stores for a date it cannot pack,
// counts as missing: the backup is then due at once and writes a real stamp.
void LoadSettings(TRegistryEnhanced& Reg, TRunnerSettings& Settings);

// The text of every string value of the key (REG_SZ or REG_EXPAND_SZ, cut at
// its first NUL), each read by its exact name, whatever that name holds
// (backslashes included), in the order the registry lists them. Values of
// other types are skipped; a missing key gives none.
core::StringList registryStringValues(HKEY root, const std::string& path);
