#include "Form.h"

#include "Application.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace platform {

Form::Form() : m_className(kFormClass) {}

Form::~Form()
{
    destroyHandles();
}

void Form::SetCaption(const std::string& caption)
{
    m_caption = caption;
    if (Handle())
        SetWindowTextA(Handle(), m_caption.c_str());
}

DWORD Form::windowStyle() const
{
    DWORD style = WS_CLIPCHILDREN;
    switch (m_borderStyle) {
    case FormBorder::bsNone:
        style |= WS_POPUP;
        break;
    case FormBorder::bsSingle:
        style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        break;
    case FormBorder::bsSizeable:
        style |= WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
        break;
    case FormBorder::bsDialog:
        style |= WS_POPUP | WS_CAPTION | WS_SYSMENU;
        break;
    }
    return style;
}

DWORD Form::windowExStyle() const
{
    DWORD exStyle = 0;
    if (m_borderStyle == FormBorder::bsDialog)
        exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
    if (m_formStyle == FormKind::fsStayOnTop)
        exStyle |= WS_EX_TOPMOST;
    return exStyle;
}

SIZE Form::frameSize() const
{
    RECT rect{0, 0, 0, 0};
    AdjustWindowRectEx(&rect, windowStyle(), FALSE, windowExStyle());
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void Form::SetBorderStyle(FormBorder style)
{
    m_borderStyle = style;
    if (!Handle())
        return;
    const DWORD kept = static_cast<DWORD>(GetWindowLongA(Handle(), GWL_STYLE)) &
                       (WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
    SetWindowLongA(Handle(), GWL_STYLE, static_cast<LONG>(windowStyle() | kept));
    SetWindowLongA(Handle(), GWL_EXSTYLE, static_cast<LONG>(windowExStyle()));
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::SetFormStyle(FormKind style)
{
    m_formStyle = style;
    if (Handle())
        SetWindowPos(Handle(), style == FormKind::fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Form::SetPosition(FormPosition position)
{
    m_position = position;
}

RECT Form::designedBounds() const
{
    const SIZE frame = frameSize();
    const int width = m_designClientWidth ? *m_designClientWidth + frame.cx : m_width;
    const int height = m_designClientHeight ? *m_designClientHeight + frame.cy : m_height;
    return RECT{m_left, m_top, m_left + width, m_top + height};
}

namespace {

RECT windowRect(HWND wnd)
{
    RECT rect{};
    GetWindowRect(wnd, &rect);
    return rect;
}

} // namespace

int Form::Left() const
{
    return Handle() ? windowRect(Handle()).left : m_left;
}

int Form::Top() const
{
    return Handle() ? windowRect(Handle()).top : m_top;
}

int Form::Width() const
{
    const RECT rect = Handle() ? windowRect(Handle()) : designedBounds();
    return rect.right - rect.left;
}

int Form::Height() const
{
    const RECT rect = Handle() ? windowRect(Handle()) : designedBounds();
    return rect.bottom - rect.top;
}

void Form::setWindowBounds(int left, int top, int width, int height)
{
    if (Handle()) {
        SetWindowPos(Handle(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    const RECT designed = designedBounds();
    if (width != designed.right - designed.left)
        m_designClientWidth.reset();
    if (height != designed.bottom - designed.top)
        m_designClientHeight.reset();
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
}

void Form::SetLeft(int left)
{
    setWindowBounds(left, Top(), Width(), Height());
}

void Form::SetTop(int top)
{
    setWindowBounds(Left(), top, Width(), Height());
}

void Form::SetWidth(int width)
{
    setWindowBounds(Left(), Top(), width, Height());
}

void Form::SetHeight(int height)
{
    setWindowBounds(Left(), Top(), Width(), height);
}

void Form::SetBounds(int left, int top, int width, int height)
{
    setWindowBounds(left, top, width, height);
}

int Form::ClientWidth() const
{
    if (Handle()) {
        RECT rect{};
        GetClientRect(Handle(), &rect);
        return rect.right - rect.left;
    }
    return m_designClientWidth ? *m_designClientWidth
                               : std::max(0, m_width - static_cast<int>(frameSize().cx));
}

int Form::ClientHeight() const
{
    if (Handle()) {
        RECT rect{};
        GetClientRect(Handle(), &rect);
        return rect.bottom - rect.top;
    }
    return m_designClientHeight ? *m_designClientHeight
                                : std::max(0, m_height - static_cast<int>(frameSize().cy));
}

void Form::SetClientWidth(int width)
{
    if (Handle())
        SetWidth(width + frameSize().cx);
    else
        m_designClientWidth = width;
}

void Form::SetClientHeight(int height)
{
    if (Handle())
        SetHeight(height + frameSize().cy);
    else
        m_designClientHeight = height;
}

bool Form::Visible() const
{
    return Handle() ? IsWindowVisible(Handle()) != FALSE : m_designVisible;
}

void Form::SetVisible(bool visible)
{
    if (!Handle()) {
        m_designVisible = visible;
        return;
    }
    if (visible == Visible() || m_showing)
        return;
    if (!visible) {
        ShowWindow(Handle(), SW_HIDE);
        return;
    }
    m_showing = true;
    runGuarded([this] {
        if (OnShow)
            OnShow();
    });
    m_showing = false;
    if (!Handle())
        return;
    if (m_position == FormPosition::poScreenCenter) {
        const int left = (GetSystemMetrics(SM_CXSCREEN) - Width()) / 2;
        const int top = (GetSystemMetrics(SM_CYSCREEN) - Height()) / 2;
        SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(Handle(), SW_SHOWNORMAL);
}

void Form::Close()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(canClose);
    if (!canClose)
        return;
    Application* app = Application::Current();
    const bool isMain = app && app->MainForm() == this;
    CloseAction action = isMain ? CloseAction::caFree : CloseAction::caHide;
    if (OnClose)
        OnClose(action);
    if (action == CloseAction::caNone)
        return;
    if (isMain)
        app->Terminate();
    else
        Hide();
}

namespace {

// The windows that a modal form disables: the thread's other top-level windows that are visible and
// enabled. Hidden ones (the application window, timers, the tray icon's) keep taking their messages.
struct DisabledWindows {
    HWND modal;
    std::vector<HWND> windows;
};

BOOL CALLBACK disableOther(HWND wnd, LPARAM param)
{
    auto& state = *reinterpret_cast<DisabledWindows*>(param);
    if (wnd != state.modal && IsWindowVisible(wnd) && IsWindowEnabled(wnd)) {
        EnableWindow(wnd, FALSE);
        state.windows.push_back(wnd);
    }
    return TRUE;
}

} // namespace

void Form::ShowModal()
{
    if (!Handle())
        throw std::runtime_error("Cannot show a window that has not been created as modal");
    if (Visible())
        throw std::runtime_error("Cannot make a visible window modal");
    Application* app = Application::Current();
    HWND previousActive = GetActiveWindow();
    DisabledWindows disabled{Handle(), {}};
    EnumThreadWindows(GetCurrentThreadId(), &disableOther, reinterpret_cast<LPARAM>(&disabled));

    Show();
    if (Handle() && Visible())
        SetForegroundWindow(Handle());
    // Waits for any input, sent messages included: a close sent from another thread or program is handled
    // inside PeekMessage and posts nothing, so the loop must look at the form again after each wake-up.
    while (Handle() && Visible() && !(app && app->Terminated())) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // Someone else asked the thread to end: the application ends, and the loops outside see it.
                if (app)
                    app->Terminate();
                else
                    PostQuitMessage(static_cast<int>(msg.wParam));
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        // PeekMessage may just have handled such a sent close and found nothing posted: the form
        // is looked at again before the wait, which would otherwise last until the next input.
        if (Handle() && Visible() && !(app && app->Terminated()))
            MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }

    for (HWND wnd : disabled.windows) {
        if (IsWindow(wnd))
            EnableWindow(wnd, TRUE);
    }
    // Ended by the application's end, the form goes away as a closed one would.
    if (Handle() && Visible())
        Hide();
    if (previousActive && IsWindow(previousActive) && IsWindowVisible(previousActive))
        SetActiveWindow(previousActive);
}

void Form::SetWindowShape(GdiObject region)
{
    if (!Handle())
        return;
    if (SetWindowRgn(Handle(), static_cast<HRGN>(region.get()), TRUE))
        region.release();
}

void Form::adoptControl(std::unique_ptr<Control> control)
{
    Control& ref = *control;
    m_controls.push_back(std::move(control));
    if (Handle()) {
        ref.createHandle(Handle());
        ref.invalidate();
    }
}

void Form::create(HWND owner)
{
    const RECT bounds = designedBounds();
    if (!createWindow({m_className.c_str(), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), CS_DBLCLKS},
                      windowExStyle(), windowStyle(), m_caption, bounds.left, bounds.top,
                      bounds.right - bounds.left, bounds.bottom - bounds.top, owner))
        throw std::runtime_error("Cannot create the window \"" + m_caption + "\"");
    for (auto& control : m_controls)
        control->createHandle(Handle());
    realign();
    runGuarded([this] {
        if (OnCreate)
            OnCreate();
    });
    if (m_designVisible)
        Show();
}

void Form::destroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    runGuarded([this] {
        if (OnDestroy)
            OnDestroy();
    });
    destroyHandles();
}

void Form::destroyHandles()
{
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
        (*it)->destroyHandle();
    destroyWindow();
}

void Form::realign()
{
    const int width = ClientWidth();
    const int height = ClientHeight();
    for (auto& control : m_controls) {
        if (control->Align() == ControlAlign::alClient)
            control->SetBounds(0, 0, width, height);
    }
}

void Form::paintControls(HDC dc)
{
    for (auto& control : m_controls) {
        if (!control->Visible() || control->Handle())
            continue;
        const int saved = SaveDC(dc);
        control->paint(dc);
        RestoreDC(dc, saved);
    }
}

void Form::invalidateRect(const RECT& rect)
{
    if (Handle())
        InvalidateRect(Handle(), &rect, TRUE);
}

LRESULT Form::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT: {
        PaintDC dc(Handle());
        paintControls(dc.get());
        return 0;
    }
    case WM_PRINTCLIENT: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        if (lParam & PRF_ERASEBKGND) {
            RECT rect{};
            GetClientRect(Handle(), &rect);
            FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
        }
        paintControls(dc);
        return 0;
    }
    case WM_SIZE:
        realign();
        if (OnResize)
            OnResize();
        return 0;
    case WM_CLOSE:
        Close();
        return 0;
    case WM_SETFOCUS:
        for (auto& control : m_controls) {
            if (control->takesFocus() && control->Visible() && control->Handle()) {
                SetFocus(control->Handle());
                return 0;
            }
        }
        return 0;
    case WM_QUERYENDSESSION: {
        bool canClose = true;
        if (OnCloseQuery)
            OnCloseQuery(canClose);
        return canClose ? TRUE : FALSE;
    }
    default:
        return defaultHandler(message, wParam, lParam);
    }
}

} // namespace platform
