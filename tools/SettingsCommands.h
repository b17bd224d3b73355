#pragma once

#include "core/RegFile.h"
#include "core/SettingsKeys.h"

#include <windows.h>

#include <optional>
#include <string>

// The whole settings tree, HKEY_LOCAL_MACHINE "Software\Vondrel\Qornex" (the configuration
// program's path, the runner, calendar and backup settings, the calendar entries), to and from
// a registry file that registry editors read too: REGEDIT4 while every name and text fits the
// ANSI code page, else the Unicode (version 5) form, which holds any name and byte.
namespace qxtool {

inline constexpr const char* kTreeRootName = "HKEY_LOCAL_MACHINE";
inline constexpr const char* kTreePath = kQornexKey;

// The tree below `root`\`path` in the version 5 model (names in UTF-8, data as the registry
// stores it), read with the wide registry calls: every key with its values, keys and values
// in case-insensitive name order, so that two exports of the same tree are the same text.
// Nothing when the key does not exist; throws Failure when a key or value cannot be read.
std::optional<core::RegFile> readTree(HKEY root, const std::string& rootName, const std::string& path);

// Refuses a read-only or otherwise unwritable target, leaving it as it is.
void settingsExport(const std::string& file);

// Imports a file whose keys all lie inside the tree. Without `merge` the tree becomes exactly
// what the file holds; with it, the file's values are added or overwritten and its removals
// done, the rest stays. A file that is not a registry file, or that names a key outside the
// tree, changes nothing; a write the registry refuses puts the tree back exactly as it was.
// Before it touches the tree the import saves the tree as an undo record (see
// recoverInterruptedImport), and removes the record once it has finished.
void settingsImport(const std::string& file, bool merge);

// Where an import keeps its undo record while it runs: a version 5 registry file in the
// machine's common application data folder.
std::string undoRecordPath();

// Waits until no other run of the tool that changes the settings is running, and keeps them
// to this run until it ends (a killed run gives them up), so that an import's undo record is
// never taken for an interrupted one while that import still runs.
void lockSettings();

// Finds the undo record of an import that was ended before it finished (killed, or the machine
// stopped), puts the tree back as it was before that import, says so on the output and removes
// the record. Nothing when there is no record; throws Failure when the tree cannot be put back
// (the record then stays for the next run).
void recoverInterruptedImport();

} // namespace qxtool
