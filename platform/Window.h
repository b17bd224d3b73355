#pragma once

#include <windows.h>

#include <exception>
#include <stdexcept>
#include <string>

namespace platform {

// Base of every window class that this layer registers itself. One window procedure serves them all: it
// finds the object through the window's user data and calls its virtual handleMessage. Nothing leaves
// that procedure as an exception: an escaping one is shown in the application's error box and the
// message is answered with 0.
class Window {
public:
    Window() = default;
    // Destroys a window that is still there. Derived classes that handle WM_DESTROY themselves must
    // destroy it in their own destructor, since this one no longer reaches their handler.
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND Handle() const { return m_handle; }

protected:
    struct ClassSpec {
        const char* name;
        HBRUSH background = nullptr;
        UINT style = 0;
    };

    // Registers the class on first use in the process, then creates the window with this object as its
    // handler. Returns null when the system refuses to register the class or to create the window, with
    // the system's reason for that refusal in GetLastError.
    HWND createWindow(const ClassSpec& cls, DWORD exStyle, DWORD style, const std::string& text, int x, int y,
                      int width, int height, HWND parent);
    void destroyWindow();

    // Messages this class does not handle go to defaultHandler (DefWindowProcA).
    virtual LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT defaultHandler(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK windowProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_handle = nullptr;
};

// Shows an exception that escaped an event handler in the error box of the running application (or a box
// without caption when there is none). Never throws.
void reportException(const std::exception& error) noexcept;

// Runs one event handler. An exception it raises is reported with reportException and stops only that
// handler: the caller goes on with its own remaining steps.
template <typename Handler> void runGuarded(Handler&& handler) noexcept
{
    try {
        handler();
    } catch (const std::exception& error) {
        reportException(error);
    } catch (...) {
        reportException(std::runtime_error("Unknown error"));
    }
}

} // namespace platform
