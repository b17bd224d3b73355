#include "platform/TrayIcon.h"

#include "platform/Menu.h"
#include "platform/Window.h"

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace platform {

// The hidden window that owns the icon: it receives the icon's mouse messages and the shell's
// "TaskbarCreated" broadcast, and is the owner of the menus it opens. A top-level window, since
// message-only windows get no broadcasts.
class TrayIcon::Impl : public Window {
public:
    explicit Impl(TrayIcon& owner) : m_owner(owner)
    {
        m_taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
        createWindow({kTrayWindowClass}, WS_EX_TOOLWINDOW, WS_POPUP, {}, 0, 0, 0, 0, nullptr);
    }
    ~Impl() override { destroyWindow(); }

    // One call of Shell_NotifyIconA with the owner's icon and tip.
    bool notify(DWORD action)
    {
        if (!Handle())
            return false;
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
        return Shell_NotifyIconA(action, &data) != FALSE;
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
        if (message == m_taskbarCreated && m_taskbarCreated != 0) {
            if (m_owner.m_visible)
                notify(NIM_ADD);
            return 0;
        }
        return defaultHandler(message, wParam, lParam);
    }

private:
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
};

TrayIcon::TrayIcon() : m_impl(new Impl(*this)) {}

HWND TrayIcon::Handle() const
{
    return m_impl->Handle();
}

TrayIcon::~TrayIcon()
{
    SetVisible(false);
    delete m_impl;
}

bool TrayIcon::SetIcon(IconHandle icon)
{
    if (!icon)
        return false;
    // The shell copies the picture, so the old icon may go once the new one is shown.
    IconHandle old = std::exchange(m_icon, std::move(icon));
    if (m_visible)
        m_impl->notify(NIM_MODIFY);
    return true;
}

void TrayIcon::SetTip(const std::string& tip)
{
    m_tip = tip.substr(0, kMaxTip);
    if (m_visible)
        m_impl->notify(NIM_MODIFY);
}

void TrayIcon::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    m_impl->notify(visible ? NIM_ADD : NIM_DELETE);
}

} // namespace platform
