#pragma once

#include "core/RegFile.h"

#include <windows.h>

#include <optional>
#include <string>

// The whole settings tree, HKEY_LOCAL_MACHINE "Software\Vondrel\Qornex" (the configuration
// program's path, the runner, calendar and backup settings, the calendar entries), to and from
// a REGEDIT4 file that registry editors read too.
namespace qxtool {

inline constexpr const char* kTreeRootName = "HKEY_LOCAL_MACHINE";
inline constexpr const char* kTreePath = "Software\\Vondrel\\Qornex";

// The tree below `root`\`path` as a file: every key with its values, keys and values in
// case-insensitive name order, so that two exports of the same tree are the same text.
// Nothing when the key does not exist; throws Failure when a key or value cannot be read.
std::optional<core::RegFile> readTree(HKEY root, const std::string& rootName, const std::string& path);

void settingsExport(const std::string& file);

// Imports a file whose keys all lie inside the tree. Without `merge` the tree becomes exactly
// what the file holds; with it, the file's values are added or overwritten and its removals
// done, the rest stays. A file that is not a registry file, or that names a key outside the
// tree, changes nothing; a write the registry refuses puts the tree back as it was.
void settingsImport(const std::string& file, bool merge);

} // namespace qxtool
