#pragma once

// A small driver for end-to-end tests: starts the real programs, finds their
// windows by class and title, sends them what the system or a user would, and
// waits with a bound for windows, files and processes.

#include "platform/Handles.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;

// Polls `condition` until it holds or `timeout` passes; true when it held.
bool waitUntil(const std::function<bool()>& condition, Duration timeout = 10s, Duration step = 20ms);

// The folder holding the built programs (the build tree as a Windows path).
std::string binDir();

class Process {
public:
    // Starts `program` with `arguments`; the program path is quoted on the
    // command line. Throws std::runtime_error when the start fails.
    static Process start(const std::string& program, const std::string& arguments = {},
                         const std::string& workingDir = {});
    // A process that another program started (found by a window of it). Throws std::runtime_error when
    // it cannot be opened. It may have ended before it is found: hold a child from its start with
    // startWithChild instead.
    static Process attach(DWORD id);
    // Starts `program` as start() does and holds the first process it starts in turn whose file is named
    // `childName` (case ignored), from that process's creation on: a child that has ended before the test
    // looks is still there, with its exit code. To see the child created, the test watches `program` as a
    // debugger does until the child exists, `program` ends or `timeout` passes; from then on both run
    // unwatched. `child` is empty when `program` started no such process in that time.
    struct WithChild;
    static WithChild startWithChild(const std::string& program, const std::string& childName,
                                    const std::string& arguments = {}, const std::string& workingDir = {},
                                    Duration timeout = 20s);

    DWORD id() const { return m_id; }
    HANDLE handle() const { return m_process.get(); }
    bool running() const;
    // The exit code once the process has ended within `timeout`, else nothing.
    std::optional<DWORD> waitExit(Duration timeout = 10s) const;
    void terminate();

private:
    platform::KernelHandle m_process;
    DWORD m_id = 0;
};

struct Process::WithChild {
    Process program;
    std::optional<Process> child;
};

// What a console program printed (its output and error output together, in order) and its
// exit code; `timedOut` when it did not end within the bound (it is then ended).
struct ConsoleRun {
    DWORD exitCode = 0;
    std::string output;
    bool timedOut = false;
};
// Runs `program` with `arguments` (already quoted as the command line needs) to its end.
ConsoleRun runConsole(const std::string& program, const std::string& arguments,
                      const std::string& workingDir = {}, Duration timeout = 30s);
// Quotes one command-line argument so that the C runtime reads it back unchanged.
std::string quoteArgument(const std::string& argument);

// Top-level windows with this class and title; `pid` 0 means any process.
std::vector<HWND> findWindows(const std::string& className, const std::string& title, DWORD pid = 0);
HWND waitForWindow(const std::string& className, const std::string& title, DWORD pid = 0,
                   Duration timeout = 10s);

std::string windowText(HWND wnd);
// Presses the dialog's button `id` as its click notice does, without waiting for the dialog to act.
void clickButton(HWND dialog, int id);
std::string className(HWND wnd);
// Child windows of `parent` with the given class, in Z order.
std::vector<HWND> childWindows(HWND parent, const std::string& className = {});

// The lines of a list box in another process. Read through the wide-character
// message: Wine hands the ANSI form across processes as wide text.
std::vector<std::string> listBoxItems(HWND listBox);

// Files, through the Win32 API as the programs see them.
bool fileExists(const std::string& path);
std::optional<std::string> readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& data);
bool copyFile(const std::string& from, const std::string& to);
bool makeDirs(const std::string& path);
// Removes a folder and everything below it, clearing attributes first; never
// follows a link out of the tree.
void removeTree(const std::string& path);
std::vector<std::string> splitLines(const std::string& text);

// A folder for one test that is removed with everything in it afterwards.
class ScratchDir {
public:
    explicit ScratchDir(std::string path);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return m_path; }
    // path() + "\" + name
    std::string operator/(const std::string& name) const { return m_path + "\\" + name; }

private:
    std::string m_path;
};

} // namespace e2e
