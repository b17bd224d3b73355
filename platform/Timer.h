#pragma once

#include <windows.h>

#include <functional>

namespace platform {

// A repeating timer of the GUI thread (a window timer on a hidden window of its own). OnTimer runs from
// the message loop, nested loops included; an exception it raises goes to the error box. Changing
// Interval while enabled restarts the count with the new interval.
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
    Impl* m_impl = nullptr;
    UINT m_interval = 1000;
    bool m_enabled = true;
};

} // namespace platform
