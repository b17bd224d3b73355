#pragma once

#include "Form.h"
#include "Window.h"

#include <windows.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The one application object of a process: its hidden top-level window (which owns every form, so the
// forms have no taskbar button of their own), its forms and its message loop. The program makes one on
// its stack; Current() finds it from anywhere.
class Application {
public:
    // Throws std::logic_error when another application object exists.
    Application();
    // Frees forms that Run has not freed, then the application window.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The live application object, or null.
    static Application* Current();

    // Creates the hidden application window, titled with the program's file name without extension.
    void Initialize();

    // The title of the application window; also the caption of the error box.
    const std::string& Title() const { return m_title; }
    void SetTitle(const std::string& title);
    HWND Handle() const { return m_window.Handle(); }

    // Constructs the form, creates its window and controls and runs its OnCreate. The first form created
    // is the main form.
    template <typename T, typename... Args> T& CreateForm(Args&&... args)
    {
        auto form = std::make_unique<T>(std::forward<Args>(args)...);
        T& result = *form;
        adoptForm(std::move(form));
        return result;
    }
    Form* MainForm() const { return m_mainForm; }

    // Shows the main form, runs the message loop until the application is terminated (closing the main
    // form does that), then frees the forms, the last created first, each after its OnDestroy.
    void Run();
    // Handles the messages that are waiting, then returns. A quit message terminates the application.
    void ProcessMessages();
    // Ends the message loop once the current message is handled.
    void Terminate();
    bool Terminated() const { return m_terminated; }

    // The standard error box: the exception's text, with a full stop appended unless it ends with one, in
    // a stop box captioned with the title. Returns when the user has closed it.
    void HandleException(const std::exception& error);
    // A message box owned by the application window, captioned as given. Returns the button pressed.
    int MessageBox(const std::string& text, const std::string& caption, UINT flags);

private:
    class AppWindow : public Window {
    public:
        explicit AppWindow(Application& app) : m_app(app) {}
        ~AppWindow() override { destroyWindow(); }
        using Window::createWindow;
        using Window::destroyWindow;

    protected:
        LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    private:
        Application& m_app;
    };

    void adoptForm(std::unique_ptr<Form> form);
    void freeForms();

    std::string m_title;
    AppWindow m_window{*this};
    std::vector<std::unique_ptr<Form>> m_forms;
    Form* m_mainForm = nullptr;
    bool m_terminated = false;
};

// The text the error box shows for an exception's text.
std::string errorBoxText(const std::string& message);

} // namespace platform
