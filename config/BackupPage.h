#pragma once

#include "config/ConfigPage.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace config {

// The page "Backup": the logon backup's schedule, the number of sets kept, the backup folder, the five
// collectors, the alternate files and the time of the last backup, read and written in the values and
// types that Velmar's LoadSettings reads. "Back up now" runs the backup of a logon (RunBackup of the
// runner, with the stored settings) on a worker thread that posts its progress to the page; the old sets
// are rotated only once the new one is complete, so Cancel, which stops it before the next copy and
// removes the set it was making, leaves every earlier set.
class BackupPage : public Page {
public:
    // One alternate file as the page shows it: the registry value that holds it (empty for one added
    // since the page was loaded) and the path.
    struct AlternateFile {
        std::string valueName;
        std::string path;
    };
    // What the last "Back up now" did.
    struct Outcome {
        std::string set;         // the set it made (or removed, when cancelled)
        std::size_t planned = 0; // copies it meant to make
        std::size_t handed = 0;  // copies handed to the system before it ended
        bool cancelled = false;
        std::string error; // a failure that stopped it, as a logon would have stopped
    };

    BackupPage();
    ~BackupPage() override;

    int TemplateId() const override;
    std::string Title() const override;
    void Load(HWND page) override;
    bool Apply(HWND page) override;
    INT_PTR Handle(HWND page, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The dialogs, replaceable by tests: the files chosen to add (none: cancelled), the folder chosen
    // (nullopt: cancelled), and a message to the user.
    std::function<std::vector<std::string>(HWND owner)> chooseFiles;
    std::function<std::optional<std::string>(HWND owner, const std::string& current)> chooseFolder;
    std::function<void(HWND owner, const std::string& message)> report;
    // Called on the backup's worker thread before each copy, once the page has been told of it, with
    // the number of copies handed over so far (this one included). For tests: none by default.
    std::function<void(std::size_t handed)> onCopy;

    // The steps behind the buttons, after their dialogs.
    void AddAlternateFiles(HWND page, const std::vector<std::string>& files);
    void RemoveSelected(HWND page);
    // Starts the backup; a caller waits for Busy() to end. Refused (the user told) while the page has
    // changes that are not applied: a logon backs up with the stored settings, and so does this.
    void BackUpNow(HWND page);
    void Cancel() { m_stop = true; }
    // Removes a stored "LastBackup" that is no date and time (which stops every logon), so that the next
    // logon with a schedule backs up at once; the button offering it shows only for such a value.
    void BackUpAtNextLogon(HWND page);

    bool Busy() const { return m_worker.joinable(); }
    const std::vector<AlternateFile>& AlternateFiles() const { return m_alternates; }
    const std::optional<Outcome>& LastRun() const { return m_outcome; }

    // The schedule code's words as the page lists them.
    static std::string IntervalText(std::int32_t interval);
    // The line about the last backup for the stored "LastBackup" (nullopt: no value, or not an integer).
    static std::string LastBackupText(std::optional<std::int32_t> packed);
    // Whether Velmar stops at this stored "LastBackup": an integer other than 0 that is no date and time.
    static bool LastBackupUnreadable(std::optional<std::int32_t> packed);

private:
    void fillControls(HWND page);
    void showAlternates(HWND page);
    void showLastBackup(HWND page);
    void enableButtons(HWND page);
    void changed(HWND page);
    void finish(HWND page);
    void showProgress(HWND page);
    void write(std::int32_t interval, std::int32_t sets, const std::string& dir, const bool (&flags)[5]);

    std::int32_t m_interval = 0;
    std::int32_t m_sets = 1;
    std::string m_dir;
    bool m_flags[5] = {};
    std::vector<AlternateFile> m_alternates;
    // Values of the alternate files' key that the page loaded and no longer shows: Apply deletes them.
    std::vector<std::string> m_removedValues;
    bool m_filling = false;
    bool m_dirty = false;

    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_progressPosted{false};
    std::atomic<std::size_t> m_handed{0};
    std::atomic<std::size_t> m_planned{0};
    std::mutex m_mutex;
    std::string m_current; // the file being copied, under m_mutex
    Outcome m_running;     // the worker's result, under m_mutex
    std::optional<Outcome> m_outcome;
};

} // namespace config
