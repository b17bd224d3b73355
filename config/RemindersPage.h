#pragma once

#include "config/ConfigPage.h"
#include "reminders/EntryStore.h"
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
// and Add, Edit and Delete (also Enter and Delete on the list). Entries are written when they change, not on
// Apply. While entries are to come and calendar would not remind of them, the page says why, and one button
// turns reminders on ("PopUP" = 1) and starts calendar; the page looks again every second, so it follows
// calendar's start and end and a change applied on another page.
class RemindersPage : public Page {
public:
    RemindersPage();

    // The folder of calendar.exe, with its trailing backslash: this program's own folder (a test names
    // another).
    std::string calendarFolder;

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
    void AddClick(HWND page);
    void EditClick(HWND page);
    void DeleteClick(HWND page);
    void Changed(HWND page, core::TDateTime day);
    void ShowReminderState(HWND page);
    void StartClick(HWND page);
    void FitTextColumn(HWND page);

    TRegistryEnhanced Reg;
    core::TDateTime m_day = 0;
    std::vector<StoredEntry> m_entries;
    std::set<std::int32_t> m_daysWithEntries; // core::entryKeyNumber of each day
    core::TDateTime m_lastEntryDay = 0;       // the latest day that holds an entry; 0 with none
    std::string m_reminderProblem;            // what the page says now, to change it only when it changes
    std::vector<MONTHDAYSTATE> m_dayState;    // the bold days that the month calendar was given last
};

} // namespace config
