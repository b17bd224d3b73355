#include "platform/Timer.h"

#include "platform/Window.h"

namespace platform {

// The timer's own hidden window: a message-only window that receives WM_TIMER.
class Timer::Impl : public Window {
public:
    explicit Impl(Timer& owner) : m_owner(owner)
    {
        createWindow({"QxTimer"}, 0, 0, {}, 0, 0, 0, 0, HWND_MESSAGE);
    }
    ~Impl() override { destroyWindow(); }

    // Starts the system timer with the owner's settings, or stops it.
    void update()
    {
        if (!Handle())
            return;
        KillTimer(Handle(), kTimerId);
        if (m_owner.m_enabled && m_owner.m_interval > 0)
            SetTimer(Handle(), kTimerId, m_owner.m_interval, nullptr);
    }

protected:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_TIMER && wParam == kTimerId) {
            // The handler may disable this timer or run a nested loop; both are fine here.
            if (m_owner.m_enabled && m_owner.OnTimer)
                m_owner.OnTimer();
            return 0;
        }
        return defaultHandler(message, wParam, lParam);
    }

private:
    static constexpr UINT_PTR kTimerId = 1;
    Timer& m_owner;
};

Timer::Timer() : m_impl(new Impl(*this))
{
    m_impl->update();
}

Timer::~Timer()
{
    delete m_impl;
}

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

} // namespace platform
