// Imports generated calendar files of 1,000, 5,000 and 10,000 events (or the sizes given) into the
// registry of the Wine session that scripts/repeat-bench.sh makes, as `qxtool entry import` does: plan the
// file, then write it. Prints each file's size, the time of each step and the rate in MB/s, so that a rate
// that falls with the size shows an import that is not linear.
//   ical_import_bench [EVENTS...]
#include "core/DateTime.h"
#include "core/RepeatRule.h"
#include "core/SettingsKeys.h"
#include "platform/Regional.h"
#include "reminders/ICalTransfer.h"
#include "shared/RegistryEnhanced.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// A file as calendar programs write them: one VEVENT an event, every 53 minutes from a morning of 2027
// (about 27 a day), with an escaped comma in its summary.
std::string calendarFile(int events)
{
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
    const core::TDateTime first = core::encodeDateTime(2027, 1, 1, 8, 0, 0);
    for (int i = 0; i < events; ++i) {
        const core::TDateTime when =
            core::fromMinute(core::minuteOf(first) + static_cast<core::Minute>(i) * 53);
        text += "BEGIN:VEVENT\r\nSUMMARY:Event " + std::to_string(i) + " with a longer summary\\, room " +
                std::to_string(i % 100) +
                "\r\nDTSTART;VALUE=DATE-TIME:" + core::formatDateTime("yyyyMMdd", when) + "T" +
                core::formatDateTime("HHmm", when) + "00\r\nUID:e" + std::to_string(i) +
                "@bench\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 5000, 10000};
    int status = 0;
    for (int events : sizes) {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kEntriesKey);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kRepeatsKey);
        const std::string text = calendarFile(events);
        TRegistryEnhanced Reg;
        LARGE_INTEGER t0, t1, t2;
        QueryPerformanceCounter(&t0);
        const ICalImportPlan plan = PlanICalFile(text);
        QueryPerformanceCounter(&t1);
        const ICalImportResult written = WriteICalPlan(Reg, plan, false, platform::now());
        QueryPerformanceCounter(&t2);
        const double megabytes = static_cast<double>(text.size()) / 1e6;
        std::printf("%5d events, %.2f MB: plan %.3f s, write %.3f s (%d entries), %.3f s, %.2f MB/s\n",
                    events, megabytes, seconds(t0, t1), seconds(t1, t2), written.entries, seconds(t0, t2),
                    megabytes / seconds(t0, t2));
        if (written.entries != events)
            status = 1;
    }
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kEntriesKey);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kRepeatsKey);
    return status;
}
