#pragma once

#include "core/DateTime.h"

#include <optional>
#include <string>

// Repeat rules (reminders/Repeats.h): their occurrences are written as ordinary entries up to the horizon
// when a rule is added, and by calendar at its start and at each new day.
namespace qxtool {

// Adds a rule whose first occurrence is `day` at `time`, with `rule` in the RRULE vocabulary
// ("FREQ=WEEKLY;BYDAY=MO"), reminded `beforeMinutes` before each occurrence, and writes its entries up to
// the horizon. Failure for a rule that is not kept (the message says why), a minute that is not whole,
// or an empty text.
void entryAddRepeat(core::TDateTime day, core::TDateTime time, const std::string& rule, int beforeMinutes,
                    const std::string& text);
// Prints every rule: its id, first occurrence, rule, reminder, text and how far it has been written.
void entryRepeats();
// Changes rule `id` (as entryRepeats lists it): its rule, reminder or text, whichever is given; its first
// occurrence and excluded days stay. Its entries to come that still carry its old text are rewritten.
// Failure for an unknown id or a change that AddRepeat would refuse.
void entryRepeatEdit(const std::string& id, const std::optional<std::string>& rule,
                     std::optional<int> beforeMinutes, const std::optional<std::string>& text);
// Deletes rule `id` and its entries to come that still carry its text. Failure for an unknown id.
void entryRepeatDelete(const std::string& id);
// Reads a number of minutes (0 to a week) for --before; Failure otherwise.
int parseBeforeMinutes(const std::string& text);

} // namespace qxtool
