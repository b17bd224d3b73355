#pragma once

#include "platform/Handles.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>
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
// destroying it removes it. Icon and tip changes show at once while the shell holds it. Releasing the left
// or the right mouse button over it opens LeftMenu or RightMenu at the cursor.
// The shell may refuse the icon (at logon the tray often does not exist yet) or lose it (the shell
// restarts). While the icon is visible and the shell does not hold it, it is added again every
// kRetryInterval, on the shell's "TaskbarCreated" broadcast, and when a change of icon or tip finds it
// missing, until the shell takes it, with the icon and tip current then. Hiding it stops that. Showing
// it, and changing it while visible, throw std::runtime_error when the shell refuses it and the system
// refuses the retry timer too.
// A copy of `icon` at the size that the notification area shows at `dpi` (SM_CXSMICON for that DPI).
IconHandle ShellSizedIcon(HICON icon, int dpi);

class TrayIcon {
public:
    // The longest tip the shell's tip field holds; longer tips are cut.
    static constexpr std::size_t kMaxTip = 63;
    // The icon's id and callback message at the shell, with Handle() as its window. The shell sends the
    // callback with the mouse message in the low word of lParam.
    static constexpr UINT kIconId = 1;
    static constexpr UINT kCallbackMessage = WM_APP + 0x51;
    // How often a visible icon that the shell does not hold is added again.
    static constexpr UINT kRetryInterval = 1000;

    // Throws std::runtime_error when the system refuses the hidden window.
    TrayIcon();
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // The icon as the shell shows it: at the small icon size of the DPI of the icon's window.
    HICON Icon() const { return m_icon.get(); }
    // Takes ownership of `icon` and keeps a copy of it at the size the shell shows it; an empty one keeps
    // the current picture and returns false.
    bool SetIcon(IconHandle icon);
    // The tip as shown: at most kMaxTip characters.
    const std::string& Tip() const { return m_tip; }
    void SetTip(const std::string& tip);
    // Whether the icon should be shown; the shell may not hold it yet.
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);

    // The hidden window that owns the icon and its menus.
    HWND Handle() const;

    PopupMenu* LeftMenu = nullptr;
    PopupMenu* RightMenu = nullptr;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
    IconHandle m_icon;
    std::string m_tip;
    bool m_visible = false;
};

// The shell call behind every tray icon of the process. Tests stand in for a shell that refuses icons
// (a tray that appears late) by setting another; the programs keep Shell_NotifyIconA.
using NotifyIconCall = BOOL(WINAPI*)(DWORD message, PNOTIFYICONDATAA data);
// Makes `call` the shell call and returns the one it replaces.
NotifyIconCall setNotifyIconCall(NotifyIconCall call);

} // namespace platform
