#pragma once

#include <optional>
#include <string>
#include <vector>

// The checksum list that Velmar checks at every logon: one line per file, the path, the byte
// 0xA7 and the ten-digit checksum text, each line ended by CR LF. The checksums are computed by
// the same component Velmar checks with, so a list written here reports nothing until a file
// changes.
namespace qxtool {

// The list's path: `explicitPath` when given, otherwise "CrcList.Dat" beside the configuration
// program that HKEY_LOCAL_MACHINE "Software\Vondrel\Qornex" value "Exe" names, as Velmar finds
// it. Throws Failure when that value is missing.
std::string resolveListPath(const std::optional<std::string>& explicitPath);

// Writes a new list of `files` (made full paths, duplicates once). Every file must exist and be
// readable; otherwise nothing is written and Failure names each one that is not.
void listWrite(const std::string& listPath, const std::vector<std::string>& files);

// Recomputes every entry of the existing list in its order (read with others allowed to read). Blank lines
// are dropped; a line without a separator or a listed file that cannot be read fails the whole refresh, with
// the list left as it was.
void listRefresh(const std::string& listPath);

// Velmar's check without its log (the same function, so the list is opened unshared as Velmar
// opens it): prints each file Velmar would report and the count. A list that another program holds
// open is checked as Velmar checks it, as no entries, with a line saying so. Throws Failure when
// there is no list. Returns the number of reported entries.
int listVerify(const std::string& listPath);

} // namespace qxtool
