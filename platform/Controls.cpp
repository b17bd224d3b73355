/*
 * Implements the controls that a form holds. Bounds and font heights are kept in design pixels and
 * scaled through the owner form when they are drawn or passed to Windows. Setters store the new
 * value and then call a virtual hook such as boundsChanged or fontChanged. Bevels and labels draw
 * on a DC they are given and repaint by invalidating the form, while speed buttons and list boxes
 * answer the same hooks by updating a child window. That window may not exist yet, so their state
 * is kept in members and applied when it is created.
 */
#include "Controls.h"

#include "Form.h"

#include <stdexcept>

namespace platform {

Control::Control(Form& owner) : m_owner(owner), m_font(owner.Font()) {}

Control::~Control() = default;

void Control::SetBounds(int left, int top, int width, int height)
{
    const RECT bounds{left, top, left + width, top + height};
    if (EqualRect(&bounds, &m_bounds))
        return;
    // The hook needs both rectangles, because the area the control leaves must be repainted as
    // well as the one it takes.
    const RECT old = m_bounds;
    m_bounds = bounds;
    boundsChanged(old);
}

void Control::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    visibleChanged();
}

void Control::SetAlign(ControlAlign align)
{
    m_align = align;
    m_owner.realign();
}

void Control::SetFont(const platform::Font& font)
{
    if (font == m_font)
        return;
    // The old GDI font lives until the windowed controls have taken the new one.
    GdiObject old(std::move(m_fontHandle));
    // Must be stored before fontChanged runs: the cached handle is now empty, and the next
    // fontHandle call builds a new one from m_font.
    m_font = font;
    fontChanged();
}

void Control::boundsChanged(const RECT& old)
{
    m_owner.invalidateRect(m_owner.Scaled(old));
    invalidate();
}

void Control::visibleChanged()
{
    invalidate();
}

void Control::fontChanged()
{
    invalidate();
}

// The cached font was made for the old scale and is dropped. The design bounds are unchanged, so
// SetBounds would return early; boundsChanged is called directly to apply the new pixel position.
// The bounds are copied after fontChanged because an auto-sized label may have resized itself
// there.
void Control::dpiChanged()
{
    GdiObject old(std::move(m_fontHandle));
    fontChanged();
    const RECT bounds = m_bounds;
    boundsChanged(bounds);
}

RECT Control::pixelBounds() const
{
    return m_owner.Scaled(m_bounds);
}

platform::Font Control::pixelFont() const
{
    platform::Font font = m_font;
    font.Height = m_owner.Scaled(font.Height);
    return font;
}

void Control::invalidate() const
{
    m_owner.invalidateRect(pixelBounds());
}

// Creates the font on first use and keeps it until SetFont or dpiChanged empties the handle. The
// control owns it, so callers must not delete it.
HFONT Control::fontHandle()
{
    if (!m_fontHandle)
        m_fontHandle = createFont(pixelFont());
    return static_cast<HFONT>(m_fontHandle.get());
}

// A box gets a thin single edge. Other shapes get a two-line groove or ridge, also around the
// whole rectangle.
void Bevel::paint(HDC dc)
{
    RECT rect = pixelBounds();
    const bool lowered = m_style == BevelStyle::bsLowered;
    if (m_shape == BevelShape::bsBox)
        DrawEdge(dc, &rect, lowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    else
        DrawEdge(dc, &rect, lowered ? EDGE_ETCHED : EDGE_BUMP, BF_RECT);
}

namespace {

UINT alignmentFlags(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::taCenter:
        return DT_CENTER;
    case TextAlignment::taRightJustify:
        return DT_RIGHT;
    default:
        return DT_LEFT;
    }
}

} // namespace

void Label::SetCaption(const std::string& caption)
{
    m_caption = caption;
    adjustBounds();
    // Needed even after adjustBounds: when the new text measures the same as the old, SetBounds
    // returns early and repaints nothing.
    invalidate();
}

void Label::SetAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    adjustBounds();
}

void Label::fontChanged()
{
    Control::fontChanged();
    adjustBounds();
}

void Label::adjustBounds()
{
    if (!m_autoSize)
        return;
    // Measured at the screen's scale, rounded up to whole design pixels so that the text always fits.
    const SIZE size = measureText(pixelFont(), m_caption, DT_EXPANDTABS);
    const int dpi = Owner().Dpi();
    // Adding dpi - 1 rounds the division up. With a design dpi of 96 and a screen dpi of 120, 51
    // pixels are 40.8 design pixels: (4896 + 119) / 120 gives 41.
    const int width = (size.cx * Form::kDesignDpi + dpi - 1) / dpi;
    const int height = (size.cy * Form::kDesignDpi + dpi - 1) / dpi;
    // Right-justified text keeps its right edge. A label at 100 with width 60 that shrinks to 40
    // moves to 120.
    const int left = m_alignment == TextAlignment::taRightJustify ? Left() + Width() - width : Left();
    SetBounds(left, Top(), width, height);
}

void Label::paint(HDC dc)
{
    RECT rect = pixelBounds();
    if (!m_transparent)
        FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    const SelectObjectScope font(dc, fontHandle());
    // The text never paints its own background; m_transparent only decides whether the rectangle
    // is filled first.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Font().Color);
    DrawTextA(dc, m_caption.c_str(), static_cast<int>(m_caption.size()), &rect,
              DT_EXPANDTABS | alignmentFlags(m_alignment));
}

SpeedButton::SpeedButton(Form& owner) : Control(owner) {}

SpeedButton::~SpeedButton()
{
    // Removes the window while the members that its message handler uses still exist.
    destroyHandle();
}

void SpeedButton::SetCaption(const std::string& caption)
{
    m_caption = caption;
    if (Handle())
        SetWindowTextA(Handle(), m_caption.c_str());
    // Painting uses m_caption and not the window text, so the button must be redrawn as well.
    redraw();
}

void SpeedButton::SetFlat(bool flat)
{
    m_flat = flat;
    redraw();
}

void SpeedButton::Click()
{
    if (OnClick)
        OnClick();
}

// Caption, bounds and visibility set before this point were only stored; they take effect here.
void SpeedButton::createHandle(HWND parent)
{
    const RECT r = pixelBounds();
    m_surface.createWindow({kSpeedButtonClass}, 0, WS_CHILD | WS_CLIPSIBLINGS | (Visible() ? WS_VISIBLE : 0),
                           m_caption, r.left, r.top, r.right - r.left, r.bottom - r.top, parent);
    if (!Handle())
        throw std::runtime_error("Cannot create the button \"" + m_caption + "\"");
}

void SpeedButton::destroyHandle()
{
    m_surface.destroyWindow();
}

void SpeedButton::boundsChanged(const RECT&)
{
    const RECT r = pixelBounds();
    // No call to the form is needed: with TRUE, MoveWindow also repaints the part of the parent
    // that the button uncovers.
    if (Handle())
        MoveWindow(Handle(), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void SpeedButton::visibleChanged()
{
    if (Handle())
        ShowWindow(Handle(), Visible() ? SW_SHOWNA : SW_HIDE);
}

void SpeedButton::fontChanged()
{
    redraw();
}

void SpeedButton::redraw() const
{
    if (Handle())
        InvalidateRect(Handle(), nullptr, TRUE);
}

void SpeedButton::paintSurface(HDC dc)
{
    RECT rect{};
    GetClientRect(Handle(), &rect);
    FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
    // A pressed button is sunken. A flat one that is not pressed shows an edge only while the
    // mouse is over it.
    if (m_pressed)
        DrawEdge(dc, &rect, m_flat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
    else if (!m_flat || m_hot)
        DrawEdge(dc, &rect, m_flat ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
    RECT text = rect;
    // The caption moves one pixel right and down along with the pressed look.
    if (m_pressed)
        OffsetRect(&text, 1, 1);
    // The DC may belong to the sender of WM_PRINTCLIENT, so its font, colour and background mode
    // are put back afterwards.
    const int saved = SaveDC(dc);
    SelectObject(dc, fontHandle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Font().Color);
    DrawTextA(dc, m_caption.c_str(), static_cast<int>(m_caption.size()), &text,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    RestoreDC(dc, saved);
}

LRESULT SpeedButton::Surface::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    SpeedButton& b = m_button;
    switch (message) {
    case WM_PAINT: {
        PaintDC dc(Handle());
        b.paintSurface(dc.get());
        return 0;
    }
    case WM_PRINTCLIENT:
        b.paintSurface(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        // Reports the background as erased, because paintSurface fills the whole client area
        // itself; erasing first would only flicker.
        return 1;
    case WM_MOUSEMOVE: {
        // TrackMouseEvent reports one leave and then stops, so it is requested again each time the
        // mouse enters.
        if (!b.m_hot) {
            b.m_hot = true;
            TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, Handle(), 0};
            TrackMouseEvent(&track);
            b.redraw();
        }
        if (GetCapture() == Handle()) {
            RECT client{};
            GetClientRect(Handle(), &client);
            // While the mouse is captured, positions left of or above the button are negative. The
            // cast to short keeps the sign: 0xFFFB becomes -5, not 65531.
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            const bool inside = PtInRect(&client, at) != FALSE;
            // Dragging off the button lifts it and dragging back presses it again, so releasing
            // outside does not click.
            if (inside != b.m_pressed) {
                b.m_pressed = inside;
                b.redraw();
            }
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        b.m_hot = false;
        b.redraw();
        return 0;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double-click message. Treating it as a normal
    // press lets both presses click.
    case WM_LBUTTONDBLCLK:
        SetCapture(Handle());
        b.m_pressed = true;
        b.redraw();
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == Handle()) {
            // The state is saved and cleared first because ReleaseCapture sends WM_CAPTURECHANGED
            // at once, and that handler would otherwise see a pressed button. The click runs last,
            // so a handler that opens a dialog leaves the button drawn as released.
            const bool click = b.m_pressed;
            b.m_pressed = false;
            ReleaseCapture();
            b.redraw();
            if (click)
                b.Click();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Capture was lost to something else during a press, so the press is cancelled without a
        // click.
        if (b.m_pressed) {
            b.m_pressed = false;
            b.redraw();
        }
        return 0;
    case BM_CLICK:
        b.Click();
        return 0;
    default:
        return defaultHandler(message, wParam, lParam);
    }
}

ListBox::ListBox(Form& owner) : Control(owner) {}

ListBox::~ListBox() = default;

int ListBoxItems::Count() const
{
    // While the window exists it holds the lines; m_pending counts only without one.
    if (HWND wnd = m_owner.Handle())
        return static_cast<int>(SendMessageA(wnd, LB_GETCOUNT, 0, 0));
    return static_cast<int>(m_owner.m_pending.size());
}

std::string ListBoxItems::operator[](int index) const
{
    if (index < 0 || index >= Count())
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    HWND wnd = m_owner.Handle();
    if (!wnd)
        return m_owner.m_pending[index];
    const LRESULT length = SendMessageA(wnd, LB_GETTEXTLEN, index, 0);
    // LB_GETTEXT also writes a closing NUL, hence the extra char. The resize below removes it, and
    // a failed read gives an empty text.
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    const LRESULT copied = SendMessageA(wnd, LB_GETTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

// Returns the line's index. In a sorted list box with a window that is its sorted place; without a
// window the line goes to the end of m_pending.
int ListBoxItems::Add(const std::string& text)
{
    HWND wnd = m_owner.Handle();
    if (!wnd) {
        m_owner.m_pending.push_back(text);
        return static_cast<int>(m_owner.m_pending.size()) - 1;
    }
    const LRESULT index = SendMessageA(wnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // LB_ERR and LB_ERRSPACE are both negative.
    if (index < 0)
        throw std::runtime_error("Cannot add a line to the list");
    return static_cast<int>(index);
}

void ListBoxItems::Clear()
{
    if (HWND wnd = m_owner.Handle())
        SendMessageA(wnd, LB_RESETCONTENT, 0, 0);
    m_owner.m_pending.clear();
}

core::StringList ListBoxItems::ToList() const
{
    core::StringList lines;
    const int count = Count();
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.push_back((*this)[i]);
    return lines;
}

void ListBox::SetSorted(bool sorted)
{
    if (sorted == m_sorted)
        return;
    m_sorted = sorted;
    // LBS_SORT takes effect only when a list box is created, so the window is rebuilt with its
    // lines. Switching sorting off leaves them in the order they had.
    if (m_window)
        recreate(Items.ToList());
}

void ListBox::SetItemHeight(int height)
{
    // Kept in design pixels, because recreate and fontChanged apply it again.
    m_itemHeight = height;
    if (m_window) {
        SendMessageA(m_window.get(), LB_SETITEMHEIGHT, 0, Owner().Scaled(height));
        InvalidateRect(m_window.get(), nullptr, TRUE);
    }
}

void ListBox::createHandle(HWND)
{
    recreate(m_pending);
}

void ListBox::destroyHandle()
{
    if (!m_window)
        return;
    // The lines must be read before the window goes; a later createHandle puts them back.
    m_pending = Items.ToList();
    m_window.reset();
}

// Builds and fills a new window before it drops the old one, so a failed creation leaves the old
// list in place. `lines` may be m_pending itself, so m_pending must not be cleared before the
// lines are added.
void ListBox::recreate(const core::StringList& lines)
{
    const DWORD style = WS_CHILD | WS_VSCROLL | WS_TABSTOP | WS_CLIPSIBLINGS | LBS_NOTIFY |
                        LBS_NOINTEGRALHEIGHT | (m_sorted ? LBS_SORT : 0) | (Visible() ? WS_VISIBLE : 0);
    const RECT r = pixelBounds();
    HWND wnd =
        CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", "", style, r.left, r.top, r.right - r.left,
                        r.bottom - r.top, Owner().Handle(), nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!wnd)
        throw std::runtime_error("Cannot create the list box");
    SendMessageA(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle()), FALSE);
    // Sent after the font, because a list box takes its row height from a newly set font.
    SendMessageA(wnd, LB_SETITEMHEIGHT, 0, Owner().Scaled(m_itemHeight));
    for (const auto& line : lines)
        SendMessageA(wnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));

    bool hadFocus = false;
    if (m_window) {
        // The new window takes the old one's place among its siblings (stacking and tab order).
        hadFocus = GetFocus() == m_window.get();
        SetWindowPos(wnd, m_window.get(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Destroys the old window, which is why its focus and place were taken over first.
    m_window.reset(wnd);
    m_pending.clear();
    if (hadFocus)
        SetFocus(wnd);
}

void ListBox::boundsChanged(const RECT&)
{
    const RECT r = pixelBounds();
    if (m_window)
        MoveWindow(m_window.get(), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void ListBox::visibleChanged()
{
    if (m_window)
        ShowWindow(m_window.get(), Visible() ? SW_SHOWNA : SW_HIDE);
}

void ListBox::fontChanged()
{
    if (m_window) {
        // The list box uses the font handle without copying it, so it must get the new one before
        // SetFont or dpiChanged releases the old.
        SendMessageA(m_window.get(), WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle()), TRUE);
        SendMessageA(m_window.get(), LB_SETITEMHEIGHT, 0, Owner().Scaled(m_itemHeight));
    }
}

} // namespace platform
