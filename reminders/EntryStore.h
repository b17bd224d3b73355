#pragma once

#include "core/DateTime.h"
#include "core/EntryNames.h"
#include "core/SettingsKeys.h"
#include "core/StringList.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TRegistryEnhanced;
namespace platform {
class RegistryKey;
}

// The calendar entries: one subkey of kEntriesKey per day (named by EntryKeyName), one string value per
// entry, named by its five-character time (the slot name) and holding the entry's text.

// The subkey name of a day, and the full key of that day's entries.
std::string EntryKeyName(core::TDateTime day);
std::string EntryValueKey(core::TDateTime day);

// The day of a text of EntryDates (short-date text), read with the platform's date parser; nothing when it
// does not read as a date.
std::optional<core::TDateTime> EntryDay(const std::string& dateText);
// Whether an entry of today named `slotName` has passed at `now`: every minute its name can stand for under
// the user's time format is over (core::slotHasPassed). An entry is never passed during its own minute,
// and a name that is no time never passes: every user of the store skips such entries.
bool EntryHasPassed(const std::string& slotName, core::TDateTime now, const core::SlotFormat& format);

// An entry that a check found due: its day, its value name and its text.
struct DueEntry {
    core::TDateTime day = 0;
    std::string name;
    std::string text;
};

// The entry of today that is due at `now` (core::slotIsDue) when the previous check was at `since`: of the
// due entries whose data is a non-empty text, the one of the earliest minute. Nothing when there is none,
// or no key for today. A failure of the registry raises.
std::optional<DueEntry> FindDueEntry(TRegistryEnhanced& Reg, core::TDateTime since, core::TDateTime now);

// An entry's value name with the minutes of the day it stands for (core::slotMinutes; empty for a name that
// is no time).
struct EntryName {
    std::string name;
    std::vector<int> minutes;
};
// The names ordered by their first minute; names that are no time come last, and names of the same minute
// keep their order.
std::vector<EntryName> OrderEntryNames(std::vector<std::string> names, const core::SlotFormat& format);
// The names among `names` that stand for `minute` (0..1439) under `format`: the name this system writes for
// it and the names older writers stored for it ("2:05:" stands for 02:05 and 14:05 under h:mm:ss tt).
std::vector<std::string> EntryNamesAt(const std::vector<std::string>& names, int minute,
                                      const core::SlotFormat& format);

// One entry of a day as the store holds it; `text` is empty and `isText` false for a value of another type.
struct StoredEntry {
    std::string name;
    std::vector<int> minutes;
    std::string text;
    bool isText = false;
};
// The entries of a day, ordered as OrderEntryNames orders them. Nothing for a day without a key.
std::vector<StoredEntry> ReadDayEntries(TRegistryEnhanced& Reg, core::TDateTime day,
                                        const core::SlotFormat& format);
// The same from a day's key that is open for reading, in one pass over its values. A key that is not open
// holds nothing; one whose values cannot be listed raises (its entries are unknown, and a writer that took
// it for empty could place an entry over one of them).
std::vector<StoredEntry> ReadDayEntries(const platform::RegistryKey& key, const core::SlotFormat& format);
// The days (whole days) whose keys hold at least one value, in no particular order. Subkeys whose names
// are no day are left out.
std::vector<core::TDateTime> EntryDaysWithValues(TRegistryEnhanced& Reg);

// Writes an entry under `day` with the name that the system writes for `time` (core::slotName) and reads
// it back. Returns the name. A write that the registry refuses, or that does not read back, raises.
std::string WriteEntry(TRegistryEnhanced& Reg, core::TDateTime day, core::TDateTime time,
                       const std::string& text);
// Deletes an entry's value, then the day's key when no value is left in it. A value that stays raises, and
// so does a day whose values cannot be listed afterwards (its key is then kept).
void EraseEntry(TRegistryEnhanced& Reg, core::TDateTime day, const std::string& name);

// Moves an entry to `when`: writes it under the day of `when` with the name that the system writes
// (core::slotName), reads it back, and only then deletes the old value, so that the entry is in the store
// at every moment. Returns the new name. A write that the registry refuses raises, and the old entry stays;
// so does a settings lock (platform::SettingsLock) that another program holds for longer than its patience.
std::string PostponeEntry(TRegistryEnhanced& Reg, const DueEntry& entry, core::TDateTime when);
// Deletes an entry's value, holding the settings lock; a failure is ignored (the entry stays, and is found
// again).
void DeleteEntry(TRegistryEnhanced& Reg, const DueEntry& entry);

// Shows an error to the user; by default the application's error box.
using ErrorReporter = std::function<void(const std::exception&)>;

// Fills `entryDates` with the short-date texts of the day subkeys up to and including today, in the
// registry's order. At the first name that is not a signed 32-bit number, or whose number is not a valid
// MS-DOS date and time although it is not after today, loading stops: the conversion error goes to
// `report` once, and the days read before it stay. A missing key gives an empty list.
void LoadEntryDates(TRegistryEnhanced& Reg, core::StringList& entryDates,
                    const ErrorReporter& report = nullptr);

// True when today's subkey holds an entry whose time has passed. Sorts `entryDates` ascending as text,
// ignoring case (the platform's comparison), which need not be the order of the days.
bool HasPassedEntriesToday(TRegistryEnhanced& Reg, core::StringList& entryDates);

// One row of "Event warning!": the entry's day as the entry days name it, its slot name and its text (a
// number in decimal, any other data empty).
struct PassedEntry {
    std::string dateText;
    std::string name;
    std::string text;
};

// The entries that "Event warning!" lists for the days of `entryDates`, day by day in that order and each
// day's entries sorted ignoring case: every entry of the days before today, and today's entries whose time
// has passed at `now` (an entry of this minute is still to be alerted). A text that reads as no date, or a
// day whose values cannot be listed, gives no rows.
std::vector<PassedEntry> PassedEntries(TRegistryEnhanced& Reg, const core::StringList& entryDates,
                                       core::TDateTime now, const core::SlotFormat& format);

// With `cleanUp` on: deletes the subkeys of the listed days before today and empty ones, and today's
// entries whose time has passed; later entries and days stay. A day whose values cannot be listed (its key
// there but refused) is left whole, and the first such failure goes to `report` (the error box by default),
// once per call. Never raises: a step that fails is left out, so that the program can always end after it.
// Holds the settings lock; when another program holds it for more than a few seconds, nothing is cleaned
// up this time.
void CleanUpEntries(TRegistryEnhanced& Reg, const core::StringList& entryDates, bool cleanUp,
                    const ErrorReporter& report = nullptr);
