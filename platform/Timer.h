#pragma once

#include <windows.h>

#include <functional>
#include <memory>

namespace platform {

// A repeating timer of the GUI thread (a window timer on a hidden window of its own). OnTimer runs from
// the message loop, nested loops included, but never inside itself: the ticks that come while it runs
// (in the loop of a box it opened) are dropped. An exception it raises goes to the error box, which is
// shown before the handler counts as ended, so one failing handler shows one box at a time. Changing
// Interval while enabled restarts the count with the new interval. Creating the timer, enabling it and
// changing its interval throw std::runtime_error with the system's reason when the system refuses the
// timer; the timer then does not run.
class Timer {
public:
    Timer();
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    UINT Interval() const { return m_interval; }
    void SetInterval(UINT milliseconds);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);

    std::function<void()> OnTimer;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
    UINT m_interval = 1000;
    bool m_enabled = true;
};

// Starts, or restarts with a new interval, the timer `id` of `window` (a window of the calling thread),
// which then posts WM_TIMER to it. Throws std::runtime_error with the system's reason when the system
// refuses the timer.
void startWindowTimer(HWND window, UINT_PTR id, UINT milliseconds);

} // namespace platform
