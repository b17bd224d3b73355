#pragma once

// The calendar's windows in a test process: the application and the three forms made as the program makes
// them, against the real registry of the test prefix, with the clock and the sound player replaced so that
// a test sets the instant and sees what is played, and when.

#include "MessageBoxText.h"
#include "RegionalScope.h"
#include "RegistryFixture.h"

#include "calendar/AlertForm.h"
#include "calendar/CalendarForm.h"
#include "calendar/WarningForm.h"
#include "core/DateTime.h"
#include "platform/Application.h"
#include "platform/Process.h"
#include "platform/Regional.h"
#include "platform/Sound.h"
#include "reminders/CalendarSettings.h"
#include "reminders/EntryStore.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qxtest {

inline constexpr const char* kQornexKey = "Software\\Vondrel\\Qornex";
inline constexpr const char* kEntriesSub = "Settings\\Calendar\\Entries";
inline constexpr const char* kAppTitle = "Qornex Popup";

// What the sound player saw each time it was asked to play.
struct SoundCall {
    std::string path;
    bool alertVisible = false;
    bool warningVisible = false;
};

// Finds a message box of this process by its caption, reads its text and presses OK, on a thread of its
// own (the box blocks the thread that shows it). `beforeOk` runs while the box is still open.
class MessageBoxAnswerer {
public:
    // Answers `count` boxes one after the other.
    explicit MessageBoxAnswerer(std::function<void()> beforeOk = nullptr, int timeoutMs = 5000, int count = 1)
        : m_beforeOk(std::move(beforeOk)), m_timeoutMs(timeoutMs), m_count(count), m_thread([this] { run(); })
    {}
    ~MessageBoxAnswerer()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    // The texts of the boxes answered, joined by " | "; "(no box)" for one that did not come. Waits for the
    // thread.
    std::string text()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_text;
    }

private:
    void run()
    {
        for (int i = 0; i < m_count; ++i) {
            if (i > 0)
                m_text += " | ";
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
            HWND box = nullptr;
            while (!(box = findBox()) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!box) {
                m_text += "(no box)";
                return;
            }
            m_text += messageBoxText(box);
            if (m_beforeOk && i == 0)
                m_beforeOk();
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            while (IsWindow(box) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    static HWND findBox()
    {
        HWND box = nullptr;
        while ((box = FindWindowExA(nullptr, box, "#32770", kAppTitle))) {
            DWORD pid = 0;
            GetWindowThreadProcessId(box, &pid);
            if (pid == GetCurrentProcessId() && IsWindowVisible(box))
                return box;
        }
        return nullptr;
    }

    std::function<void()> m_beforeOk;
    int m_timeoutMs;
    int m_count;
    std::string m_text;
    std::thread m_thread;
};

class CalendarFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setClock([this] { return m_now.load(); });
        platform::setSoundPlayer([this](const std::string& path) {
            m_sounds.push_back({path, Form2 && Form2->Visible(), Form3 && Form3->Visible()});
            if (onSound) {
                onSound();
            } else {
                // An alert or warning that the test did not expect must fail it, not hang it.
                for (platform::Form* form :
                     {static_cast<platform::Form*>(Form2), static_cast<platform::Form*>(Form3)})
                    if (form && !form->Visible() && form->Handle())
                        PostMessageA(form->Handle(), WM_CLOSE, 0, 0);
            }
            return false;
        });
        m_app.emplace();
        m_app->Initialize();
        m_app->SetTitle(kAppTitle);
    }

    void TearDown() override
    {
        m_app.reset();
        Form1 = nullptr;
        Form2 = nullptr;
        Form3 = nullptr;
        platform::setClock(nullptr);
        platform::setSoundPlayer(nullptr);
    }

    // Makes the three windows as the program does; Form1 loads the settings and the entry days at the
    // instant the clock says now.
    void start()
    {
        Form1 = &m_app->CreateForm<TForm1>();
        Form2 = &m_app->CreateForm<TForm2>();
        Form3 = &m_app->CreateForm<TForm3>();
        // The tests run the checks themselves.
        Form1->Timer1.SetEnabled(false);
    }

    void setNow(core::TDateTime value) { m_now = value; }
    static core::TDateTime at(int year, int month, int day, int hour, int minute, int second, int ms = 0)
    {
        return core::encodeDateTime(year, month, day, hour, minute, second, ms);
    }

    // The registry sub-path of a day's entries, below the Qornex key.
    static std::string daySub(core::TDateTime day)
    {
        return std::string(kEntriesSub) + "\\" + EntryKeyName(day);
    }
    void setEntry(core::TDateTime day, const std::string& slot, const std::string& text)
    {
        m_qornex.setString(daySub(day), slot, text);
    }
    std::optional<std::string> entry(core::TDateTime day, const std::string& slot) const
    {
        const auto raw = m_qornex.value(daySub(day), slot);
        if (!raw || raw->type != REG_SZ)
            return std::nullopt;
        return std::string(raw->bytes.begin(), std::find(raw->bytes.begin(), raw->bytes.end(), 0));
    }
    std::vector<std::string> entryNames(core::TDateTime day) const
    {
        std::vector<std::string> names;
        HKEY key = nullptr;
        const std::string path = m_qornex.pathTo(daySub(day));
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            DWORD size = sizeof name;
            if (RegEnumValueA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.push_back(name);
        }
        RegCloseKey(key);
        std::sort(names.begin(), names.end());
        return names;
    }
    void setCalendarFlag(const char* name, DWORD value)
    {
        m_qornex.setDword("Settings\\Calendar", name, value);
    }

    // Posts a click to a button of a window that is about to run its modal loop: the loop handles it.
    static void postClick(const platform::SpeedButton& button)
    {
        PostMessageA(button.Handle(), BM_CLICK, 0, 0);
    }

    ScratchKey m_qornex{HKEY_LOCAL_MACHINE, kQornexKey};
    std::atomic<core::TDateTime> m_now{0};
    std::vector<SoundCall> m_sounds;
    // Runs on the GUI thread when a window asks for its sound, before the window is displayed.
    std::function<void()> onSound;
    std::optional<platform::Application> m_app;
};

} // namespace qxtest
