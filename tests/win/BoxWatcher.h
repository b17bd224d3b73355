#pragma once

#include "MessageBoxText.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qxtest {

// Watches the message boxes of this process from a thread of its own while the GUI thread runs them: it
// notes the text of each box as it appears (calling `seen` with the number of boxes so far), and answers a
// box with OK once `mayClose` holds for it, or `patience` after it appeared. It counts boxes that are open
// at the same time, which a helper that answers one box at a time would take for one. Stops when stop() is
// called or it ends.
class BoxWatcher {
public:
    BoxWatcher(std::function<bool()> mayClose, std::function<void(int count)> seen = nullptr,
               std::chrono::milliseconds patience = std::chrono::seconds(5))
        : m_mayClose(std::move(mayClose)), m_seen(std::move(seen)), m_patience(patience),
          m_thread([this] { run(); })
    {}
    ~BoxWatcher() { stop(); }
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    // The texts of the boxes seen so far, in the order they appeared.
    std::vector<std::string> texts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }
    // The boxes that are open now.
    int open() const { return m_open; }

private:
    struct Box {
        HWND window;
        std::chrono::steady_clock::time_point since;
    };

    static BOOL CALLBACK collect(HWND window, LPARAM param)
    {
        char cls[16] = {};
        GetClassNameA(window, cls, sizeof cls);
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (lstrcmpA(cls, "#32770") == 0 && pid == GetCurrentProcessId() && IsWindowVisible(window))
            reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
        return TRUE;
    }

    void run()
    {
        std::vector<Box> waiting;
        std::set<HWND> known;
        while (!m_stop) {
            std::vector<HWND> boxes;
            EnumWindows(&collect, reinterpret_cast<LPARAM>(&boxes));
            m_open = static_cast<int>(boxes.size());
            for (HWND box : boxes) {
                if (!known.insert(box).second)
                    continue;
                int count = 0;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_texts.push_back(messageBoxText(box));
                    count = static_cast<int>(m_texts.size());
                }
                if (m_seen)
                    m_seen(count);
                waiting.push_back({box, std::chrono::steady_clock::now()});
            }
            for (auto it = waiting.begin(); it != waiting.end();) {
                if (!IsWindow(it->window)) {
                    known.erase(it->window);
                    it = waiting.erase(it);
                    continue;
                }
                if (m_mayClose() || std::chrono::steady_clock::now() - it->since > m_patience)
                    PostMessageA(it->window, WM_COMMAND, IDOK, 0);
                ++it;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::function<bool()> m_mayClose;
    std::function<void(int)> m_seen;
    std::chrono::milliseconds m_patience;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_open{0};
    std::mutex m_mutex;
    std::vector<std::string> m_texts;
    std::thread m_thread;
};

} // namespace qxtest
