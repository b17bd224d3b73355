// Fills the horizon of N repeat rules (default 1000) as calendar does at its start, in the registry of
// the Wine session that scripts/repeat-bench.sh makes: the first fill (every rule writes 40 days), a fill
// on the same day (nothing to write) and one a day later (one day more). Prints each time in seconds.
//   repeat_fill_bench [RULES]
#include "core/RepeatRule.h"
#include "core/SettingsKeys.h"
#include "platform/Regional.h"
#include "platform/RegistryKey.h"
#include "reminders/Repeats.h"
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

// The rules of a varied calendar: weekly meetings, monthly bills on a day or a weekday, yearly birthdays
// and daily reminders, at minutes spread over the day.
const char* const kRules[] = {"FREQ=WEEKLY;BYDAY=MO,WE", "FREQ=MONTHLY;BYMONTHDAY=15",
                              "FREQ=MONTHLY;BYDAY=-1FR", "FREQ=YEARLY",
                              "FREQ=DAILY;INTERVAL=2",   "FREQ=WEEKLY;INTERVAL=2;BYDAY=TU"};

} // namespace

int main(int argc, char** argv)
{
    const int rules = argc > 1 ? std::atoi(argv[1]) : 1000;
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kRepeatsKey);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kEntriesKey);
    const core::TDateTime now = platform::now();
    const core::Minute today = core::minuteOf(core::dateOf(now));
    for (int i = 0; i < rules; ++i) {
        core::RepeatRule rule;
        rule.start = today - 400 * 1440 + (i * 7) % 1440;
        rule.rule = kRules[i % (sizeof kRules / sizeof kRules[0])];
        rule.text = "Reminder " + std::to_string(i);
        rule.writtenThrough = rule.start - 1;
        const platform::RegistryKey key = platform::RegistryKey::Create(
            HKEY_LOCAL_MACHINE, std::string(kRepeatsKey) + "\\" + std::to_string(i + 1));
        for (const auto& [name, text] : core::repeatRuleValues(rule))
            key.WriteString(name, text);
    }
    TRegistryEnhanced Reg;
    // Where a first fill's time goes: reading the rules, expanding them, and the rest (the entry store).
    LARGE_INTEGER r0, r1, r2;
    QueryPerformanceCounter(&r0);
    const std::vector<StoredRepeat> stored = ReadRepeats();
    QueryPerformanceCounter(&r1);
    const core::Minute nowMinute = core::minuteOf(now);
    std::size_t planned = 0;
    for (const StoredRepeat& repeat : stored)
        planned +=
            core::planRepeatEntries(repeat.rule, nowMinute, nowMinute + core::kRepeatHorizonDays * 1440)
                .size();
    QueryPerformanceCounter(&r2);
    std::printf("reading %zu rules: %.3f s\nexpanding them to %zu entries: %.3f s\n", stored.size(),
                seconds(r0, r1), planned, seconds(r1, r2));
    LARGE_INTEGER t0, t1, t2, t3;
    QueryPerformanceCounter(&t0);
    const int first = FillRepeatHorizon(Reg, now);
    QueryPerformanceCounter(&t1);
    const int again = FillRepeatHorizon(Reg, now);
    QueryPerformanceCounter(&t2);
    const int nextDay = FillRepeatHorizon(Reg, now + 1);
    QueryPerformanceCounter(&t3);
    std::printf(
        "rules %d\nfirst fill: %.3f s, %d entries\nsame day: %.3f s, %d entries\nnext day: %.3f s, %d "
        "entries\n",
        rules, seconds(t0, t1), first, seconds(t1, t2), again, seconds(t2, t3), nextDay);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kRepeatsKey);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kEntriesKey);
    return first > 0 ? 0 : 1;
}
