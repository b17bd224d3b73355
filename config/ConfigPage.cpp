/*
 * Runs the configuration property sheet and gives its pages their common tools. ShowSheet hands
 * each Page pointer to its window, and pageProc stores it there and passes messages on to that
 * page. Applying checks MayClose (on OK) and HasChanges, takes the settings lock and calls
 * applyPage, in that order. Pages reach one another through the sheet, and answerSibling turns
 * such a question into a virtual call. PageJob runs long work on a thread and reports back by
 * posted messages. The rest helps with input, message boxes, file choice, list rows and registry
 * writes.
 */
#include "config/ConfigPage.h"

#include "config/OwnDialog.h"

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/RegistryException.h"

#include <commdlg.h>
#include <shlobj.h>

#include <charconv>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace config {

namespace {

void showError(HWND owner, const std::exception& error)
{
    if (platform::Application* app = platform::Application::Current()) {
        app->HandleException(error);
        return;
    }
    showMessage(owner, platform::errorBoxText(error.what()), MB_ICONSTOP);
}

// Posted by a page's job to its page: the worker has more to show, and the work has returned.
constexpr UINT kJobProgressMessage = WM_APP + 0x41;
constexpr UINT kJobDoneMessage = WM_APP + 0x42;

// The two questions that pages ask each other through the sheet (PSM_QUERYSIBLINGS): a shared flag was
// changed (lParam: a SharedFlag), and whether a page holds an unapplied change of one (lParam: its name).
constexpr WPARAM kSharedFlagChanged = 0x51460001;
constexpr WPARAM kSharedFlagAsked = 0x51460002;
// The third: whether every page may close (an answer of 1 is a page that keeps the sheet open).
constexpr WPARAM kMayCloseAsked = 0x51460003;

// name points at the asker's string without a copy. This holds because the sheet passes the
// question on and returns only when the pages have answered.
struct SharedFlag {
    const std::string* name;
    bool on;
};

// A page's answer to a sibling's question, as the sheet passes it on; false for another message.
bool answerSibling(Page& page, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != PSM_QUERYSIBLINGS)
        return false;
    // 0 lets the sheet go on to the next page, so the news of a changed flag is passed on; another
    // answer ends the round.
    LRESULT answer = 0;
    if (wParam == kSharedFlagChanged) {
        const auto* change = reinterpret_cast<const SharedFlag*>(lParam);
        page.ShowSharedFlag(window, *change->name, change->on);
    } else if (wParam == kSharedFlagAsked) {
        // 0 lets the sheet ask the next page; 1 and 2 answer off and on.
        const std::optional<bool> unapplied =
            page.UnappliedSharedFlag(window, *reinterpret_cast<const std::string*>(lParam));
        answer = unapplied ? 1 + (*unapplied ? 1 : 0) : 0;
    } else if (wParam == kMayCloseAsked) {
        answer = page.MayClose(window) ? 0 : 1;
    } else {
        return false;
    }
    // A dialog procedure's own result only says that the message was handled; the answer travels
    // in DWLP_MSGRESULT.
    SetWindowLongPtrA(window, DWLP_MSGRESULT, answer);
    return true;
}

INT_PTR CALLBACK pageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Page* page = nullptr;
    if (message == WM_INITDIALOG) {
        // For this message lParam is the sheet's PROPSHEETPAGEA, whose own lParam ShowSheet set to
        // the Page. Storing it before Load lets MarkChanged find the page even during Load.
        page = reinterpret_cast<Page*>(reinterpret_cast<const PROPSHEETPAGEA*>(lParam)->lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(page));
    } else {
        page = PageOf(window);
    }
    if (page == nullptr)
        return FALSE;
    // Exceptions from a page end here, as they must not travel through the Windows code that
    // called this procedure.
    try {
        if (message == WM_INITDIALOG) {
            page->Load(window);
            return TRUE;
        }
        if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_QUERYCANCEL) {
            // Only the page in front hears of Cancel; every page is asked. TRUE keeps the sheet open.
            const bool keep = PropSheet_QuerySiblings(GetParent(window), kMayCloseAsked, 0) != 0;
            SetWindowLongPtrA(window, DWLP_MSGRESULT, keep ? TRUE : FALSE);
            return TRUE;
        }
        if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_APPLY &&
            reinterpret_cast<const PSHNOTIFY*>(lParam)->lParam && !page->MayClose(window)) {
            // OK, which closes the sheet, goes to every page: a page that must not close yet keeps it open.
            SetWindowLongPtrA(window, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
            return TRUE;
        }
        if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_APPLY) {
            // An untouched page writes nothing, and so needs no lock.
            if (!page->HasChanges()) {
                SetWindowLongPtrA(window, DWLP_MSGRESULT, PSNRET_NOERROR);
                return TRUE;
            }
            // Held until applyPage has returned. The sheet, not the page, is passed, since it owns
            // the OK button beside which the waiting line is placed. A timeout throws, and the
            // page keeps its changes unapplied.
            const platform::SettingsLock lock = lockSettingsFor(GetParent(window));
            SetWindowLongPtrA(window, DWLP_MSGRESULT, applyPage(*page, window));
            return TRUE;
        }
        if (answerSibling(*page, window, message, wParam, lParam))
            return TRUE;
        return page->Handle(window, message, wParam, lParam);
    } catch (const std::exception& error) {
        showError(window, error);
        // Without this answer the result would be 0, PSNRET_NOERROR, and the sheet would take the
        // failed page as saved.
        if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_APPLY) {
            SetWindowLongPtrA(window, DWLP_MSGRESULT, PSNRET_INVALID_NOCHANGEPAGE);
            return TRUE;
        }
        return FALSE;
    }
}

} // namespace

// The flag is cleared only after Apply succeeds. If it returns false or throws, the page still
// counts as changed, and the next OK or Apply tries again.
INT_PTR applyPage(Page& page, HWND window)
{
    if (!page.m_changed)
        return PSNRET_NOERROR;
    if (!page.Apply(window))
        return PSNRET_INVALID_NOCHANGEPAGE;
    page.m_changed = false;
    return PSNRET_NOERROR;
}

INT_PTR Page::Handle(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

void Page::MarkChanged(HWND page)
{
    if (Page* shown = PageOf(page))
        shown->m_changed = true;
    PropSheet_Changed(GetParent(page), page);
}

void Page::ShowSharedFlag(HWND, const std::string&, bool) {}

std::optional<bool> Page::UnappliedSharedFlag(HWND, const std::string&) const
{
    return std::nullopt;
}

bool Page::MayClose(HWND)
{
    return true;
}

void shareFlag(HWND page, const std::string& name, bool on)
{
    SharedFlag change{&name, on};
    PropSheet_QuerySiblings(GetParent(page), kSharedFlagChanged, reinterpret_cast<LPARAM>(&change));
}

// The first page that holds an unapplied change decides. An answer of 0 means none does, 1 gives
// false and 2 gives true.
std::optional<bool> unappliedFlagElsewhere(HWND page, const std::string& name)
{
    const LRESULT answer =
        PropSheet_QuerySiblings(GetParent(page), kSharedFlagAsked, reinterpret_cast<LPARAM>(&name));
    if (answer == 0)
        return std::nullopt;
    return answer == 2;
}

PageJob::PageJob(Page& owner, std::chrono::milliseconds progressInterval)
    : m_owner(owner), m_interval(progressInterval)
{}

PageJob::~PageJob()
{
    stopAndWait();
}

// A call while a job runs is ignored. Each job gets a new stop_source because a stop once
// requested cannot be taken back. m_lastPost starts one interval in the past, so the first
// tellProgress posts at once: with an interval of 200 ms, 200 have already passed.
void PageJob::start(HWND page, std::function<void(std::stop_token stop)> work)
{
    if (busy())
        return;
    m_page = page;
    m_stop = std::stop_source();
    m_progressPosted = false;
    m_lastPost = std::chrono::steady_clock::now() - m_interval;
    m_worker = m_owner.startThread([this, page, stop = m_stop.get_token(), work = std::move(work)] {
        work(stop);
        PostMessageA(page, kJobDoneMessage, 0, 0);
    });
}

// Runs on WM_DESTROY and again in the destructor, where a worker already joined is skipped. It
// must not be called from the work itself, as a thread cannot join itself.
void PageJob::stopAndWait()
{
    stop();
    if (m_worker.joinable())
        m_worker.join();
}

// The order of the two tests matters: exchange sets the flag only when enough time has passed. The
// other way round, a call that came too early would leave the flag set with no message posted, and
// later calls would post none.
void PageJob::tellProgress()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastPost < m_interval || m_progressPosted.exchange(true))
        return;
    m_lastPost = now;
    PostMessageA(m_page, kJobProgressMessage, 0, 0);
}

// True means the message was the job's own. WM_DESTROY gives false so that the page can still act
// on it, after the worker has ended.
bool PageJob::handle(HWND page, UINT message)
{
    switch (message) {
    case kJobProgressMessage:
        // Cleared first: a figure that changes while the page shows the last one brings another message.
        m_progressPosted = false;
        if (busy() && showProgress)
            showProgress(page);
        return true;
    case kJobDoneMessage:
        // Joined before finished runs, so that finished sees all that the work wrote.
        if (m_worker.joinable())
            m_worker.join();
        if (finished)
            finished(page);
        return true;
    case WM_DESTROY:
        stopAndWait();
        return false;
    }
    return false;
}

// The whole text must be the number: from_chars takes no leading space or plus sign, and end !=
// last catches what follows the digits. With limits 1 and 100, "100" passes, while "101", "7x",
// "+7" and an empty text give nothing; so does a number too large for long long.
std::optional<long long> wholeNumber(const std::string& text, long long low, long long high)
{
    long long value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (text.empty() || error != std::errc() || end != last || value < low || value > high)
        return std::nullopt;
    return value;
}

void showMessage(HWND owner, const std::string& text, UINT icon)
{
    MessageBoxA(owner, text.c_str(), kSheetCaption, MB_OK | icon);
}

void warn(HWND owner, const std::string& text)
{
    showMessage(owner, text, MB_ICONWARNING);
}

bool askYesNo(HWND owner, const std::string& question)
{
    return MessageBoxA(owner, question.c_str(), kSheetCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
           IDYES;
}

std::vector<std::string> chooseFilesDialog(HWND owner, const char* title, DWORD moreFlags)
{
    // The buffer takes all the chosen names together, hence its size. It starts with a NUL, so the
    // dialog opens without a file name.
    std::vector<char> buffer(64 * 1024, '\0');
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = "All files (*.*)\0*.*\0";
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrTitle = title;
    dialog.Flags = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | moreFlags;
    std::vector<std::string> files;
    if (!GetOpenFileNameA(&dialog))
        return files;
    // One file: its full path. Several: the folder, then each name, each ended by a NUL.
    std::vector<std::string> parts;
    for (const char* p = buffer.data(); *p; p += std::strlen(p) + 1)
        parts.emplace_back(p);
    if (parts.size() == 1)
        files = parts;
    // The parts "C:\docs", "a.txt" and "b.txt" become "C:\docs\a.txt" and "C:\docs\b.txt". With a
    // single part the loop does not run.
    for (std::size_t i = 1; i < parts.size(); ++i)
        files.push_back(platform::includeTrailingBackslash(parts[0]) + parts[i]);
    return files;
}

std::optional<std::string> chooseFolderDialog(HWND owner, const char* title, UINT moreFlags)
{
    BROWSEINFOA browse{};
    browse.hwndOwner = owner;
    browse.lpszTitle = title;
    browse.ulFlags = BIF_RETURNONLYFSDIRS | moreFlags;
    LPITEMIDLIST chosen = SHBrowseForFolderA(&browse);
    if (chosen == nullptr)
        return std::nullopt;
    char folder[MAX_PATH] = {};
    const bool named = SHGetPathFromIDListA(chosen, folder);
    CoTaskMemFree(chosen);
    if (!named)
        return std::nullopt;
    return std::string(folder);
}

std::string textOf(HWND page, int id)
{
    const HWND control = GetDlgItem(page, id);
    // One more than the length, for the NUL that GetWindowTextA writes; the resize then cuts the
    // string to the count it returned. "abc" takes 4 characters, then 3.
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(control)) + 1, '\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextA(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

bool checked(HWND page, int id)
{
    return IsDlgButtonChecked(page, id) == BST_CHECKED;
}

void check(HWND page, int id, bool on)
{
    CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}

namespace {

// The line a window shows while it waits for the settings lock: left of its OK button, or at its foot
// when it has none; gone with the object.
class WaitingWord {
public:
    explicit WaitingWord(HWND window)
    {
        RECT area{};
        GetClientRect(window, &area);
        if (const HWND ok = GetDlgItem(window, IDOK)) {
            RECT button{};
            GetWindowRect(ok, &button);
            MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&button), 2);
            // A button from (200, 300) to (275, 323) gives a label from (6, 294) to (194, 329).
            area = {6, button.top - 6, button.left - 6, button.bottom + 6};
        } else {
            area.top = area.bottom - 32;
        }
        m_label.reset(CreateWindowExA(0, "STATIC", "Waiting for another program that changes the settings...",
                                      WS_CHILD | WS_VISIBLE | SS_LEFT, area.left, area.top,
                                      area.right - area.left, area.bottom - area.top, window, nullptr,
                                      GetModuleHandleA(nullptr), nullptr));
        if (!m_label)
            return;
        SendMessageA(m_label.get(), WM_SETFONT, SendMessageA(window, WM_GETFONT, 0, 0), FALSE);
        SetWindowPos(m_label.get(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        UpdateWindow(m_label.get());
    }

private:
    platform::WindowHandle m_label;
};

} // namespace

// word is filled only if take calls the lambda, and its label goes when this function ends, by
// return or by throw.
platform::SettingsLock lockSettingsFor(HWND window)
{
    std::optional<WaitingWord> word;
    platform::SettingsLock lock = platform::SettingsLock::take(
        platform::kSettingsLockPatienceMs, [&] { word.emplace(window); },
        platform::SettingsLock::Waiting::answeringWindows);
    if (!lock)
        throw std::runtime_error(
            "Another program has been changing the settings for a minute (qxtool importing "
            "settings, for example). Nothing was saved.\n\nTry again when it has finished.");
    return lock;
}

Page* PageOf(HWND page)
{
    return reinterpret_cast<Page*>(GetWindowLongPtrA(page, GWLP_USERDATA));
}

INT_PTR ShowSheet(std::span<Page* const> pages, HWND owner, bool modeless, HINSTANCE instance)
{
    if (instance == nullptr)
        instance = GetModuleHandleA(nullptr);
    std::vector<std::string> titles;
    // Keeps the strings in place: pszTitle points into them, and a growing vector would move them
    // and leave the earlier pointers behind.
    titles.reserve(pages.size());
    std::vector<PROPSHEETPAGEA> sheets(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        titles.push_back(pages[i]->Title());
        PROPSHEETPAGEA& p = sheets[i];
        p.dwSize = sizeof p;
        p.dwFlags = PSP_USETITLE;
        p.hInstance = instance;
        p.pszTemplate = MAKEINTRESOURCEA(pages[i]->TemplateId());
        p.pfnDlgProc = pageProc;
        p.pszTitle = titles.back().c_str();
        // Only the pointer is passed, so the Page objects must outlive the sheet; for a modeless
        // one that is longer than this call.
        p.lParam = reinterpret_cast<LPARAM>(pages[i]);
    }
    PROPSHEETHEADERA header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOCONTEXTHELP | (modeless ? PSH_MODELESS : 0);
    header.hwndParent = owner;
    header.hInstance = instance;
    header.pszCaption = kSheetCaption;
    header.nPages = static_cast<UINT>(sheets.size());
    header.ppsp = sheets.data();
    return PropertySheetA(&header);
}

namespace {

void checkWrite(const std::string& name, LONG result)
{
    if (result != ERROR_SUCCESS)
        throw platform::ERegistryException::setDataFailed(name);
}

} // namespace

KeyWriter::KeyWriter(const char* path) : m_path(path) {}

// Opens or creates the key at the first write and then reuses it, so a KeyWriter that writes
// nothing creates nothing.
const platform::RegistryKey& KeyWriter::key()
{
    if (!m_key) {
        m_key = platform::RegistryKey::Create(HKEY_LOCAL_MACHINE, m_path, KEY_SET_VALUE | KEY_QUERY_VALUE);
        if (!m_key)
            throw platform::ERegistryException(
                platform::registryFailureText("Failed to create key '" + m_path + "'", m_key.Error()));
    }
    return m_key;
}

// Uses the key if a write has opened it, else opens it just for this look, so that asking does not
// create it.
bool KeyWriter::has(const std::string& name) const
{
    return m_key ? m_key.HasValue(name)
                 : platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, m_path).HasValue(name);
}

void KeyWriter::dword(const std::string& name, std::uint32_t value)
{
    checkWrite(name, key().WriteDword(name, value));
}

void KeyWriter::text(const std::string& name, const std::string& value)
{
    checkWrite(name, key().WriteString(name, value));
}

void KeyWriter::remove(const std::string& name)
{
    // A key that is not there holds no value to remove, and is not made for nothing.
    if (!m_key && platform::RegistryKey::Open(HKEY_LOCAL_MACHINE, m_path).Error() == ERROR_FILE_NOT_FOUND)
        return;
    // An open that failed for another reason, such as denied access, still gets here, and key()
    // then throws with the cause if it fails too.
    const LONG result = key().DeleteValue(name);
    if (result != ERROR_SUCCESS)
        throw platform::ERegistryException(
            platform::registryFailureText("Failed to delete the value '" + name + "'", result));
}

void addListRow(HWND list, const std::vector<std::string>& cells)
{
    if (cells.empty())
        return;
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    item.pszText = const_cast<char*>(cells[0].c_str());
    // The row number is taken from the insert, as a sorted list may place the item elsewhere than
    // at the end.
    const int row = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    for (std::size_t i = 1; i < cells.size(); ++i) {
        LVITEMA cell{};
        cell.iSubItem = static_cast<int>(i);
        cell.pszText = const_cast<char*>(cells[i].c_str());
        SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&cell));
    }
}

} // namespace config
