#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qxtest {

// What an open popup menu showed: each item's text and state (MF_GRAYED, MF_CHECKED, MF_SEPARATOR).
struct ShownItem {
    std::string text;
    UINT state = 0;
    bool grayed() const { return (state & MF_GRAYED) != 0; }
    bool checked() const { return (state & MF_CHECKED) != 0; }
    bool separator() const { return (state & MF_SEPARATOR) != 0; }
};

// Drives the next popup menu of this process from a thread of its own, as a user at the keyboard: waits
// (at most 5 s) for the menu window (class #32768), reads its items, then posts the given virtual keys to
// it (arrows, the mnemonic letter, Enter, Escape). The menu runs a modal loop on the thread that opened
// it, so the driver must be started before the menu is opened.
class MenuDriver {
public:
    explicit MenuDriver(std::vector<WPARAM> keys) : m_keys(std::move(keys)), m_thread([this] { run(); }) {}
    ~MenuDriver()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    MenuDriver(const MenuDriver&) = delete;
    MenuDriver& operator=(const MenuDriver&) = delete;

    // Waits for the driver to finish; false when no menu appeared.
    bool finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_found;
    }
    const std::vector<ShownItem>& items() const { return m_items; }
    // Where the menu window stood on the screen.
    const RECT& rect() const { return m_rect; }

private:
    static constexpr UINT kGetMenu = 0x01E1; // MN_GETHMENU

    static HWND findMenuWindow()
    {
        HWND found = nullptr;
        EnumWindows(
            [](HWND wnd, LPARAM param) -> BOOL {
                char cls[16] = {};
                GetClassNameA(wnd, cls, sizeof cls);
                DWORD pid = 0;
                GetWindowThreadProcessId(wnd, &pid);
                if (lstrcmpA(cls, "#32768") == 0 && IsWindowVisible(wnd) && pid == GetCurrentProcessId()) {
                    *reinterpret_cast<HWND*>(param) = wnd;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }

    void run()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        HWND menuWindow = nullptr;
        while (!(menuWindow = findMenuWindow()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!menuWindow)
            return;
        m_found = true;
        GetWindowRect(menuWindow, &m_rect);
        DWORD_PTR result = 0;
        if (SendMessageTimeoutA(menuWindow, kGetMenu, 0, 0, SMTO_NORMAL, 2000, &result)) {
            HMENU menu = reinterpret_cast<HMENU>(result);
            const int count = GetMenuItemCount(menu);
            for (int i = 0; i < count; ++i) {
                char text[128] = {};
                GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
                m_items.push_back({text, GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION)});
            }
        }
        for (WPARAM key : m_keys) {
            PostMessageA(menuWindow, WM_KEYDOWN, key, 0);
            PostMessageA(menuWindow, WM_KEYUP, key, 0xC0000000);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::vector<WPARAM> m_keys;
    std::vector<ShownItem> m_items;
    RECT m_rect{};
    bool m_found = false;
    std::thread m_thread;
};

} // namespace qxtest
