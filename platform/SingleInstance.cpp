/*
 * Detects a second copy of a program by comparing window class and title, and hands over to the
 * first. The constructor calls findInstances, whose enumeration passes each top-level window to
 * visit with one Search on the stack that gathers the count and the other window. On a match the
 * other window is brought forward and the process ends inside the constructor.
 */
#include "platform/SingleInstance.h"

namespace platform {

namespace {

constexpr int kTextLimit = 256; // 255 characters and the terminator

std::string classNameOf(HWND wnd)
{
    char buffer[kTextLimit] = {};
    const int n = GetClassNameA(wnd, buffer, kTextLimit);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string titleOf(HWND wnd)
{
    char buffer[kTextLimit] = {};
    const int n = GetWindowTextA(wnd, buffer, kTextLimit);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

struct Search {
    HWND own;
    std::string className;
    std::string title;
    InstanceSearch result;
};

BOOL CALLBACK visit(HWND wnd, LPARAM param)
{
    auto& search = *reinterpret_cast<Search*>(param);
    const std::string cls = classNameOf(wnd);
    if (cls.empty() || cls != search.className)
        return TRUE;
    const std::string title = titleOf(wnd);
    if (title.empty() || title != search.title)
        return TRUE;
    // The own window is counted too, so a program running alone ends with count 1 and a null
    // `other`.
    ++search.result.count;
    if (wnd != search.own)
        search.result.other = wnd;
    // TRUE keeps the enumeration going after a match; FALSE would stop it and leave the count
    // short.
    return TRUE;
}

} // namespace

InstanceSearch findInstances(HWND own)
{
    Search search{own, classNameOf(own), titleOf(own), {}};
    if (search.className.empty() || search.title.empty())
        return {};
    EnumWindows(&visit, reinterpret_cast<LPARAM>(&search));
    return search.result;
}

void bringInstanceForward(HWND instance)
{
    HWND popup = GetLastActivePopup(instance);
    BringWindowToTop(instance);
    if (IsIconic(popup))
        ShowWindow(popup, SW_RESTORE);
    else
        SetForegroundWindow(popup);
}

SingleInstance::SingleInstance(HWND own)
{
    const InstanceSearch found = findInstances(own);
    if (found.count <= 1 || !found.other)
        return;
    bringInstanceForward(found.other);
    // ExitProcess does not return or unwind the stack, so destructors of the callers' local
    // objects do not run.
    ExitProcess(0);
}

} // namespace platform
