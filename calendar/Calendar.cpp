// calendar: the tray reminder and desktop calendar. Started at logon; draws the
// wallpaper and, with "PopUP" on, stays in the tray until the user or the
// session ends it.

#include "calendar/AlertForm.h"
#include "calendar/CalendarForm.h"
#include "calendar/WarningForm.h"
#include "platform/Application.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    platform::Application Application;
    Application.Initialize();
    // No taskbar button and no entry in the task switcher.
    HWND appWindow = Application.Handle();
    SetWindowLongPtrA(appWindow, GWL_EXSTYLE, GetWindowLongPtrA(appWindow, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
    // The single-instance check, run while Form1 is created, compares this title.
    Application.SetTitle("Qornex Popup");
    Form1 = &Application.CreateForm<TForm1>();
    Form2 = &Application.CreateForm<TForm2>();
    Form3 = &Application.CreateForm<TForm3>();
    Application.Run();
    return 0;
}
