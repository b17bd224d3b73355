// Keeps a Wine session warm during a test run: one hidden window and a message
// loop, so that the Wine server and its services stay up between test programs.
// Ends on WM_CLOSE or when the session is torn down.

#include <windows.h>

namespace {

LRESULT CALLBACK keeperProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(wnd, msg, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = keeperProc;
    wc.hInstance = instance;
    wc.lpszClassName = "QxTestKeeper";
    RegisterClassA(&wc);
    CreateWindowExA(0, wc.lpszClassName, "Test session keeper", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                    nullptr, instance, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}
