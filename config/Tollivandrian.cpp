// Tollivandrian: the configuration program. One property sheet with a page per area; every page reads and
// writes the settings through the programs' own code.

#include "config/ConfigPage.h"
#include "config/Pages.h"
#include "platform/Application.h"
#include "platform/Handles.h"
#include "platform/SingleInstance.h"

#include <windows.h>

#include <commctrl.h>

#include <vector>

namespace {

// Held while an instance runs; a second start finds it and hands over to the first.
constexpr const char* kInstanceMutex = "Tollivandrian.Instance";

BOOL CALLBACK matchSheet(HWND window, LPARAM found)
{
    char cls[16] = {};
    char title[64] = {};
    GetClassNameA(window, cls, sizeof cls);
    GetWindowTextA(window, title, sizeof title);
    // A message box can carry the sheet's caption too; only the sheet holds a tab control.
    if (lstrcmpA(cls, "#32770") != 0 || lstrcmpA(title, config::kSheetCaption) != 0 ||
        !FindWindowExA(window, nullptr, WC_TABCONTROLA, nullptr))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

HWND findSheet()
{
    HWND sheet = nullptr;
    EnumWindows(matchSheet, reinterpret_cast<LPARAM>(&sheet));
    return sheet;
}

// Brings the running instance's sheet forward; the first instance may still be making it.
void handOver()
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (HWND sheet = findSheet()) {
            platform::bringInstanceForward(sheet);
            return;
        }
        Sleep(50);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    platform::KernelHandle running(CreateMutexA(nullptr, FALSE, kInstanceMutex));
    if (running && GetLastError() == ERROR_ALREADY_EXISTS) {
        handOver();
        return 0;
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
    InitCommonControlsEx(&controls);
    platform::Application Application;
    Application.Initialize();
    Application.SetTitle(config::kSheetCaption);
    const auto pages = config::MakePages();
    std::vector<config::Page*> sheetPages;
    for (const auto& page : pages)
        sheetPages.push_back(page.get());
    // No owner: the sheet is the program's window, with its own taskbar button.
    config::ShowSheet(sheetPages, nullptr, false, instance);
    return 0;
}
