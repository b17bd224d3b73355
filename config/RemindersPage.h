#pragma once

#include "calendar/EntryStore.h"
#include "config/ConfigPage.h"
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

// The "Reminders" page: a month with the days that hold entries in bold, the chosen day's entries by time,
// and Add, Edit and Delete. Entries are written when they change, not on Apply.
class RemindersPage : public Page {
public:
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
    void UpdateButtons(HWND page);
    const StoredEntry* SelectedEntry(HWND page) const;
    void AddClick(HWND page);
    void EditClick(HWND page);
    void DeleteClick(HWND page);
    void Changed(HWND page, core::TDateTime day);

    TRegistryEnhanced Reg;
    core::TDateTime m_day = 0;
    std::vector<StoredEntry> m_entries;
    std::set<std::int32_t> m_daysWithEntries; // core::entryKeyNumber of each day
    std::vector<MONTHDAYSTATE> m_dayState;    // the bold days that the month calendar was given last
};

} // namespace config
