#include "config/RemindersPage.h"

#include "config/RemindersIds.h"
#include "core/EntryNames.h"
#include "platform/Regional.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>

namespace config {

namespace {

std::string minuteText(int minute)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60 % 24, minute % 60);
    return text;
}

core::TDateTime dayOf(const SYSTEMTIME& st)
{
    return core::encodeDate(st.wYear, st.wMonth, st.wDay);
}

SYSTEMTIME systemTimeOf(core::TDateTime day, int minute = 0)
{
    const core::DateParts d = core::decodeDate(day);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(d.year);
    st.wMonth = static_cast<WORD>(d.month);
    st.wDay = static_cast<WORD>(d.day);
    st.wDayOfWeek = static_cast<WORD>(core::dayOfWeek(day) - 1);
    st.wHour = static_cast<WORD>(minute / 60);
    st.wMinute = static_cast<WORD>(minute % 60);
    return st;
}

std::string entryPlace(core::TDateTime day, int minute)
{
    return minuteText(minute) + " on " + platform::dateText(day);
}

bool isEntryYear(int year)
{
    return year >= core::kDosFirstYear && year <= core::kDosLastYear;
}

void showMessage(HWND owner, const std::string& text, UINT icon)
{
    MessageBoxA(owner, text.c_str(), kSheetCaption, MB_OK | icon);
}

bool askUser(HWND owner, const std::string& question)
{
    return MessageBoxA(owner, question.c_str(), kSheetCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
           IDYES;
}

// What the entry dialog starts with and, once it is closed with OK, the entry it wrote.
struct EntryDialog {
    TRegistryEnhanced& Reg;
    EntryEdit edit;
    const char* caption;
};

void readDialog(HWND dialog, EntryEdit& edit)
{
    SYSTEMTIME date{};
    SYSTEMTIME time{};
    SendDlgItemMessageA(dialog, IDC_ENTRY_DATE, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
    SendDlgItemMessageA(dialog, IDC_ENTRY_TIME, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    edit.day = core::tryEncodeDate(date.wYear, date.wMonth, date.wDay).value_or(0);
    edit.minute = time.wHour * 60 + time.wMinute;
    const int length = GetWindowTextLengthA(GetDlgItem(dialog, IDC_ENTRY_TEXT));
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    GetDlgItemTextA(dialog, IDC_ENTRY_TEXT, text.data(), length + 1);
    text.resize(std::min(text.find('\0'), text.size()));
    edit.text = text;
}

INT_PTR CALLBACK entryDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* state = reinterpret_cast<EntryDialog*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        SetWindowTextA(dialog, state->caption);
        SYSTEMTIME date = systemTimeOf(state->edit.day);
        SendDlgItemMessageA(dialog, IDC_ENTRY_DATE, DTM_SETSYSTEMTIME, GDT_VALID,
                            reinterpret_cast<LPARAM>(&date));
        // The time as the names are written: 24 hours, to the minute.
        SendDlgItemMessageA(dialog, IDC_ENTRY_TIME, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("HH':'mm"));
        SYSTEMTIME time = systemTimeOf(state->edit.day, state->edit.minute);
        SendDlgItemMessageA(dialog, IDC_ENTRY_TIME, DTM_SETSYSTEMTIME, GDT_VALID,
                            reinterpret_cast<LPARAM>(&time));
        SetDlgItemTextA(dialog, IDC_ENTRY_TEXT, state->edit.text.c_str());
        return TRUE;
    }
    if (message != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wParam);
    if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    if (id != IDOK)
        return FALSE;
    auto* state = reinterpret_cast<EntryDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    try {
        EntryEdit edit = state->edit;
        readDialog(dialog, edit);
        const EntryPrompts prompts{
            [dialog](const std::string& text) { showMessage(dialog, text, MB_ICONSTOP); },
            [dialog](const std::string& question) { return askUser(dialog, question); },
            [dialog] { return lockSettingsFor(dialog); }};
        if (SaveEntry(state->Reg, edit, prompts)) {
            state->edit = edit;
            EndDialog(dialog, IDOK);
        }
    } catch (const std::exception& error) {
        showMessage(dialog, error.what(), MB_ICONSTOP);
    }
    return TRUE;
}

// Shows the entry dialog; true when it wrote the entry, whose day `edit` then holds.
bool runEntryDialog(HWND owner, TRegistryEnhanced& Reg, EntryEdit& edit, const char* caption)
{
    EntryDialog state{Reg, edit, caption};
    const INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_ENTRY), owner,
                                           entryDialogProc, reinterpret_cast<LPARAM>(&state));
    if (result != IDOK)
        return false;
    edit = state.edit;
    return true;
}

int currentMinute()
{
    return static_cast<int>(core::millisecondOfDay(platform::now()) / 60000);
}

} // namespace

std::string EntryTimeLabel(const std::string& name, const std::vector<int>& minutes)
{
    if (minutes.empty())
        return name + " (not a time)";
    if (minutes.size() == 1 && core::slotName(core::encodeTime(minutes[0] / 60, minutes[0] % 60, 0)) == name)
        return name;
    std::string readings;
    for (int minute : minutes)
        readings += (readings.empty() ? "" : " or ") + minuteText(minute);
    return name + " (" + readings + ")";
}

bool SaveEntry(TRegistryEnhanced& Reg, const EntryEdit& edit, const EntryPrompts& prompts)
{
    if (edit.text.find_first_not_of(" \t") == std::string::npos) {
        prompts.refuse("The entry has no text. Type what the reminder is to say.");
        return false;
    }
    if (edit.day == 0 || !isEntryYear(core::decodeDate(edit.day).year)) {
        prompts.refuse(
            "Calendar keeps entries only for days from 1980 to 2099. Choose a day in those years.");
        return false;
    }
    const core::TDateTime now = platform::now();
    const bool passed = edit.day < core::dateOf(now) ||
                        (edit.day == core::dateOf(now) && core::slotHasPassed({edit.minute}, now));
    if (passed && !prompts.ask("The time " + entryPlace(edit.day, edit.minute) +
                               " has passed already: calendar will not remind you of it.\n\nWrite the entry "
                               "anyway?"))
        return false;

    // Entries of that day at the same minute, under this system's name or one that an older writer chose.
    std::vector<std::string> replaced;
    std::string replacedText;
    for (const StoredEntry& stored : ReadDayEntries(Reg, edit.day, platform::userSlotFormat())) {
        const bool isEdited = edit.oldName && edit.oldDay == edit.day && *edit.oldName == stored.name;
        if (isEdited ||
            std::find(stored.minutes.begin(), stored.minutes.end(), edit.minute) == stored.minutes.end())
            continue;
        if (replaced.empty())
            replacedText = stored.text;
        replaced.push_back(stored.name);
    }
    if (!replaced.empty() && !prompts.ask("There is an entry at " + entryPlace(edit.day, edit.minute) +
                                          " already:\n\n\"" + replacedText + "\"\n\nReplace it?"))
        return false;

    const platform::SettingsLock lock =
        prompts.lock ? prompts.lock() : platform::SettingsLock::take(platform::kSettingsLockPatienceMs);
    if (!lock)
        throw std::runtime_error("Another program is changing the settings. The entry was not saved.");
    const std::string name =
        WriteEntry(Reg, edit.day, core::encodeTime(edit.minute / 60, edit.minute % 60, 0), edit.text);
    if (edit.oldName && (edit.oldDay != edit.day || *edit.oldName != name))
        EraseEntry(Reg, edit.oldDay, *edit.oldName);
    for (const std::string& old : replaced)
        if (old != name)
            EraseEntry(Reg, edit.day, old);
    return true;
}

int RemindersPage::TemplateId() const
{
    return IDD_REMINDERS;
}

std::string RemindersPage::Title() const
{
    return "Reminders";
}

void RemindersPage::Load(HWND page)
{
    HWND month = GetDlgItem(page, IDC_REMINDERS_MONTH);
    // Only these years have day keys of their own; every other day shares one key.
    SYSTEMTIME range[2] = {systemTimeOf(core::encodeDate(core::kDosFirstYear, 1, 1)),
                           systemTimeOf(core::encodeDate(core::kDosLastYear, 12, 31))};
    SendMessageA(month, MCM_SETRANGE, GDTR_MIN | GDTR_MAX, reinterpret_cast<LPARAM>(range));
    RECT needed{};
    if (SendMessageA(month, MCM_GETMINREQRECT, 0, reinterpret_cast<LPARAM>(&needed)))
        SetWindowPos(month, nullptr, 0, 0, needed.right - needed.left, needed.bottom - needed.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    HWND list = GetDlgItem(page, IDC_REMINDERS_ENTRIES);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    RECT area{};
    GetClientRect(list, &area);
    const int timeWidth = (area.right - area.left) * 2 / 5;
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = timeWidth;
    column.pszText = const_cast<char*>("Time");
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    column.cx = area.right - area.left - timeWidth - GetSystemMetrics(SM_CXVSCROLL);
    column.pszText = const_cast<char*>("Text");
    SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));

    Changed(page, platform::today());
}

bool RemindersPage::Apply(HWND)
{
    // Every entry is written when it is added, changed or deleted.
    return true;
}

INT_PTR RemindersPage::Handle(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_REMINDERS_ADD:
            AddClick(page);
            return TRUE;
        case IDC_REMINDERS_EDIT:
            EditClick(page);
            return TRUE;
        case IDC_REMINDERS_DELETE:
            DeleteClick(page);
            return TRUE;
        }
        return FALSE;
    }
    if (message != WM_NOTIFY)
        return FALSE;
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->idFrom == IDC_REMINDERS_MONTH) {
        if (header->code == MCN_GETDAYSTATE)
            FillDayState(*reinterpret_cast<NMDAYSTATE*>(lParam));
        else if (header->code == MCN_SELCHANGE)
            ShowDay(page, dayOf(reinterpret_cast<NMSELCHANGE*>(lParam)->stSelStart));
    } else if (header->idFrom == IDC_REMINDERS_ENTRIES) {
        if (header->code == LVN_ITEMCHANGED)
            UpdateButtons(page);
        else if (header->code == NM_DBLCLK && SelectedEntry(page))
            EditClick(page);
    }
    return FALSE;
}

void RemindersPage::ReadDays()
{
    m_daysWithEntries.clear();
    for (core::TDateTime day : EntryDaysWithValues(Reg))
        m_daysWithEntries.insert(core::entryKeyNumber(day));
}

void RemindersPage::ShowDay(HWND page, core::TDateTime day)
{
    m_day = day;
    m_entries = ReadDayEntries(Reg, day, platform::userSlotFormat());
    HWND list = GetDlgItem(page, IDC_REMINDERS_ENTRIES);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const StoredEntry& entry = m_entries[i];
        std::string time = EntryTimeLabel(entry.name, entry.minutes);
        std::string text = entry.isText ? entry.text : "(not a text)";
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = static_cast<int>(i);
        item.pszText = time.data();
        item.lParam = static_cast<LPARAM>(i);
        const int row =
            static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        item.mask = LVIF_TEXT;
        item.iItem = row;
        item.iSubItem = 1;
        item.pszText = text.data();
        SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    }
    const std::string label = "E&ntries of " + platform::dateText(day) + ":";
    SetDlgItemTextA(page, IDC_REMINDERS_ENTRIES_LABEL, label.c_str());
    UpdateButtons(page);
}

void RemindersPage::FillDayState(NMDAYSTATE& request)
{
    m_dayState.assign(static_cast<std::size_t>(std::max(request.cDayState, 0)), 0);
    int year = request.stStart.wYear;
    int month = request.stStart.wMonth;
    for (MONTHDAYSTATE& state : m_dayState) {
        for (int day = 1; day <= core::daysInMonth(year, month); ++day)
            if (isEntryYear(year) && m_daysWithEntries.count(core::entryKeyNumber(year, month, day)))
                state |= 1u << (day - 1);
        if (++month > 12) {
            month = 1;
            ++year;
        }
    }
    request.prgDayState = m_dayState.data();
}

void RemindersPage::ShowDayState(HWND page)
{
    HWND month = GetDlgItem(page, IDC_REMINDERS_MONTH);
    SYSTEMTIME range[2]{};
    const int months = static_cast<int>(
        SendMessageA(month, MCM_GETMONTHRANGE, GMR_DAYSTATE, reinterpret_cast<LPARAM>(range)));
    if (months <= 0)
        return;
    NMDAYSTATE request{};
    request.stStart = range[0];
    request.cDayState = months;
    FillDayState(request);
    SendMessageA(month, MCM_SETDAYSTATE, static_cast<WPARAM>(months),
                 reinterpret_cast<LPARAM>(m_dayState.data()));
}

void RemindersPage::UpdateButtons(HWND page)
{
    const bool selected = SelectedEntry(page) != nullptr;
    EnableWindow(GetDlgItem(page, IDC_REMINDERS_EDIT), selected);
    EnableWindow(GetDlgItem(page, IDC_REMINDERS_DELETE), selected);
}

const StoredEntry* RemindersPage::SelectedEntry(HWND page) const
{
    HWND list = GetDlgItem(page, IDC_REMINDERS_ENTRIES);
    const int row =
        static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    if (row < 0)
        return nullptr;
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
        return nullptr;
    const auto index = static_cast<std::size_t>(item.lParam);
    return index < m_entries.size() ? &m_entries[index] : nullptr;
}

void RemindersPage::AddClick(HWND page)
{
    EntryEdit edit;
    edit.day = m_day;
    edit.minute = currentMinute();
    if (runEntryDialog(page, Reg, edit, "Add entry"))
        Changed(page, edit.day);
}

void RemindersPage::EditClick(HWND page)
{
    const StoredEntry* entry = SelectedEntry(page);
    if (!entry)
        return;
    EntryEdit edit;
    edit.day = m_day;
    edit.minute = entry->minutes.empty() ? 0 : entry->minutes.front();
    edit.text = entry->text;
    edit.oldName = entry->name;
    edit.oldDay = m_day;
    if (runEntryDialog(page, Reg, edit, "Edit entry"))
        Changed(page, edit.day);
}

void RemindersPage::DeleteClick(HWND page)
{
    const StoredEntry* entry = SelectedEntry(page);
    if (!entry)
        return;
    const std::string question = "Delete the entry at " + EntryTimeLabel(entry->name, entry->minutes) +
                                 " on " + platform::dateText(m_day) + "?\n\n\"" + entry->text + "\"";
    if (!askUser(page, question))
        return;
    const platform::SettingsLock lock = lockSettingsFor(GetParent(page));
    EraseEntry(Reg, m_day, entry->name);
    Changed(page, m_day);
}

void RemindersPage::Changed(HWND page, core::TDateTime day)
{
    ReadDays();
    SYSTEMTIME selected = systemTimeOf(day);
    HWND month = GetDlgItem(page, IDC_REMINDERS_MONTH);
    SendMessageA(month, MCM_SETCURSEL, 0, reinterpret_cast<LPARAM>(&selected));
    ShowDayState(page);
    ShowDay(page, day);
}

} // namespace config
