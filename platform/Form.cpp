/*
 * Turns a form's design settings into a real top-level window and keeps both in step. Until the
 * window exists the setters store design values in the fields; once it exists, bounds and
 * visibility are read from the window and written to it, converted between design and screen
 * pixels through m_dpi. create works in a fixed order: window, DPI correction, control windows,
 * alignment, OnCreate, then the first show. After that handleMessage drives painting, resizing,
 * closing and DPI changes, and ShowModal adds a nested loop that ends once the form is hidden.
 */
#include "Form.h"

#include "Application.h"
#include "Dpi.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace platform {

// No window exists yet whose monitor could be asked, so the system DPI serves for the first
// layout; create corrects it.
Form::Form() : m_className(kFormClass), m_dpi(systemDpi()) {}

Form::~Form()
{
    // Goes past destroy, so OnDestroy does not run from here: the derived part of the object,
    // which a handler may use, is already gone.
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
    // WS_CLIPCHILDREN keeps the form's own erasing and painting off the areas of controls that
    // have windows.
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
    // The window's own frame where it has one: the system draws it at the window's DPI, which the
    // system's reckoning for a DPI need not match (Wine keeps every frame at the system DPI).
    if (Handle()) {
        RECT window{}, client{};
        GetWindowRect(Handle(), &window);
        GetClientRect(Handle(), &client);
        // An empty client area, as a minimised window has, gives no usable difference, so the
        // reckoned frame is used instead. Otherwise a 336 x 279 window with a 320 x 240 client
        // area gives a frame of 16 x 39.
        if (client.right > 0 && client.bottom > 0)
            return SIZE{(window.right - window.left) - client.right,
                        (window.bottom - window.top) - client.bottom};
    }
    return frameSizeForDpi(windowStyle(), windowExStyle(), m_dpi);
}

RECT Form::Scaled(const RECT& design) const
{
    return RECT{Scaled(design.left), Scaled(design.top), Scaled(design.right), Scaled(design.bottom)};
}

void Form::SetBorderStyle(FormBorder style)
{
    m_borderStyle = style;
    if (!Handle())
        return;
    // These state bits share the style word but are not part of windowStyle(). Without carrying
    // them over, the write below would clear WS_VISIBLE, and Visible() would report a shown form
    // as hidden.
    const DWORD kept = static_cast<DWORD>(GetWindowLongA(Handle(), GWL_STYLE)) &
                       (WS_VISIBLE | WS_DISABLED | WS_MINIMIZE | WS_MAXIMIZE);
    SetWindowLongA(Handle(), GWL_STYLE, static_cast<LONG>(windowStyle() | kept));
    SetWindowLongA(Handle(), GWL_EXSTYLE, static_cast<LONG>(windowExStyle()));
    // Windows keeps using the old frame until SWP_FRAMECHANGED makes it work the frame out again.
    // The outer size stays, so the client area takes up the difference.
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::SetFormStyle(FormKind style)
{
    m_formStyle = style;
    // The topmost state of an existing window changes through its place in the window order, not
    // through a written style bit. Without a window, windowExStyle() supplies the bit at creation.
    if (Handle())
        SetWindowPos(Handle(), style == FormKind::fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void Form::SetPosition(FormPosition position)
{
    // Read at the next show; a form that is already visible stays where it is.
    m_position = position;
}

RECT Form::designedBounds() const
{
    // In screen pixels: the client area scales, the frame is the system's at that DPI.
    const SIZE frame = frameSize();
    // A designed client size wins over the outer size. At 144 DPI a client width of 200 with a 16
    // pixel frame gives 300 + 16 = 316 pixels, while an outer width of 320 with no client width
    // gives 480.
    const int width = m_designClientWidth ? Scaled(*m_designClientWidth) + frame.cx : Scaled(m_width);
    const int height = m_designClientHeight ? Scaled(*m_designClientHeight) + frame.cy : Scaled(m_height);
    const int left = Scaled(m_left);
    const int top = Scaled(m_top);
    return RECT{left, top, left + width, top + height};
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
    return Handle() ? Unscaled(windowRect(Handle()).left) : m_left;
}

int Form::Top() const
{
    return Handle() ? Unscaled(windowRect(Handle()).top) : m_top;
}

int Form::Width() const
{
    // Without a window this goes through designedBounds, so a designed client width is reported
    // with its frame added.
    const RECT rect = Handle() ? windowRect(Handle()) : designedBounds();
    return Unscaled(rect.right - rect.left);
}

int Form::Height() const
{
    const RECT rect = Handle() ? windowRect(Handle()) : designedBounds();
    return Unscaled(rect.bottom - rect.top);
}

void Form::setWindowBounds(int left, int top, int width, int height)
{
    if (Handle()) {
        // A value that stays as it is keeps its exact pixels (design pixels round at other DPIs).
        const RECT now = windowRect(Handle());
        // Setters for one bound pass the other three back as read, already rounded. At 120 DPI a
        // width of 332 pixels reads as 266, which scales to 333, so without this test moving the
        // form would also widen it by a pixel.
        const auto pixels = [this](int design, int current) {
            return design == Unscaled(current) ? current : Scaled(design);
        };
        SetWindowPos(Handle(), nullptr, pixels(left, now.left), pixels(top, now.top),
                     pixels(width, now.right - now.left), pixels(height, now.bottom - now.top),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    // A new outer width replaces a designed client width, which would otherwise still win in
    // designedBounds. An unchanged one, as SetLeft passes, keeps it. The comparison must come
    // before m_width is assigned, because Width() may read that field.
    if (width != Width())
        m_designClientWidth.reset();
    if (height != Height())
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
        return Unscaled(rect.right - rect.left);
    }
    // The frame is in screen pixels and is unscaled first. An outer width smaller than the frame
    // gives 0, not a negative size.
    return m_designClientWidth ? *m_designClientWidth
                               : std::max(0, m_width - Unscaled(static_cast<int>(frameSize().cx)));
}

int Form::ClientHeight() const
{
    if (Handle()) {
        RECT rect{};
        GetClientRect(Handle(), &rect);
        return Unscaled(rect.bottom - rect.top);
    }
    return m_designClientHeight ? *m_designClientHeight
                                : std::max(0, m_height - Unscaled(static_cast<int>(frameSize().cy)));
}

void Form::SetClientWidth(int width)
{
    if (Handle()) {
        const RECT rect = windowRect(Handle());
        // The height goes back in raw pixels, so changing the width causes no rounding in the
        // other direction.
        SetWindowPos(Handle(), nullptr, 0, 0, Scaled(width) + frameSize().cx, rect.bottom - rect.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else
        m_designClientWidth = width;
}

void Form::SetClientHeight(int height)
{
    if (Handle()) {
        const RECT rect = windowRect(Handle());
        SetWindowPos(Handle(), nullptr, 0, 0, rect.right - rect.left, Scaled(height) + frameSize().cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    } else
        m_designClientHeight = height;
}

bool Form::Visible() const
{
    return Handle() ? IsWindowVisible(Handle()) != FALSE : m_designVisible;
}

void Form::SetVisible(bool visible)
{
    // Only remembered here; create shows the form after OnCreate.
    if (!Handle()) {
        m_designVisible = visible;
        return;
    }
    // The window still counts as hidden while OnShow runs, so without m_showing a Show from that
    // handler would run OnShow again. A Hide from it returns here too, since nothing is visible
    // yet.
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
    // OnShow may have destroyed the window.
    if (!Handle())
        return;
    if (m_position == FormPosition::poScreenCenter) {
        // In screen pixels: the primary monitor's centre.
        const RECT rect = windowRect(Handle());
        // Centred after OnShow so that a size set there counts: a window 400 pixels wide on a 1920
        // pixel screen gets left = 760.
        const int left = (GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2;
        const int top = (GetSystemMetrics(SM_CYSCREEN) - (rect.bottom - rect.top)) / 2;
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
    // This is the default that OnClose may change. For the main form any result but caNone leads
    // to Terminate; for other forms caHide and caFree both hide.
    CloseAction action = isMain ? CloseAction::caFree : CloseAction::caHide;
    if (OnClose)
        OnClose(action);
    if (action == CloseAction::caNone)
        return;
    // Hiding is also what releases a modal form, since ShowModal's loop tests Visible() on each
    // pass.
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
    // Windows that are already disabled are not recorded. A nested ShowModal therefore leaves
    // those disabled by the outer one as they are, and gives back just what it took.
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
    // Done before Show, so OnShow already runs with the other windows disabled. Windows that
    // appear later are not in the list and stay enabled.
    EnumThreadWindows(GetCurrentThreadId(), &disableOther, reinterpret_cast<LPARAM>(&disabled));

    Show();
    if (Handle() && Visible())
        SetForegroundWindow(Handle());
    // Waits for any input, sent messages included: a close sent from another thread or program is handled
    // inside PeekMessage and posts nothing, so the loop must look at the form again after each wake-up.
    while (Handle() && Visible() && !(app && app->Terminated())) {
        MSG msg;
        // One message is handled per pass, so the loop's condition is tested again after each and
        // a close takes effect before further messages are taken.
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

    // Handlers run by the loop may have destroyed some of these windows, hence the IsWindow test.
    // Enabling comes before the activation below, as a disabled window takes no mouse or keyboard
    // input.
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
    // A shape needs an existing window; a region given earlier is not kept for create.
    if (!Handle())
        return;
    m_designShape = std::move(region);
    applyShape();
}

void Form::applyShape()
{
    // A null region gives the window back its plain rectangular shape.
    if (!m_designShape) {
        SetWindowRgn(Handle(), nullptr, TRUE);
        return;
    }
    // Scaled afresh from the 96 DPI original, so repeated DPI changes do not add up rounding
    // errors. Once SetWindowRgn succeeds the system owns the region, so the handle must be
    // released here or it would be deleted while in use; on failure it stays with its owner.
    GdiObject scaled = scaledRegion(static_cast<HRGN>(m_designShape.get()), m_dpi);
    if (scaled && SetWindowRgn(Handle(), static_cast<HRGN>(scaled.get()), TRUE))
        scaled.release();
}

void Form::applyDpi(int dpi, const RECT* at)
{
    if (dpi <= 0 || dpi == m_dpi || !Handle())
        return;
    // Read before m_dpi changes, because the conversion back to design pixels needs the old scale:
    // 480 pixels at 144 DPI is 320 in the design, which becomes 640 pixels at 192 DPI.
    const int clientWidth = ClientWidth();
    const int clientHeight = ClientHeight();
    m_dpi = dpi;
    // The controls are told after m_dpi is set, so Scaled() already gives them the new scale.
    for (auto& control : m_controls)
        control->dpiChanged();
    const RECT now = windowRect(Handle());
    const SIZE frame = frameSize();
    // Only the corner of the suggested rectangle is used; the size comes from the design client
    // size, which keeps the layout's proportions.
    const int left = at ? at->left : now.left;
    const int top = at ? at->top : now.top;
    SetWindowPos(Handle(), nullptr, left, top, Scaled(clientWidth) + frame.cx,
                 Scaled(clientHeight) + frame.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_designShape)
        applyShape();
    InvalidateRect(Handle(), nullptr, TRUE);
}

void Form::adoptControl(std::unique_ptr<Control> control)
{
    // Taken before the move, which leaves `control` empty.
    Control& ref = *control;
    m_controls.push_back(std::move(control));
    // Without a window the control just waits in the list, and create makes its handle later.
    if (Handle()) {
        ref.createHandle(Handle());
        ref.invalidate();
    }
}

void Form::create(HWND owner)
{
    const RECT bounds = designedBounds();
    // COLOR_BTNFACE + 1 is the Windows convention for naming a system colour as a class
    // background. CS_DBLCLKS is needed for the window to receive double-click messages.
    if (!createWindow({m_className.c_str(), reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1), CS_DBLCLKS},
                      windowExStyle(), windowStyle(), m_caption, bounds.left, bounds.top,
                      bounds.right - bounds.left, bounds.bottom - bounds.top, owner))
        throw std::runtime_error("Cannot create the window \"" + m_caption + "\"");
    // The window may lie on a monitor of another scale than the primary one.
    const int dpi = windowDpi(Handle());
    // Same order as in applyDpi: the client size is read at the old scale, then m_dpi changes. The
    // controls have no windows yet, so they are created below at the final scale and need no
    // dpiChanged.
    if (dpi != m_dpi) {
        const RECT at = windowRect(Handle());
        const int clientWidth = ClientWidth();
        const int clientHeight = ClientHeight();
        m_dpi = dpi;
        SetWindowPos(Handle(), nullptr, at.left, at.top, Scaled(clientWidth) + frameSize().cx,
                     Scaled(clientHeight) + frameSize().cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    for (auto& control : m_controls)
        control->createHandle(Handle());
    realign();
    // Runs once the controls have their handles and alignment, and before the first show, so
    // changes made by OnCreate are in place when the form appears.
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
    // Set before the handler runs, so a destroy called from OnDestroy returns at once and the
    // event runs no more than once.
    m_destroyed = true;
    runGuarded([this] {
        if (OnDestroy)
            OnDestroy();
    });
    destroyHandles();
}

void Form::destroyHandles()
{
    // Controls go first, in reverse order of creation, because destroying the form's window would
    // take its child windows with it. The destructor comes here again after destroy, so both steps
    // must accept handles that are already gone.
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
        (*it)->destroyHandle();
    destroyWindow();
}

void Form::realign()
{
    const int width = ClientWidth();
    const int height = ClientHeight();
    for (auto& control : m_controls) {
        // Sizes are in design pixels, as SetBounds expects. Several alClient controls would each
        // get the whole client area and overlap.
        if (control->Align() == ControlAlign::alClient)
            control->SetBounds(0, 0, width, height);
    }
}

void Form::paintControls(HDC dc)
{
    for (auto& control : m_controls) {
        // A control with its own window paints itself. The rest are drawn here in creation order,
        // so a later one covers an earlier one where they overlap.
        if (!control->Visible() || control->Handle())
            continue;
        // Fonts, colours or clipping that one control selects must not carry over to the next.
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
        // The caller supplies the device context and says whether it wants the background, which
        // no WM_ERASEBKGND fills in here.
        if (lParam & PRF_ERASEBKGND) {
            RECT rect{};
            GetClientRect(Handle(), &rect);
            FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
        }
        paintControls(dc);
        return 0;
    }
    case WM_SIZE:
        // Before OnResize, so the handler finds aligned controls at their new size.
        realign();
        if (OnResize)
            OnResize();
        return 0;
    case WM_CLOSE:
        // Kept from the default handling, which would destroy the window; Close hides the form or
        // ends the application instead.
        Close();
        return 0;
    case kDpiChangedMessage:
        applyDpi(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_SETFOCUS:
        // Passes the focus on to the first visible control, in creation order, that takes it and
        // has a window. If there is none, the form keeps the focus.
        for (auto& control : m_controls) {
            if (control->takesFocus() && control->Visible() && control->Handle()) {
                SetFocus(control->Handle());
                return 0;
            }
        }
        return 0;
    case WM_QUERYENDSESSION: {
        // The end of the session can be refused through the same query as a close, but OnClose
        // does not run and the form stays as it is.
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
