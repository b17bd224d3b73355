/*
 * Runs the process's single application object: a hidden window that owns the forms, the list of
 * forms and the message loop. The constructor registers the object in g_current, adoptForm
 * collects forms, and Run dispatches messages until m_terminated is set. Forms are then freed in
 * reverse order, before the window that owns them.
 */
#include "Application.h"

#include "core/Path.h"

#include <stdexcept>

namespace platform {

namespace {

Application* g_current = nullptr;

// "C:\Apps\Run.v2.exe" gives "Run.v2": only the last extension goes.
std::string moduleBaseName()
{
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name = core::nameOf(std::string_view(path, length));
    if (auto dot = name.find_last_of('.'); dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

void reportException(const std::exception& error) noexcept
{
    try {
        if (g_current)
            g_current->HandleException(error);
        else
            ::MessageBoxA(nullptr, errorBoxText(error.what()).c_str(), "", MB_OK | MB_ICONSTOP);
    } catch (...) {
        // Nothing is left to report with.
    }
}

// "Disk full" becomes "Disk full.", while an empty text stays empty.
std::string errorBoxText(const std::string& message)
{
    if (message.empty() || message.back() == '.')
        return message;
    return message + '.';
}

Application::Application()
{
    // Thrown before g_current changes, so the first object stays registered.
    if (g_current)
        throw std::logic_error("Only one application object may exist");
    g_current = this;
}

Application::~Application()
{
    // Windows destroys owned windows along with their owner, so the forms must go first to get
    // their own destroy call.
    freeForms();
    m_window.destroyWindow();
    g_current = nullptr;
    // A quit message that nobody took would end the next loop of this thread at once.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

Application* Application::Current()
{
    return g_current;
}

void Application::Initialize()
{
    if (Handle())
        return;
    // A title set before this call is kept.
    if (m_title.empty())
        m_title = moduleBaseName();
    if (!m_window.createWindow({"QxApplication"}, 0, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                               m_title, 0, 0, 0, 0, nullptr))
        throw std::runtime_error("Cannot create the application window");
}

void Application::SetTitle(const std::string& title)
{
    m_title = title;
    if (Handle())
        SetWindowTextA(Handle(), m_title.c_str());
}

void Application::adoptForm(std::unique_ptr<Form> form)
{
    Form& ref = *form;
    m_forms.push_back(std::move(form));
    // Set before create, so code that runs during creation already finds the main form.
    if (!m_mainForm)
        m_mainForm = &ref;
    ref.create(Handle());
}

void Application::Run()
{
    if (!m_mainForm)
        return;
    // A form may have terminated the application while being created; the loop is then skipped,
    // but the forms are still freed.
    if (!m_terminated)
        m_mainForm->Show();
    while (!m_terminated) {
        MSG msg;
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        // 0 means WM_QUIT and -1 an error; both end the loop.
        if (got <= 0) {
            m_terminated = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    freeForms();
}

void Application::ProcessMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The quit message is removed here, so the flag must tell Run's loop to stop.
        if (msg.message == WM_QUIT) {
            m_terminated = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void Application::Terminate()
{
    // Keeps repeated calls from posting a second quit message.
    if (m_terminated)
        return;
    m_terminated = true;
    PostQuitMessage(0);
}

void Application::freeForms()
{
    while (!m_forms.empty()) {
        m_forms.back()->destroy();
        if (m_forms.back().get() == m_mainForm)
            m_mainForm = nullptr;
        m_forms.pop_back();
    }
}

void Application::HandleException(const std::exception& error)
{
    MessageBox(errorBoxText(error.what()), m_title, MB_OK | MB_ICONSTOP);
}

int Application::MessageBox(const std::string& text, const std::string& caption, UINT flags)
{
    return ::MessageBoxA(Handle(), text.c_str(), caption.c_str(), flags);
}

LRESULT Application::AppWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        // The request goes to the main form; returning 0 keeps the application window from being
        // destroyed by default handling.
        if (m_app.m_mainForm)
            m_app.m_mainForm->Close();
        return 0;
    case WM_ENDSESSION:
        // wParam is zero when the session is not ending after all.
        if (wParam)
            m_app.Terminate();
        return 0;
    default:
        return defaultHandler(message, wParam, lParam);
    }
}

} // namespace platform
