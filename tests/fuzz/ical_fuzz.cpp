// Fuzzes the calendar file import as far as it goes without the registry: reading with libical, the
// conversion of times and the plan of entries and series. Any bytes either plan or raise ICalError; every
// planned series is one the store keeps, and its entries over a horizon stay bounded.
#include "core/ICalFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    core::ICalPlan plan;
    try {
        plan = core::planICalImport(text, {9 * 60, [](core::Minute m) { return m; }});
    } catch (const core::ICalError&) {
        return 0;
    }
    for (const core::ICalRepeat& r : plan.repeats) {
        if (core::repeatRuleError(r.rule.rule)) {
            std::fprintf(stderr, "a planned series is not kept: %s\n", r.rule.rule.c_str());
            std::abort();
        }
        const auto entries =
            core::planRepeatEntries(r.rule, r.rule.start, r.rule.start + core::kRepeatHorizonDays * 1440);
        if (entries.size() > static_cast<std::size_t>(core::kRepeatHorizonDays + 1)) {
            std::fprintf(stderr, "more than one occurrence a day: %s\n", r.rule.rule.c_str());
            std::abort();
        }
    }
    return 0;
}
