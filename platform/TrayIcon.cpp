#include "platform/TrayIcon.h"

#include "platform/Dpi.h"
#include "platform/SystemError.h"
#include "platform/Menu.h"
#include "platform/Timer.h"
#include "platform/Window.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace platform {

namespace {

NotifyIconCall g_notifyIcon = &Shell_NotifyIconA;

} // namespace

NotifyIconCall setNotifyIconCall(NotifyIconCall call)
{
    return std::exchange(g_notifyIcon, call);
}

// The hidden window that owns the icon: it receives the icon's mouse messages, the shell's
// "TaskbarCreated" broadcast and the timer that adds a refused icon again, and is the owner of the menus
// it opens. A top-level window, since message-only windows get no broadcasts.
class TrayIcon::Impl : public Window {
public:
    explicit Impl(TrayIcon& owner) : m_owner(owner)
    {
        m_taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
        if (!createWindow({kTrayWindowClass}, WS_EX_TOOLWINDOW, WS_POPUP, {}, 0, 0, 0, 0, nullptr))
            throw std::runtime_error("Cannot create the tray icon's window: " +
                                     systemErrorText(GetLastError()));
    }
    ~Impl() override { destroyWindow(); }

    // Adds the icon; while the shell refuses it, adds it again every kRetryInterval.
    void show()
    {
        if (add())
            stopRetry();
        else
            startRetry();
    }

    // Removes the icon and stops adding it.
    void hide()
    {
        stopRetry();
        // Also when no add was accepted: a shell that timed out may have taken the icon all the same. A
        // refused removal means that the shell does not hold the icon, which is what hiding asks for.
        notify(NIM_DELETE);
        m_held = false;
    }

    // Brings a new icon or tip to the shell. An icon the shell has lost is added again; one it has not
    // taken yet gets the change when it is added.
    void update()
    {
        if (!m_held || notify(NIM_MODIFY))
            return;
        m_held = false;
        show();
    }

protected:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == TrayIcon::kCallbackMessage && wParam == TrayIcon::kIconId) {
            // The mouse message comes in the low word (the high word carries more on newer shells).
            switch (LOWORD(lParam)) {
            case WM_LBUTTONUP:
                openMenu(m_owner.LeftMenu);
                break;
            case WM_RBUTTONUP:
                openMenu(m_owner.RightMenu);
                break;
            default:
                break;
            }
            return 0;
        }
        if (message == WM_TIMER && wParam == kRetryTimerId) {
            if (!m_owner.m_visible || add())
                stopRetry();
            return 0;
        }
        if (message == m_taskbarCreated && m_taskbarCreated != 0) {
            // The new shell holds none of the icons of the old one.
            if (m_owner.m_visible) {
                m_held = false;
                show();
            }
            return 0;
        }
        return defaultHandler(message, wParam, lParam);
    }

private:
    static constexpr UINT_PTR kRetryTimerId = 1;

    // One call of the shell with the owner's icon and tip.
    bool notify(DWORD action)
    {
        NOTIFYICONDATAA data{};
        data.cbSize = sizeof data;
        data.hWnd = Handle();
        data.uID = TrayIcon::kIconId;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = TrayIcon::kCallbackMessage;
        data.hIcon = m_owner.m_icon.get();
        const std::size_t length = std::min(m_owner.m_tip.size(), kMaxTip);
        std::memcpy(data.szTip, m_owner.m_tip.data(), length);
        data.szTip[length] = '\0';
        return g_notifyIcon(action, &data) != FALSE;
    }

    // Whether the shell holds the icon now. A refused add may mean that it holds it already (a
    // broadcast to a shell that kept its icons): a change it accepts says so.
    bool add()
    {
        m_held = notify(NIM_ADD) || notify(NIM_MODIFY);
        return m_held;
    }

    void startRetry()
    {
        if (m_retrying)
            return;
        startWindowTimer(Handle(), kRetryTimerId, kRetryInterval);
        m_retrying = true;
    }

    void stopRetry()
    {
        if (m_retrying)
            KillTimer(Handle(), kRetryTimerId);
        m_retrying = false;
    }

    void openMenu(PopupMenu* menu)
    {
        if (!menu)
            return;
        POINT at{};
        GetCursorPos(&at);
        menu->Popup(at.x, at.y, Handle());
    }

    TrayIcon& m_owner;
    UINT m_taskbarCreated = 0;
    // Whether the shell has taken the icon (and not refused a change of it since).
    bool m_held = false;
    bool m_retrying = false;
};

IconHandle ShellSizedIcon(HICON icon, int dpi)
{
    const int width = systemMetricForDpi(SM_CXSMICON, dpi);
    const int height = systemMetricForDpi(SM_CYSMICON, dpi);
    return IconHandle(static_cast<HICON>(CopyImage(icon, IMAGE_ICON, width, height, 0)));
}

TrayIcon::TrayIcon() : m_impl(std::make_unique<Impl>(*this)) {}

HWND TrayIcon::Handle() const
{
    return m_impl->Handle();
}

TrayIcon::~TrayIcon()
{
    SetVisible(false);
}

bool TrayIcon::SetIcon(IconHandle icon)
{
    if (!icon)
        return false;
    // The shell copies the picture, so the old icon may go once the new one is handed over.
    // Kept at the size the shell shows it, so that the shell never stretches the picture itself.
    if (IconHandle sized = ShellSizedIcon(icon.get(), windowDpi(Handle())))
        icon = std::move(sized);
    IconHandle old = std::exchange(m_icon, std::move(icon));
    if (m_visible)
        m_impl->update();
    return true;
}

void TrayIcon::SetTip(const std::string& tip)
{
    m_tip = tip.substr(0, kMaxTip);
    if (m_visible)
        m_impl->update();
}

void TrayIcon::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (visible)
        m_impl->show();
    else
        m_impl->hide();
}

} // namespace platform
