#include "platform/Timer.h"

#include "platform/SystemError.h"
#include "platform/Window.h"

#include <stdexcept>
#include <string>

namespace platform {

// The timer's own hidden window: a message-only window that receives WM_TIMER.
class Timer::Impl : public Window {
public:
    explicit Impl(Timer& owner) : m_owner(owner)
    {
        if (!createWindow({"QxTimer"}, 0, 0, {}, 0, 0, 0, 0, HWND_MESSAGE))
            throw std::runtime_error("Cannot create the timer's window: " + systemErrorText(GetLastError()));
    }
    ~Impl() override { destroyWindow(); }

    // Starts the system timer with the owner's settings, or stops it.
    void update()
    {
        KillTimer(Handle(), kTimerId);
        if (m_owner.m_enabled && m_owner.m_interval > 0)
            startWindowTimer(Handle(), kTimerId, m_owner.m_interval);
    }

protected:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TIMER && wParam == kTimerId) {
            if (m_running || !m_owner.m_enabled || !m_owner.OnTimer)
                return 0;
            // The handler may disable this timer or run a nested loop (an alert, a message, the error box
            // of its exception), in which this timer keeps ticking: those ticks are dropped until the
            // handler has returned, so that it never runs inside itself and its boxes never pile up.
            m_running = true;
            runGuarded(m_owner.OnTimer);
            m_running = false;
            return 0;
        }
        return defaultHandler(message, wParam, lParam);
    }

private:
    static constexpr UINT_PTR kTimerId = 1;
    Timer& m_owner;
    bool m_running = false;
};

Timer::Timer() : m_impl(std::make_unique<Impl>(*this))
{
    m_impl->update();
}

Timer::~Timer() = default;

void Timer::SetInterval(UINT milliseconds)
{
    if (m_interval == milliseconds)
        return;
    m_interval = milliseconds;
    m_impl->update();
}

void Timer::SetEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    m_impl->update();
}

void startWindowTimer(HWND window, UINT_PTR id, UINT milliseconds)
{
    if (SetTimer(window, id, milliseconds, nullptr) == 0)
        throw std::runtime_error("Cannot start a timer of " + std::to_string(milliseconds) +
                                 " ms: " + systemErrorText(GetLastError()));
}

} // namespace platform
