#pragma once

// Shows one configuration page on its own in a modeless sheet, as the program shows it among the
// others, and destroys the sheet when the test ends. The test pumps the thread's messages itself.

#include "MessageBoxText.h"
#include "PumpMessages.h"
#include "config/ConfigPage.h"

#include <windows.h>

#include <commctrl.h>
#include <prsht.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qxtest {

// Saves a top-level window (a sheet, or a dialog of a page) as it is on the screen to a 24-bit BMP file
// (for the documentation's screenshots; QX_SCREENSHOT_DIR names the folder, and nothing is saved without it).
inline void screenshotWindow(HWND window, const std::string& name)
{
    char folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableA("QX_SCREENSHOT_DIR", folder, sizeof folder))
        return;
    SetWindowPos(window, HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    qxtest::pumpFor(std::chrono::milliseconds(300));
    RECT r{};
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    GdiFlush();
    const DWORD stride = ((w * 3 + 3) / 4) * 4;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + stride * h;
    const std::string path = std::string(folder) + "\\" + name + ".bmp";
    if (FILE* out = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, out);
        std::fwrite(bits, stride * h, 1, out);
        std::fclose(out);
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

class PageSheet {
public:
    explicit PageSheet(config::Page& page) : PageSheet(std::vector<config::Page*>{&page}) {}
    // Several pages in one sheet; the first is in front, and page() is its window.
    explicit PageSheet(const std::vector<config::Page*>& pages)
    {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        m_sheet = reinterpret_cast<HWND>(config::ShowSheet(pages, nullptr, true));
        if (m_sheet)
            m_page = PropSheet_GetCurrentPageHwnd(m_sheet);
    }
    ~PageSheet()
    {
        if (m_sheet)
            DestroyWindow(m_sheet);
    }
    PageSheet(const PageSheet&) = delete;
    PageSheet& operator=(const PageSheet&) = delete;

    HWND sheet() const { return m_sheet; }
    HWND page() const { return m_page; }
    HWND control(int id) const { return GetDlgItem(m_page, id); }
    std::string text(int id) const
    {
        char buffer[1024] = {};
        GetDlgItemTextA(m_page, id, buffer, sizeof buffer);
        return buffer;
    }
    // Presses a button as a click does: the page receives BN_CLICKED from it.
    void click(int id) const { SendMessageA(control(id), BM_CLICK, 0, 0); }
    // Presses the sheet's Apply button; true when the sheet accepted it (every page applied).
    bool apply() const { return PropSheet_Apply(m_sheet) != FALSE; }
    void pumpFor(std::chrono::milliseconds duration) const { qxtest::pumpFor(duration); }
    // Dispatches this thread's messages as the program's loop does, keys through the sheet's dialog
    // manager, until `done` holds; false after `timeout`.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                if (!PropSheet_IsDialogMessage(m_sheet, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
        }
        return true;
    }

    // The texts of every row of a list view of this process, `columns` cells each.
    static std::vector<std::vector<std::string>> rows(HWND list, int columns)
    {
        std::vector<std::vector<std::string>> result;
        const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < count; ++row) {
            std::vector<std::string> cells;
            for (int column = 0; column < columns; ++column) {
                char buffer[1024] = {};
                LVITEMA item{};
                item.iSubItem = column;
                item.pszText = buffer;
                item.cchTextMax = sizeof buffer;
                SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
                cells.emplace_back(buffer);
            }
            result.push_back(cells);
        }
        return result;
    }

    // Saves the sheet's window as it is on the screen to a 24-bit BMP file (for the documentation's
    // screenshots; QX_SCREENSHOT_DIR names the folder, and nothing is saved without it).
    void screenshot(const std::string& name) const { screenshotWindow(m_sheet, name); }

private:
    HWND m_sheet = nullptr;
    HWND m_page = nullptr;
};

// Hands `meet` each visible dialog window that the creating thread raises besides `sheet`, from a thread
// of its own every 20 ms while it lives (a dialog's modal loop runs on the test's thread, so it is found
// from another one). `meet` gives false to end the round over the thread's windows.
class DialogWatcher {
public:
    DialogWatcher(HWND sheet, std::function<bool(HWND)> meet)
        : m_sheet(sheet), m_thread(GetCurrentThreadId()), m_meet(std::move(meet)), m_worker([this] {
              while (!m_done) {
                  EnumThreadWindows(m_thread, &DialogWatcher::visit, reinterpret_cast<LPARAM>(this));
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          })
    {}
    ~DialogWatcher()
    {
        m_done = true;
        m_worker.join();
    }
    DialogWatcher(const DialogWatcher&) = delete;
    DialogWatcher& operator=(const DialogWatcher&) = delete;

private:
    static BOOL CALLBACK visit(HWND window, LPARAM param)
    {
        auto* self = reinterpret_cast<DialogWatcher*>(param);
        char cls[16] = {};
        GetClassNameA(window, cls, sizeof cls);
        if (window == self->m_sheet || std::string(cls) != "#32770" || !IsWindowVisible(window))
            return TRUE;
        return self->m_meet(window) ? TRUE : FALSE;
    }

    HWND m_sheet;
    DWORD m_thread;
    std::function<bool(HWND)> m_meet;
    std::atomic<bool> m_done{false};
    std::thread m_worker; // last: it starts once everything it reads is there
};

// Answers the first message box that this thread's windows raise while it lives (a dialog window
// other than `sheet`), pressing `button`, and keeps its text.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(HWND sheet, int button = IDOK)
        : m_button(button), m_watcher(sheet, [this](HWND box) {
              if (m_answered)
                  return true;
              m_text = messageBoxText(box);
              m_answered = true;
              PostMessageA(box, WM_COMMAND, m_button, 0);
              return false;
          })
    {}

    // The text of the box that was answered; empty while none was.
    std::string text() const { return m_answered ? m_text : std::string(); }

private:
    int m_button;
    std::atomic<bool> m_answered{false};
    std::string m_text;
    DialogWatcher m_watcher; // last: it ends first
};

} // namespace qxtest
