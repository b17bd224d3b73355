/*
 * Observes and drives tray icons, menus and session messages from outside the processes that own
 * them. The taskbar window leads to the shell's process id, which selects the tooltips to read,
 * and their texts come back through memory allocated in that process. For tips, take
 * trayTipWindows before the action and hand the set to trayTipsSince afterwards. For menus,
 * postTrayMouse has the icon's owner react, popupMenuOf finds the resulting window and
 * pressMenuKeys feeds it. Nothing is cached between calls, so windows are looked up afresh.
 */
#include "driver/Shell.h"

#include <commctrl.h>
#include <cstdint>
#include <shellapi.h>

#include <stdexcept>
#include <thread>

namespace e2e {

Process Process::attach(DWORD id)
{
    // The rights cover reading the exit code, ending the process and waiting on it.
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (!h)
        throw std::runtime_error("cannot open process " + std::to_string(id));
    Process p;
    p.m_process.reset(h);
    p.m_id = id;
    return p;
}

bool trayIconShown(HWND owner, UINT id)
{
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = id;
    data.uFlags = 0;
    return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
}

namespace {

// Gives 0 when there is no taskbar window.
DWORD shellProcess()
{
    HWND taskbar = FindWindowA("Shell_TrayWnd", nullptr);
    DWORD pid = 0;
    if (taskbar)
        GetWindowThreadProcessId(taskbar, &pid);
    return pid;
}

// Memory in another process for one exchange of a message that carries pointers.
class RemoteBuffer {
public:
    RemoteBuffer(DWORD pid, std::size_t size)
        : m_process(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid)),
          m_size(size)
    {
        // On failure m_address stays null, which makes read and write return false and the
        // destructor free nothing.
        if (m_process)
            m_address = static_cast<char*>(
                VirtualAllocEx(m_process.get(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    }
    ~RemoteBuffer()
    {
        // Runs before m_process is destroyed, so the handle is still open here. MEM_RELEASE
        // requires size 0 and frees the whole allocation.
        if (m_address)
            VirtualFreeEx(m_process.get(), m_address, 0, MEM_RELEASE);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    char* address() const { return m_address; }
    bool write(std::size_t offset, const void* data, std::size_t size) const
    {
        return m_address && WriteProcessMemory(m_process.get(), m_address + offset, data, size, nullptr);
    }
    bool read(std::size_t offset, void* data, std::size_t size) const
    {
        return m_address && ReadProcessMemory(m_process.get(), m_address + offset, data, size, nullptr);
    }

private:
    platform::KernelHandle m_process;
    std::size_t m_size;
    char* m_address = nullptr;
};

} // namespace

std::set<HWND> trayTipWindows()
{
    std::set<HWND> result;
    const DWORD shell = shellProcess();
    // findWindows takes pid 0 as any process, so going on would collect tooltips of unrelated
    // programs.
    if (!shell)
        return result;
    for (HWND wnd : findWindows("tooltips_class32", "", shell))
        result.insert(wnd);
    return result;
}

std::string trayTipText(HWND tipWindow)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(tipWindow, &pid);
    // The buffer holds the tool structure from byte 0 and the text in bytes 1024 to 2047.
    constexpr std::size_t kTextOffset = 1024;
    constexpr std::size_t kTextSize = 1024;
    RemoteBuffer remote(pid, kTextOffset + kTextSize);
    if (!remote.address())
        return {};
    TTTOOLINFOA info{};
    info.cbSize = sizeof info;
    // The tooltip's process follows this pointer, so it must be an address there, not in the test.
    info.lpszText = remote.address() + kTextOffset;
    const char empty = 0;
    remote.write(0, &info, sizeof info);
    remote.write(kTextOffset, &empty, 1);
    if (!SendMessageA(tipWindow, TTM_ENUMTOOLSA, 0, reinterpret_cast<LPARAM>(remote.address())))
        return {};
    remote.write(0, &info, sizeof info);
    SendMessageA(tipWindow, TTM_GETTEXTA, kTextSize - 1, reinterpret_cast<LPARAM>(remote.address()));
    // Zero-filled and read one byte short, so the text is terminated even when it fills the
    // buffer.
    char text[kTextSize] = {};
    remote.read(kTextOffset, text, kTextSize - 1);
    return text;
}

std::vector<std::string> trayTipsSince(const std::set<HWND>& before)
{
    std::vector<std::string> texts;
    const DWORD shell = shellProcess();
    // Top-level windows come in Z order, the newest tooltip first.
    for (HWND wnd : findWindows("tooltips_class32", "", shell))
        if (!before.count(wnd))
            texts.push_back(trayTipText(wnd));
    return texts;
}

// Posted, not sent: an owner that opens a menu in its handler would otherwise hold the caller
// until the menu closes.
void postTrayMouse(HWND owner, UINT id, UINT callbackMessage, UINT mouseMessage)
{
    PostMessageA(owner, callbackMessage, id, mouseMessage);
}

HWND popupMenuOf(DWORD pid)
{
    for (HWND wnd : findWindows("#32768", "", pid))
        if (IsWindowVisible(wnd))
            return wnd;
    return nullptr;
}

void pressMenuKeys(HWND menu, const std::vector<WPARAM>& keys)
{
    for (WPARAM key : keys) {
        PostMessageA(menu, WM_KEYDOWN, key, 0);
        // Bits 30 and 31 mark a key that was down and is now released.
        PostMessageA(menu, WM_KEYUP, key, 0xC0000000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TrayColours trayColours(int width)
{
    TrayColours colours;
    HWND taskbar = FindWindowA("Shell_TrayWnd", nullptr);
    if (!taskbar || !IsWindowVisible(taskbar))
        return colours;
    RECT bar{};
    GetWindowRect(taskbar, &bar);
    const int height = bar.bottom - bar.top;
    const int left = bar.right - width;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height stores the rows from the top down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, section);
    BitBlt(memory, 0, 0, width, height, screen, left, bar.top, SRCCOPY);
    // GDI may batch the copy, so it must be flushed before the bits are read directly.
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int i = 0; pixels && i < width * height; ++i) {
        const int r = (pixels[i] >> 16) & 0xFF;
        const int g = (pixels[i] >> 8) & 0xFF;
        const int b = pixels[i] & 0xFF;
        // The ranges don't overlap, and other shades go uncounted: 0x000080 has blue 128, too high
        // for black, and counts as navy.
        if (r > 160 && g < 96 && b < 96)
            ++colours.red;
        else if (r < 48 && g < 48 && b < 48)
            ++colours.black;
        else if (r < 64 && g < 64 && b > 96)
            ++colours.navy;
    }
    // A bitmap still selected into a device context can't be deleted.
    SelectObject(memory, old);
    DeleteObject(section);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return colours;
}

bool logoff(DWORD pid)
{
    const std::vector<HWND> windows = findWindows("", "", pid);
    bool agreed = true;
    for (HWND wnd : windows) {
        DWORD_PTR answer = TRUE;
        // A window that doesn't reply within 10 seconds counts as agreeing. The loop goes on after
        // a refusal, so the others are still asked.
        if (SendMessageTimeoutA(wnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000, &answer) &&
            !answer)
            agreed = false;
    }
    // After a refusal the windows get FALSE, which tells them the session goes on.
    for (HWND wnd : windows)
        SendMessageTimeoutA(wnd, WM_ENDSESSION, agreed ? TRUE : FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000,
                            nullptr);
    return agreed;
}

} // namespace e2e
