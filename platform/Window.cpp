/*
 * Ties a system window to a C++ object. createWindow passes the object as the creation parameter;
 * windowProc stores it in the window's user data at WM_NCCREATE and from then on sends each
 * message to its handleMessage. m_handle follows the same span: it is set before the handler sees
 * WM_NCCREATE and cleared after WM_NCDESTROY.
 */
#include "Window.h"

namespace platform {

Window::~Window()
{
    destroyWindow();
}

HWND Window::createWindow(const ClassSpec& cls, DWORD exStyle, DWORD style, const std::string& text, int x,
                          int y, int width, int height, HWND parent)
{
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof existing;
    if (!GetClassInfoExA(instance, cls.name, &existing)) {
        WNDCLASSEXA wc{};
        wc.cbSize = sizeof wc;
        wc.style = cls.style;
        wc.lpfnWndProc = &Window::windowProc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.hbrBackground = cls.background;
        wc.lpszClassName = cls.name;
        // Another thread may have registered the class since the look-up; that class serves as well.
        if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return nullptr;
    }
    return CreateWindowExA(exStyle, cls.name, text.c_str(), style, x, y, width, height, parent, nullptr,
                           instance, this);
}

void Window::destroyWindow()
{
    // A window already destroyed by the system or its parent has cleared m_handle through
    // WM_NCDESTROY, so it is not destroyed twice.
    if (m_handle)
        DestroyWindow(m_handle);
    m_handle = nullptr;
}

LRESULT Window::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return defaultHandler(message, wParam, lParam);
}

LRESULT Window::defaultHandler(UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(m_handle, message, wParam, lParam);
}

LRESULT CALLBACK Window::windowProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_handle = wnd;
    } else {
        self = reinterpret_cast<Window*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
    }
    // Messages sent before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet.
    if (!self)
        return DefWindowProcA(wnd, message, wParam, lParam);

    // This 0 stands when the handler throws; for WM_NCCREATE it makes the creation fail.
    LRESULT result = 0;
    runGuarded([&] { result = self->handleMessage(message, wParam, lParam); });
    // The link is cut only after the handler has run, since defaultHandler still needs m_handle
    // for this last message.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(wnd, GWLP_USERDATA, 0);
        self->m_handle = nullptr;
    }
    return result;
}

} // namespace platform
