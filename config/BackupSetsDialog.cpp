/*
 * Lists the backup sets of the stored folder in a dialog and checks, previews, restores or deletes
 * the chosen one. setsProc routes messages to functions that share one SetsState. Checks and
 * restores go through startWork to a worker, which posts kProgress and finally kWorkDone, where
 * finishWork joins it and shows the result; the rest runs on the dialog's thread. A restore needs
 * a preview first, since rows of the lower list are matched to state.preview by index. While a
 * worker runs, the controls that would change the data it reads are disabled.
 */
#include "config/BackupSetsDialog.h"

#include "config/BackupSetsDialogIds.h"
#include "config/ConfigPage.h"
#include "config/OwnDialog.h"
#include "core/BackupPlan.h"
#include "core/BackupRestore.h"
#include "logon/BackupRestore.h"
#include "logon/Settings.h"
#include "platform/Files.h"
#include "shared/RegistryEnhanced.h"

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace config {

namespace {

constexpr UINT kProgress = WM_APP + 0x61;
constexpr UINT kWorkDone = WM_APP + 0x62;

enum class Work { none, verify, restore };

// Shared by the dialog's thread and the worker, which holds it by reference, so it must outlive
// the worker. The atomics are the fields that one thread writes while the other may read them. The
// worker alone writes verified and restored, and finishWork reads them only after the join.
struct SetsState {
    bool modal = false;
    TRunnerSettings settings;
    std::vector<TBackupSetInfo> sets;
    // The set whose files the lower list shows, and what it shows.
    std::string shownSet;
    TBackupSetContents contents;
    std::vector<TRestoreItem> preview;
    // The worker and what it hands back.
    Work work = Work::none;
    std::thread worker;
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> done{0};
    std::atomic<bool> progressPosted{false};
    std::uint64_t total = 0;
    TVerifyReport verified;
    TRestoreReport restored;
};

std::string localTimeText(std::uint64_t ticks)
{
    FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}, local{};
    SYSTEMTIME t{};
    if (ticks == 0 || !FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t))
        return "-";
    // Five WORDs of at most five digits with four separators take 29 characters and a NUL, so 32
    // hold even the longest result; a usual one has 16.
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute);
    return text;
}

void addColumns(HWND list, const std::vector<std::pair<const char*, int>>& columns)
{
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    RECT r{};
    GetClientRect(list, &r);
    const int w = r.right - GetSystemMetrics(SM_CXVSCROLL);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<char*>(columns[i].first);
        // Division rounds down, so shares that add up to 100 never exceed w: with w = 405 and a
        // share of 16 the column gets 64 pixels.
        column.cx = w * columns[i].second / 100;
        column.iSubItem = static_cast<int>(i);
        SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
}

void status(HWND dialog, const std::string& text)
{
    SetDlgItemTextA(dialog, IDC_SETS_STATUS, text.c_str());
}

int selectedSet(HWND dialog)
{
    return static_cast<int>(
        SendDlgItemMessageA(dialog, IDC_SETS_LIST, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

// Derives the controls from the state, so it must run after a change of work, preview or
// selection. Restore depends on a filled preview, not on the chosen row; Cancel alone is enabled
// only while work runs.
void enableControls(HWND dialog, const SetsState& state)
{
    const bool idle = state.work == Work::none;
    const bool chosen = selectedSet(dialog) >= 0;
    for (const int id : {IDC_SETS_VERIFY, IDC_SETS_DELETE, IDC_SETS_PREVIEW})
        EnableWindow(GetDlgItem(dialog, id), idle && chosen);
    EnableWindow(GetDlgItem(dialog, IDC_SETS_RESTORE), idle && !state.preview.empty());
    EnableWindow(GetDlgItem(dialog, IDC_SETS_CANCEL), !idle);
    EnableWindow(GetDlgItem(dialog, IDC_SETS_LIST), idle);
    EnableWindow(GetDlgItem(dialog, IDC_SETS_TO), idle);
    EnableWindow(GetDlgItem(dialog, IDC_SETS_BROWSE), idle);
}

// Empties the lower list and gives it new columns. The preview goes with the rows, since restore
// would otherwise pair new rows with old items.
void clearFiles(HWND dialog, SetsState& state, const std::vector<std::pair<const char*, int>>& columns)
{
    HWND files = GetDlgItem(dialog, IDC_SETS_FILES);
    SendMessageA(files, LVM_DELETEALLITEMS, 0, 0);
    while (SendMessageA(files, LVM_DELETECOLUMN, 0, 0))
        ;
    addColumns(files, columns);
    state.preview.clear();
}

void fillSets(HWND dialog, SetsState& state)
{
    state.sets = ListBackupSets(state.settings.Dir);
    HWND list = GetDlgItem(dialog, IDC_SETS_LIST);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    for (const TBackupSetInfo& set : state.sets)
        addListRow(list, {set.Name, localTimeText(set.Made),
                          !set.Listed    ? "no listing"
                          : set.Complete ? "complete"
                                         : "incomplete",
                          std::to_string(set.Files), core::byteCountText(set.Bytes)});
    if (!state.sets.empty()) {
        // The newest set is chosen first: the one a person most often wants back.
        LVITEMA item{};
        item.stateMask = item.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, state.sets.size() - 1, reinterpret_cast<LPARAM>(&item));
    }
    status(dialog, state.sets.empty() ? "No backup sets in " + core::backupRootWithSlash(state.settings.Dir)
                                      : std::to_string(state.sets.size()) + " set(s) in " +
                                            core::backupRootWithSlash(state.settings.Dir));
    enableControls(dialog, state);
}

// Reads the chosen set; false (with the reason shown) when it cannot be read.
bool readChosen(HWND dialog, SetsState& state)
{
    const int chosen = selectedSet(dialog);
    if (chosen < 0 || chosen >= static_cast<int>(state.sets.size()))
        return false;
    const TBackupSetInfo& set = state.sets[static_cast<std::size_t>(chosen)];
    std::optional<TBackupSetContents> contents =
        ReadBackupSet(set.Path, state.settings.SystemRoot, state.settings.AlternateFiles);
    if (!contents) {
        status(dialog,
               "The set " + set.Name + " cannot be read: its listing is damaged, or the set is gone.");
        return false;
    }
    // Set only after a successful read, so a set that cannot be read leaves shownSet and contents
    // as they were, still matching each other.
    state.shownSet = set.Path;
    state.contents = std::move(*contents);
    return true;
}

// Call it only when idle: assigning over a thread that is still joinable ends the program, and
// finishWork has joined the last one by the time work is none again. total is the byte count that
// fills the bar. The fields are reset before the thread starts, so the worker finds them fresh.
template <typename Job> void startWork(HWND dialog, SetsState& state, Work work, std::uint64_t total, Job job)
{
    state.work = work;
    state.stop = false;
    state.done = 0;
    state.progressPosted = false;
    state.total = total;
    SendDlgItemMessageA(dialog, IDC_SETS_PROGRESS, PBM_SETRANGE32, 0, 1000);
    SendDlgItemMessageA(dialog, IDC_SETS_PROGRESS, PBM_SETPOS, 0, 0);
    enableControls(dialog, state);
    // The worker touches no window but by posting to the dialog.
    state.worker = std::thread([dialog, &state, job] {
        // Runs on the worker. done is stored before the flag is tested: if a message is already
        // waiting, its handler clears the flag and then reads done, so the newest count is not
        // lost.
        const TSetProgress progress = [dialog, &state](std::uint64_t done) {
            state.done = done;
            if (!state.progressPosted.exchange(true))
                PostMessageA(dialog, kProgress, 0, 0);
            return !state.stop.load();
        };
        job(progress);
        PostMessageA(dialog, kWorkDone, 0, 0);
    });
}

void verify(HWND dialog, SetsState& state)
{
    if (!readChosen(dialog, state))
        return;
    clearFiles(dialog, state, {{"File", 40}, {"Status", 16}, {"Detail", 44}});
    const bool originals = IsDlgButtonChecked(dialog, IDC_SETS_ORIGINALS) == BST_CHECKED;
    const core::SetTotals totals = core::setTotals(state.contents.Files);
    status(dialog, "Checking " + state.shownSet + "...");
    // With the originals ticked each file is counted twice, once for the copy and once for the
    // original: 300 MB of files give a total of 600 MB.
    startWork(dialog, state, Work::verify, totals.Bytes * (originals ? 2 : 1),
              [&state, originals](const TSetProgress& progress) {
                  // The worker reads shownSet and contents through state; the buttons that lead to
                  // readChosen are disabled until it ends. originals is copied, so a tick changed
                  // during the check has no effect on it.
                  state.verified = VerifyBackupSet(state.shownSet, state.contents, originals, progress);
              });
}

// Trailing spaces are dropped, so a box of spaces counts as empty. Empty stays empty instead of
// going through fullPath: it stands for the files' original places.
std::string restoreFolder(HWND dialog)
{
    char text[MAX_PATH] = {};
    GetDlgItemTextA(dialog, IDC_SETS_TO, text, sizeof text);
    std::string folder = text;
    while (!folder.empty() && folder.back() == ' ')
        folder.pop_back();
    return folder.empty() ? folder : platform::fullPath(folder);
}

// Asks for the whole set; a smaller choice is made later by selecting rows. Every item gets a row,
// even one with a problem, because restore takes row i to be item i of state.preview.
void preview(HWND dialog, SetsState& state)
{
    if (!readChosen(dialog, state))
        return;
    clearFiles(dialog, state,
               {{"Restores to", 40}, {"Compared", 14}, {"On disk", 23}, {"Copy in the set", 23}});
    std::vector<std::size_t> every(state.contents.Files.size());
    for (std::size_t i = 0; i < every.size(); ++i)
        every[i] = i;
    state.preview = PreviewRestore(state.shownSet, state.contents, every, restoreFolder(dialog));
    HWND files = GetDlgItem(dialog, IDC_SETS_FILES);
    std::size_t replaced = 0, newer = 0, problems = 0;
    for (const TRestoreItem& item : state.preview) {
        const std::string target = item.Target.empty() ? state.contents.Files[item.File].Stored : item.Target;
        if (!item.Problem.empty()) {
            ++problems;
            addListRow(files, {target, "cannot", item.Problem, ""});
            continue;
        }
        replaced += item.OnDisk;
        newer += item.Compare == core::RestoreCompare::newerOnDisk;
        addListRow(
            files,
            {target, core::restoreCompareText(item.Compare),
             item.OnDisk ? core::byteCountText(item.DiskSize) + ", " + localTimeText(item.DiskTime) : "",
             core::byteCountText(item.CopySize) + ", " + localTimeText(item.CopyTime)});
    }
    status(dialog, std::to_string(state.preview.size() - problems) + " file(s) can be restored; " +
                       std::to_string(replaced) + " would replace a file on disk, " + std::to_string(newer) +
                       " of them newer on disk than the copy" +
                       (problems ? "; " + std::to_string(problems) + " cannot be restored" : std::string()) +
                       ". Choose files in the list to restore only those.");
    enableControls(dialog, state);
}

// Asks the person first; false when they said no (or a test's answer did).
bool ask(HWND dialog, const std::string& question)
{
    // No is the default button, so a bare Enter agrees to nothing.
    return MessageBoxA(dialog, question.c_str(), "Backup sets", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
           IDYES;
}

void restore(HWND dialog, SetsState& state)
{
    HWND files = GetDlgItem(dialog, IDC_SETS_FILES);
    std::vector<TRestoreItem> items;
    // Starting at -1 includes row 0; each later call searches after the row just found, and a
    // result of -1 ends the loop.
    for (int row = -1;
         (row = static_cast<int>(SendMessageA(files, LVM_GETNEXTITEM, row, LVNI_SELECTED))) >= 0;)
        if (row < static_cast<int>(state.preview.size()))
            items.push_back(state.preview[static_cast<std::size_t>(row)]);
    if (items.empty())
        items = state.preview;
    std::size_t replaced = 0, newer = 0;
    std::uint64_t bytes = 0;
    for (const TRestoreItem& item : items)
        if (item.Problem.empty()) {
            replaced += item.OnDisk;
            newer += item.Compare == core::RestoreCompare::newerOnDisk;
            bytes += item.CopySize;
        }
    if (!ask(dialog, "Restore " + std::to_string(items.size()) + " file(s)?\n\n" + std::to_string(replaced) +
                         " file(s) on disk will be replaced by the copy in the set, " +
                         std::to_string(newer) + " of them newer than the copy."))
        return;
    status(dialog, "Restoring...");
    // items is captured by value: the worker must not depend on this function's local or on
    // state.preview, which finishWork clears.
    startWork(dialog, state, Work::restore, bytes, [&state, items](const TSetProgress& progress) {
        state.restored = RestoreFiles(items, progress);
    });
}

void remove(HWND dialog, SetsState& state)
{
    const int chosen = selectedSet(dialog);
    if (chosen < 0 || chosen >= static_cast<int>(state.sets.size()))
        return;
    // A copy, not a reference: fillSets below replaces state.sets, and the name is still needed
    // after it.
    const TBackupSetInfo set = state.sets[static_cast<std::size_t>(chosen)];
    if (!ask(dialog, "Delete the backup set " + set.Name + " (" + localTimeText(set.Made) + ", " +
                         std::to_string(set.Files) + " file(s), " + core::byteCountText(set.Bytes) +
                         ")?\n\nIts files cannot be brought back."))
        return;
    const bool gone = DeleteBackupSet(state.settings.Dir, set.Name);
    clearFiles(dialog, state, {{"File", 40}, {"Status", 16}, {"Detail", 44}});
    fillSets(dialog, state);
    // Comes after fillSets, which writes the status line itself and would cover this message.
    if (!gone)
        status(dialog, "The set " + set.Name + " could not be removed entirely.");
}

// Answers kWorkDone on the dialog's thread. The join comes first: it makes what the worker wrote
// to verified or restored visible here, and lets startWork assign a new thread later.
void finishWork(HWND dialog, SetsState& state)
{
    if (state.worker.joinable())
        state.worker.join();
    const Work work = state.work;
    state.work = Work::none;
    SendDlgItemMessageA(dialog, IDC_SETS_PROGRESS, PBM_SETPOS, 1000, 0);
    if (work == Work::verify) {
        HWND files = GetDlgItem(dialog, IDC_SETS_FILES);
        for (const TVerifyResult& result : state.verified.Files)
            addListRow(files, {state.contents.Files[result.File].Stored, core::setFileStateText(result.State),
                               result.Detail});
        status(dialog, state.verified.Stopped
                           ? std::string("Check cancelled.")
                           : std::to_string(state.verified.Files.size()) + " file(s) checked: " +
                                 std::to_string(state.verified.Faults) + " fault(s) in the set, " +
                                 std::to_string(state.verified.Changed) + " changed or gone on disk since." +
                                 (state.contents.Listed
                                      ? ""
                                      : " The set has no listing: only each file's presence is known."));
    } else if (work == Work::restore) {
        std::string text = std::to_string(state.restored.Restored) + " file(s) restored";
        if (state.restored.Stopped)
            text += "; cancelled: the files not yet restored are as they were";
        if (!state.restored.Failures.empty())
            text += "; " + std::to_string(state.restored.Failures.size()) +
                    " failed, the first: " + state.restored.Failures[0].Target + ": " +
                    state.restored.Failures[0].Reason;
        status(dialog, text + ".");
        // What the preview said about the disk no longer holds after a restore, so Restore stays
        // disabled until a new preview.
        state.preview.clear();
    }
    enableControls(dialog, state);
}

void close(HWND dialog, SetsState* state)
{
    if (state->work != Work::none && !ask(dialog, "A check or a restore is running. Stop it and "
                                                  "close?\n\nFiles not yet restored stay as they are."))
        return;
    endOwnDialog(dialog, *state);
}

// The state pointer is null until WM_INITDIALOG stores it in the window; lParam brings it from the
// creating call.
INT_PTR CALLBACK setsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* state = reinterpret_cast<SetsState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        state = reinterpret_cast<SetsState*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        addColumns(GetDlgItem(dialog, IDC_SETS_LIST),
                   {{"Set", 18}, {"Made", 28}, {"State", 18}, {"Files", 12}, {"Size", 24}});
        clearFiles(dialog, *state, {{"File", 40}, {"Status", 16}, {"Detail", 44}});
        try {
            TRegistryEnhanced reg;
            LoadSettings(reg, state->settings);
        } catch (const std::exception& error) {
            // Without settings there is no folder to list. The list stays empty, so no set can be
            // chosen and the buttons that need one stay disabled.
            status(dialog, std::string("The settings cannot be read: ") + error.what());
            enableControls(dialog, *state);
            return TRUE;
        }
        fillSets(dialog, *state);
        return TRUE;
    }
    case kProgress: {
        // Cleared before done is read, so that a count stored after the read posts another
        // message.
        state->progressPosted = false;
        // A total of 0 would divide by zero. For example, 3,000 of 12,000 bytes gives 250 of 1000;
        // the cap holds the bar at its end if done runs past the total.
        const std::uint64_t total = state->total ? state->total : 1;
        SendDlgItemMessageA(dialog, IDC_SETS_PROGRESS, PBM_SETPOS,
                            static_cast<WPARAM>(std::min<std::uint64_t>(state->done * 1000 / total, 1000)),
                            0);
        return TRUE;
    }
    case kWorkDone:
        finishWork(dialog, *state);
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header->idFrom == IDC_SETS_LIST && header->code == LVN_ITEMCHANGED && state->work == Work::none) {
            const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
            // The exclusive or picks out a change of the selected bit: from focused and selected
            // (3) to focused (1) gives 2, LVIS_SELECTED, while a move of the focus alone is
            // ignored.
            if ((change->uChanged & LVIF_STATE) &&
                ((change->uNewState ^ change->uOldState) & LVIS_SELECTED)) {
                // The preview belongs to the set chosen before, and its items point to files of
                // that set.
                if (!state->preview.empty())
                    clearFiles(dialog, *state, {{"File", 40}, {"Status", 16}, {"Detail", 44}});
                enableControls(dialog, *state);
            }
        }
        return FALSE;
    }
    case WM_COMMAND:
        // A preview shows one folder's targets: another folder typed or chosen after it voids it, so that
        // Restore never writes anywhere but where the preview showed.
        if (LOWORD(wParam) == IDC_SETS_TO && HIWORD(wParam) == EN_CHANGE) {
            if (!state->preview.empty() && state->work == Work::none) {
                clearFiles(dialog, *state,
                           {{"Restores to", 40}, {"Compared", 14}, {"On disk", 23}, {"Copy in the set", 23}});
                SetDlgItemTextA(dialog, IDC_SETS_STATUS, "The folder changed: preview the restore again.");
                enableControls(dialog, *state);
            }
            return TRUE;
        }
        // Esc, Enter and the title bar's close button also arrive with this code, which is 0, so
        // they reach IDCANCEL or IDOK below.
        if (HIWORD(wParam) != BN_CLICKED)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDC_SETS_BROWSE:
            // Putting the text into the box raises EN_CHANGE, so a folder picked here voids an old
            // preview just as a typed one does.
            if (const std::optional<std::string> folder =
                    chooseFolderDialog(dialog, "The folder to restore into", BIF_NEWDIALOGSTYLE))
                SetDlgItemTextA(dialog, IDC_SETS_TO, folder->c_str());
            return TRUE;
        case IDC_SETS_VERIFY:
            verify(dialog, *state);
            return TRUE;
        case IDC_SETS_PREVIEW:
            preview(dialog, *state);
            return TRUE;
        case IDC_SETS_RESTORE:
            restore(dialog, *state);
            return TRUE;
        case IDC_SETS_DELETE:
            remove(dialog, *state);
            return TRUE;
        case IDC_SETS_CANCEL:
            // Only a request: the controls stay as they are until the worker has returned and
            // kWorkDone arrives.
            state->stop = true;
            return TRUE;
        case IDCANCEL:
        case IDOK:
            close(dialog, state);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        forgetOwnDialog(dialog, state);
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

void ShowBackupSetsDialog(HWND owner)
{
    showOwnDialog<SetsState>(owner, IDD_BACKUP_SETS, setsProc);
}

HWND CreateBackupSetsDialog(HWND owner)
{
    return createOwnDialog<SetsState>(owner, IDD_BACKUP_SETS, setsProc);
}

} // namespace config
