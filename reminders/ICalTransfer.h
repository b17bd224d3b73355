#pragma once

#include "core/DateTime.h"
#include "core/ICalFile.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

class TRegistryEnhanced;

// iCalendar files (.ics) in and out of the entry store and the repeat rules, for qxtool's entry
// import/export and the configuration program's Import… and Export…: the machine's time zone and code page
// around core/ICalFile.h. Planning reads and checks everything before anything is written, so an import is
// all or nothing.

// UTF-8 to the ANSI code page; every character that has no exact form there counts in `unfit` (and is
// written as '?').
std::string ICalTextToAnsi(const std::string& utf8, int& unfit);
// The ANSI code page to UTF-8.
std::string ICalTextToUtf8(const std::string& ansi);

// A UTC minute as the machine's local minute, daylight saving included.
core::Minute ICalUtcToLocal(core::Minute utc);
// The machine's time zone as the exported VTIMEZONE describes it.
core::LocalZone ICalMachineZone();

// A file that cannot be imported: its message names the line ("line 12: ..."). Nothing was written.
class ICalImportError : public std::runtime_error {
public:
    ICalImportError(int line, const std::string& message, bool malformed);
    int line() const { return m_line; }
    // True for a file that does not read; false for one that reads but holds a day that calendar does
    // not keep (before 1980 or after 2099).
    bool malformed() const { return m_malformed; }

private:
    int m_line;
    bool m_malformed;
};

// A planned import: texts already in the ANSI code page, every day checked.
struct ICalImportPlan {
    core::ICalPlan plan;
    // Characters of the texts that do not fit the ANSI code page (written as '?').
    int unfit = 0;
};

// Reads a whole file (UTF-8) and plans it, all-day events at `allDayMinute` (minutes of the day). Raises
// ICalImportError for a malformed file and for a day outside 1980..2099.
ICalImportPlan PlanICalFile(std::string_view text, int allDayMinute = 9 * 60);

struct ICalImportResult {
    // Entries written (an entry whose text is at its minute already is not written twice).
    int entries = 0;
    int repeats = 0;
};
// Writes a planned import, holding the settings lock: with `replace`, the entries and rules there are
// replaced (ReplaceStore). Rules fill the horizon from `now`. Raises std::runtime_error when the lock cannot
// be had or the registry refuses a write; the entries and rules are then put back exactly as they were
// (StoreSnapshot), and the message says so, or says that putting them back failed too.
ICalImportResult WriteICalPlan(TRegistryEnhanced& Reg, const ICalImportPlan& plan, bool replace,
                               core::TDateTime now);

struct ICalExportFile {
    std::string text;
    int entries = 0;
    int repeats = 0;
};
// The file of every entry of the days from `from` to `to` (when given) and every rule, in the machine's
// zone.
ICalExportFile BuildICalExport(TRegistryEnhanced& Reg, std::optional<core::TDateTime> from = std::nullopt,
                               std::optional<core::TDateTime> to = std::nullopt);

// Reads a whole file; raises std::runtime_error ("cannot read PATH").
std::string ReadICalFile(const std::string& path);
// Writes `text` to `path` through a file beside it, so that a failed write leaves the old file whole.
// Raises std::runtime_error ("cannot write PATH").
void SaveICalFile(const std::string& path, const std::string& text);
