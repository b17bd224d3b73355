#pragma once

#include "config/ConfigPage.h"
#include "reminders/EntryStore.h"
#include "reminders/ICalTransfer.h"
#include "reminders/Repeats.h"
#include "shared/RegistryEnhanced.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace config {

// The text of an entry's time in the list: the name itself when it is the name this system writes, and
// otherwise the name with the minutes it stands for, so that a 12-hour name shows its two readings
// ("2:05: (02:05 or 14:05)") and a name that is no time says so.
std::string EntryTimeLabel(const std::string& name, const std::vector<int>& minutes);

// An entry as the entry dialog gives it; `oldName` and `oldDay` name the stored entry that it replaces when
// an entry is edited.
struct EntryEdit {
    core::TDateTime day = 0; // whole days
    int minute = 0;          // of the day, 0..1439
    std::string text;
    std::optional<std::string> oldName;
    core::TDateTime oldDay = 0;
};

// How SaveEntry talks to the user: `refuse` tells why nothing is written, `ask` asks a yes-or-no question
// and is true for yes, `lock` takes the settings lock once every question is answered (without it, the
// lock is waited for without a word).
struct EntryPrompts {
    std::function<void(const std::string&)> refuse;
    std::function<bool(const std::string&)> ask;
    std::function<platform::SettingsLock()> lock = {};
};

// How the entry dialog's "Repeat" describes a rule. `asStored` is a rule that the dialog's choices do not
// describe (an imported one with INTERVAL=2, say): it is kept as it is while the choice stays.
enum class RepeatKind { none, daily, weekly, monthlyOnDay, monthlyOnWeekday, yearly, asStored };
enum class RepeatEnd { never, onDay, afterCount };
struct RepeatChoice {
    RepeatKind kind = RepeatKind::none;
    unsigned weekdays = 0; // weekly: bit 0 Monday .. bit 6 Sunday
    RepeatEnd end = RepeatEnd::never;
    core::TDateTime untilDay = 0; // the last day of the series (RepeatEnd::onDay)
    int count = 0;                // RepeatEnd::afterCount
    std::string stored;           // RepeatKind::asStored: the rule
    bool operator==(const RepeatChoice&) const = default;
};
// The RRULE of a choice for a series that starts on `startDay` (monthly: on that day of the month, or on
// its weekday of that week of the month, "-1" for the fifth, which is the last); empty for none.
std::string RepeatRuleOf(const RepeatChoice& choice, core::TDateTime startDay);
// The choice that describes a stored rule of a series that starts on `startDay`; asStored for any other.
RepeatChoice RepeatChoiceOf(const std::string& rule, core::TDateTime startDay);
// "on the second Tuesday", "on the last Friday": the monthly weekday of a day, as RepeatRuleOf writes it.
std::string MonthlyWeekdayText(core::TDateTime day);

// An entry of a day that a series wrote: the rule, and the occurrence the entry stands for.
struct SeriesEntry {
    StoredRepeat repeat;
    core::Minute occurrence = 0;
};
// The series that wrote `entry` of `day`: a rule with an occurrence whose reminder falls on that day at or
// before the entry's minute (the fill moves it to the next free minute when its own is taken) and whose
// text is the entry's. Nothing for an entry that no rule wrote, or one changed by hand.
std::optional<SeriesEntry> SeriesOfEntry(const std::vector<StoredRepeat>& repeats, core::TDateTime day,
                                         const StoredEntry& entry);
// A series' occurrence whose reminder falls on `day`, at or after `now`, that the series has not written
// yet (it is beyond how far the series is written): the day's list shows it too. In order of time.
std::vector<SeriesEntry> ComingOccurrences(const std::vector<StoredRepeat>& repeats, core::TDateTime day,
                                           core::Minute now);
// The mark of an entry of a series in the day's list, in front of its text.
inline constexpr const char* kSeriesMark = "(series) ";

// Writes an entry from the entry dialog. Refused, with nothing written: an empty text, a day outside
// 1980-2099 (the years that have day keys), a time that another entry of that day holds unless the user
// agrees to replace it, and a time that has passed unless the user agrees. The new entry is written and
// read back before the edited one and the replaced ones are deleted, so that no entry is missing at any
// moment. True when the entry was written; a failure of the registry raises.
bool SaveEntry(TRegistryEnhanced& Reg, const EntryEdit& edit, const EntryPrompts& prompts);

// Why calendar would not remind of the entries, in the page's words; empty when it would, and when there is
// no entry to come. `remindersOn` is calendar's "PopUP" as calendar reads it (off, its default, makes
// calendar end after its start), `calendarRunning` whether calendar runs now.
std::string ReminderProblem(bool hasComingEntries, bool remindersOn, bool calendarRunning);
// What the page says when there is no problem: that calendar reminds of the entries to come, or that there
// is none.
std::string ReminderAllWell(bool hasComingEntries);

// Whether calendar runs: a top-level window has the class and the title of its application window, as
// calendar's own single-instance check finds another instance.
bool CalendarRunning();

// The "Reminders" page: a month with the days that hold entries in bold, the chosen day's entries by time,
// and Add, Edit and Delete (also Enter and Delete on the list). An entry may repeat: the entry dialog saves
// a repeat rule (reminders/Repeats.h), the list marks the entries a series wrote (kSeriesMark), Edit and
// Delete of one ask whether they mean that entry or the whole series, and the month shows in bold the days
// of a series' occurrences that are not yet written, beyond the written horizon too; such a day lists them.
// Import... reads a calendar file on a worker, shows what it adds and writes it on OK; Export... writes every
// entry and series. Entries are written when they change, not on Apply. While entries are to come and
// calendar would not remind of them, the page says why, and one button turns reminders on ("PopUP" = 1) and
// starts calendar; the page looks again every second, so it follows calendar's start and end and a change
// applied on another page.
class RemindersPage : public Page {
public:
    RemindersPage();

    // The folder of calendar.exe, with its trailing backslash: this program's own folder (a test names
    // another).
    std::string calendarFolder;
    // The file to import, or to export to; nothing when the user cancels. The system's file dialogs by
    // default (a test names its own file).
    std::function<std::optional<std::string>(HWND page)> chooseImportFile;
    std::function<std::optional<std::string>(HWND page)> chooseExportFile;

    int TemplateId() const override;
    std::string Title() const override;
    void Load(HWND page) override;
    bool Apply(HWND page) override;
    INT_PTR Handle(HWND page, UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ReadDays();
    void ShowDay(HWND page, core::TDateTime day);
    void ShowDayState(HWND page);
    void FillDayState(NMDAYSTATE& request);
    // Edit, Delete and the whole text below the list follow the chosen entry.
    void UpdateButtons(HWND page);
    const StoredEntry* SelectedEntry(HWND page) const;
    // The chosen row when it is an occurrence to come (no entry yet).
    const SeriesEntry* SelectedComing(HWND page) const;
    int SelectedIndex(HWND page) const;
    void EditSeries(HWND page, const StoredRepeat& repeat);
    void AddClick(HWND page);
    void EditClick(HWND page);
    void DeleteClick(HWND page);
    void Changed(HWND page, core::TDateTime day);
    void ShowReminderState(HWND page);
    void StartClick(HWND page);
    void FitTextColumn(HWND page);
    void ImportClick(HWND page);
    void ImportPlanned(HWND page);
    void ExportClick(HWND page);

    TRegistryEnhanced Reg;
    core::TDateTime m_day = 0;
    std::vector<StoredEntry> m_entries;
    std::set<std::int32_t> m_daysWithEntries; // core::entryKeyNumber of each day
    core::TDateTime m_lastEntryDay = 0;       // the latest day that holds an entry; 0 with none
    std::string m_reminderProblem;            // what the page says now, to change it only when it changes
    std::vector<MONTHDAYSTATE> m_dayState;    // the bold days that the month calendar was given last
    std::vector<StoredRepeat> m_repeats;
    std::vector<std::optional<SeriesEntry>> m_series; // of each of m_entries
    std::vector<SeriesEntry> m_coming;                // the rows after m_entries: occurrences to come

    // The import on the worker: the file, and what the worker left (a plan or why there is none).
    std::string m_importPath;
    std::string m_importText;
    std::optional<ICalImportPlan> m_importPlan;
    std::string m_importError;
    PageJob m_importJob;
};

} // namespace config
