/*
 * Starts programs for the end-to-end tests, watches and ends them, reads their windows from
 * outside and handles the files around them. A started process is held through an owned handle in
 * a Process, and its id is what the window searches use to tell its windows from those of others.
 * What happens in another process has no signal here, so tests poll for it through waitUntil.
 * Failed starts are thrown as exceptions, while waits and look-ups report failure through empty
 * results.
 */
#include "driver/Driver.h"

#include "platform/FileIO.h"
#include "platform/Files.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <thread>

namespace e2e {

// The condition is tested before the clock, so it runs at least once even with a timeout of zero,
// and once more after the last sleep. With a timeout of 100 ms and a step of 30 ms, a quick
// condition is tested at about 0, 30, 60, 90 and 120 ms before the answer is false.
bool waitUntil(const std::function<bool()>& condition, Duration timeout, Duration step)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(step);
    }
}

// Starts a program. On a loaded machine Wine now and then refuses a start with ERROR_INTERNAL_ERROR when
// the new process's start-up handshake takes too long; that process never ran, so the start is tried
// again, a few times, before the refusal counts.
void createProcess(const std::string& program, std::string& commandLine, BOOL inheritHandles, DWORD flags,
                   const std::string& workingDir, STARTUPINFOA& si, PROCESS_INFORMATION& pi)
{
    // At most five attempts, and any other error ends the loop at once. On success the caller owns
    // both handles in `pi`.
    for (int attempt = 1;; ++attempt) {
        if (CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, inheritHandles, flags,
                           nullptr, workingDir.empty() ? nullptr : workingDir.c_str(), &si, &pi))
            return;
        // Read at once, because building the message below could overwrite the thread's last
        // error.
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 5)
            throw std::runtime_error("cannot start " + program + " (error " + std::to_string(error) + ")");
    }
}

std::string binDir()
{
    // QX_BIN_DIR is the unix path of the build tree; Wine maps the unix root to Z:.
    std::string dir = "Z:" QX_BIN_DIR;
    // Turns a build tree such as /build/qx into Z:\build\qx.
    for (char& c : dir)
        if (c == '/')
            c = '\\';
    return dir;
}

Process Process::start(const std::string& program, const std::string& arguments,
                       const std::string& workingDir)
{
    // The program is quoted so that blanks in its path do not split it. The arguments are added as
    // they stand, so a caller with blanks in one must pass it through quoteArgument first.
    std::string commandLine = "\"" + program + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    createProcess(program, commandLine, FALSE, 0, workingDir, si, pi);
    // Closing the handle does not affect the running thread. The process handle is kept, and
    // Process owns it from here on.
    CloseHandle(pi.hThread);
    Process p;
    p.m_process.reset(pi.hProcess);
    p.m_id = pi.dwProcessId;
    return p;
}

namespace {

std::string lowerCase(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The file name of a process's program, lower case; empty when the system cannot tell it.
std::string programNameOf(HANDLE process)
{
    char path[MAX_PATH * 2];
    DWORD size = sizeof path;
    if (!QueryFullProcessImageNameA(process, 0, path, &size))
        return {};
    const std::string name(path, size);
    // Without a separator find_last_of gives npos, and npos + 1 is 0, so the whole text counts as
    // the name.
    return lowerCase(name.substr(name.find_last_of("\\/") + 1));
}

} // namespace

// Runs the program under this thread as its debugger until the wanted child is created, so that
// even a child which lives only a moment is caught with a valid handle. `child` stays empty when
// the program ends or the time runs out first. Debug events go to the thread that started the
// program, so starting and waiting must stay together on one thread.
Process::WithChild Process::startWithChild(const std::string& program, const std::string& childName,
                                           const std::string& arguments, const std::string& workingDir,
                                           Duration timeout)
{
    std::string commandLine = "\"" + program + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // DEBUG_PROCESS reports every process the program creates, stopped at its creation, with a handle.
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, DEBUG_PROCESS, nullptr,
                        workingDir.empty() ? nullptr : workingDir.c_str(), &si, &pi))
        throw std::runtime_error("cannot start " + program + " (error " + std::to_string(GetLastError()) +
                                 ")");
    CloseHandle(pi.hThread);
    WithChild result;
    result.program.m_process.reset(pi.hProcess);
    result.program.m_id = pi.dwProcessId;

    // Lower case on both sides, because Windows file names do not depend on case.
    const std::string wanted = lowerCase(childName);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool watching = true;
    while (watching) {
        // Worked out anew for each event, so that a stream of events cannot stretch the total
        // timeout.
        const auto left =
            std::chrono::duration_cast<Duration>(deadline - std::chrono::steady_clock::now()).count();
        DEBUG_EVENT event{};
        if (left <= 0 || !WaitForDebugEvent(&event, static_cast<DWORD>(left)))
            break;
        DWORD status = DBG_CONTINUE;
        bool letGo = false;
        switch (event.dwDebugEventCode) {
        case CREATE_PROCESS_DEBUG_EVENT: {
            const CREATE_PROCESS_DEBUG_INFO& created = event.u.CreateProcessInfo;
            // The file handle in this event is the debugger's to close; the process and thread
            // handles are closed by the system.
            if (created.hFile)
                CloseHandle(created.hFile);
            // The first such event is for the program itself. It stays attached, because its
            // children are reported only while it is debugged.
            if (event.dwProcessId == result.program.m_id)
                break;
            // Any other process started is let go at once; the wanted one is held first.
            letGo = true;
            HANDLE own = nullptr;
            // The handle in the event goes away with the debug session, so a duplicate is taken
            // for the result. Only the first child with the wanted name is kept.
            if (!result.child && programNameOf(created.hProcess) == wanted &&
                DuplicateHandle(GetCurrentProcess(), created.hProcess, GetCurrentProcess(), &own, 0, FALSE,
                                DUPLICATE_SAME_ACCESS)) {
                result.child.emplace();
                result.child->m_process.reset(own);
                result.child->m_id = event.dwProcessId;
            }
            break;
        }
        case LOAD_DLL_DEBUG_EVENT:
            // This file handle too is left to the debugger, and without the close one would leak
            // for each library loaded.
            if (event.u.LoadDll.hFile)
                CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXCEPTION_DEBUG_EVENT:
            // The loader's breakpoint is the debugger's to pass; every other exception goes to the
            // program's own handlers, as without a debugger.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            // Without the program no further child of it can come, so waiting on would only use up
            // the timeout.
            if (event.dwProcessId == result.program.m_id)
                watching = false;
            break;
        default:
            break;
        }
        // The reporting process stands still until this call, so the child could not run or end
        // before its handle was duplicated above.
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
        // Detached only after its event has been continued. From then on the process runs as if it
        // had been started without a debugger.
        if (letGo)
            DebugActiveProcessStop(event.dwProcessId);
        if (result.child)
            watching = false;
    }
    // By default Windows ends a debugged process together with its debugger, so a program still
    // running is released here.
    if (result.program.running())
        DebugActiveProcessStop(result.program.m_id);
    return result;
}

bool Process::running() const
{
    // A process handle becomes signalled when the process ends, so a wait of zero that times out
    // means it is still running. An empty Process counts as not running.
    return m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> Process::waitExit(Duration timeout) const
{
    // No value means no process, a failed wait or one still running after the timeout; it is not
    // ended here. A timeout of zero makes this a plain poll.
    if (!m_process ||
        WaitForSingleObject(m_process.get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(m_process.get(), &code);
    return code;
}

void Process::terminate()
{
    if (running()) {
        TerminateProcess(m_process.get(), 99);
        // TerminateProcess returns before the process is gone. The wait, at most five seconds,
        // lets callers delete its files afterwards.
        WaitForSingleObject(m_process.get(), 5000);
    }
}

ConsoleRun runConsole(const std::string& program, const std::string& arguments, const std::string& workingDir,
                      Duration timeout)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        throw std::runtime_error("cannot create a pipe");
    platform::KernelHandle reader(readEnd), writer(writeEnd);
    // Both pipe ends were created inheritable; the program must get only the write end, so this
    // one is taken back.
    SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
    // A program that reads its input meets the end of file at once instead of waiting for a
    // console.
    platform::FileHandle nul(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                         OPEN_EXISTING, 0, nullptr));

    std::string commandLine = "\"" + program + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul.get();
    si.hStdOutput = writer.get();
    // Output and errors share one pipe, so they are collected in a single text.
    si.hStdError = writer.get();
    PROCESS_INFORMATION pi{};
    createProcess(program, commandLine, TRUE, CREATE_NO_WINDOW, workingDir, si, pi);
    platform::KernelHandle process(pi.hProcess), thread(pi.hThread);
    writer.reset(); // the pipe ends when the program (and whoever inherited it) closes its end

    ConsoleRun run;
    // The pipe is emptied while the program runs. Otherwise more output than the pipe holds would
    // block the program in its write while this thread waits for its exit. Until the join only
    // this thread touches run.output.
    std::thread drain([&] {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(reader.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
            run.output.append(buffer, got);
    });
    // After a timeout the program is ended with code 99, which then appears as the exit code
    // beside timedOut.
    if (WaitForSingleObject(process.get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        run.timedOut = true;
        TerminateProcess(process.get(), 99);
        WaitForSingleObject(process.get(), 5000);
    }
    // Must come before the return, since the thread uses `run`, and it makes sure the last output
    // has been read.
    drain.join();
    GetExitCodeProcess(process.get(), &run.exitCode);
    return run;
}

// Quotes an argument so that the usual Windows splitting of a command line gives it back
// unchanged. There a backslash is special only in front of a quote, so backslashes are counted and
// written once the next character is known.
std::string quoteArgument(const std::string& argument)
{
    // An empty argument needs its quotes too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Before a quote, each backslash is doubled and one more escapes the quote: one backslash
        // and a quote become three backslashes and a quote. Before any other character they stay
        // as they are.
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

namespace {

// Carries the filter into the callback and the matches back out. An empty text or a pid of 0
// matches everything.
struct FindRequest {
    std::string className, title;
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK collectWindow(HWND wnd, LPARAM param)
{
    auto* req = reinterpret_cast<FindRequest*>(param);
    // The process is compared first, so windows of other programs are not asked for their text,
    // which can take up to five seconds for each.
    if (req->pid) {
        DWORD pid = 0;
        GetWindowThreadProcessId(wnd, &pid);
        if (pid != req->pid)
            return TRUE;
    }
    if ((req->className.empty() || className(wnd) == req->className) &&
        (req->title.empty() || windowText(wnd) == req->title))
        req->found.push_back(wnd);
    return TRUE;
}

} // namespace

std::vector<HWND> findWindows(const std::string& cls, const std::string& title, DWORD pid)
{
    FindRequest req{cls, title, pid, {}};
    // EnumWindows returns only after its last callback, so a pointer to the local request is valid
    // throughout. It lists top-level windows, hidden ones included.
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&req));
    return req.found;
}

HWND waitForWindow(const std::string& cls, const std::string& title, DWORD pid, Duration timeout)
{
    HWND found = nullptr;
    waitUntil(
        [&] {
            auto all = findWindows(cls, title, pid);
            // With several matches the first in enumeration order is taken; after the timeout the
            // result is null.
            found = all.empty() ? nullptr : all.front();
            return found != nullptr;
        },
        timeout);
    return found;
}

std::string windowText(HWND wnd)
{
    // Holds 1023 characters and the terminator, so a longer text comes back cut.
    char buf[1024];
    // WM_GETTEXT works across processes for any window class; a hung window gives no text.
    DWORD_PTR n = 0;
    if (!SendMessageTimeoutA(wnd, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG,
                             5000, &n))
        return {};
    return std::string(buf, std::min<std::size_t>(n, sizeof buf));
}

void clickButton(HWND dialog, int id)
{
    // Posted, not sent: the call returns at once even if the click opens a modal dialog or closes
    // this one.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

std::string className(HWND wnd)
{
    char buf[256];
    int n = GetClassNameA(wnd, buf, sizeof buf);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::vector<HWND> childWindows(HWND parent, const std::string& cls)
{
    std::vector<HWND> result;
    // Walks the direct children only, not the controls nested inside them.
    for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (cls.empty() || className(w) == cls)
            result.push_back(w);
    return result;
}

std::vector<std::string> listBoxItems(HWND listBox)
{
    std::vector<std::string> items;
    LRESULT count = SendMessageW(listBox, LB_GETCOUNT, 0, 0);
    // A failed count is negative, so the loop does not run and the list stays empty.
    for (LRESULT i = 0; i < count; ++i) {
        LRESULT length = SendMessageW(listBox, LB_GETTEXTLEN, i, 0);
        if (length < 0)
            break;
        // One more character than the item has, because LB_GETTEXT also writes a terminator; the
        // resize below removes it.
        std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
        length = SendMessageW(listBox, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide.data()));
        wide.resize(length > 0 ? static_cast<size_t>(length) : 0);
        // Called twice: this first call only measures the bytes needed in the ANSI code page, the
        // second fills the text.
        int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        nullptr, nullptr);
        std::string text(static_cast<size_t>(bytes), '\0');
        WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), bytes,
                            nullptr, nullptr);
        items.push_back(text);
    }
    return items;
}

bool fileExists(const std::string& path)
{
    // True for a folder as well as for a file.
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::string> readFile(const std::string& path)
{
    // Sharing for writing lets a log be read while the program under test still has it open.
    return platform::readAll(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
}

bool writeFile(const std::string& path, const std::string& data)
{
    return platform::writeAll(path, data);
}

bool copyFile(const std::string& from, const std::string& to)
{
    // FALSE means that an existing target is overwritten.
    return CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}

bool makeDirs(const std::string& path)
{
    // Index 3 skips the drive root, so the path must begin like C:\. For C:\a\b the loop creates
    // C:\a at index 4 and C:\a\b at the end. Errors are ignored, because existing folders give one
    // too; the check below decides.
    for (size_t i = 3; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '\\')
            CreateDirectoryA(path.substr(0, i).c_str(), nullptr);
    DWORD attr = GetFileAttributesA(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

void removeTree(const std::string& path)
{
    WIN32_FIND_DATAA fd;
    platform::FindHandle find(FindFirstFileA((path + "\\*").c_str(), &fd));
    if (find) {
        do {
            std::string name = fd.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string full = path + "\\" + name;
            bool isDir = fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            bool isLink = fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT;
            // Only real folders are entered. A folder link is removed as a link, so the contents
            // of its target stay.
            if (isDir && !isLink) {
                SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                removeTree(full);
            } else if (isDir) {
                RemoveDirectoryA(full.c_str());
            } else {
                // Never through a file link: its target lies outside the tree.
                platform::deleteFile(full, platform::FileAttributesOnDelete::clear);
            }
        } while (FindNextFileA(find.get(), &fd));
    }
    // The search handle keeps the folder open, so it has to be closed before the folder can be
    // removed.
    find.reset();
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(path.c_str());
}

std::vector<std::string> splitLines(const std::string& text)
{
    // A final line end adds no empty line: "a\r\n" gives one line and "a\r\nb" two. Empty lines in
    // between are kept, and a lone "\n" does not split.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

ScratchDir::ScratchDir(std::string path) : m_path(std::move(path))
{
    // Leftovers of an earlier run are removed first, so the folder starts out empty; whatever is
    // already at this path is lost.
    removeTree(m_path);
    if (!makeDirs(m_path))
        throw std::runtime_error("cannot create " + m_path);
}

ScratchDir::~ScratchDir()
{
    removeTree(m_path);
}

} // namespace e2e
