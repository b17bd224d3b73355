/*
 * Moves calendar entries and repeat series between an iCalendar file and the registry. Import
 * turns the file into a complete plan before it opens the registry; export builds the whole text
 * before it saves the file. Errors caught on the way become Failure.
 */
#include "tools/ICalCommands.h"

#include "platform/Regional.h"
#include "reminders/ICalTransfer.h"
#include "shared/RegistryEnhanced.h"
#include "tools/ToolErrors.h"

#include <cstdio>

namespace qxtool {

void entryImport(const std::string& path, bool replace)
{
    ICalImportPlan plan;
    try {
        plan = PlanICalFile(ReadICalFile(path));
    } catch (const ICalImportError& error) {
        // Only a malformed file gets the path in front and the note that nothing was imported;
        // other import errors keep their message unchanged.
        if (!error.malformed())
            throw Failure(error.what());
        throw Failure(path + ": " + error.what() + "; nothing was imported");
    } catch (const std::runtime_error& error) {
        throw Failure(error.what());
    }
    TRegistryEnhanced Reg;
    ICalImportResult written;
    try {
        written = WriteICalPlan(Reg, plan, replace, platform::now());
    } catch (const std::exception& error) {
        throw Failure(std::string("the registry refused a write: ") + error.what());
    }
    std::printf("imported %d entries and %d series from %s\n", written.entries, written.repeats,
                path.c_str());
    // Said only after the write has succeeded, since it tells what was stored.
    if (plan.unfit > 0)
        std::printf("%d characters do not fit the ANSI code page and were written as ?\n", plan.unfit);
}

void entryExport(const std::string& path, std::optional<core::TDateTime> from,
                 std::optional<core::TDateTime> to)
{
    TRegistryEnhanced Reg;
    const ICalExportFile file = BuildICalExport(Reg, from, to);
    try {
        SaveICalFile(path, file.text);
    } catch (const std::runtime_error& error) {
        throw Failure(error.what());
    }
    std::printf("exported %d entries and %d series to %s\n", file.entries, file.repeats, path.c_str());
}

} // namespace qxtool
