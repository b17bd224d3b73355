#pragma once

#include "platform/Handles.h"

#include <windows.h>

#include <string>

namespace platform {

class PopupMenu;

// The class of the hidden window that owns a tray icon (tests find the owner by it).
inline constexpr const char* kTrayWindowClass = "QxTrayIcon";

struct IconTraits {
    using Handle = HICON;
    static Handle invalid() { return nullptr; }
    static void close(Handle h) { DestroyIcon(h); }
};
using IconHandle = UniqueHandle<IconTraits>;

// An icon in the notification area. Making it visible adds it with the current icon and tip; hiding or
// destroying it removes it. Icon and tip changes show at once while visible. Releasing the left or the
// right mouse button over it opens LeftMenu or RightMenu at the cursor. When the shell restarts (the
// "TaskbarCreated" message) a visible icon is added again.
class TrayIcon {
public:
    // The longest tip the shell's tip field holds; longer tips are cut.
    static constexpr std::size_t kMaxTip = 63;
    // The icon's id and callback message at the shell, with Handle() as its window. The shell sends the
    // callback with the mouse message in the low word of lParam.
    static constexpr UINT kIconId = 1;
    static constexpr UINT kCallbackMessage = WM_APP + 0x51;

    TrayIcon();
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    HICON Icon() const { return m_icon.get(); }
    // Takes ownership of `icon`; an empty one keeps the current picture and returns false.
    bool SetIcon(IconHandle icon);
    // The tip as shown: at most kMaxTip characters.
    const std::string& Tip() const { return m_tip; }
    void SetTip(const std::string& tip);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);

    // The hidden window that owns the icon and its menus.
    HWND Handle() const;

    PopupMenu* LeftMenu = nullptr;
    PopupMenu* RightMenu = nullptr;

private:
    class Impl;
    Impl* m_impl = nullptr;
    IconHandle m_icon;
    std::string m_tip;
    bool m_visible = false;
};

} // namespace platform
