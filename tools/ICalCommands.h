#pragma once

#include "core/DateTime.h"

#include <optional>
#include <string>

// iCalendar files (.ics) in and out of the entry store and the repeat rules (core/ICalFile.h).
namespace qxtool {

// Reads a whole file and adds its events, to-dos and series, or, with `replace`, makes the entries and
// series the file's. All or nothing: a file that does not read in full is named with its line and nothing
// is written. Texts are converted from UTF-8 to the ANSI code page; the characters that do not fit are
// counted and said ("3 characters ... written as ?"). All-day events are reminded at 09:00.
void entryImport(const std::string& path, bool replace);
// Writes every entry (of the days from `from` to `to`, when given) and every series to `path`.
void entryExport(const std::string& path, std::optional<core::TDateTime> from,
                 std::optional<core::TDateTime> to);

} // namespace qxtool
