/*
 * Edits the stored backup settings on a dialog page and runs a backup on demand. Load copies the
 * registry into members and controls, the handlers note changes in m_dirty, and Apply checks the
 * fields before write stores the differences from the members. BackUpNow refuses while changes are
 * pending, reads the stored settings afresh and gives them to a worker, which reports through
 * shared members and m_job; showProgress and finish then update the controls. The date of the last
 * backup stands outside this scheme: its button deletes the value at once, without Apply.
 */
#include "config/BackupPage.h"

#include "config/BackupIds.h"
#include "config/BackupPlanDialog.h"
#include "config/BackupSetsDialog.h"
#include "core/BackupPlan.h"
#include "core/DateTime.h"
#include "core/Path.h"
#include "core/SettingsKeys.h"
#include "logon/AutoBackup.h"
#include "logon/Settings.h"
#include "platform/Files.h"
#include "platform/Regional.h"
#include "platform/RegistryException.h"
#include "platform/RegistryKey.h"
#include "shared/RegistryEnhanced.h"

#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <system_error>

namespace config {

namespace {

// Velmar cuts a longer "Dir" to this many characters.
constexpr std::size_t kDirLimit = 255;

// The collectors' switches, in the order Velmar runs them and the page's check boxes.
struct Switch {
    const char* value;
    int id;
};
// An index into this table is also an index into m_flags and into the array that Apply hands to
// write. That parameter is a reference to exactly five flags, so a sixth switch does not compile
// until its size grows too.
constexpr Switch kSwitches[5] = {
    {valueName::kReg, IDC_BACKUP_REG}, {valueName::kCfg, IDC_BACKUP_CFG}, {valueName::kPwl, IDC_BACKUP_PWL},
    {valueName::kDos, IDC_BACKUP_DOS}, {valueName::kAlt, IDC_BACKUP_ALT},
};

// The schedules of the backup's due test, as the interval chooser lists them.
struct Schedule {
    std::int32_t code;
    const char* words;
};
// The position decides only the order in the chooser. The code travels with each item as its data
// and is what the registry holds, so changing a code would give settings already stored another
// meaning.
constexpr Schedule kSchedules[] = {
    {0, "Never"},
    {1, "At every logon"},
    {2, "Daily: at the first logon on another day of the month"},
    {3, "Weekly: at the first logon after 7 days"},
    {4, "Monthly: at the first logon in another month"},
};

// An integer setting as Velmar reads it: only when the value exists and ReadValue gives an integer.
std::optional<std::int32_t> readInteger(TRegistryEnhanced& Reg, const platform::RegistryKey& key,
                                        const char* name)
{
    // Reg must already point at the key that `key` has open: existence is asked of one and the
    // value is read through the other. A value of another type counts as missing, so the callers
    // use their defaults for it.
    if (!key.HasValue(name))
        return std::nullopt;
    core::Variant v;
    Reg.ReadValue(name, v);
    if (v.isInteger())
        return v.asInteger();
    return std::nullopt;
}

// The progress bar's range: the bytes copied as a share of the bytes to copy, which may exceed what
// its 32-bit positions hold.
constexpr int kProgressRange = 10000;

// A size as the page shows it: bytes, KB or MB with one decimal.
std::string sizeText(std::uint64_t bytes)
{
    // Both larger units round by adding half a step before the division: 1536 bytes give (1536 +
    // 512) / 1024 = 2 KB, and 1572864 bytes give 15 tenths, shown as 1.5 MB.
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    if (bytes < 1024 * 1024)
        return std::to_string((bytes + 512) / 1024) + " KB";
    const std::uint64_t tenths = (bytes * 10 + 512 * 1024) / (1024 * 1024);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

// Every file that could not be copied, for the message after an incomplete backup; a long list is cut,
// the activity log names every one.
std::string failureList(const std::vector<TBackupFailure>& failed)
{
    constexpr std::size_t kShown = 20;
    std::string text;
    for (std::size_t i = 0; i < failed.size() && i < kShown; ++i)
        text += failed[i].Source + "\n    " + failed[i].Reason + "\n";
    // With 23 failures the loop lists 20 and this adds "and 3 more"; with exactly 20 nothing
    // follows the list.
    if (failed.size() > kShown)
        text +=
            "and " + std::to_string(failed.size() - kShown) + " more; the activity log names every one.\n";
    return text;
}

bool lessIgnoringCase(const BackupPage::AlternateFile& a, const BackupPage::AlternateFile& b)
{
    // Only the path counts, so a probe with an empty value name finds its place. Load's sort and
    // the insertion of new files must share this order, since upper_bound works only on a list
    // sorted by the same comparison.
    return platform::compareTextIgnoringCase(a.path, b.path) < 0;
}

} // namespace

// The page's file choosers, warnings and questions go through these four members, so other
// functions can take their place. OFN_NOCHANGEDIR keeps the current directory as it was, against
// which AddAlternateFiles resolves a relative path.
BackupPage::BackupPage()
    : chooseFiles(
          [](HWND owner) { return chooseFilesDialog(owner, "Add files to the backup", OFN_NOCHANGEDIR); }),
      chooseFolder([](HWND owner, const std::string&) {
          return chooseFolderDialog(owner, "The folder that holds the backup sets", BIF_NEWDIALOGSTYLE);
      }),
      report(warn), confirm(askYesNo),
      // The page hears of every copy and piece as it comes, one message waiting at a time.
      m_job(*this, std::chrono::milliseconds(0))
{
    // Both run when Handle passes a message on to m_job, so the controls are updated from the
    // page's own message handling and not from the worker.
    m_job.showProgress = [this](HWND page) { showProgress(page); };
    m_job.finished = [this](HWND page) { finish(page); };
}

int BackupPage::TemplateId() const
{
    return IDD_BACKUP;
}

std::string BackupPage::Title() const
{
    return "Backup";
}

std::string BackupPage::IntervalText(std::int32_t interval)
{
    for (const Schedule& schedule : kSchedules)
        if (schedule.code == interval)
            return schedule.words;
    // The due test knows no other code: such a backup runs only while the last one is dated ahead.
    return "Only while the last backup is dated in the future (code " + std::to_string(interval) + ")";
}

std::string BackupPage::LastBackupText(std::optional<std::int32_t> packed)
{
    // 0 is what the backup stores for a date it cannot pack; Velmar reads it as no value.
    if (!packed || *packed == 0)
        return "Last backup: none recorded. A logon with a schedule backs up at once.";
    try {
        // The cast keeps the bits, so a packed date whose top bit is set, stored as a negative
        // integer, converts as the unsigned value it is.
        const core::TDateTime when = core::dosDateTimeToDateTime(static_cast<std::uint32_t>(*packed));
        return "Last backup: " + platform::dateTimeText(when);
    } catch (const core::EConvertError&) {
        return "Last backup: the stored value is no date; Velmar stops at it.";
    }
}

bool BackupPage::LastBackupUnreadable(std::optional<std::int32_t> packed)
{
    if (!packed || *packed == 0)
        return false;
    try {
        // Called for its exception alone; the date is thrown away. The test mirrors
        // LastBackupText, so the button of showLastBackup appears exactly when the line says that
        // the stored value is no date.
        core::dosDateTimeToDateTime(static_cast<std::uint32_t>(*packed));
        return false;
    } catch (const core::EConvertError&) {
        return true;
    }
}

void BackupPage::Load(HWND page)
{
    TRegistryEnhanced Reg;
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kBackupKey;
    const platform::RegistryKey key = platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, kBackupKey);
    // A missing value means no schedule (0) and, below, one old set to keep. As write stores only
    // differences, a default that the user leaves alone stays out of the registry.
    m_interval = readInteger(Reg, key, valueName::kInterval).value_or(0);
    m_sets = readInteger(Reg, key, valueName::kSets).value_or(1);
    m_dir = core::kDefaultBackupRoot;
    if (key.HasValue(valueName::kDir)) {
        core::Variant v;
        Reg.ReadValue(valueName::kDir, v);
        // A longer text is held cut. The field then shows the cut text, which equals m_dir, so
        // Apply leaves the longer value in the registry alone until the user edits the folder.
        if (v.isString())
            m_dir = v.asString().substr(0, kDirLimit);
    }
    std::string problem;
    for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
        // Each switch has its own try, so one unreadable value does not keep the others from
        // loading. It is held as off, and Apply leaves the stored value alone unless the user
        // ticks the box.
        try {
            m_flags[i] = ReadIntegerSetting(HKEY_LOCAL_MACHINE, kBackupKey, kSwitches[i].value, 0) != 0;
        } catch (const std::exception& error) {
            m_flags[i] = false;
            if (problem.empty())
                problem = error.what();
        }
    }

    // Every string value, by its exact name, as Velmar reads them; values of other types stay as they are.
    m_alternates.clear();
    // Removals that were not applied are forgotten with the old list. If they were kept, the next
    // Apply would delete values whose files are listed again.
    m_removedValues.clear();
    const platform::RegistryKey files = platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, kAlternateFilesKey);
    for (const std::string& name : files.ValueNames())
        if (auto path = files.ReadString(name))
            m_alternates.push_back({name, *path});
    // Stable, so that equal paths, which the registry may hold although AddAlternateFiles refuses
    // them, keep their order among themselves.
    std::stable_sort(m_alternates.begin(), m_alternates.end(), lessIgnoringCase);

    SendDlgItemMessageA(page, IDC_BACKUP_PROGRESS, PBM_SETRANGE32, 0, 1);
    fillControls(page);
    showLastBackup(page);
    enableButtons(page);
    m_dirty = false;
    // The message comes last, when the page behind it is complete, and names the first problem
    // only.
    if (!problem.empty())
        report(page, "Some settings could not be read; the page shows them switched off.\n\n" + problem);
}

void BackupPage::fillControls(HWND page)
{
    // Setting the texts makes the edit fields send EN_CHANGE, which Handle passes to changed.
    // Without this flag the page would mark itself as changed by its own loading, and Load's later
    // reset of m_dirty would not take MarkChanged back.
    m_filling = true;
    const HWND interval = GetDlgItem(page, IDC_BACKUP_INTERVAL);
    SendMessageA(interval, CB_RESETCONTENT, 0, 0);
    bool known = false;
    for (const Schedule& schedule : kSchedules) {
        const int item = static_cast<int>(
            SendMessageA(interval, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(schedule.words)));
        SendMessageA(interval, CB_SETITEMDATA, static_cast<WPARAM>(item), schedule.code);
        if (schedule.code == m_interval) {
            SendMessageA(interval, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
            known = true;
        }
    }
    // A stored code of no schedule keeps an item of its own, so that Apply writes it back as it was.
    if (!known) {
        const std::string words = IntervalText(m_interval);
        const int item = static_cast<int>(
            SendMessageA(interval, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(words.c_str())));
        SendMessageA(interval, CB_SETITEMDATA, static_cast<WPARAM>(item), m_interval);
        SendMessageA(interval, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    }
    SetDlgItemTextA(page, IDC_BACKUP_DIR, m_dir.c_str());
    SendDlgItemMessageA(page, IDC_BACKUP_DIR, EM_LIMITTEXT, kDirLimit, 0);
    SetDlgItemTextA(page, IDC_BACKUP_SETS, std::to_string(m_sets).c_str());
    for (std::size_t i = 0; i < std::size(kSwitches); ++i)
        CheckDlgButton(page, kSwitches[i].id, m_flags[i] ? BST_CHECKED : BST_UNCHECKED);
    showAlternates(page);
    m_filling = false;
}

void BackupPage::showAlternates(HWND page)
{
    const HWND list = GetDlgItem(page, IDC_BACKUP_ALTLIST);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    int widest = 0;
    // A list box does not work out its horizontal scroll range from its strings, so the widest
    // path is measured here and told to it below, with 8 pixels to spare. The measuring needs the
    // list's own font, as a fresh device context has another one selected.
    const HDC dc = GetDC(list);
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(list, WM_GETFONT, 0, 0)));
    for (const AlternateFile& file : m_alternates) {
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(file.path.c_str()));
        SIZE size{};
        GetTextExtentPoint32A(dc, file.path.c_str(), static_cast<int>(file.path.size()), &size);
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    SendMessageA(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + 8), 0);
}

void BackupPage::showLastBackup(HWND page)
{
    TRegistryEnhanced Reg;
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kBackupKey;
    const platform::RegistryKey key = platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, kBackupKey);
    const std::optional<std::int32_t> packed = readInteger(Reg, key, valueName::kLastBackup);
    SetDlgItemTextA(page, IDC_BACKUP_LAST, LastBackupText(packed).c_str());
    // The button that mends a value Velmar stops at sits at the right end of the line, centred on it and
    // next after it in the tab order; the line leaves room for it while it shows.
    const bool unreadable = LastBackupUnreadable(packed);
    const HWND button = GetDlgItem(page, IDC_BACKUP_NEXT_LOGON);
    const HWND line = GetDlgItem(page, IDC_BACKUP_LAST);
    RECT buttonBox{}, lineBox{};
    GetWindowRect(button, &buttonBox);
    GetWindowRect(line, &lineBox);
    // A RECT goes in as its two corner points. Both are turned from screen coordinates into the
    // page's, which SetWindowPos expects for a child window.
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&buttonBox), 2);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&lineBox), 2);
    // A line from 10 to 24 and a button 20 high give (10 + 24 - 20) / 2 = 7, so the button spans 7
    // to 27 around the same middle, 17.
    const int buttonTop = (lineBox.top + lineBox.bottom - (buttonBox.bottom - buttonBox.top)) / 2;
    SetWindowPos(button, line, buttonBox.left, buttonTop, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    // The button keeps its left edge, so the line can be measured from it: it ends 4 short of the
    // button while that shows and otherwise reaches at least to the button's right edge. Repeated
    // calls therefore settle on the same two widths.
    const int right = unreadable ? buttonBox.left - 4 : std::max<int>(lineBox.right, buttonBox.right);
    SetWindowPos(line, nullptr, 0, 0, right - lineBox.left, lineBox.bottom - lineBox.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Hiding a window does not move the keyboard focus away from it, so the focus is sent on
    // before the button goes.
    if (!unreadable && GetFocus() == button)
        SetFocus(GetDlgItem(page, IDC_BACKUP_NOW));
    ShowWindow(button, unreadable ? SW_SHOWNA : SW_HIDE);
}

void BackupPage::BackUpAtNextLogon(HWND page)
{
    // Takes effect at once and leaves m_dirty alone. With the value gone, the next logon with a
    // schedule backs up, and the line, read again from the registry, says so.
    KeyWriter(kBackupKey).remove(valueName::kLastBackup);
    showLastBackup(page);
}

void BackupPage::enableButtons(HWND page)
{
    // Load, BackUpNow and finish each call this, because the job may have started or ended since
    // the buttons were last set.
    const bool idle = !Busy();
    EnableWindow(GetDlgItem(page, IDC_BACKUP_NOW), idle);
    // A set is not checked, restored or removed while one is being made.
    EnableWindow(GetDlgItem(page, IDC_BACKUP_SETS_OPEN), idle);
    EnableWindow(GetDlgItem(page, IDC_BACKUP_CANCEL), !idle);
    EnableWindow(GetDlgItem(page, IDC_BACKUP_ADD), idle);
    EnableWindow(GetDlgItem(page, IDC_BACKUP_REMOVE), idle);
}

void BackupPage::changed(HWND page)
{
    // Notifications caused by fillControls end here; only what the user or a later handler changes
    // gets through.
    if (m_filling)
        return;
    m_dirty = true;
    MarkChanged(page);
}

void BackupPage::AddAlternateFiles(HWND page, const std::vector<std::string>& files)
{
    bool added = false;
    for (const std::string& file : files) {
        char full[MAX_PATH * 4];
        // The result is 0 on failure and the size needed when the buffer is too small. In both
        // cases the path is kept as it was given.
        const DWORD n = GetFullPathNameA(file.c_str(), sizeof full, full, nullptr);
        const std::string path = n > 0 && n < sizeof full ? std::string(full, n) : file;
        // One entry per file: a second copy would only be copied over the first.
        const bool listed =
            std::any_of(m_alternates.begin(), m_alternates.end(), [&](const AlternateFile& a) {
                return platform::compareTextIgnoringCase(a.path, path) == 0;
            });
        if (listed)
            continue;
        // The empty value name marks the entry as new, and write gives it a name at the next
        // Apply. Inserting in sorted order spares a new sort and keeps the search valid for the
        // next file of the loop.
        const auto at = std::upper_bound(m_alternates.begin(), m_alternates.end(), AlternateFile{{}, path},
                                         lessIgnoringCase);
        m_alternates.insert(at, AlternateFile{{}, path});
        added = true;
    }
    if (!added)
        return;
    showAlternates(page);
    changed(page);
}

void BackupPage::RemoveSelected(HWND page)
{
    const HWND list = GetDlgItem(page, IDC_BACKUP_ALTLIST);
    const int count = static_cast<int>(SendMessageA(list, LB_GETSELCOUNT, 0, 0));
    if (count <= 0)
        return;
    std::vector<int> selected(static_cast<std::size_t>(count));
    SendMessageA(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(selected.data()));
    std::sort(selected.begin(), selected.end());
    // An index in the list box is also an index in m_alternates, as showAlternates fills one from
    // the other in order. The highest goes first: with 1 and 3 selected, erasing 1 first would
    // move the other entry to 2.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        if (*it < 0 || static_cast<std::size_t>(*it) >= m_alternates.size())
            continue;
        const auto at = m_alternates.begin() + *it;
        // A file added since the last Apply has no value in the registry yet, so there is nothing
        // to delete for it later.
        if (!at->valueName.empty())
            m_removedValues.push_back(at->valueName);
        m_alternates.erase(at);
    }
    showAlternates(page);
    changed(page);
}

bool BackupPage::Apply(HWND page)
{
    // A field that still shows its stored value is kept as stored, whatever it holds: only what the user
    // changed is checked and written.
    const std::string setsText = textOf(page, IDC_BACKUP_SETS);
    // A stored number such as -1 is refused here, but the untouched field still reads "-1", and
    // the comparison below lets it pass.
    std::optional<long long> sets = wholeNumber(setsText, 0, std::numeric_limits<std::int32_t>::max());
    if (setsText == std::to_string(m_sets))
        sets = m_sets;
    else if (!sets) {
        report(page, "The number of old sets to keep must be a whole number from 0 up.");
        SetFocus(GetDlgItem(page, IDC_BACKUP_SETS));
        SendDlgItemMessageA(page, IDC_BACKUP_SETS, EM_SETSEL, 0, -1);
        return false;
    }
    const std::string dir = textOf(page, IDC_BACKUP_DIR);
    // An empty folder passes only if the stored one was empty too. Both refusals come before
    // write, so a false return means that nothing was stored.
    if (dir.empty() && dir != m_dir) {
        report(page, "Name the folder that holds the backup sets.");
        SetFocus(GetDlgItem(page, IDC_BACKUP_DIR));
        return false;
    }
    const LRESULT item = SendDlgItemMessageA(page, IDC_BACKUP_INTERVAL, CB_GETCURSEL, 0, 0);
    // With no item selected the loaded code stands. Otherwise the code comes from the item's data,
    // not from its position.
    const std::int32_t interval = item == CB_ERR ? m_interval
                                                 : static_cast<std::int32_t>(SendDlgItemMessageA(
                                                       page, IDC_BACKUP_INTERVAL, CB_GETITEMDATA, item, 0));
    bool flags[std::size(kSwitches)] = {};
    for (std::size_t i = 0; i < std::size(kSwitches); ++i)
        flags[i] = IsDlgButtonChecked(page, kSwitches[i].id) == BST_CHECKED;
    write(interval, static_cast<std::int32_t>(*sets), dir, flags);
    m_dirty = false;
    return true;
}

void BackupPage::write(std::int32_t interval, std::int32_t sets, const std::string& dir,
                       const bool (&flags)[5])
{
    // Only the values that differ from the ones loaded or last written.
    KeyWriter backup(kBackupKey);
    // m_interval, m_sets and m_dir take the new values only after the writes below. If one of
    // those throws, the new values still differ from the members and are written by the next
    // Apply.
    if (interval != m_interval)
        backup.dword(valueName::kInterval, static_cast<std::uint32_t>(interval));
    if (sets != m_sets)
        backup.dword(valueName::kSets, static_cast<std::uint32_t>(sets));
    if (dir != m_dir)
        backup.text(valueName::kDir, dir);
    for (std::size_t i = 0; i < std::size(kSwitches); ++i) {
        if (flags[i] != m_flags[i])
            backup.dword(kSwitches[i].value, flags[i] ? 1 : 0);
        m_flags[i] = flags[i];
    }
    m_interval = interval;
    m_sets = sets;
    m_dir = dir;

    // The values of removed files go; the others keep their names. A new file takes the first free
    // name of the form "FileN": Velmar reads every string value whatever its name.
    KeyWriter files(kAlternateFilesKey);
    // Removing comes before naming, which frees the old names: if File2 goes while File1 and File3
    // stay, the first new file becomes File2 and the second File4.
    for (const std::string& name : m_removedValues)
        files.remove(name);
    m_removedValues.clear();
    int next = 1;
    for (AlternateFile& file : m_alternates) {
        if (!file.valueName.empty())
            continue;
        // `next` is not moved on after a name is given, so the search relies on `has` finding the
        // value just written.
        while (files.has("File" + std::to_string(next)))
            ++next;
        file.valueName = "File" + std::to_string(next);
        files.text(file.valueName, file.path);
    }
}

void BackupPage::BackUpNow(HWND page)
{
    if (Busy())
        return;
    if (m_dirty) {
        report(page, "Apply the changes first: Back up now uses the stored settings, as a logon does.");
        return;
    }
    TRunnerSettings settings;
    try {
        TRegistryEnhanced Reg;
        // The worker gets these freshly read settings, not the page's members, so the run follows
        // what is stored.
        LoadSettings(Reg, settings);
    } catch (const std::exception& error) {
        report(page, std::string("The settings cannot be read, so a logon would stop here too:\n\n") +
                         error.what());
        return;
    }

    // Everything shared with the worker is reset before the start. The worker adds to these
    // counters, and a reset after the start could wipe out its first progress.
    m_handed = 0;
    m_planned = 0;
    m_plannedBytes = 0;
    m_copiedBytes = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_current.clear();
        m_running = Outcome{};
    }
    m_outcome.reset();
    SendDlgItemMessageA(page, IDC_BACKUP_PROGRESS, PBM_SETPOS, 0, 0);
    SetDlgItemTextA(page, IDC_BACKUP_FILE, "Backing up...");
    // The worker touches no window but through the job.
    auto work = [this, settings = std::move(settings)](std::stop_token stop) {
        // Filled locally and moved into m_running as the last step, where finish picks it up. An
        // exception on the way becomes outcome.error, and the fields set before it keep their
        // values.
        Outcome outcome;
        try {
            TBackupMonitor monitor;
            monitor.CheckFreeSpace = true;
            monitor.BeforeCopy = [&](const std::string& source, const std::string&) {
                // The totals are taken over before the stop test, so showProgress knows the size
                // of the plan from the first file on. A false return refuses the file, and a
                // refused file is not counted in m_handed.
                m_planned = monitor.Planned;
                m_plannedBytes = monitor.PlannedBytes;
                if (stop.stop_requested())
                    return false;
                {
                    // The worker writes this string while showProgress may read it. The lock
                    // covers the assignment alone, so the page does not wait for a copy to end.
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_current = source;
                }
                const std::size_t handed = ++m_handed;
                m_job.tellProgress();
                if (onCopy)
                    onCopy(handed);
                return true;
            };
            // Asked after every piece of a file, and once more when the last file is copied, so that a
            // Cancel lands in the middle of a large file and during the last one too.
            monitor.OnBytes = [&](std::uint64_t bytes) {
                // A call with 0 bytes only asks whether to stop: the total stays the same, and
                // neither the page nor onBytes is told.
                const std::uint64_t copied = m_copiedBytes += bytes;
                if (bytes > 0)
                    m_job.tellProgress();
                if (bytes > 0 && onBytes)
                    onBytes(copied);
                return !stop.stop_requested();
            };
            TRegistryEnhanced Reg;
            outcome.set = RunBackup(Reg, settings, nullptr, &monitor);
            const TBackupReport& report = monitor.Report;
            outcome.planned = report.Files;
            outcome.copied = report.Copied;
            outcome.failed = report.Failures;
            // A run whose files were all copied but which was not recorded is not complete. So
            // finish can meet an incomplete outcome with an empty list of failures and must test
            // the list before it takes the first name.
            outcome.complete = report.Complete && report.Recorded;
            outcome.cancelled = monitor.Stopped;
            outcome.noRoom = report.NoRoom;
            outcome.needed = report.Needed;
            outcome.free = report.Free;
            // What this run made goes; the sets from before it are not touched.
            if (outcome.cancelled && platform::directoryExists(outcome.set))
                RemoveBackupSet(outcome.set);
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        outcome.handed = m_handed;
        m_running = std::move(outcome);
    };
    // A thread that cannot be started shows itself as std::system_error. The buttons are set
    // afterwards in either case, by what Busy says then.
    try {
        m_job.start(page, std::move(work));
    } catch (const std::system_error& error) {
        SetDlgItemTextA(page, IDC_BACKUP_FILE, "");
        report(page, std::string("The backup could not be started: ") + error.what());
    }
    enableButtons(page);
}

void BackupPage::showProgress(HWND page)
{
    std::string current;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        current = m_current;
    }
    const std::uint64_t planned = m_plannedBytes;
    // A file that grew after the planning can push the copied bytes past the plan; the limit keeps
    // the bar and the text from going beyond the total.
    const std::uint64_t copied = std::min<std::uint64_t>(m_copiedBytes, planned);
    const int position =
        planned == 0
            ? 0
            : static_cast<int>(static_cast<double>(copied) / static_cast<double>(planned) * kProgressRange);
    // Load and finish leave the bar with a range of 0 to 1, so the fine range is set again here. 3
    // MB of 12 MB then give position 2500.
    SendDlgItemMessageA(page, IDC_BACKUP_PROGRESS, PBM_SETRANGE32, 0, kProgressRange);
    SendDlgItemMessageA(page, IDC_BACKUP_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    SetDlgItemTextA(
        page, IDC_BACKUP_FILE,
        ("Copying " + current + " (" + sizeText(copied) + " of " + sizeText(planned) + ")").c_str());
}

void BackupPage::finish(HWND page)
{
    m_outcome = m_running;
    const Outcome& outcome = *m_outcome;
    std::string text;
    // The order of the tests matters. The error comes first because removing a cancelled set can
    // itself fail after `cancelled` was set, and the next text would then claim that the set is
    // gone.
    if (!outcome.error.empty())
        text = "The backup stopped: " + outcome.error;
    else if (outcome.cancelled)
        text = "Cancelled; the unfinished set " + outcome.set + " was removed.";
    else if (outcome.noRoom)
        text = "Not started: the set needs " + sizeText(outcome.needed) + " and the backup folder has " +
               sizeText(outcome.free) + " free.";
    else if (outcome.complete && outcome.planned == 0)
        text = "Done: no file was found to copy.";
    else if (outcome.complete)
        text = "Done: " + std::to_string(outcome.copied) + " file(s) backed up into " + outcome.set + ".";
    else
        text = "Incomplete: " + std::to_string(outcome.failed.size()) + " of " +
               std::to_string(outcome.planned) + " file(s) could not be copied (" +
               (outcome.failed.empty() ? std::string() : core::nameOf(outcome.failed[0].Source)) +
               "); the set is kept marked incomplete.";
    // `complete` is set before the worker's last steps, which can still throw, so the error is
    // tested as well.
    const bool whole = outcome.complete && outcome.error.empty();
    SendDlgItemMessageA(page, IDC_BACKUP_PROGRESS, PBM_SETRANGE32, 0, 1);
    SendDlgItemMessageA(page, IDC_BACKUP_PROGRESS, PBM_SETPOS, whole ? 1 : 0, 0);
    SetDlgItemTextA(page, IDC_BACKUP_FILE, text.c_str());
    showLastBackup(page);
    enableButtons(page);
    // The message box comes after the controls are up to date, so the page behind it already shows
    // the result. A cancelled run or one stopped by an error gets only the line on the page.
    if (outcome.noRoom)
        report(page, text + "\n\nFree some space there, or choose another backup folder, and back up again.");
    else if (!outcome.cancelled && outcome.error.empty() && !outcome.failed.empty())
        report(page, "The backup is incomplete: these files could not be copied into " + outcome.set +
                         ". The set is kept, marked incomplete; it is not recorded as the last backup and no "
                         "older set was removed.\n\n" +
                         failureList(outcome.failed));
}

bool BackupPage::MayClose(HWND page)
{
    if (!Busy())
        return true;
    if (!confirm(page, "A backup is running. Stop it and close? The unfinished set is removed; every earlier "
                       "set stays."))
        return false;
    // The worker uses this object and removes the unfinished set itself, so it has to come to its
    // end before the page goes.
    m_job.stopAndWait();
    return true;
}

INT_PTR BackupPage::Handle(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    // The job sees every message first; its own ones are not WM_COMMAND and would be dropped by
    // the next test.
    if (m_job.handle(page, message))
        return TRUE;
    if (message != WM_COMMAND)
        return FALSE;
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    switch (id) {
    case IDC_BACKUP_INTERVAL:
        if (code == CBN_SELCHANGE)
            changed(page);
        return TRUE;
    case IDC_BACKUP_DIR:
    case IDC_BACKUP_SETS:
        if (code == EN_CHANGE)
            changed(page);
        return TRUE;
    case IDC_BACKUP_REG:
    case IDC_BACKUP_CFG:
    case IDC_BACKUP_PWL:
    case IDC_BACKUP_DOS:
    case IDC_BACKUP_ALT:
        if (code == BN_CLICKED)
            changed(page);
        return TRUE;
    case IDC_BACKUP_BROWSE:
        // A cancelled choice leaves the field alone. A chosen folder needs no call of changed
        // here, because setting the text sends EN_CHANGE, which comes back through this method.
        if (code == BN_CLICKED)
            if (const std::optional<std::string> folder = chooseFolder(page, textOf(page, IDC_BACKUP_DIR)))
                SetDlgItemTextA(page, IDC_BACKUP_DIR, folder->c_str());
        return TRUE;
    case IDC_BACKUP_ADD:
        if (code == BN_CLICKED)
            AddAlternateFiles(page, chooseFiles(page));
        return TRUE;
    case IDC_BACKUP_REMOVE:
        if (code == BN_CLICKED)
            RemoveSelected(page);
        return TRUE;
    case IDC_BACKUP_NOW:
        if (code == BN_CLICKED)
            BackUpNow(page);
        return TRUE;
    case IDC_BACKUP_CANCEL:
        if (code == BN_CLICKED)
            Cancel();
        return TRUE;
    case IDC_BACKUP_NEXT_LOGON:
        if (code == BN_CLICKED)
            BackUpAtNextLogon(page);
        return TRUE;
    case IDC_BACKUP_PLAN:
        // The page is itself a child window, so its parent is handed on as the owner, here and for
        // the sets below.
        if (code == BN_CLICKED)
            ShowBackupPlanDialog(GetParent(page));
        return TRUE;
    case IDC_BACKUP_SETS_OPEN:
        if (code == BN_CLICKED)
            ShowBackupSetsDialog(GetParent(page));
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace config
