// Velmar: runs once at each logon. All of its work is the runner window's show
// event; the window itself becomes visible only to warn about changed files.

#include "platform/Application.h"
#include "runner/RunnerForm.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    platform::Application Application;
    Application.Initialize();
    Application.SetTitle("Zembrowick");
    Application.CreateForm<TForm1>();
    // No taskbar button: the application's own hidden window is a tool window.
    HWND appWindow = Application.Handle();
    SetWindowLongA(appWindow, GWL_EXSTYLE, GetWindowLongA(appWindow, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
    Application.Run();
    return 0;
}
