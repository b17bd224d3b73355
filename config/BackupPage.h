#pragma once

#include "config/ConfigPage.h"
#include "logon/BackupSets.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace config {

// The page "Backup": the logon backup's schedule, the number of sets kept, the backup folder, the five
// collectors, the alternate files and the time of the last backup, read and written in the values and
// types that Velmar's LoadSettings reads. "Back up now" runs the backup of a logon (RunBackup of the
// runner, with the stored settings) on a worker thread that posts its progress in bytes to the page. It
// does not start when the set would not fit in the free space of the backup folder. The old sets are
// rotated, and the backup recorded, only once the new set is complete: Cancel, which stops it within a
// piece of the file being copied and removes the set it was making, and a copy that fails (named on the
// page and in the activity log) leave every earlier set. Closing the sheet while it runs asks first.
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
        std::string set;                    // the set it made (or removed, when cancelled)
        std::size_t planned = 0;            // files it meant to copy
        std::size_t handed = 0;             // copies begun before it ended
        std::size_t copied = 0;             // files copied whole
        std::vector<TBackupFailure> failed; // files that could not be copied, with the reason
        bool complete = false; // every file copied: the set was recorded and the old ones rotated
        bool cancelled = false;
        bool noRoom = false; // not started: the set would not fit
        std::uint64_t needed = 0, free = 0;
        std::string error; // a failure that stopped it, as a logon would have stopped
    };

    BackupPage();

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
    // A question to the user; true for yes.
    std::function<bool(HWND owner, const std::string& question)> confirm;
    // Called on the backup's worker thread before each copy, once the page has been told of it, with
    // the number of copies handed over so far (this one included), and after each piece copied, with
    // the bytes copied so far. For tests: none by default.
    std::function<void(std::size_t handed)> onCopy;
    std::function<void(std::uint64_t bytes)> onBytes;

    // The steps behind the buttons, after their dialogs.
    void AddAlternateFiles(HWND page, const std::vector<std::string>& files);
    void RemoveSelected(HWND page);
    // Starts the backup; a caller waits for Busy() to end. Refused (the user told) while the page has
    // changes that are not applied: a logon backs up with the stored settings, and so does this.
    void BackUpNow(HWND page);
    void Cancel() { m_job.stop(); }
    // Removes a stored "LastBackup" that is no date and time (which stops every logon), so that the next
    // logon with a schedule backs up at once; the button offering it shows only for such a value.
    void BackUpAtNextLogon(HWND page);
    // Asked before the sheet closes: true when it may close (no backup runs, or the user chose to stop
    // it; it is stopped then, and its unfinished set removed).
    bool MayClose(HWND page) override;

    bool Busy() const { return m_job.busy(); }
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

    std::atomic<std::size_t> m_handed{0};
    std::atomic<std::size_t> m_planned{0};
    std::atomic<std::uint64_t> m_plannedBytes{0};
    std::atomic<std::uint64_t> m_copiedBytes{0};
    std::mutex m_mutex;
    std::string m_current; // the file being copied, under m_mutex
    Outcome m_running;     // the worker's result, read once the job has ended
    std::optional<Outcome> m_outcome;
    // Last: it ends the backup before anything it touches goes.
    PageJob m_job;
};

} // namespace config
