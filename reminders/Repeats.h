#pragma once

#include "core/DateTime.h"
#include "core/RepeatRule.h"

#include <string>
#include <vector>

class TRegistryEnhanced;

// The repeat rules in the registry (kRepeatsKey, one numbered subkey per rule) and the entries they
// write. Every writer keeps the horizon filled through this library: the tool and the configuration
// program when a rule is saved, calendar at its start and at each new day.
//
// An occurrence goes into the entry store as an ordinary entry at its minute (or N minutes before it).
// When that minute of the day already holds another entry, the occurrence takes the next free minute of
// the same day; when every later minute is taken, its text is joined to the entry at its minute
// ("Call / Dentist"). No entry is ever overwritten. An occurrence already in the store with the same text
// at that minute, or in the run of taken minutes that follows it (where it was moved), is not written
// twice. The fills place all their entries as one batch: each day's key is read once and written once.
//
// Every change holds the settings lock (platform::SettingsLock), as the other writers of entries do.

struct StoredRepeat {
    std::string id;
    core::RepeatRule rule;
};

// The rules that read; a subkey whose values are no rule is left out (and left alone).
std::vector<StoredRepeat> ReadRepeats();

// Stores a new rule and writes its occurrences up to the horizon. Returns the rule's id. Raises for a rule
// that core::repeatRuleError refuses, an empty text, a registry failure, or a settings lock that another
// program holds for longer than its patience.
std::string AddRepeat(TRegistryEnhanced& Reg, core::RepeatRule rule, core::TDateTime now);
// The same for many rules at once, their entries placed as one batch (in the order of the rules, as one
// AddRepeat after another would). Returns their ids. A refused rule raises before anything is written.
std::vector<std::string> AddRepeats(TRegistryEnhanced& Reg, std::vector<core::RepeatRule> rules,
                                    core::TDateTime now);
// Replaces rule `id`: its entries to come that still carry its text are deleted, the new rule is stored
// and its occurrences from now on are written. Entries changed by hand stay, and an occurrence already
// written whose entry was deleted or changed by hand is not written again: its day becomes an excluded
// day of the new rule.
void ReplaceRepeat(TRegistryEnhanced& Reg, const std::string& id, core::RepeatRule rule, core::TDateTime now);
// Deletes rule `id` and its entries to come that still carry its text. Raises as AddRepeat does, and for
// an unknown id.
void DeleteRepeat(TRegistryEnhanced& Reg, const std::string& id, core::TDateTime now);

// Writes one entry at `when` (a local minute) where it loses no other entry, as the fills place
// occurrences (see above). Returns false when the same text is at that minute already. The caller holds the
// settings lock.
bool PlaceEntry(TRegistryEnhanced& Reg, core::Minute when, const std::string& text);
// The same for many entries, in their order, as one batch: each day's key is read once and only the new
// values are written, so that the time grows with the entries and not with the entries already there.
// Returns the number written. Raises at the first day that cannot be read or written; the days placed
// before it stay written (ordered by day, not as given). The caller holds the settings lock.
struct EntryToPlace {
    core::Minute when = 0;
    std::string text;
};
int PlaceEntries(TRegistryEnhanced& Reg, const std::vector<EntryToPlace>& entries);

// Makes the store exactly `entries` placed as PlaceEntries places them in an empty store, followed by
// `rules` added as AddRepeats adds them (ids from 1). The new values are written first, over the old ones,
// and only then is the rest of the old store (the days and rules it does not have, their other values)
// deleted. Raises for a refused rule before anything is written, and at the first write or deletion the
// registry refuses: the store is then part old, part new, and the caller puts it back (StoreSnapshot). The
// caller holds the settings lock.
struct StoreReplaced {
    int entries = 0;
    std::vector<std::string> ids;
};
StoreReplaced ReplaceStore(TRegistryEnhanced& Reg, const std::vector<EntryToPlace>& entries,
                           std::vector<core::RepeatRule> rules, core::TDateTime now);

// Writes every rule's occurrences after how far it was written up to now + core::kRepeatHorizonDays, and
// records the new extent. Returns the number of entries written; -1 when the settings lock could not be
// had in `patienceMs` (nothing is written then, and the next fill does it). A rule whose entries cannot be
// written keeps its extent and is tried again at the next fill.
int FillRepeatHorizon(TRegistryEnhanced& Reg, core::TDateTime now, unsigned long patienceMs = 5000);
