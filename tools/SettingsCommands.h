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
// Before it touches the tree the import saves the tree as an undo record, and beside it what it
// is to write (see recoverInterruptedImport), and removes both once it has finished. A failed
// import is put back as recoverInterruptedImport puts back an interrupted one.
void settingsImport(const std::string& file, bool merge);

// Where an import keeps its undo record while it runs: a version 5 registry file in the
// machine's common application data folder.
std::string undoRecordPath();

// Takes the settings lock (platform::SettingsLock) for the rest of this run, saying on the
// output when it waits for another program, so that an import's undo record is never taken for
// an interrupted one while that import still runs, and no page or calendar writes into an import
// under way. Throws Failure when the lock cannot be taken.
void lockSettings();

// Finds the records of an import that was ended before it finished (killed, or the machine
// stopped) and undoes that import's work, and only its work: a value still as the import could
// have left it is put back as it was before the import, while a value written since (one that
// is neither as it was before nor as the import could have left it) is left alone and named on
// the output. Keys the import removed come back; keys it made go once they hold nothing. Says
// so on the output and removes the records. An undo record of an earlier run of the tool, with
// no changes beside it, is applied only while nothing changed since; else it is kept aside under
// another name and the tree is left as it is. Nothing when there is no record; throws Failure
// when the tree cannot be put back (the records then stay for the next run).
void recoverInterruptedImport();

} // namespace qxtool
