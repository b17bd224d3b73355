// Orvwake: one hidden window that waits for the system's resume broadcast, then
// starts the monitor program "orv4.exe" from its own folder with "nosplash" and
// ends. Built on bare Win32 calls only.

#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* kClassName = "Orv_Hibernation";
constexpr const char* kWindowTitle = "Orv Hibernation";
constexpr const char* kMonitorProgram = "orv4.exe";
constexpr const char* kMonitorArgument = "nosplash";

// The monitor program's full path, found once before the message loop. Empty
// when the program's own path could not be had in full: starting anything from a
// cut path could run a program from another folder, so nothing is started then.
std::string g_monitorPath;

// The folder part of the running module's path, up to and including the last
// backslash. Grows the buffer past MAX_PATH so that long folders are not cut.
std::string ownFolder()
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
    std::string::size_type slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Starts the monitor with "nosplash" and show mode SW_SHOW, without waiting.
// The path is quoted on the command line and also given as the application name,
// so a folder with blanks can never make the system try a shorter prefix of it
// ("C:\Program.exe"), and the path may be longer than the 259 characters of the
// classic command-line buffer.
void startMonitor()
{
    if (g_monitorPath.empty())
        return;
    std::string commandLine = "\"" + g_monitorPath + "\" " + kMonitorArgument;

    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION pi{};
    if (CreateProcessA(g_monitorPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

LRESULT CALLBACK windowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The default procedure sees every message first, the two handled below included.
    LRESULT result = DefWindowProcA(wnd, msg, wParam, lParam);
    switch (msg) {
    case WM_DESTROY:
        std::exit(0);
    case WM_POWERBROADCAST:
        // A resume from critical suspend, from suspend or from standby.
        if (wParam == PBT_APMRESUMECRITICAL || wParam == PBT_APMRESUMESUSPEND || wParam == PBT_APMRESUMESTANDBY) {
            startMonitor();
            std::exit(0);
        }
        break;
    }
    return result;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASSA wc{};
    wc.style = CS_CLASSDC | CS_PARENTDC;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);

    HWND wnd = CreateWindowExA(WS_EX_WINDOWEDGE, kClassName, kWindowTitle,
                               WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_DISABLED, 363, 278, 305, 18,
                               nullptr, nullptr, instance, nullptr);
    // Without its window the program could never hear a broadcast; waiting on
    // would only leave an invisible process behind.
    if (!wnd)
        return 1;
    UpdateWindow(wnd);

    if (std::string folder = ownFolder(); !folder.empty())
        g_monitorPath = folder + kMonitorProgram;

    // Messages for this window only. GetMessage gives -1 on an error (such as
    // the window having gone): end then instead of spinning on the error.
    MSG msg;
    while (GetMessageA(&msg, wnd, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
