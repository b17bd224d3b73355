// Tollivandrian: the configuration program. One property sheet with a page per area; every page reads and
// writes the settings through the programs' own code.

#include "config/ConfigPage.h"
#include "platform/Application.h"

#include <windows.h>

#include <commctrl.h>

#include <vector>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
    InitCommonControlsEx(&controls);
    platform::Application Application;
    Application.Initialize();
    Application.SetTitle(config::kSheetCaption);
    std::vector<config::Page*> pages;
    config::ShowSheet(pages, Application.Handle(), false, instance);
    return 0;
}
