#pragma once

// The driver's side of the shell: tray icons (whether the shell holds one, the tips it shows, the
// pictures on the taskbar), clicks on them, popup menus of another process, and the logoff.

#include "driver/Driver.h"

#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace e2e {

// Whether the shell holds the icon (owner window, id): modifying nothing of it succeeds only then.
bool trayIconShown(HWND owner, UINT id);

// The tooltip windows of the shell's tray (one per icon ever added; Wine keeps those of removed icons).
std::set<HWND> trayTipWindows();
// The text of a tray tooltip, read from the shell's process.
std::string trayTipText(HWND tipWindow);
// The texts of the tray tooltips that are not in `before`, newest first.
std::vector<std::string> trayTipsSince(const std::set<HWND>& before);

// The shell's side of a click on an icon: its callback message with the mouse message.
void postTrayMouse(HWND owner, UINT id, UINT callbackMessage, UINT mouseMessage);

// A visible popup menu window (class #32768) of the process, or null.
HWND popupMenuOf(DWORD pid);
// Presses keys in an open popup menu of another process, as a user at the keyboard.
void pressMenuKeys(HWND menu, const std::vector<WPARAM>& keys);

// What the taskbar's notification area shows, counted by colour: the pixels of the rightmost `width`
// pixels of the taskbar that are red, black and navy. Compared before and after a change, they tell
// which picture an icon shows.
struct TrayColours {
    int red = 0;
    int black = 0;
    int navy = 0;
};
TrayColours trayColours(int width = 24);

// The logoff as the system runs it for one process: WM_QUERYENDSESSION to each of its top-level windows
// (all must agree), then WM_ENDSESSION. True when every window agreed.
bool logoff(DWORD pid);

} // namespace e2e
