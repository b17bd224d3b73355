#include "config/RemindersPage.h"

#include "config/RemindersIds.h"
#include "core/EntryNames.h"
#include "core/SettingsKeys.h"
#include "platform/Process.h"
#include "platform/Regional.h"
#include "platform/SystemError.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace config {

namespace {

// The class and the title of calendar's application window, the pair that its single-instance check
// compares.
constexpr const char* kCalendarClass = "QxApplication";
constexpr const char* kCalendarTitle = "Qornex Popup";
constexpr const char* kCalendarProgram = "calendar.exe";

// The page looks again this often whether calendar runs and reminders are on.
constexpr UINT_PTR kStateTimer = 1;
constexpr UINT kStateInterval = 1000;

// The list's own procedure before the page's: it keeps Enter for the list while an entry is chosen, so that
// Enter edits the entry (NM_RETURN) instead of pressing the sheet's default button.
LRESULT CALLBACK entryListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR)
{
    if (message == WM_GETDLGCODE && lParam != 0) {
        const auto* pending = reinterpret_cast<const MSG*>(lParam);
        if (pending->message == WM_KEYDOWN && pending->wParam == VK_RETURN &&
            SendMessageA(list, LVM_GETSELECTEDCOUNT, 0, 0) > 0)
            return DefSubclassProc(list, message, wParam, lParam) | DLGC_WANTMESSAGE;
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(list, entryListProc, id);
    }
    return DefSubclassProc(list, message, wParam, lParam);
}

BOOL CALLBACK findCalendar(HWND window, LPARAM found)
{
    char text[64] = {};
    if (GetClassNameA(window, text, sizeof text) <= 0 || std::strcmp(text, kCalendarClass) != 0)
        return TRUE;
    if (GetWindowTextA(window, text, sizeof text) <= 0 || std::strcmp(text, kCalendarTitle) != 0)
        return TRUE;
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}

// "PopUP" as calendar reads it; a value calendar cannot read counts as off, as calendar then reminds of
// nothing either.
bool remindersOn()
{
    try {
        return ReadIntegerSetting(HKEY_LOCAL_MACHINE, kCalendarKey, valueName::kPopUP, 0) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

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
            [dialog](const std::string& question) { return askYesNo(dialog, question); },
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

std::string ReminderProblem(bool hasComingEntries, bool remindersOn, bool calendarRunning)
{
    if (!hasComingEntries || (remindersOn && calendarRunning))
        return {};
    if (!remindersOn && !calendarRunning)
        return "Reminders are off, so calendar does not remind you of these entries: it starts only to draw "
               "the desktop, and ends.\n\nThe button below turns reminders on (as \"Keep running in the "
               "tray\" does) and starts calendar.";
    if (!remindersOn)
        return "Calendar runs now, but reminders are off: once it ends, calendar does not remind you of "
               "these entries any more.\n\nThe button below turns reminders on.";
    return "Reminders are on, but calendar is not running, so nothing reminds you of these entries until "
           "it starts (Velmar starts it at the next logon).\n\nThe button below starts it now.";
}

std::string ReminderAllWell(bool hasComingEntries)
{
    return hasComingEntries
               ? "Calendar runs with reminders on: it reminds you of each entry to come at its minute."
               : "There is no entry to come.";
}

bool CalendarRunning()
{
    bool found = false;
    EnumWindows(findCalendar, reinterpret_cast<LPARAM>(&found));
    return found;
}

RemindersPage::RemindersPage() : calendarFolder(platform::programFolder()) {}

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
    SetWindowSubclass(list, entryListProc, 0, 0);
    RECT area{};
    GetClientRect(list, &area);
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    // Wide enough for a 12-hour name with both its readings ("12:05: (00:05 or 12:05)").
    column.cx = (area.right - area.left) / 3;
    column.pszText = const_cast<char*>("Time");
    SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    column.cx = area.right - area.left - column.cx;
    column.pszText = const_cast<char*>("Text");
    SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));

    Changed(page, platform::today());
    SetTimer(page, kStateTimer, kStateInterval, nullptr);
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
        case IDC_REMINDERS_START:
            StartClick(page);
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_TIMER && wParam == kStateTimer) {
        ShowReminderState(page);
        return TRUE;
    }
    if (message == WM_DESTROY) {
        KillTimer(page, kStateTimer);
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
        else if ((header->code == NM_DBLCLK || header->code == NM_RETURN) && SelectedEntry(page))
            EditClick(page);
        else if (header->code == LVN_KEYDOWN && reinterpret_cast<NMLVKEYDOWN*>(lParam)->wVKey == VK_DELETE &&
                 SelectedEntry(page))
            DeleteClick(page);
    }
    return FALSE;
}

void RemindersPage::ReadDays()
{
    m_daysWithEntries.clear();
    m_lastEntryDay = 0;
    for (core::TDateTime day : EntryDaysWithValues(Reg)) {
        m_daysWithEntries.insert(core::entryKeyNumber(day));
        m_lastEntryDay = std::max(m_lastEntryDay, day);
    }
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
    FitTextColumn(page);
    UpdateButtons(page);
}

void RemindersPage::FitTextColumn(HWND page)
{
    // The text takes the rest of the list's width, which a vertical scroll bar narrows: no strip of an
    // empty third column on the right, and no horizontal scroll bar.
    HWND list = GetDlgItem(page, IDC_REMINDERS_ENTRIES);
    RECT area{};
    GetClientRect(list, &area);
    const int timeWidth = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0));
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 1,
                 MAKELPARAM(std::max<LONG>(area.right - area.left - timeWidth, 0), 0));
}

void RemindersPage::ShowReminderState(HWND page)
{
    const bool on = remindersOn();
    const bool running = CalendarRunning();
    const std::string problem = ReminderProblem(m_lastEntryDay >= platform::today(), on, running);
    HWND button = GetDlgItem(page, IDC_REMINDERS_START);
    // The button's own flag: while the page is created, no control of it is visible yet.
    const bool buttonShown = (GetWindowLongA(button, GWL_STYLE) & WS_VISIBLE) != 0;
    const bool coming = m_lastEntryDay >= platform::today();
    const std::string words = problem.empty() ? ReminderAllWell(coming) : problem;
    if (words == m_reminderProblem && problem.empty() != buttonShown)
        return;
    m_reminderProblem = words;
    SetDlgItemTextA(page, IDC_REMINDERS_STATUS, words.c_str());
    if (problem.empty() && GetFocus() == button)
        SetFocus(GetDlgItem(page, IDC_REMINDERS_ENTRIES));
    ShowWindow(button, problem.empty() ? SW_HIDE : SW_SHOW);
}

void RemindersPage::StartClick(HWND page)
{
    if (!remindersOn()) {
        KeyWriter(kCalendarKey).flag(valueName::kPopUP, true);
        shareFlag(page, valueName::kPopUP, true);
    }
    if (!CalendarRunning()) {
        // Without the whole path of this program's folder nothing is started: a cut path could name
        // another program.
        const std::string program = calendarFolder + kCalendarProgram;
        const bool started = !calendarFolder.empty() && platform::startProgram(program, {}, SW_HIDE);
        if (!started) {
            const std::string why = calendarFolder.empty()
                                        ? std::string("The folder of this program could not be read.")
                                        : platform::systemErrorText(GetLastError());
            showMessage(page,
                        "Reminders are on, but calendar could not be started from \"" + program + "\":\n\n" +
                            why + "\n\nVelmar starts it at the next logon.",
                        MB_ICONSTOP);
        }
    }
    ShowReminderState(page);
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
    const StoredEntry* chosen = SelectedEntry(page);
    EnableWindow(GetDlgItem(page, IDC_REMINDERS_EDIT), chosen != nullptr);
    EnableWindow(GetDlgItem(page, IDC_REMINDERS_DELETE), chosen != nullptr);
    // The list's column cuts a long text; below the list the chosen entry's text stands whole.
    const std::string whole = !chosen ? "" : chosen->isText ? chosen->text : "(not a text)";
    SetDlgItemTextA(page, IDC_REMINDERS_WHOLE_TEXT, whole.c_str());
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
    if (!askYesNo(page, question))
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
    ShowReminderState(page);
}

} // namespace config
