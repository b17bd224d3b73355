// Drives calendar's tray menu and the configuration program's sheet from a script, one step per run, as
// a user at the mouse and keyboard would: the demonstration takes a screenshot between the steps. Every
// wait has a bound; a step that does not come about ends with exit code 1 and says why.
//
//   sheet_drive tray-wait                 waits until calendar shows its tray icon
//   sheet_drive tray-menu                 opens calendar's tray menu (a right-button release on its icon)
//   sheet_drive tray-pick KEY             presses KEY (a letter) in the open tray menu, waits until it closes
//   sheet_drive sheet                     waits for the sheet; prints its place as WxH+X+Y
//   sheet_drive page INDEX                turns the sheet to its page INDEX (0 = the first tab)
//   sheet_drive click ID                  presses button ID of the shown page (or of the sheet: 1 OK, 2
//   Cancel) sheet_drive set ID TEXT               types TEXT into field ID of the shown page sheet_drive wait
//   ID COND SECONDS      waits until control ID is "enabled", "disabled", or its text
//                                         begins with "=TEXT" or does not begin with "!TEXT"; prints its text
//   sheet_drive keys ID KEY...            presses keys in control ID: home, end, up, down, or a letter
//   sheet_drive text ID                   prints the text of control ID of the shown page
//   sheet_drive progress ID               prints a progress bar's position and range as POS/MAX

#include "driver/Driver.h"
#include "driver/Shell.h"

#include <commctrl.h>
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace e2e;

namespace {

constexpr const char* kSheetCaption = "Tollivandrian";
// The tray icon's owner window, the icon's id and the message the shell sends it for mouse actions.
constexpr const char* kTrayClass = "QxTrayIcon";
constexpr UINT kIconId = 1;
constexpr UINT kTrayCallback = WM_APP + 0x51;
constexpr Duration kStepTimeout = 20s;

int fail(const std::string& why)
{
    std::fprintf(stderr, "sheet_drive: %s\n", why.c_str());
    return 1;
}

HWND trayOwner()
{
    const auto owners = findWindows(kTrayClass, "");
    return owners.empty() ? nullptr : owners.front();
}

DWORD processOf(HWND wnd)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(wnd, &pid);
    return pid;
}

// The shown sheet: a dialog with the caption and a tab control.
HWND findSheet()
{
    for (HWND window : findWindows("#32770", kSheetCaption))
        if (IsWindowVisible(window) && FindWindowExA(window, nullptr, WC_TABCONTROLA, nullptr))
            return window;
    return nullptr;
}

HWND waitSheet()
{
    HWND sheet = nullptr;
    waitUntil([&] { return (sheet = findSheet()) != nullptr; }, kStepTimeout);
    return sheet;
}

HWND shownPage(HWND sheet)
{
    for (HWND child : childWindows(sheet, "#32770"))
        if (IsWindowVisible(child))
            return child;
    return nullptr;
}

// Control `id` of the shown page, else of the sheet itself (its OK, Cancel and Apply).
HWND control(HWND sheet, int id, HWND* owner)
{
    if (HWND page = shownPage(sheet))
        if (HWND item = GetDlgItem(page, id)) {
            *owner = page;
            return item;
        }
    *owner = sheet;
    return GetDlgItem(sheet, id);
}

std::string geometry(HWND wnd)
{
    RECT r{};
    GetWindowRect(wnd, &r);
    return std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" +
           std::to_string(r.left) + "+" + std::to_string(r.top);
}

bool holds(HWND item, const std::string& condition)
{
    if (condition == "enabled")
        return IsWindowEnabled(item) != FALSE;
    if (condition == "disabled")
        return IsWindowEnabled(item) == FALSE;
    const std::string text = windowText(item);
    if (!condition.empty() && condition[0] == '=')
        return text.rfind(condition.substr(1), 0) == 0;
    if (!condition.empty() && condition[0] == '!')
        return !text.empty() && text.rfind(condition.substr(1), 0) != 0;
    return false;
}

int run(int argc, char** argv)
{
    if (argc < 2)
        return fail("no command");
    const std::string command = argv[1];
    if (command == "tray-wait" || command == "tray-menu") {
        HWND owner = nullptr;
        if (!waitUntil([&] { return (owner = trayOwner()) != nullptr && trayIconShown(owner, kIconId); },
                       kStepTimeout))
            return fail("calendar shows no tray icon");
        if (command == "tray-wait")
            return 0;
        // The menu opens at the cursor: in the middle of the screen it opens downwards.
        SetCursorPos(600, 420);
        postTrayMouse(owner, kIconId, kTrayCallback, WM_RBUTTONUP);
        HWND menu = nullptr;
        if (!waitUntil([&] { return (menu = popupMenuOf(processOf(owner))) != nullptr; }, kStepTimeout))
            return fail("the tray menu did not open");
        std::printf("%s\n", geometry(menu).c_str());
        return 0;
    }
    if (command == "tray-pick" && argc == 3) {
        HWND owner = trayOwner();
        HWND menu = owner ? popupMenuOf(processOf(owner)) : nullptr;
        if (!menu)
            return fail("no tray menu is open");
        pressMenuKeys(menu, {static_cast<WPARAM>(std::toupper(static_cast<unsigned char>(argv[2][0])))});
        if (!waitUntil([&] { return popupMenuOf(processOf(owner)) == nullptr; }, kStepTimeout))
            return fail("the tray menu stayed open");
        return 0;
    }

    HWND sheet = waitSheet();
    if (!sheet)
        return fail("no configuration sheet is shown");
    if (command == "sheet") {
        std::printf("%s\n", geometry(sheet).c_str());
        return 0;
    }
    if (command == "page" && argc == 3) {
        const int index = std::atoi(argv[2]);
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(sheet, PSM_SETCURSEL, index, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
        HWND tabs = FindWindowExA(sheet, nullptr, WC_TABCONTROLA, nullptr);
        if (!waitUntil([&] { return SendMessageA(tabs, TCM_GETCURSEL, 0, 0) == index && shownPage(sheet); },
                       kStepTimeout))
            return fail("the sheet did not turn to page " + std::to_string(index));
        return 0;
    }
    if (argc < 3)
        return fail("no control id");
    const int id = std::atoi(argv[2]);
    HWND owner = nullptr;
    HWND item = control(sheet, id, &owner);
    if (!item)
        return fail("the shown page has no control " + std::to_string(id));
    if (command == "click") {
        clickButton(owner, id);
        return 0;
    }
    if (command == "set" && argc == 4) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutA(item, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]), SMTO_ABORTIFHUNG, 5000,
                            &ignored);
        PostMessageA(owner, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(item));
        return 0;
    }
    if (command == "wait" && argc == 5) {
        const std::string condition = argv[3];
        const Duration bound = std::chrono::seconds(std::atoi(argv[4]));
        if (!waitUntil([&] { return holds(item, condition); }, bound))
            return fail("control " + std::to_string(id) + " is not " + condition + " after " + argv[4] +
                        " s; its text: " + windowText(item));
        std::printf("%s\n", windowText(item).c_str());
        return 0;
    }
    if (command == "keys") {
        for (int i = 3; i < argc; ++i) {
            const std::string name = argv[i];
            const WPARAM key = name == "home"   ? VK_HOME
                               : name == "end"  ? VK_END
                               : name == "up"   ? VK_UP
                               : name == "down" ? VK_DOWN
                                                : std::toupper(static_cast<unsigned char>(name[0]));
            PostMessageA(item, WM_KEYDOWN, key, 1);
            PostMessageA(item, WM_KEYUP, key, 0xC0000001);
        }
        return 0;
    }
    if (command == "text") {
        std::printf("%s\n", windowText(item).c_str());
        return 0;
    }
    if (command == "progress") {
        const auto pos = SendMessageA(item, PBM_GETPOS, 0, 0);
        const auto max = SendMessageA(item, PBM_GETRANGE, FALSE, 0);
        std::printf("%ld/%ld\n", static_cast<long>(pos), static_cast<long>(max));
        return 0;
    }
    return fail("unknown command or arguments: " + command);
}

} // namespace

int main(int argc, char** argv)
{
    return run(argc, argv);
}
