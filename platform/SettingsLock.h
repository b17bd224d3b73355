#pragma once

#include "platform/Handles.h"

#include <windows.h>

#include <functional>

namespace platform {

// The one lock over the settings tree (HKEY_LOCAL_MACHINE "Software\Vondrel\Qornex"): every program that
// changes the tree holds it while it writes (qxtool's commands, the configuration program's Apply and its
// reminder writes, calendar's "Later" and clean-up), so that no two writers' values interleave and an
// import's tree is never a mix of the import and a page. The name is the one qxtool has always used, so
// that runs of an older qxtool and these programs still keep out of each other's way.
inline constexpr const char* kSettingsLockName = "Global\\Vondrel.Qornex.qxtool.settings";

// How long a program with a window waits for the lock before it gives up and says so: long enough for an
// import of a large tree, short enough that nobody takes the program for hung.
inline constexpr DWORD kSettingsLockPatienceMs = 60000;

// A hold on the settings lock, given up when the object goes (on the thread that took it: a mutex belongs
// to its thread). A thread may take it again while it holds it. A holder that ends without giving it up
// (killed, or the machine stopped) leaves it to the next waiter, who is told so by previousHolderEnded().
class SettingsLock {
public:
    // How a waiter that must keep its windows alive waits: painting and answering messages sent to
    // them, while mouse and keyboard input stays queued until the wait is over, so that no click starts
    // a second write meanwhile.
    enum class Waiting { still, answeringWindows };

    // Not held.
    SettingsLock() = default;
    SettingsLock(SettingsLock&& other) noexcept;
    SettingsLock& operator=(SettingsLock&& other) noexcept;
    SettingsLock(const SettingsLock&) = delete;
    SettingsLock& operator=(const SettingsLock&) = delete;
    ~SettingsLock();

    // Takes the lock, waiting at most `timeoutMs` (INFINITE: without bound). `busy` is called once, before
    // the wait, when another program holds the lock, so that the caller can say what it waits for. The
    // result is not held when the time ran out. Throws std::runtime_error when the lock cannot be made or
    // the wait fails.
    static SettingsLock take(DWORD timeoutMs, const std::function<void()>& busy = {},
                             Waiting waiting = Waiting::still);

    bool held() const { return m_held; }
    explicit operator bool() const { return m_held; }
    // The last holder ended while it held the lock: its writes may have stopped half-way.
    bool previousHolderEnded() const { return m_previousHolderEnded; }

private:
    void giveUp();

    KernelHandle m_mutex;
    bool m_held = false;
    bool m_previousHolderEnded = false;
};

} // namespace platform
