/*
 * Adds, edits, deletes and lists repeat rules. The commands that change something check their
 * input first, then hand one rule or id to the reminders functions, which do the storing, and turn
 * their exceptions into Failure. The id that adding and listing print is what editing and deleting
 * look up through findRepeat.
 */
#include "tools/RepeatCommands.h"

#include "core/RepeatRule.h"
#include "platform/Regional.h"
#include "reminders/Repeats.h"
#include "shared/RegistryEnhanced.h"
#include "tools/ToolErrors.h"

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace qxtool {

int parseBeforeMinutes(const std::string& text)
{
    int minutes = 0;
    for (char c : text) {
        // The limit is tested before another digit is added, so `minutes` never passes 10080 * 10
        // + 9 = 100809 and cannot overflow. "999999" is refused at its sixth digit, when the value
        // is 99999.
        if (c < '0' || c > '9' || minutes > 7 * 1440)
            throw Failure("--before takes a number of minutes, not '" + text + "'");
        minutes = minutes * 10 + (c - '0');
    }
    // Tested again because the loop does not check the value its last digit makes: "99999" leaves
    // the loop as 99999. Empty text never enters the loop and is refused here.
    if (text.empty() || minutes > 7 * 1440)
        throw Failure("--before takes 0 to 10080 minutes (a week), not '" + text + "'");
    return minutes;
}

void entryAddRepeat(core::TDateTime day, core::TDateTime time, const std::string& rule, int beforeMinutes,
                    const std::string& text)
{
    if (text.empty())
        throw Failure("the entry's text is empty");
    if (const auto error = core::repeatRuleError(rule))
        throw Failure("--repeat: " + *error);
    core::RepeatRule repeat;
    // `day` is whole days and `time` a fraction of one, so their minutes add up to the first
    // occurrence.
    repeat.start = core::minuteOf(day) + core::minuteOf(time);
    repeat.rule = rule;
    repeat.text = text;
    repeat.beforeMinutes = beforeMinutes;
    TRegistryEnhanced Reg;
    try {
        const std::string id = AddRepeat(Reg, repeat, platform::now());
        std::printf("added repeat %s from %s: %s (%s)\n", id.c_str(), core::minuteText(repeat.start).c_str(),
                    text.c_str(), rule.c_str());
    } catch (const std::exception& error) {
        throw Failure(error.what());
    }
}

namespace {

std::optional<StoredRepeat> findRepeat(const std::string& id)
{
    // The list ReadRepeats returns lives until the loop ends and is then discarded, so the match
    // can be moved out of it.
    for (StoredRepeat& repeat : ReadRepeats())
        if (repeat.id == id)
            return std::move(repeat);
    return std::nullopt;
}

} // namespace

void entryRepeatEdit(const std::string& id, const std::optional<std::string>& rule,
                     std::optional<int> beforeMinutes, const std::optional<std::string>& text)
{
    // Starts from the stored rule and lays the given options over this copy, so what is not given
    // keeps its value. The checks all run before ReplaceRepeat, so a refused option leaves the
    // stored rule untouched.
    std::optional<StoredRepeat> repeat = findRepeat(id);
    if (!repeat)
        throw Failure("there is no repeat " + id + " (qxtool entry repeats lists them)");
    if (rule) {
        if (const auto error = core::repeatRuleError(*rule))
            throw Failure("--repeat: " + *error);
        repeat->rule.rule = *rule;
    }
    // Tests whether a value was given, not whether it is nonzero: 0 is a valid choice.
    if (beforeMinutes)
        repeat->rule.beforeMinutes = *beforeMinutes;
    if (text) {
        if (text->empty())
            throw Failure("the entry's text is empty");
        repeat->rule.text = *text;
    }
    TRegistryEnhanced Reg;
    try {
        ReplaceRepeat(Reg, id, repeat->rule, platform::now());
    } catch (const std::exception& error) {
        throw Failure(error.what());
    }
    std::printf("changed repeat %s from %s: %s (%s)\n", id.c_str(),
                core::minuteText(repeat->rule.start).c_str(), repeat->rule.text.c_str(),
                core::canonicalRepeatRule(repeat->rule.rule).c_str());
}

void entryRepeatDelete(const std::string& id)
{
    if (!findRepeat(id))
        throw Failure("there is no repeat " + id + " (qxtool entry repeats lists them)");
    TRegistryEnhanced Reg;
    try {
        DeleteRepeat(Reg, id, platform::now());
    } catch (const std::exception& error) {
        throw Failure(error.what());
    }
    std::printf("deleted repeat %s and its entries to come\n", id.c_str());
}

void entryRepeats()
{
    const std::vector<StoredRepeat> repeats = ReadRepeats();
    if (repeats.empty()) {
        std::printf("no repeats\n");
        return;
    }
    for (const StoredRepeat& r : repeats) {
        std::string before;
        if (r.rule.beforeMinutes > 0)
            before = "  " + std::to_string(r.rule.beforeMinutes) + " min before";
        std::printf("%s  %s  %s%s  %s  (written through %s)\n", r.id.c_str(),
                    core::minuteText(r.rule.start).c_str(), r.rule.rule.c_str(), before.c_str(),
                    r.rule.text.c_str(), core::minuteText(r.rule.writtenThrough).c_str());
    }
}

} // namespace qxtool
