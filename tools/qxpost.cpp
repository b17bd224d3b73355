// qxpost: posts a message to a top-level window found by class and title, as
// the system or another program would. For demonstrations and manual checks.
//
//   qxpost CLASS TITLE MESSAGE [WPARAM [LPARAM]]
//
// MESSAGE is a number (decimal or 0x hex) or one of: WM_POWERBROADCAST,
// WM_CLOSE, WM_QUERYENDSESSION, WM_ENDSESSION. Waits up to 10 s for the window.
// Exit code 0 when posted, 1 when no such window appeared, 2 on bad usage.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool parseNumber(const char* text, unsigned long& out)
{
    char* end = nullptr;
    out = std::strtoul(text, &end, 0);
    return end != text && *end == '\0';
}

bool parseMessage(const char* text, UINT& out)
{
    static const struct {
        const char* name;
        UINT value;
    } kNames[] = {{"WM_POWERBROADCAST", WM_POWERBROADCAST},
                  {"WM_CLOSE", WM_CLOSE},
                  {"WM_QUERYENDSESSION", WM_QUERYENDSESSION},
                  {"WM_ENDSESSION", WM_ENDSESSION}};
    for (const auto& n : kNames)
        if (std::strcmp(text, n.name) == 0) {
            out = n.value;
            return true;
        }
    unsigned long v = 0;
    if (!parseNumber(text, v))
        return false;
    out = static_cast<UINT>(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    UINT msg = 0;
    unsigned long wParam = 0, lParam = 0;
    if (argc < 4 || !parseMessage(argv[3], msg) || (argc > 4 && !parseNumber(argv[4], wParam)) ||
        (argc > 5 && !parseNumber(argv[5], lParam))) {
        std::fprintf(stderr, "usage: qxpost CLASS TITLE MESSAGE [WPARAM [LPARAM]]\n");
        return 2;
    }
    for (int i = 0; i < 200; ++i) {
        if (HWND wnd = FindWindowA(argv[1], argv[2])) {
            PostMessageA(wnd, msg, wParam, lParam);
            return 0;
        }
        Sleep(50);
    }
    std::fprintf(stderr, "qxpost: no window of class \"%s\" titled \"%s\"\n", argv[1], argv[2]);
    return 1;
}
