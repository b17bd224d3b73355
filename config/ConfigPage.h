#pragma once

#include <windows.h>

#include <commctrl.h>
#include <prsht.h>

#include "platform/RegistryKey.h"
#include "platform/SettingsLock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace config {

// One page of the configuration program's property sheet. A page builds its dialog from its own template
// (a DIALOGEX resource in its own .rc file of this folder) and keeps no state in globals, so that a test
// can show a page on its own.
//
// The sheet calls Load when the page's dialog is created and Apply when the user presses OK or Apply while
// the page has changes (MarkChanged since its last Apply): the system tells every page that was shown, and a
// page that was only looked at writes nothing and never holds the sheet open. Everything else reaches
// Handle. An exception out of any of them is shown in the error box and never leaves the dialog procedure.
class Page {
public:
    virtual ~Page() = default;

    // Starts a page's worker thread. A test may replace it to make the start fail as it fails when the
    // system cannot make another thread (std::system_error).
    std::function<std::thread(std::function<void()> work)> startThread = [](std::function<void()> work) {
        return std::thread(std::move(work));
    };

    // The resource id of the page's dialog template, and the title of its tab.
    virtual int TemplateId() const = 0;
    virtual std::string Title() const = 0;

    // Fills the page's controls from the registry (WM_INITDIALOG).
    virtual void Load(HWND page) = 0;
    // Writes the page's values in the types and forms the programs read. False keeps the sheet open on
    // this page; the page has told the user why.
    virtual bool Apply(HWND page) = 0;
    // Any other message of the page's dialog, as a dialog procedure answers it.
    virtual INT_PTR Handle(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

    // Marks the page as changed, which enables the sheet's Apply button and has the page's Apply called.
    static void MarkChanged(HWND page);
    // Whether the page has changes that its Apply has not yet written.
    bool HasChanges() const { return m_changed; }

    // Settings that more than one page shows (the calendar flags "Enabled", "Background" and "PopUP", on
    // the "Desktop calendar" and "Logon" pages), by value name. A page that shows `name` shows `on` from
    // now on: the user changed it on another page.
    virtual void ShowSharedFlag(HWND page, const std::string& name, bool on);
    // The page's value of `name` when the user changed it here and it is not yet applied; nothing otherwise.
    virtual std::optional<bool> UnappliedSharedFlag(HWND page, const std::string& name) const;

    // Asked before the sheet closes, by Cancel, the close box or OK, whichever page is in front: true when
    // the page may go (the default). A page with work that closing would end asks the user first.
    virtual bool MayClose(HWND page);

private:
    friend INT_PTR applyPage(Page& page, HWND window);
    bool m_changed = false;
};

// What the sheet's PSN_APPLY does with a page: Apply when it has changes, nothing otherwise. Answers the
// notification's result (PSNRET_NOERROR or PSNRET_INVALID_NOCHANGEPAGE).
INT_PTR applyPage(Page& page, HWND window);

// A page tells the other pages of its sheet that the user changed a shared flag on it, so that every page
// shows, and writes, the same value: no page writes back an old value over the user's change elsewhere.
void shareFlag(HWND page, const std::string& name, bool on);
// Asked by a page as it loads: another page's change of `name` that is not yet applied, if any.
std::optional<bool> unappliedFlagElsewhere(HWND page, const std::string& name);

// The sheet's caption.
inline constexpr const char* kSheetCaption = "Tollivandrian";

// Shows the pages in a property sheet with OK, Cancel and Apply. Modal: returns when the sheet is closed
// (the result of PropertySheet). Modeless (for tests, and for a program that runs its own loop): returns
// the sheet's window at once; the caller pumps messages with IsDialogMessage(PropSheet_GetCurrentPageHwnd)
// and destroys the window when PropSheet_GetCurrentPageHwnd gives null.
INT_PTR ShowSheet(std::span<Page* const> pages, HWND owner, bool modeless, HINSTANCE instance = nullptr);

// The background work behind a page's button (a preview, a check, a backup): one worker thread at a time,
// made by the page's startThread, that touches no window but by posting to the page, and a stop that the
// work looks at between its steps (or hands to what it waits on).
//
// The worker tells the page of its progress by tellProgress: at most one progress message waits in the
// page's queue and, with an interval, at most one goes every interval, so that the page reads the latest
// figures when it gets there and its repaints take next to nothing from the work. When the work has
// returned, the job posts its done message. The page passes every message to handle: a progress message
// reaches showProgress while the work runs; the done message joins the worker before `finished` runs, so
// that the page reads whatever the work left for it without a lock.
//
// The page's window going (WM_DESTROY) and the job's end both stop the work and wait for the worker, so
// nothing is posted to a page that is gone. A page declares its job after every member the work touches.
class PageJob {
public:
    // `owner`: the page whose startThread makes the worker; `progressInterval` zero: no time limit,
    // only the one waiting message.
    PageJob(Page& owner, std::chrono::milliseconds progressInterval);
    ~PageJob();
    PageJob(const PageJob&) = delete;
    PageJob& operator=(const PageJob&) = delete;

    // Called on the window thread, with the page's window.
    std::function<void(HWND page)> showProgress;
    std::function<void(HWND page)> finished;

    // Starts `work` with a new stop (refused while a job runs). Raises std::system_error when no thread
    // can be made: nothing runs then, and nothing is posted.
    void start(HWND page, std::function<void(std::stop_token stop)> work);
    // Whether a worker runs, or has ended and its done message is not yet handled.
    bool busy() const { return m_worker.joinable(); }
    // Asks the work to stop at its next look.
    void stop() { m_stop.request_stop(); }
    bool stopRequested() const { return m_stop.stop_requested(); }
    // Stops the work and waits for the worker. Its done message, when already posted, still comes.
    void stopAndWait();

    // On the worker: the page is to show the latest progress.
    void tellProgress();
    // On the window thread: answers the job's messages to `page` (true for one of them); stops and waits
    // on WM_DESTROY, which it leaves to the page too (false).
    bool handle(HWND page, UINT message);

private:
    Page& m_owner;
    std::chrono::milliseconds m_interval;
    HWND m_page = nullptr;
    std::thread m_worker;
    std::stop_source m_stop;
    std::atomic<bool> m_progressPosted{false};
    // The worker's last progress message; the worker alone touches it while it runs.
    std::chrono::steady_clock::time_point m_lastPost;
};

// A whole decimal number from `low` to `high` as a page's field holds it: digits with a minus sign in
// front for a negative one, and nothing else (no blank, no plus sign); nothing for any other text.
std::optional<long long> wholeNumber(const std::string& text, long long low, long long high);

// The pages' message box: `text` under the sheet's caption with an OK button.
void showMessage(HWND owner, const std::string& text, UINT icon = MB_ICONWARNING);
// The same with the warning icon, as the pages' replaceable `report` shows a message by default.
void warn(HWND owner, const std::string& text);
// A question under the sheet's caption, No the default button; true for Yes.
bool askYesNo(HWND owner, const std::string& question);

// The files chosen in the system's open dialog, one or several, by their full paths; none when the user
// cancels. `moreFlags`: OFN_ flags beyond choosing existing files, several at once.
std::vector<std::string> chooseFilesDialog(HWND owner, const char* title, DWORD moreFlags = 0);
// The folder chosen in the system's folder dialog; nothing when the user cancels or chooses something that
// is no folder of the file system. `moreFlags`: BIF_ flags beyond that.
std::optional<std::string> chooseFolderDialog(HWND owner, const char* title, UINT moreFlags = 0);

// The text of a page's control, its whole length.
std::string textOf(HWND page, int id);
// Whether a page's check box is checked, and checking or clearing it.
bool checked(HWND page, int id);
void check(HWND page, int id, bool on);

// A key of the settings below HKEY_LOCAL_MACHINE as a page's Apply writes it: opened once for writing, and
// created when missing, at the first write, so that a writer that writes nothing leaves the tree as it was.
// Opening and every write raise the registry's exception when refused; removing a value that is already
// gone is no failure.
class KeyWriter {
public:
    explicit KeyWriter(const char* path);

    void dword(const std::string& name, std::uint32_t value);
    void flag(const std::string& name, bool on) { dword(name, on ? 1 : 0); }
    void text(const std::string& name, const std::string& value);
    void remove(const std::string& name);
    bool has(const std::string& name) const;

private:
    const platform::RegistryKey& key();

    std::string m_path;
    platform::RegistryKey m_key;
};

// Takes the settings lock before a write of the configuration program. When another program holds it,
// `window` (the sheet, or a dialog) says "Waiting for another program that changes the settings..." beside
// its OK button while it waits, painting and answering but taking no input, for at most
// platform::kSettingsLockPatienceMs. Raises an error that says nothing was saved when the time runs out.
platform::SettingsLock lockSettingsFor(HWND window);

// The page object behind a page's dialog window (null for a window that is no page).
Page* PageOf(HWND page);

} // namespace config
