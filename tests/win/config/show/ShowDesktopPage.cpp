// Shows the "Desktop calendar" page alone in a modal sheet, as the program shows it, for
// screenshots (scripts/config-desktop-shots.sh) until the program's own page list holds it.
#include "config/DesktopPage.h"

#include <windows.h>

#include <commctrl.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    config::DesktopPage page;
    config::Page* const pages[] = {&page};
    config::ShowSheet(pages, nullptr, false, instance);
    return 0;
}
