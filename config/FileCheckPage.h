#pragma once

#include "config/ConfigPage.h"
#include "core/CrcList.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace config {

// The "File check" page: the checksum list that Velmar checks at every logon, as a list view of
// path, stored checksum text and status (a virtual list: it draws the rows from m_rows as they come into
// view, so a list of any length is shown, and its statuses shown anew, at once). The statuses come from
// Velmar's own check (checkCrcEntries), run on a worker thread that posts its progress to the page, so the
// window keeps answering and repainting. Adding files, re-summing and removing edit the page's entries; Apply
// writes them with the list's one writer (writeCrcList), in the form Velmar reads. An entry that is
// not re-summed keeps its stored text exactly as it stood, so a changed file stays reported.
class FileCheckPage : public Page {
public:
    // What the check found for a shown entry.
    enum class Status {
        pending,   // not checked yet (or the check was stopped before it)
        unchanged, // its checksum is the stored one
        changed,   // read, and its checksum differs
        missing,   // no such file (Velmar reports it, unless its stored text is that of a checksum of 0)
        unreadable // there, but it could not be opened or read (a folder, say)
    };
    struct Row {
        std::string path;
        std::string storedText;
        Status status = Status::pending;
        // What Velmar's check says of the entry: it reports it at the next logon.
        bool reported = false;
    };

    // `listPath` empty: the list beside the configuration program that HKEY_LOCAL_MACHINE
    // "Software\Vondrel\Qornex" value "Exe" names, where Velmar looks, or beside this program when
    // no program is registered. The page then says when "Exe" is missing (Velmar checks no list) or
    // names no file, and offers to set it to this program.
    explicit FileCheckPage(std::string listPath = {});

    int TemplateId() const override;
    std::string Title() const override;
    void Load(HWND page) override;
    bool Apply(HWND page) override;
    INT_PTR Handle(HWND page, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The steps behind the buttons, after their dialogs. Each starts the worker, so a caller waits
    // for Busy() to end. Files that are listed already (case ignored), folders and names that the
    // list cannot hold are left out; AddFiles says which in a message box.
    void AddFiles(HWND page, const std::vector<std::string>& files);
    // The files directly in `folder` (not in its subfolders).
    void AddFolder(HWND page, const std::string& folder);
    void RemoveSelected(HWND page);
    // Re-sums the selected entries (all: every entry), which then count as unchanged.
    void Resum(HWND page, bool all);
    // Checks the entries as they are shown.
    void Check(HWND page);
    // Ends the running check or sum at once, whatever it waits for.
    void Stop();
    // Sets "Exe" to this program (the running one). Where the list then lies elsewhere, the page reads
    // it from there, or, with edits not yet applied, keeps them for Apply to write there.
    void SetExeToThisProgram(HWND page);

    bool Busy() const { return m_job.busy(); }
    const std::vector<Row>& Rows() const { return m_rows; }
    const std::string& ListPath() const { return m_listPath; }

    // The status column's text.
    static const char* StatusText(Status status);

private:
    // What the worker does: check entries, or sum files for new or re-summed entries.
    struct Job {
        bool check = true;
        bool adding = false;           // new entries, which are left out when their file cannot be read
        std::vector<std::size_t> rows; // the rows it is for, in m_rows
        std::vector<core::CrcListEntry> entries; // their paths and stored texts when it began
    };
    struct Result {
        Job job;
        // Per entry of the job, in order, up to where it stopped: check, the status and whether
        // Velmar reports it; sum, the new stored text, or nothing when the file could not be read.
        std::vector<Status> statuses;
        std::vector<bool> reported;
        std::vector<std::optional<std::string>> texts;
        bool stopped = false;
    };

    // What "Exe" says about where Velmar looks, for the page's note.
    enum class ExeState { registered, missing, namesNoFile };

    void start(HWND page, Job job);
    void loadList(HWND page);
    void showExeNote(HWND page);
    // Whether the rows are the entries of the list file as it stands (no edit waits for Apply).
    bool rowsAreTheListFile() const;
    // The text of a cell that the list asks for as it draws (LVN_GETDISPINFO).
    bool cellText(NMHDR* header) const;
    void finish(HWND page);
    // A button's step (WM_COMMAND); false for no button of the page.
    bool command(HWND page, int id);
    void showRows(HWND page);
    // Only the status column, for a check: its rows are the shown ones, in the same order. Each cell
    // set repaints just itself; a repaint of the whole list costs the window thread several times as
    // much under Wine while the worker reads.
    void showStatuses(HWND page);
    void showSummary(HWND page);
    void enableButtons(HWND page);
    std::vector<std::size_t> selectedRows(HWND page) const;
    bool listed(const std::string& path) const;

    std::string m_listPath;
    // The list's place comes from "Exe" (no path was given).
    bool m_followsExe = false;
    ExeState m_exe = ExeState::registered;
    std::string m_exePath;
    std::vector<Row> m_rows;
    // The list could not be read as Velmar reads it: nothing is shown and Apply writes nothing.
    bool m_listUnreadable = false;
    std::string m_message;

    // Handed from the worker to the window thread; read once the job has ended.
    Result m_result;
    // The worker's progress in permille of the bytes.
    std::atomic<int> m_progress{0};
    // Last: it ends the check or sum before anything it touches goes.
    PageJob m_job;
};

} // namespace config
