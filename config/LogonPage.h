#pragma once

#include "config/ConfigPage.h"
#include "logon/PrivacyCleaner.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace config {

// The values of the page "Logon", as Velmar reads them at a logon: the cleaner's flags and its two
// ages in days, the logon record's options, and the calendar flags that make Velmar start calendar.
struct LogonValues {
    bool Telnet_History = false, Clear_Doc = false, Find_Computer = false, Find_Files = false,
         IE_History = false, Network_Conn = false, Run_History = false, NetScape_History = false,
         TEMPWin = false, NetScape_Cookies = false, NSCache = false;
    std::int32_t TEMPWin_Age = 0, TEMPNS_Age = 0;
    bool LogUsers = false, DefaultUser = false, ClearUserName = false;
    std::string UserName;
    bool Enabled = false, Background = false, PopUP = false;
};

// Reads the values as stored, each by Velmar's own reader for its type (a flag is on when it is
// not 0, an age is the number at the start of its text). A flag stored with a type Velmar cannot
// read shows as off and its error is kept in `problem`. Unlike Velmar's run, "Clear_Doc" shows as
// stored even where the system has no Recent folder.
LogonValues ReadLogonValues(std::string& problem);

// Writes the values in the registry types Velmar reads: flags as REG_DWORD 0 or 1, the ages as
// decimal texts, "UserName" as a text. With `stored` (the values as read), only the values that differ
// from it are written, and a key is made only for them: what the user did not change stays exactly as it
// is stored. The calendar flags are the Desktop calendar page's too, and the last writer wins.
// Raises the registry's exception when a value is refused.
void WriteLogonValues(const LogonValues& values, const LogonValues* stored = nullptr);

// What the cleaner would remove at the next logon with these values (the system's folders as Velmar
// reads them), by the cleaner's own walk in its mode that removes nothing. Raises what Velmar's
// settings reader raises, as the logon would then clean nothing.
std::vector<cleaner::Removal> PreviewLogonClean(const LogonValues& values);
// The same, telling `progress` as the walk goes; nullopt when `progress` stopped it.
std::optional<std::vector<cleaner::Removal>> PreviewLogonClean(const LogonValues& values,
                                                               const cleaner::PreviewProgress& progress);

// The page "Logon". Preview lists what the next logon would remove with the values shown, applied
// or not. The walk runs on a worker thread with a copy of the values taken when Preview is pressed;
// it posts its progress to the page, so the window keeps answering. Stop ends it at its next step and
// lists nothing; closing the page stops it and waits for it. The list is a virtual list view: its rows are
// drawn from the page's result, so tens of thousands of them show at once.
class LogonPage : public Page {
public:
    LogonPage();

    int TemplateId() const override;
    std::string Title() const override;
    void Load(HWND page) override;
    void ShowSharedFlag(HWND page, const std::string& name, bool on) override;
    std::optional<bool> UnappliedSharedFlag(HWND page, const std::string& name) const override;
    bool Apply(HWND page) override;
    INT_PTR Handle(HWND page, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Shows a message to the user; replaceable by tests.
    std::function<void(HWND owner, const std::string& message)> report;
    // Called on the preview's worker after each step of its walk, once the page has been told of it,
    // with the number found so far, before the worker looks whether it is to stop. For tests: none
    // by default.
    std::function<void(std::size_t found)> onProgress;

    // What the last Preview listed, in the cleaner's order.
    const std::vector<cleaner::Removal>& Previewed() const { return m_previewed; }
    // Starts the preview behind the Preview button (refused while one runs); a caller waits for
    // Busy() to end.
    void Preview(HWND page);
    bool Busy() const { return m_job.busy(); }
    // Asks the running preview to stop, as the Stop button does; the page shows "Stopped." once the
    // worker has ended.
    void Stop() { m_job.stop(); }
    // Whether the running preview has been asked to stop (Stop, or the page is being closed).
    bool StopRequested() const { return m_job.stopRequested(); }
    // The text of one cell of the preview's list: the kind, the path, the bytes.
    static std::string CellText(const cleaner::Removal& removal, int column);

    // The values as the controls show them now, over `values`; false (and the user told, the control
    // focused when `complain`) for an age that is no whole number of days from 0 to 99999, unless it shows
    // the age of `values` unchanged (a stored one out of range, which is kept as it is).
    bool ReadControls(HWND page, LogonValues& values, bool complain) const;

private:
    void fillControls(HWND page, const LogonValues& values);
    void enableControls(HWND page);
    void showProgress(HWND page);
    void finish(HWND page);
    bool cellText(NMHDR* header) const;
    // Gives the path column the list's width that the kind and the bytes leave, so that no column is cut
    // off; before the first rows, room is kept for the scroll bar that many rows bring.
    static void fitColumns(HWND list, bool leaveRoomForScrollBar);

    // The values as loaded or last applied.
    LogonValues m_stored;
    bool m_filling = false;
    std::vector<cleaner::Removal> m_previewed;

    // What the worker hands to the window thread, read once the job has ended.
    struct Result {
        std::vector<cleaner::Removal> removals;
        std::string error; // Velmar's settings could not be read
        bool stopped = false;
    };
    Result m_result;
    // The removals found so far.
    std::atomic<std::size_t> m_found{0};
    // Last: it ends the preview before anything it touches goes.
    PageJob m_job;
};

} // namespace config
