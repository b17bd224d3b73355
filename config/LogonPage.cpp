/*
 * Edits the values that govern the clean-up at logon and previews what that clean-up would remove.
 * Tables tie each flag and age to its control, registry value and field, so loading, reading,
 * showing and writing loop over the same rows. m_stored holds the values last read or written, and
 * Apply writes only what differs from it. The preview runs on a worker of m_job, which leaves its
 * outcome in m_result; finish then moves the removals to m_previewed, from which the list draws
 * its rows.
 */
#include "config/LogonPage.h"

#include "config/LogonIds.h"
#include "core/SettingsKeys.h"
#include "core/TextNumber.h"
#include "logon/Settings.h"
#include "platform/ListView.h"
#include "platform/RegistryException.h"
#include "platform/RegistryKey.h"
#include "shared/RegistryEnhanced.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <system_error>

namespace config {

namespace {

// The preview tells the page what it has found at most this often.
constexpr std::chrono::milliseconds kProgressInterval{50};
// What a list view adds to a cell's text: its margins on both sides.
constexpr int kCellMargin = 14;

// The longest logon name Velmar keeps, and the largest age the page takes (about 270 years).
constexpr int kUserNameLimit = 100;
constexpr long long kAgeLimit = 99999;

// One flag of the page: its check box, the key and value it is stored in, and its field.
struct FlagRow {
    int id;
    const char* key;
    const char* name;
    // A pointer to member, so that one loop can reach any flag of a LogonValues as
    // values.*row.field.
    bool LogonValues::*field;
};

// The cleaner's items in the order Velmar runs them, then the logon record's flags.
constexpr FlagRow kFlags[] = {
    {IDC_LOGON_TELNET, kSettingsKey, valueName::kTelnet_History, &LogonValues::Telnet_History},
    {IDC_LOGON_CLEAR_DOC, kSettingsKey, valueName::kClear_Doc, &LogonValues::Clear_Doc},
    {IDC_LOGON_FIND_COMPUTER, kSettingsKey, valueName::kFind_Computer, &LogonValues::Find_Computer},
    {IDC_LOGON_FIND_FILES, kSettingsKey, valueName::kFind_Files, &LogonValues::Find_Files},
    {IDC_LOGON_IE_HISTORY, kSettingsKey, valueName::kIE_History, &LogonValues::IE_History},
    {IDC_LOGON_NETWORK_CONN, kSettingsKey, valueName::kNetwork_Conn, &LogonValues::Network_Conn},
    {IDC_LOGON_RUN_HISTORY, kSettingsKey, valueName::kRun_History, &LogonValues::Run_History},
    {IDC_LOGON_NS_HISTORY, kSettingsKey, valueName::kNetScape_History, &LogonValues::NetScape_History},
    {IDC_LOGON_TEMPWIN, kSettingsKey, valueName::kTEMPWin, &LogonValues::TEMPWin},
    {IDC_LOGON_NS_COOKIES, kSettingsKey, valueName::kNetScape_Cookies, &LogonValues::NetScape_Cookies},
    {IDC_LOGON_NSCACHE, kSettingsKey, valueName::kNSCache, &LogonValues::NSCache},
    {IDC_LOGON_LOGUSERS, kSettingsKey, valueName::kLogUsers, &LogonValues::LogUsers},
    {IDC_LOGON_DEFAULTUSER, kSettingsKey, valueName::kDefaultUser, &LogonValues::DefaultUser},
    {IDC_LOGON_CLEARUSERNAME, kSettingsKey, valueName::kClearUserName, &LogonValues::ClearUserName},
};

// The calendar flags, any one of which makes Velmar start calendar.
constexpr FlagRow kCalendarFlags[] = {
    {IDC_LOGON_ENABLED, kCalendarKey, valueName::kEnabled, &LogonValues::Enabled},
    {IDC_LOGON_BACKGROUND, kCalendarKey, valueName::kBackground, &LogonValues::Background},
    {IDC_LOGON_POPUP, kCalendarKey, valueName::kPopUP, &LogonValues::PopUP},
};

// The two ages: their edit, value and field, and what the user is told about a wrong one.
struct AgeRow {
    int id;
    const char* name;
    std::int32_t LogonValues::*field;
    const char* what;
};
constexpr AgeRow kAges[] = {
    {IDC_LOGON_TEMPWIN_AGE, valueName::kTEMPWin_Age, &LogonValues::TEMPWin_Age,
     "The age of the temporary files must be a whole number of days from 0 to 99999."},
    {IDC_LOGON_TEMPNS_AGE, valueName::kTEMPNS_Age, &LogonValues::TEMPNS_Age,
     "The age of the cache files must be a whole number of days from 0 to 99999."},
};

// Gives nothing for a text that is not a whole number from 0 to kAgeLimit: "30" gives 30, "100000"
// gives nothing. The upper bound also keeps the cast to 32 bits from losing digits.
std::optional<std::int32_t> parseAge(const std::string& text)
{
    if (const std::optional<long long> days = wholeNumber(text, 0, kAgeLimit))
        return static_cast<std::int32_t>(*days);
    return std::nullopt;
}

// Each read has its own try, so a value that cannot be read counts as off and the rest are still
// read. `problem` keeps the first failure only, across calls that share the string.
template <std::size_t N> void readFlags(LogonValues& values, const FlagRow (&rows)[N], std::string& problem)
{
    for (const FlagRow& row : rows) {
        try {
            values.*row.field = ReadIntegerSetting(HKEY_LOCAL_MACHINE, row.key, row.name, 0) != 0;
        } catch (const std::exception& error) {
            values.*row.field = false;
            if (problem.empty())
                problem = error.what();
        }
    }
}

} // namespace

// Pass `problem` empty: it is filled only while it is empty, and stays so when every flag could be
// read.
LogonValues ReadLogonValues(std::string& problem)
{
    // A user name or age that is not stored keeps the default it has here.
    LogonValues values;
    readFlags(values, kFlags, problem);
    readFlags(values, kCalendarFlags, problem);
    const platform::RegistryKey settings = platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, kSettingsKey);
    // The same readers as Velmar's: a text, cut to its limit; an age from the start of its text.
    if (auto name = settings.ReadString(valueName::kUserName))
        values.UserName = name->substr(0, kUserNameLimit);
    for (const AgeRow& age : kAges)
        if (auto text = settings.ReadString(age.name))
            values.*age.field = core::leadingInteger(*text);
    return values;
}

// With `stored` null everything is written; otherwise only the fields that differ from it. If just
// Telnet_History differs, that one value is written. An age left alone is not rewritten either, so
// its registry text stays as it stood even where only its start was read as a number.
void WriteLogonValues(const LogonValues& values, const LogonValues* stored)
{
    const auto differs = [&](auto LogonValues::*field) {
        return stored == nullptr || stored->*field != values.*field;
    };
    KeyWriter settings(kSettingsKey);
    for (const FlagRow& row : kFlags)
        if (differs(row.field))
            settings.flag(row.name, values.*row.field);
    if (differs(&LogonValues::UserName))
        settings.text(valueName::kUserName, values.UserName.substr(0, kUserNameLimit));
    for (const AgeRow& age : kAges)
        if (differs(age.field))
            settings.text(age.name, std::to_string(values.*age.field));

    KeyWriter calendar(kCalendarKey);
    for (const FlagRow& row : kCalendarFlags)
        if (differs(row.field))
            calendar.flag(row.name, values.*row.field);
}

std::vector<cleaner::Removal> PreviewLogonClean(const LogonValues& values)
{
    // Without a progress the walk is never stopped.
    return *PreviewLogonClean(values, cleaner::PreviewProgress{});
}

// Gives nothing when `progress` returned false and so stopped the walk; an empty list means that
// nothing would be removed.
std::optional<std::vector<cleaner::Removal>> PreviewLogonClean(const LogonValues& values,
                                                               const cleaner::PreviewProgress& progress)
{
    // The system's folders as Velmar reads them, the cleaner's flags and ages from `values`.
    TRegistryEnhanced Reg;
    TRunnerSettings settings;
    // Must come before the assignments below, which put the given values over the loaded ones. The
    // other way round, the preview would show the stored settings and not the ticks still waiting
    // for Apply.
    LoadSettings(Reg, settings);
    settings.Telnet_History = values.Telnet_History;
    // Velmar switches the documents off where the system names no Recent folder.
    settings.Clear_Doc =
        values.Clear_Doc && platform::RegistryKey::Open(HKEY_USERS, kShellFoldersKey).HasValue("Recent");
    settings.Find_Computer = values.Find_Computer;
    settings.Find_Files = values.Find_Files;
    settings.IE_History = values.IE_History;
    settings.Network_Conn = values.Network_Conn;
    settings.Run_History = values.Run_History;
    settings.NetScape_History = values.NetScape_History;
    settings.TEMPWin = values.TEMPWin;
    settings.TEMPWin_Age = values.TEMPWin_Age;
    settings.NetScape_Cookies = values.NetScape_Cookies;
    settings.NSCache = values.NSCache;
    settings.TEMPNS_Age = values.TEMPNS_Age;
    return cleaner::PreviewPrivacyHistory(Reg, settings, progress);
}

// The job calls these back with the page's window: the first for progress, spaced by
// kProgressInterval, the second when the work has ended, whether it was completed, stopped or
// failed.
LogonPage::LogonPage() : report(warn), m_job(*this, kProgressInterval)
{
    m_job.showProgress = [this](HWND page) { showProgress(page); };
    m_job.finished = [this](HWND page) { finish(page); };
}

int LogonPage::TemplateId() const
{
    return IDD_LOGON;
}

std::string LogonPage::Title() const
{
    return "Logon";
}

void LogonPage::Load(HWND page)
{
    SendDlgItemMessageA(page, IDC_LOGON_USERNAME, EM_LIMITTEXT, kUserNameLimit, 0);
    // Five characters hold the largest age, 99999. The limit binds typing only: a longer stored
    // age, such as -100000, is still shown whole by SetDlgItemTextA, and ReadControls needs the
    // whole text to recognise it.
    for (const AgeRow& age : kAges)
        SendDlgItemMessageA(page, age.id, EM_LIMITTEXT, 5, 0);
    const HWND list = GetDlgItem(page, IDC_LOGON_PREVIEW_LIST);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    // Kind and Bytes as wide as their longest texts in the list's font; What takes the rest (fitColumns).
    const auto widthOf = [list](const char* text) {
        return static_cast<int>(SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text))) +
               kCellMargin;
    };
    struct Column {
        const char* title;
        int width;
        int format;
    };
    // The row of 4s is a sample for measuring a long byte count. What starts at 0 because its
    // width depends on the other two.
    const Column columns[] = {{"Kind", widthOf("Lines"), LVCFMT_LEFT},
                              {"What", 0, LVCFMT_LEFT},
                              {"Bytes", widthOf("4444444444444"), LVCFMT_RIGHT}};
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
        column.fmt = columns[i].format;
        column.cx = columns[i].width;
        column.pszText = const_cast<char*>(columns[i].title);
        column.iSubItem = i;
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    // Called once all the columns exist, as it subtracts the widths of the outer two. The list is
    // still empty, so room is kept for the scroll bar that rows may bring later.
    fitColumns(list, true);
    std::string problem;
    // m_stored stays as the registry has it, while `shown` takes over calendar ticks made on other
    // pages and not yet applied. Putting those into m_stored would hide the difference, and Apply
    // would not write them.
    m_stored = ReadLogonValues(problem);
    LogonValues shown = m_stored;
    for (const FlagRow& row : kCalendarFlags)
        if (const std::optional<bool> on = unappliedFlagElsewhere(page, row.name))
            shown.*row.field = *on;
    fillControls(page, shown);
    if (!problem.empty())
        report(page, "Some settings could not be read; the page shows them as off.\n\n" + problem);
}

namespace {

// The marquee under the preview's text: moving while the preview runs, hidden otherwise.
void showWorking(HWND page, bool working)
{
    const HWND bar = GetDlgItem(page, IDC_LOGON_PREVIEW_WORKING);
    // The 30 is the time in milliseconds between steps of the animation.
    SendMessageA(bar, PBM_SETMARQUEE, working ? TRUE : FALSE, 30);
    ShowWindow(bar, working ? SW_SHOWNA : SW_HIDE);
}

} // namespace

void LogonPage::Preview(HWND page)
{
    if (Busy())
        return;
    // A copy of m_stored, because ReadControls compares an age it cannot parse with the one
    // already in `values`. This comes before the old preview is cleared, so a wrong age leaves the
    // earlier rows in place.
    LogonValues values = m_stored;
    if (!ReadControls(page, values, true))
        return;
    m_previewed.clear();
    SendDlgItemMessageA(page, IDC_LOGON_PREVIEW_LIST, LVM_SETITEMCOUNT, 0, 0);
    SetDlgItemTextA(page, IDC_LOGON_PREVIEW_TOTAL, "Looking at what the next logon would remove...");
    const HWND button = GetDlgItem(page, IDC_LOGON_PREVIEW);
    // The focus moves on before the button is disabled; a disabled window that kept it would leave
    // the keyboard without a target.
    if (GetFocus() == button)
        SetFocus(GetDlgItem(page, IDC_LOGON_PREVIEW_LIST));
    EnableWindow(button, FALSE);
    EnableWindow(GetDlgItem(page, IDC_LOGON_STOP), TRUE);
    showWorking(page, true);
    m_found = 0;
    // The worker touches no window but through the job, and nothing of the page but its result.
    auto work = [this, values](std::stop_token stop) {
        // Called on the worker thread with the number found so far, and so is onProgress.
        // Returning false hands a stop request on to the walk. Relaxed order is enough, as the
        // count is only displayed and guards no other data.
        const cleaner::PreviewProgress progress = [&](std::size_t found) {
            m_found.store(found, std::memory_order_relaxed);
            m_job.tellProgress();
            if (onProgress)
                onProgress(found);
            return !stop.stop_requested();
        };
        Result result;
        // A failure travels to finish as text, because the worker must not show a message itself.
        try {
            if (auto found = PreviewLogonClean(values, progress))
                result.removals = std::move(*found);
            else
                result.stopped = true;
        } catch (const std::exception& error) {
            result.error = error.what();
        }
        // Stored as the worker's last step, for finish to take once the job has ended.
        m_result = std::move(result);
    };
    try {
        m_job.start(page, std::move(work));
    } catch (const std::system_error& error) {
        // No worker runs, so finish will not be called; the controls that were switched for the
        // preview are put back here.
        EnableWindow(button, TRUE);
        EnableWindow(GetDlgItem(page, IDC_LOGON_STOP), FALSE);
        showWorking(page, false);
        SetDlgItemTextA(page, IDC_LOGON_PREVIEW_TOTAL, "");
        report(page, std::string("The preview could not be started: ") + error.what());
    }
}

void LogonPage::showProgress(HWND page)
{
    const std::string text =
        "Looking at what the next logon would remove: " + std::to_string(m_found.load()) + " found so far...";
    SetDlgItemTextA(page, IDC_LOGON_PREVIEW_TOTAL, text.c_str());
}

void LogonPage::finish(HWND page)
{
    Result result = std::move(m_result);
    const HWND stopButton = GetDlgItem(page, IDC_LOGON_STOP);
    // Enabled before SetFocus, since a disabled window cannot take the focus. For the same reason
    // the focus leaves the Stop button before that one is disabled.
    EnableWindow(GetDlgItem(page, IDC_LOGON_PREVIEW), TRUE);
    if (GetFocus() == stopButton)
        SetFocus(GetDlgItem(page, IDC_LOGON_PREVIEW));
    EnableWindow(stopButton, FALSE);
    showWorking(page, false);
    // On a failure or a stop the list stays empty, as Preview left it: removals found before a
    // stop are not shown.
    if (!result.error.empty()) {
        SetDlgItemTextA(page, IDC_LOGON_PREVIEW_TOTAL, "");
        report(page, "Velmar cannot read its settings, so the next logon clears nothing.\n\n" + result.error);
        return;
    }
    if (result.stopped) {
        SetDlgItemTextA(page, IDC_LOGON_PREVIEW_TOTAL, "Stopped.");
        return;
    }
    m_previewed = std::move(result.removals);
    std::uint64_t fileBytes = 0;
    std::size_t files = 0, valueCount = 0, keys = 0, prefs = 0;
    // Only files add to the byte total. Files of 1000 and 500 bytes and a registry value of 20
    // count as two files with 1500 bytes and one value; the 20 appears only in the value's own
    // row.
    for (const cleaner::Removal& r : m_previewed) {
        switch (r.kind) {
        case cleaner::Removal::Kind::file:
            ++files;
            fileBytes += r.bytes;
            break;
        case cleaner::Removal::Kind::registryKey:
            ++keys;
            break;
        case cleaner::Removal::Kind::registryValue:
            ++valueCount;
            break;
        case cleaner::Removal::Kind::addressHistory:
            ++prefs;
            break;
        }
    }
    // The rows are drawn from m_previewed as they come into view.
    const HWND list = GetDlgItem(page, IDC_LOGON_PREVIEW_LIST);
    // Set after m_previewed is filled, because the list then asks cellText for the rows by index.
    SendMessageA(list, LVM_SETITEMCOUNT, m_previewed.size(), 0);
    fitColumns(list, false);
    InvalidateRect(list, nullptr, TRUE);
    const std::string total = core::countText(files, "file") + " (" + core::countText(fileBytes, "byte") +
                              "), " + core::countText(keys, "key") + ", " +
                              core::countText(valueCount, "value") + ", " +
                              core::countText(prefs, "preference file");
    SetDlgItemTextA(page, IDC_LOGON_PREVIEW_TOTAL, total.c_str());
}

// Gives What the width that Kind and Bytes leave. With a client area of 500, a scroll bar of 17
// and columns of 50 and 110, it gets 323 with room left for the bar and 340 without. In a very
// narrow list it keeps at least kCellMargin.
void LogonPage::fitColumns(HWND list, bool leaveRoomForScrollBar)
{
    // The list's client area is narrowed by a vertical scroll bar once the rows need one.
    RECT area{};
    GetClientRect(list, &area);
    int rest = area.right - area.left - (leaveRoomForScrollBar ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    rest -= static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0));
    rest -= static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 2, 0));
    SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, MAKELPARAM(std::max(rest, kCellMargin), 0));
}

std::string LogonPage::CellText(const cleaner::Removal& removal, int column)
{
    switch (column) {
    case 0:
        switch (removal.kind) {
        case cleaner::Removal::Kind::file:
            return "File";
        case cleaner::Removal::Kind::registryKey:
            return "Key";
        case cleaner::Removal::Kind::registryValue:
            return "Value";
        case cleaner::Removal::Kind::addressHistory:
            return "Lines";
        }
        return {};
    case 1:
        return removal.path;
    case 2:
        // The cell is blank for a key; for the other kinds a count of 0 is shown as "0".
        return removal.kind == cleaner::Removal::Kind::registryKey ? std::string()
                                                                   : std::to_string(removal.bytes);
    }
    return {};
}

// True means that the notification was the preview list's and has been dealt with. The id and code
// are tested before the cast, since only these notifications carry an item behind the header.
bool LogonPage::cellText(NMHDR* header) const
{
    if (header->idFrom != IDC_LOGON_PREVIEW_LIST ||
        (header->code != LVN_GETDISPINFOA && header->code != LVN_GETDISPINFOW))
        return false;
    // The A and W forms of the item differ only in the type of pszText.
    LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(header)->item;
    if (!(item.mask & LVIF_TEXT) || item.pszText == nullptr || item.cchTextMax <= 0)
        return true;
    if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= m_previewed.size()) {
        item.pszText[0] = '\0';
        return true;
    }
    platform::giveCellText(header->code, item,
                           CellText(m_previewed[static_cast<std::size_t>(item.iItem)], item.iSubItem));
    return true;
}

void LogonPage::fillControls(HWND page, const LogonValues& values)
{
    // SetDlgItemTextA makes an edit send EN_CHANGE at once. While this is set, Handle swallows
    // such commands, so filling the page does not mark it as changed. enableControls waits until
    // the end because it reads the finished controls.
    m_filling = true;
    for (const FlagRow& row : kFlags)
        CheckDlgButton(page, row.id, values.*row.field ? BST_CHECKED : BST_UNCHECKED);
    for (const FlagRow& row : kCalendarFlags)
        CheckDlgButton(page, row.id, values.*row.field ? BST_CHECKED : BST_UNCHECKED);
    for (const AgeRow& age : kAges)
        SetDlgItemTextA(page, age.id, std::to_string(values.*age.field).c_str());
    SetDlgItemTextA(page, IDC_LOGON_USERNAME, values.UserName.c_str());
    m_filling = false;
    enableControls(page);
}

void LogonPage::enableControls(HWND page)
{
    // An age that is no whole number of days stays open to correction while its item is off.
    const auto ageOpen = [&](int age, int item) {
        // ReadControls rejects a wrong age even when its item is off, so the user must be able to
        // reach it. With the item off, an edit holding "30" is greyed, while one holding "-5"
        // stays open.
        return checked(page, item) || !parseAge(textOf(page, age));
    };
    EnableWindow(GetDlgItem(page, IDC_LOGON_TEMPWIN_AGE), ageOpen(IDC_LOGON_TEMPWIN_AGE, IDC_LOGON_TEMPWIN));
    EnableWindow(GetDlgItem(page, IDC_LOGON_TEMPNS_AGE), ageOpen(IDC_LOGON_TEMPNS_AGE, IDC_LOGON_NSCACHE));
    EnableWindow(GetDlgItem(page, IDC_LOGON_USERNAME), checked(page, IDC_LOGON_DEFAULTUSER));
}

// `values` must come in with the stored ages, which decide whether an odd text was there before.
// On false it may be partly overwritten, so callers pass a copy.
bool LogonPage::ReadControls(HWND page, LogonValues& values, bool complain) const
{
    for (const FlagRow& row : kFlags)
        values.*row.field = checked(page, row.id);
    for (const FlagRow& row : kCalendarFlags)
        values.*row.field = checked(page, row.id);
    values.UserName = textOf(page, IDC_LOGON_USERNAME).substr(0, kUserNameLimit);
    for (const AgeRow& age : kAges) {
        const std::string text = textOf(page, age.id);
        const std::optional<std::int32_t> days = parseAge(text);
        // A stored age of -5 is shown as "-5" and does not parse, but it equals the text of the
        // value passed in and is kept. If the user makes it "-6", it matches nothing and is
        // refused.
        if (days) {
            values.*age.field = *days;
        } else if (text == std::to_string(values.*age.field)) {
            // The stored age as it was loaded, out of range or not: the user has not touched it.
        } else if (complain) {
            // The message comes first; after it the focus goes to the wrong edit with its text
            // selected, ready to be overtyped.
            report(page, age.what);
            SetFocus(GetDlgItem(page, age.id));
            SendDlgItemMessageA(page, age.id, EM_SETSEL, 0, -1);
            return false;
        } else {
            return false;
        }
    }
    return true;
}

// CheckDlgButton sends no BN_CLICKED, so showing another page's tick neither marks this page as
// changed nor sends the flag back. A name that is not a calendar flag does nothing.
void LogonPage::ShowSharedFlag(HWND page, const std::string& name, bool on)
{
    for (const FlagRow& row : kCalendarFlags)
        if (name == row.name)
            CheckDlgButton(page, row.id, on ? BST_CHECKED : BST_UNCHECKED);
}

// Gives the tick only where it differs from m_stored; nothing when it is as stored or the name is
// not a calendar flag.
std::optional<bool> LogonPage::UnappliedSharedFlag(HWND page, const std::string& name) const
{
    for (const FlagRow& row : kCalendarFlags)
        if (name == row.name && checked(page, row.id) != m_stored.*row.field)
            return checked(page, row.id);
    return std::nullopt;
}

bool LogonPage::Apply(HWND page)
{
    LogonValues values = m_stored;
    if (!ReadControls(page, values, true))
        return false;
    WriteLogonValues(values, &m_stored);
    // Follows the write, so the next Apply compares with what the registry now holds. A wrong age
    // has returned before this, with nothing written.
    m_stored = values;
    return true;
}

INT_PTR LogonPage::Handle(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The job sees each message first, as its progress and end reach the page through here.
    if (m_job.handle(page, message))
        return TRUE;
    if (message == WM_NOTIFY)
        return cellText(reinterpret_cast<NMHDR*>(lParam)) ? TRUE : FALSE;
    if (message != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (m_filling)
        return TRUE;
    if (id == IDC_LOGON_PREVIEW && code == BN_CLICKED) {
        Preview(page);
        return TRUE;
    }
    if (id == IDC_LOGON_STOP && code == BN_CLICKED) {
        Stop();
        return TRUE;
    }
    if (code == BN_CLICKED) {
        for (const FlagRow& row : kFlags)
            if (row.id == id) {
                // The ticks decide which age edits and whether the user name can be edited.
                enableControls(page);
                MarkChanged(page);
                return TRUE;
            }
        for (const FlagRow& row : kCalendarFlags)
            if (row.id == id) {
                MarkChanged(page);
                // The other pages are told of the new state, so a calendar flag that they show as
                // well stays in step.
                shareFlag(page, row.name, checked(page, id));
                return TRUE;
            }
    }
    if (code == EN_CHANGE &&
        (id == IDC_LOGON_USERNAME || id == IDC_LOGON_TEMPWIN_AGE || id == IDC_LOGON_TEMPNS_AGE)) {
        // Whether an age edit stays open also depends on its text: with the item off, correcting
        // "-5" to "5" greys it.
        if (id != IDC_LOGON_USERNAME)
            enableControls(page);
        MarkChanged(page);
        return TRUE;
    }
    return FALSE;
}

} // namespace config
