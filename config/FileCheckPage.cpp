/*
 * Shows the list of files with their stored checksums, lets the user edit it, and sums or checks
 * the files on a worker thread. The rows live in m_rows: loadList fills them, the buttons change
 * them, and the list control asks for their text through cellText. Check, Resum and AddFiles each
 * build a Job of row numbers and copied entries; start runs it, the worker leaves m_result, and
 * finish carries that back into m_rows. Row numbers must hold from start to finish, so the methods
 * that edit rows do nothing while Busy. Edits reach the list file in Apply, not before.
 */
#include "config/FileCheckPage.h"

#include "core/Path.h"
#include "core/SettingsKeys.h"
#include "FileCheckIds.h"
#include "logon/CRCCheck.h"
#include "logon/CrcListCheck.h"
#include "platform/Files.h"
#include "platform/ListView.h"
#include "platform/SystemError.h"
#include "shared/RegistryEnhanced.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

namespace config {

namespace {

// The bar's range: permille of the bytes to read.
constexpr int kProgressRange = 1000;
// The worker tells the page that the permille of the bytes read (m_progress) has moved at most this often.
constexpr std::chrono::milliseconds kProgressInterval{50};

// A missing file whose stored text is that of a checksum of 0, which Velmar does not report.
constexpr const char* kNotReportedStatus = "missing, not reported";

// Gives an empty string when the path does not fit: GetModuleFileNameA then returns the buffer's
// size, and a cut path would name some other file.
std::string thisProgram()
{
    char self[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    return std::string(self, n < sizeof self ? n : 0);
}

// The string "Exe" holds, if it is one.
std::optional<std::string> registeredExe()
{
    TRegistryEnhanced reg;
    // A value that cannot be read and one that is not a string both end as nullopt, which Load
    // treats as "Exe" not set.
    try {
        reg.RootKey = hkLocalMachine;
        reg.Key = kQornexKey;
        core::Variant exe;
        reg.ReadValue(valueName::kExe, exe);
        if (exe.isString())
            return exe.asString();
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Multiplies before it divides, since the integer division would otherwise give 0 until the end:
// 512 of 2048 bytes is 512000 / 2048 = 250.
int permille(std::uint64_t done, std::uint64_t total)
{
    // Nothing to read, as when every listed file is missing or empty, must not divide by zero.
    if (total == 0)
        return 0;
    return static_cast<int>(done * kProgressRange / total);
}

// Whether a file that the check could not sum is there at all.
FileCheckPage::Status unreadableStatus(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES ? FileCheckPage::Status::missing
                                                                       : FileCheckPage::Status::unreadable;
}

// The suffix goes to missing and unreadable files alone; a pending, unchanged or changed row shows
// its plain status. Load measures the status column with the two longest results, so a longer text
// here needs a change there too.
std::string statusCell(const FileCheckPage::Row& row)
{
    std::string status = FileCheckPage::StatusText(row.status);
    if ((row.status == FileCheckPage::Status::missing || row.status == FileCheckPage::Status::unreadable) &&
        !row.reported)
        status += ", not reported";
    return status;
}

HWND item(HWND page, int id)
{
    return GetDlgItem(page, id);
}

} // namespace

// An empty listPath makes Load find the list through "Exe"; any other path is used as given, and
// the page then does not follow "Exe".
FileCheckPage::FileCheckPage(std::string listPath)
    : m_listPath(std::move(listPath)), m_job(*this, kProgressInterval)
{
    // Takes the newest value of m_progress, not one sent along with the request, so requests that
    // were skipped or came late do no harm.
    m_job.showProgress = [this](HWND page) {
        SendDlgItemMessageA(page, IDC_FILECHECK_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(m_progress.load()),
                            0);
    };
    m_job.finished = [this](HWND page) { finish(page); };
}

int FileCheckPage::TemplateId() const
{
    return IDD_FILECHECK;
}

std::string FileCheckPage::Title() const
{
    return "File check";
}

// A pending row has an empty text, so its cell stays blank until a check gives a verdict. The
// switch has no default, which lets the compiler warn when a new Status lacks a case; the return
// after it serves values outside the enumeration.
const char* FileCheckPage::StatusText(Status status)
{
    switch (status) {
    case Status::pending:
        return "";
    case Status::unchanged:
        return "unchanged";
    case Status::changed:
        return "changed";
    case Status::missing:
        return "missing";
    case Status::unreadable:
        return "unreadable";
    }
    return "";
}

// Sets up the controls before loadList, because loadList may end by starting a check, which
// already uses the columns and the progress bar.
void FileCheckPage::Load(HWND page)
{
    if (m_listPath.empty()) {
        m_followsExe = true;
        const std::optional<std::string> exe = registeredExe();
        m_exePath = exe.value_or("");
        m_exe = !exe                              ? ExeState::missing
                : platform::fileExists(m_exePath) ? ExeState::registered
                                                  : ExeState::namesNoFile;
        // Without "Exe" the list path is derived from the running program, the same path that
        // SetExeToThisProgram would lead to.
        m_listPath = crcListPath(exe ? *exe : thisProgram());
    }

    const HWND list = item(page, IDC_FILECHECK_LIST);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // The checksum and status columns as wide as their longest texts, the path the rest.
    auto textWidth = [&](const char* text) {
        return static_cast<int>(SendMessageA(list, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(text))) +
               16;
    };
    RECT box{};
    GetClientRect(list, &box);
    // The scroll bar's width is set aside from the start, so a list that grows long enough to need
    // one does not also need horizontal scrolling. With a client width of 500, a scroll bar of 17
    // and columns of 110 and 150, the path column gets 500 - 17 - 110 - 150 = 223; it is at least
    // 60 however narrow the list.
    const int width = box.right - box.left - GetSystemMetrics(SM_CXVSCROLL);
    const int stored = std::max(textWidth("Stored checksum"), textWidth("00DDDDDDDD"));
    const int status = std::max(textWidth(kNotReportedStatus), textWidth("unreadable, not reported"));
    const struct {
        const char* caption;
        int width;
    } columns[] = {
        {"File", std::max(width - stored - status, 60)}, {"Stored checksum", stored}, {"Status", status}};
    // The order of the columns is the subitem number that cellText switches on: 0 the path, 1 the
    // stored text, 2 the status. Change both together.
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<char*>(columns[i].caption);
        column.cx = columns[i].width;
        column.iSubItem = i;
        SendMessageA(list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    }
    // With this range a permille value is the bar's position as it stands.
    SendDlgItemMessageA(page, IDC_FILECHECK_PROGRESS, PBM_SETRANGE32, 0, kProgressRange);
    showExeNote(page);
    loadList(page);
}

// Replaces all rows, so edits not yet applied are lost; SetExeToThisProgram decides beforehand
// whether that is acceptable. A missing file is a normal start with no rows, while a file that
// exists but cannot be opened sets m_listUnreadable, which disables editing and makes Apply
// refuse.
void FileCheckPage::loadList(HWND page)
{
    SetDlgItemTextA(page, IDC_FILECHECK_LISTPATH, ("List: " + m_listPath).c_str());
    m_rows.clear();
    m_listUnreadable = false;
    m_message.clear();
    if (!platform::fileExists(m_listPath)) {
        m_message = "There is no checksum list yet: add files, then Apply writes one.";
    } else if (const std::optional<std::string> text = loadCrcListText(m_listPath)) {
        // Read as Velmar reads it: opened unshared, split by the same code.
        for (const std::string& line : core::splitTextLines(*text)) {
            const core::CrcListEntry entry = core::splitCrcEntry(line);
            m_rows.push_back({entry.path, entry.storedText});
        }
    } else {
        m_listUnreadable = true;
        m_message = "The checksum list cannot be opened now: " + platform::systemErrorText(GetLastError()) +
                    " Another program may hold it open; Velmar could not read it either. Close that program "
                    "and open this page again.";
    }
    // The summary and buttons are set for the idle page first; if there are rows, Check then
    // replaces them with those of a running job.
    showRows(page);
    showSummary(page);
    enableButtons(page);
    if (!m_rows.empty())
        Check(page);
}

// The note and the button to set "Exe" appear and vanish together. A page with a fixed list path
// shows neither.
void FileCheckPage::showExeNote(HWND page)
{
    std::string note;
    if (m_followsExe && m_exe == ExeState::missing)
        note = "Velmar checks no list: \"Exe\" (the configuration program's path) is not set.";
    else if (m_followsExe && m_exe == ExeState::namesNoFile)
        note = "\"Exe\" names no file: " + m_exePath;
    SetDlgItemTextA(page, IDC_FILECHECK_EXENOTE, note.c_str());
    ShowWindow(item(page, IDC_FILECHECK_SETEXE), note.empty() ? SW_HIDE : SW_SHOW);
}

// Tells whether the page holds no edits compared with the file at m_listPath. Order and letter
// case count, and a different number of entries is a difference. A missing file counts as an empty
// list, so a page without rows equals it.
bool FileCheckPage::rowsAreTheListFile() const
{
    std::vector<core::CrcListEntry> stored;
    if (platform::fileExists(m_listPath)) {
        const std::optional<std::string> text = loadCrcListText(m_listPath);
        // A file that cannot be compared counts as different, so the caller keeps the rows instead
        // of dropping possible edits.
        if (!text)
            return false;
        for (const std::string& line : core::splitTextLines(*text))
            stored.push_back(core::splitCrcEntry(line));
    }
    return std::equal(stored.begin(), stored.end(), m_rows.begin(), m_rows.end(),
                      [](const core::CrcListEntry& entry, const Row& row) {
                          return entry.path == row.path && entry.storedText == row.storedText;
                      });
}

// Writes "Exe" to the registry at once, without waiting for Apply. The list path depends on "Exe",
// so the page may have to move to another list afterwards.
void FileCheckPage::SetExeToThisProgram(HWND page)
{
    if (Busy())
        return;
    const std::string self = thisProgram();
    try {
        KeyWriter(kQornexKey).text(valueName::kExe, self);
    } catch (const std::exception& error) {
        showMessage(page, std::string("\"Exe\" could not be set: ") + error.what(), MB_ICONSTOP);
        return;
    }
    m_exe = ExeState::registered;
    m_exePath = self;
    showExeNote(page);
    const std::string listPath = crcListPath(self);
    // Nothing moves when the page was given its own list, or when the new path is the present one
    // but for letter case.
    if (!m_followsExe || _stricmp(listPath.c_str(), m_listPath.c_str()) == 0)
        return;
    // Edits that wait for Apply stay, and Apply writes them where Velmar now looks; otherwise the page
    // shows the list that lies there.
    const bool keepEdits = !m_listUnreadable && !rowsAreTheListFile();
    // Changed only after the comparison above, since rowsAreTheListFile reads the file at the old
    // m_listPath.
    m_listPath = listPath;
    if (!keepEdits) {
        loadList(page);
        return;
    }
    SetDlgItemTextA(page, IDC_FILECHECK_LISTPATH, ("List: " + m_listPath).c_str());
    // The kept rows have not been written to the new path, so there is something to apply even if
    // the user edits nothing more.
    MarkChanged(page);
}

bool FileCheckPage::Apply(HWND page)
{
    // After a failed read m_rows is empty, and writing it would replace the real list with an
    // empty one.
    if (m_listUnreadable) {
        showMessage(page, "The checksum list could not be read, so it is not written over.");
        return false;
    }
    // Rows being added have an empty stored text until finish fills it in, so a list written now
    // would hold entries without checksums.
    if (Busy()) {
        showMessage(page, "The files are still being summed or checked. Wait for the end, or press Stop.",
                    MB_ICONINFORMATION);
        return false;
    }
    // Writes the stored texts, not the results of a check: a file found changed keeps its old
    // checksum until the user sums it again.
    std::vector<core::CrcListEntry> entries;
    entries.reserve(m_rows.size());
    for (const Row& row : m_rows)
        entries.push_back({row.path, row.storedText});
    if (!writeCrcList(m_listPath, entries)) {
        showMessage(page,
                    "The checksum list could not be written: " + platform::systemErrorText(GetLastError()) +
                        "\n" + m_listPath + " is as it was.",
                    MB_ICONSTOP);
        return false;
    }
    return true;
}

// The job sees each message first, so that its own messages from the worker reach showProgress and
// finish.
INT_PTR FileCheckPage::Handle(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_job.handle(page, message))
        return TRUE;
    if (message == WM_NOTIFY && cellText(reinterpret_cast<NMHDR*>(lParam))) {
        // A dialog procedure hands back the result of a notification through DWLP_MSGRESULT; its
        // own return value just says that the message was handled.
        SetWindowLongPtrA(page, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED)
        return command(page, LOWORD(wParam)) ? TRUE : FALSE;
    return FALSE;
}

// Returns true for each button of the page, even when the user cancels the dialog it opens or the
// method declines because a job runs.
bool FileCheckPage::command(HWND page, int id)
{
    switch (id) {
    case IDC_FILECHECK_ADDFILES:
        if (const std::vector<std::string> files = chooseFilesDialog(page, "Add files to the checksum list");
            !files.empty())
            AddFiles(page, files);
        return true;
    case IDC_FILECHECK_ADDFOLDER:
        if (const std::optional<std::string> folder =
                chooseFolderDialog(page, "Add the files of a folder to the checksum list"))
            AddFolder(page, *folder);
        return true;
    case IDC_FILECHECK_REMOVE:
        RemoveSelected(page);
        return true;
    case IDC_FILECHECK_RESUM:
        Resum(page, false);
        return true;
    case IDC_FILECHECK_RESUMALL:
        Resum(page, true);
        return true;
    case IDC_FILECHECK_CHECK:
        Check(page);
        return true;
    case IDC_FILECHECK_STOP:
        Stop();
        return true;
    case IDC_FILECHECK_SETEXE:
        SetExeToThisProgram(page);
        return true;
    }
    return false;
}

// Ignores letter case, as Windows file names do. Both sides should be full paths, or the same file
// could be listed under two spellings.
bool FileCheckPage::listed(const std::string& path) const
{
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [&](const Row& row) { return _stricmp(row.path.c_str(), path.c_str()) == 0; });
}

// Puts the new rows into m_rows at once with an empty checksum, then sums them. finish removes
// those that could not be read or were not reached, and marks the page changed if a row got its
// checksum.
void FileCheckPage::AddFiles(HWND page, const std::vector<std::string>& files)
{
    if (Busy())
        return;
    std::vector<std::string> refused;
    Job job;
    job.check = false;
    job.adding = true;
    for (const std::string& file : files) {
        const std::string path = platform::fullPath(file);
        // Passed over without a message. As accepted files join m_rows inside this loop, a file
        // given twice in one call is caught here too.
        if (listed(path))
            continue;
        if (auto problem = core::crcListPathProblem(path)) {
            refused.push_back(path + ": " + *problem);
            continue;
        }
        if (platform::directoryExists(path)) {
            refused.push_back(path + ": it is a folder");
            continue;
        }
        // Taken before the row is appended, so it is the new row's own number: with 5 rows listed,
        // the first new file becomes row 5.
        job.rows.push_back(m_rows.size());
        job.entries.push_back({path, {}});
        m_rows.push_back({path, {}});
    }
    if (!refused.empty()) {
        std::string text = "These cannot be listed:";
        for (const std::string& line : refused)
            text += "\n" + line;
        showMessage(page, text);
    }
    if (job.rows.empty())
        return;
    showRows(page);
    start(page, std::move(job));
}

// Takes the files directly in the folder and does not go into subfolders. Hidden, system and
// read-only files are included.
void FileCheckPage::AddFolder(HWND page, const std::string& folder)
{
    const std::string base = platform::includeTrailingBackslash(platform::fullPath(folder));
    std::vector<std::string> files;
    platform::FileSearch search(base + "*.*", platform::kFaReadOnly | platform::kFaHidden |
                                                  platform::kFaSysFile | platform::kFaArchive);
    while (std::optional<platform::FoundFile> found = search.next())
        if (!(found->attributes & platform::kFaDirectory))
            files.push_back(base + found->name);
    // The search gives names in the file system's order; sorting makes the order of the new rows,
    // and so of the written list, predictable.
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) < 0; });
    if (files.empty()) {
        showMessage(page, "There are no files in " + base, MB_ICONINFORMATION);
        return;
    }
    AddFiles(page, files);
}

void FileCheckPage::RemoveSelected(HWND page)
{
    if (Busy())
        return;
    const std::vector<std::size_t> selected = selectedRows(page);
    if (selected.empty())
        return;
    // Erases from the highest row down, so the numbers still to come stay right. With rows 1 and 3
    // selected, erasing 1 first would move row 3 to 2, and the second erase would hit the wrong
    // entry.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(*it));
    showRows(page);
    showSummary(page);
    MarkChanged(page);
}

// Takes fresh checksums for all rows or the selected ones, accepting the files as they are now.
// With nothing selected no job starts.
void FileCheckPage::Resum(HWND page, bool all)
{
    if (Busy())
        return;
    Job job;
    job.check = false;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        job.rows.push_back(i);
    if (!all)
        job.rows = selectedRows(page);
    for (std::size_t i : job.rows)
        job.entries.push_back({m_rows[i].path, m_rows[i].storedText});
    if (!job.rows.empty())
        start(page, std::move(job));
}

// Compares each file with its stored text and changes no checksum, so it gives nothing to apply.
void FileCheckPage::Check(HWND page)
{
    if (Busy() || m_rows.empty())
        return;
    // A status from before stays on no entry: one that the check does not reach (it is stopped) has none.
    Job job;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        m_rows[i].status = Status::pending;
        m_rows[i].reported = false;
        job.rows.push_back(i);
        job.entries.push_back({m_rows[i].path, m_rows[i].storedText});
    }
    showStatuses(page);
    start(page, std::move(job));
}

// Just asks the worker to end. The buttons and results change later, when finish runs with what
// was done up to then.
void FileCheckPage::Stop()
{
    m_job.stop();
}

// Runs a job on the worker. The caller must have made sure that the page is not Busy and that
// job.rows and job.entries match one to one, since finish pairs results with rows by position.
void FileCheckPage::start(HWND page, Job job)
{
    m_progress = 0;
    SendDlgItemMessageA(page, IDC_FILECHECK_PROGRESS, PBM_SETPOS, 0, 0);
    SetDlgItemTextA(page, IDC_FILECHECK_SUMMARY,
                    job.check ? "Checking the files as Velmar checks them..." : "Summing the files...");
    // Copied out because the job is moved into the lambda below, and the handler for a failed
    // start still needs them.
    const bool adding = job.adding, checking = job.check;
    const std::vector<std::size_t> rows = job.rows;
    // The worker touches no window but through the job, and nothing of the page but its result.
    auto work = [this, job = std::move(job)](std::stop_token stop) mutable {
        Result result;
        result.job = std::move(job);
        // The bar moves smoothly while its repaints take next to nothing from the reading.
        auto post = [&](std::uint64_t done, std::uint64_t total) {
            // Asks for a repaint only when the permille moves: for 2,000,000 bytes that is once in
            // 2000 bytes at most, however often the check reports progress.
            const int now = permille(done, total);
            if (m_progress.exchange(now) != now)
                m_job.tellProgress();
            return !stop.stop_requested();
        };
        // A re-sum reads and sums the files as the check does; it keeps the sums and not the verdicts.
        TCRCCheck crc;
        const CrcListCheck check = checkCrcEntries(
            result.job.entries, crc,
            [&](const CrcCheckProgress& progress) { return post(progress.bytesDone, progress.bytesTotal); },
            stop);
        result.stopped = check.stopped;
        for (const CrcEntryCheck& entry : check.entries) {
            // One text for each entry that was reached, in the job's order; nullopt marks a file
            // that could not be read. After a stop there may be fewer texts than entries, and
            // finish tells the two cases apart.
            if (!result.job.check) {
                result.texts.push_back(entry.status == CrcFileStatus::unreadable
                                           ? std::nullopt
                                           : std::optional<std::string>(entry.computedText));
                continue;
            }
            // Telling a missing file from an unreadable one asks the path again: a stop ends that too.
            if (entry.status == CrcFileStatus::unreadable && stop.stop_requested()) {
                // Leaving here keeps statuses shorter than the job's rows, so the remaining rows
                // stay pending instead of getting a doubtful verdict.
                result.stopped = true;
                break;
            }
            result.statuses.push_back(entry.status == CrcFileStatus::unchanged ? Status::unchanged
                                      : entry.status == CrcFileStatus::changed
                                          ? Status::changed
                                          : unreadableStatus(entry.path));
            result.reported.push_back(entry.reported());
        }
        // The last step of the work, so finish finds a complete result.
        m_result = std::move(result);
    };
    try {
        m_job.start(page, std::move(work));
    } catch (const std::system_error& error) {
        // Nothing was done: entries being added are not listed, and the others keep what they had.
        for (auto it = rows.rbegin(); adding && it != rows.rend(); ++it)
            m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(*it));
        showRows(page);
        showSummary(page);
        const std::string text = std::string(checking ? "The check" : "Summing the files") +
                                 " could not be started: " + error.what();
        // Set after showSummary, which writes to the same control and would wipe this text out.
        SetDlgItemTextA(page, IDC_FILECHECK_SUMMARY, text.c_str());
        showMessage(page, text);
    }
    enableButtons(page);
}

// Carries the worker's result into m_rows on the page's side. Position i in the result belongs to
// row result.job.rows[i], which still names the same entry because no row could be added or
// removed meanwhile.
void FileCheckPage::finish(HWND page)
{
    Result result = std::move(m_result);
    std::vector<std::string> unreadable;
    bool changed = false;
    if (result.job.check) {
        // Runs over the statuses, not the rows: after a stop the rows beyond them keep the pending
        // status that Check gave them.
        for (std::size_t i = 0; i < result.statuses.size(); ++i) {
            Row& row = m_rows[result.job.rows[i]];
            row.status = result.statuses[i];
            row.reported = result.reported[i];
        }
        showStatuses(page);
    } else {
        // New entries whose file could not be read are not listed; re-summed ones keep their text.
        std::vector<std::size_t> drop;
        for (std::size_t i = 0; i < result.job.rows.size(); ++i) {
            Row& row = m_rows[result.job.rows[i]];
            if (i < result.texts.size() && result.texts[i]) {
                // Compared before the new text is stored. A re-sum that gives the same text leaves
                // nothing to apply, while an added row starts empty and so counts as changed.
                changed = changed || row.storedText != *result.texts[i];
                row.storedText = *result.texts[i];
                // The text was just taken from the file, so the two agree without another check.
                row.status = Status::unchanged;
                row.reported = false;
                continue;
            }
            // A position within texts but without a value is a failed read; one beyond their end
            // was not reached before the stop, and is not reported as unreadable.
            if (i < result.texts.size())
                unreadable.push_back(row.path);
            // Covers both cases. Adding rows 4, 5 and 6 with 5 unreadable drops 5; stopping after
            // row 4 drops 5 and 6.
            if (result.job.adding)
                drop.push_back(result.job.rows[i]);
        }
        std::sort(drop.begin(), drop.end());
        for (auto it = drop.rbegin(); it != drop.rend(); ++it)
            m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(*it));
        showRows(page);
    }
    showSummary(page);
    enableButtons(page);
    // Replaces the line that showSummary has just written, so it has to come after it.
    if (result.stopped)
        SetDlgItemTextA(page, IDC_FILECHECK_SUMMARY, "Stopped: the entries without a status were not done.");
    if (changed)
        MarkChanged(page);
    // Shown last, when rows, summary and buttons already agree, since the message waits for the
    // user.
    if (!unreadable.empty()) {
        std::string text = "These files could not be read, so their checksums were not taken:";
        for (const std::string& path : unreadable)
            text += "\n" + path;
        showMessage(page, text);
    }
}

void FileCheckPage::showRows(HWND page)
{
    const HWND list = item(page, IDC_FILECHECK_LIST);
    // Rows that went leave no selection behind on the rows that take their places.
    const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    // Clears the selection on all items (index -1) when the number of rows changed. A re-sum keeps
    // the number, so its selection stays for a further command.
    if (static_cast<std::size_t>(count) != m_rows.size()) {
        LVITEMA none{};
        none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    }
    // The rows are drawn from m_rows as they come into view.
    SendMessageA(list, LVM_SETITEMCOUNT, m_rows.size(), 0);
    InvalidateRect(list, nullptr, TRUE);
}

void FileCheckPage::showStatuses(HWND page)
{
    // The number of rows is the same, so a repaint is enough; not erasing the background first
    // avoids flicker.
    InvalidateRect(item(page, IDC_FILECHECK_LIST), nullptr, FALSE);
}

// Answers the list's request for a cell's text. Returns true for such a request even if there is
// nothing to fill in, and false for other notifications, which Handle then passes on.
bool FileCheckPage::cellText(NMHDR* header) const
{
    if (header->idFrom != IDC_FILECHECK_LIST ||
        (header->code != LVN_GETDISPINFOA && header->code != LVN_GETDISPINFOW))
        return false;
    // The ANSI and wide structures differ only in the type of the text pointer, so one cast serves
    // both; giveCellText gets the code to know which text to write.
    LVITEMA& cell = reinterpret_cast<NMLVDISPINFOA*>(header)->item;
    if (!(cell.mask & LVIF_TEXT) || cell.pszText == nullptr || cell.cchTextMax <= 0)
        return true;
    // m_rows can shrink before showRows tells the control the new count, so a request for a row
    // that is gone gets an empty text.
    if (cell.iItem < 0 || static_cast<std::size_t>(cell.iItem) >= m_rows.size()) {
        platform::giveCellText(header->code, cell, {});
        return true;
    }
    const Row& row = m_rows[static_cast<std::size_t>(cell.iItem)];
    switch (cell.iSubItem) {
    case 0:
        platform::giveCellText(header->code, cell, row.path);
        break;
    case 1:
        platform::giveCellText(header->code, cell, row.storedText);
        break;
    default:
        platform::giveCellText(header->code, cell, statusCell(row));
        break;
    }
    return true;
}

// Counts the rows afresh each time. With 5 rows, 2 of them pending and 1 reported, it reads "5
// file(s) listed; Velmar reports 1 at the next logon; 2 not checked." m_message shows when there
// are no rows or the list is unreadable.
void FileCheckPage::showSummary(HWND page)
{
    std::string text = m_message;
    if (!m_listUnreadable && !m_rows.empty()) {
        std::size_t reported = 0, pending = 0;
        for (const Row& row : m_rows) {
            reported += row.reported ? 1 : 0;
            pending += row.status == Status::pending ? 1 : 0;
        }
        text = std::to_string(m_rows.size()) + " file(s) listed";
        // With every row pending there is no verdict yet, and "reports 0" would read like a good
        // result.
        if (pending < m_rows.size())
            text += "; Velmar reports " + std::to_string(reported) + " at the next logon";
        if (pending > 0)
            text += "; " + std::to_string(pending) + " not checked";
        text += ".";
    }
    SetDlgItemTextA(page, IDC_FILECHECK_SUMMARY, text.c_str());
    // Full only once every listed entry has its status: an empty bar when there is nothing to check.
    const bool allDone = !m_rows.empty() && std::none_of(m_rows.begin(), m_rows.end(), [](const Row& row) {
        return row.status == Status::pending;
    });
    SendDlgItemMessageA(page, IDC_FILECHECK_PROGRESS, PBM_SETPOS, !Busy() && allDone ? kProgressRange : 0, 0);
}

// Has to run after each change of Busy or m_listUnreadable. Setting "Exe" stays possible with an
// unreadable list, as it may lead to another one; Stop is enabled exactly while a job runs.
void FileCheckPage::enableButtons(HWND page)
{
    const bool idle = !Busy();
    const bool editable = idle && !m_listUnreadable;
    for (int id : {IDC_FILECHECK_ADDFILES, IDC_FILECHECK_ADDFOLDER, IDC_FILECHECK_REMOVE, IDC_FILECHECK_RESUM,
                   IDC_FILECHECK_RESUMALL, IDC_FILECHECK_CHECK})
        EnableWindow(item(page, id), editable);
    EnableWindow(item(page, IDC_FILECHECK_SETEXE), idle);
    EnableWindow(item(page, IDC_FILECHECK_STOP), !idle);
}

// Starting at -1 searches from the first row, and the message gives -1 after the last selected
// one. The numbers come in ascending order, which RemoveSelected relies on when it erases from the
// back.
std::vector<std::size_t> FileCheckPage::selectedRows(HWND page) const
{
    std::vector<std::size_t> rows;
    const HWND list = item(page, IDC_FILECHECK_LIST);
    int at = -1;
    while ((at = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, at, LVNI_SELECTED))) >= 0)
        rows.push_back(static_cast<std::size_t>(at));
    return rows;
}

} // namespace config
