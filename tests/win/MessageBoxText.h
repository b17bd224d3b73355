#pragma once

#include <windows.h>

#include <string>

namespace qxtest {

namespace detail {

inline BOOL CALLBACK takeFirstStaticText(HWND child, LPARAM param)
{
    char cls[32] = {}, text[512] = {};
    GetClassNameA(child, cls, sizeof cls);
    GetWindowTextA(child, text, sizeof text);
    if (lstrcmpiA(cls, "Static") != 0 || !text[0])
        return TRUE;
    *reinterpret_cast<std::string*>(param) = text;
    return FALSE;
}

} // namespace detail

// The message of a message box: the text of its first static control that has one (the icon is
// a static control without text). Empty when there is none.
inline std::string messageBoxText(HWND box)
{
    std::string text;
    EnumChildWindows(box, &detail::takeFirstStaticText, reinterpret_cast<LPARAM>(&text));
    return text;
}

} // namespace qxtest
