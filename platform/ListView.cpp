/*
 * Keeps a report list's columns, rows and look flags in the object and mirrors them into a system
 * window while one exists. Columns and rows added before then wait in m_columns and m_rows, and
 * createHandle replays them; later additions go to both places. The setters store a flag and leave
 * it to applyStyles to push it to the window. destroyHandle copies the window's column widths
 * back, so a window created afterwards starts with them. Stored widths are unscaled and pass
 * through the owner's Scaled and Unscaled on the way to and from the window.
 */
#include "ListView.h"

#include "Form.h"
#include "WideText.h"

#include <commctrl.h>

#include <stdexcept>

namespace platform {

namespace {

// The mask sent with LVM_SETEXTENDEDLISTVIEWSTYLE: a bit named here but absent from listExStyle()
// is cleared, and bits outside it stay as they are. A style added to listExStyle() must be added
// here too, or it never reaches the window.
constexpr DWORD kOwnListExStyles = LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;

void registerListViewClass()
{
    // A static local, so the registration runs once however many lists are created.
    static const bool registered = [] {
        INITCOMMONCONTROLSEX init{sizeof init, ICC_LISTVIEW_CLASSES};
        return InitCommonControlsEx(&init) != FALSE;
    }();
    (void)registered;
}

} // namespace

ListView::ListView(Form& owner) : Control(owner) {}

ListView::~ListView() = default;

// Three flags are stored in the opposite sense to their style bits. With the default flags
// (headers shown, not read-only, clickable headers) only LVS_EDITLABELS is added.
DWORD ListView::style() const
{
    return WS_CHILD | WS_TABSTOP | WS_CLIPSIBLINGS | LVS_REPORT | LVS_SHOWSELALWAYS |
           (m_showColumnHeaders ? 0 : LVS_NOCOLUMNHEADER) | (m_readOnly ? 0 : LVS_EDITLABELS) |
           (m_columnClick ? 0 : LVS_NOSORTHEADER) | (Visible() ? WS_VISIBLE : 0);
}

DWORD ListView::exStyle() const
{
    return m_border ? WS_EX_CLIENTEDGE : 0;
}

DWORD ListView::listExStyle() const
{
    // Double-buffered: rows drawn off screen, so a list that fills or scrolls does not flicker.
    return (m_gridLines ? LVS_EX_GRIDLINES : 0) | (m_rowSelect ? LVS_EX_FULLROWSELECT : 0) |
           LVS_EX_DOUBLEBUFFER;
}

void ListView::applyStyles()
{
    HWND wnd = m_window.get();
    // Without a window the stored flag is enough: createHandle builds the styles from the same
    // functions.
    if (!wnd)
        return;
    // Only these bits are replaced, so those the system maintains, such as WS_VISIBLE, survive.
    // Turning ReadOnly on makes style() omit LVS_EDITLABELS, which clears that bit alone.
    constexpr DWORD kOwnStyles = LVS_NOCOLUMNHEADER | LVS_EDITLABELS | LVS_NOSORTHEADER;
    const auto current = static_cast<DWORD>(GetWindowLongA(wnd, GWL_STYLE));
    SetWindowLongA(wnd, GWL_STYLE, static_cast<LONG>((current & ~kOwnStyles) | (style() & kOwnStyles)));
    const auto currentEx = static_cast<DWORD>(GetWindowLongA(wnd, GWL_EXSTYLE));
    SetWindowLongA(wnd, GWL_EXSTYLE, static_cast<LONG>((currentEx & ~WS_EX_CLIENTEDGE) | exStyle()));
    SendMessageA(wnd, LVM_SETEXTENDEDLISTVIEWSTYLE, kOwnListExStyles, listExStyle());
    // The system caches the frame; SWP_FRAMECHANGED makes it recompute the client area, without
    // which a changed border would not show.
    SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(wnd, nullptr, TRUE);
}

void ListView::SetBorder(bool border)
{
    m_border = border;
    applyStyles();
}

void ListView::SetShowColumnHeaders(bool show)
{
    m_showColumnHeaders = show;
    applyStyles();
}

void ListView::SetGridLines(bool gridLines)
{
    m_gridLines = gridLines;
    applyStyles();
}

void ListView::SetRowSelect(bool rowSelect)
{
    m_rowSelect = rowSelect;
    applyStyles();
}

void ListView::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    applyStyles();
}

void ListView::SetColumnClick(bool columnClick)
{
    m_columnClick = columnClick;
    applyStyles();
}

// Needs a window and an index already present in m_columns.
void ListView::insertColumn(int index)
{
    Column& column = m_columns[index];
    LVCOLUMNA lvc{};
    lvc.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    lvc.pszText = column.caption.data();
    lvc.cx = Owner().Scaled(column.width);
    lvc.iSubItem = index;
    if (SendMessageA(m_window.get(), LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&lvc)) < 0)
        throw std::runtime_error("Cannot add the column \"" + column.caption + "\"");
}

int ListView::AddColumn(const std::string& caption, int width)
{
    m_columns.push_back({caption, width});
    const int index = ColumnCount() - 1;
    if (m_window)
        insertColumn(index);
    return index;
}

int ListView::ColumnWidth(int index) const
{
    // The user may have dragged the header divider, so the window's width takes precedence over
    // the stored one.
    if (m_window)
        return Owner().Unscaled(static_cast<int>(SendMessageA(m_window.get(), LVM_GETCOLUMNWIDTH, index, 0)));
    return m_columns.at(index).width;
}

void ListView::SetColumnWidth(int index, int width)
{
    // A bad index throws here, before the window is touched.
    m_columns.at(index).width = width;
    if (m_window)
        SendMessageA(m_window.get(), LVM_SETCOLUMNWIDTH, index, MAKELPARAM(Owner().Scaled(width), 0));
}

void ListView::insertRow(int index)
{
    std::vector<std::string>& cells = m_rows[index];
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = index;
    // A row without cells is still inserted, with an empty text, so that window rows and m_rows
    // keep the same numbering.
    item.pszText = const_cast<char*>(cells.empty() ? "" : cells[0].c_str());
    const LRESULT at = SendMessageA(m_window.get(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    if (at < 0)
        throw std::runtime_error("Cannot add a row to the list");
    // Starts at 1 because the item itself carries the first column's text.
    for (std::size_t column = 1; column < cells.size(); ++column) {
        LVITEMA sub{};
        sub.iSubItem = static_cast<int>(column);
        sub.pszText = cells[column].data();
        SendMessageA(m_window.get(), LVM_SETITEMTEXTA, at, reinterpret_cast<LPARAM>(&sub));
    }
}

int ListView::AddRow(const std::vector<std::string>& cells)
{
    m_rows.push_back(cells);
    const int index = RowCount() - 1;
    if (m_window) {
        try {
            insertRow(index);
        } catch (...) {
            // A refused row is taken out again, so RowCount() does not run ahead of the window.
            m_rows.pop_back();
            throw;
        }
    }
    return index;
}

std::string ListView::Cell(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 0)
        return {};
    if (!m_window) {
        const auto& cells = m_rows[row];
        return column < static_cast<int>(cells.size()) ? cells[column] : std::string();
    }
    // Read back from the window, as another program would: what it shows is what counts.
    std::string text(1024, '\0');
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text.data();
    // The size includes the terminating null, so at most 1023 characters of a cell come back.
    item.cchTextMax = static_cast<int>(text.size());
    const LRESULT length =
        SendMessageA(m_window.get(), LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

int ListView::ClientWidth() const
{
    // An estimate without any scroll bar: with SM_CXEDGE at 2, a bordered width of 200 gives 196.
    if (!m_window)
        return Width() - (m_border ? 2 * GetSystemMetrics(SM_CXEDGE) : 0);
    RECT rect{};
    GetClientRect(m_window.get(), &rect);
    return Owner().Unscaled(rect.right - rect.left);
}

void ListView::createHandle(HWND parent)
{
    registerListViewClass();
    const RECT r = pixelBounds();
    HWND wnd = CreateWindowExA(exStyle(), WC_LISTVIEWA, "", style(), r.left, r.top, r.right - r.left,
                               r.bottom - r.top, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!wnd)
        throw std::runtime_error("Cannot create the list view");
    // Ownership is taken before the steps below, so the window is still released if adding a
    // column or row throws.
    m_window.reset(wnd);
    SendMessageA(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle()), FALSE);
    SendMessageA(wnd, LVM_SETEXTENDEDLISTVIEWSTYLE, kOwnListExStyles, listExStyle());
    // Columns must precede rows, since the control accepts a subitem's text only for a column that
    // exists.
    for (int i = 0; i < ColumnCount(); ++i)
        insertColumn(i);
    for (int i = 0; i < RowCount(); ++i)
        insertRow(i);
}

void ListView::destroyHandle()
{
    if (!m_window)
        return;
    // Must run before the reset, while ColumnWidth still reads from the window.
    for (int i = 0; i < ColumnCount(); ++i)
        m_columns[i].width = ColumnWidth(i);
    m_window.reset();
}

void ListView::boundsChanged(const RECT&)
{
    const RECT r = pixelBounds();
    if (m_window)
        MoveWindow(m_window.get(), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void ListView::visibleChanged()
{
    // SW_SHOWNA shows the list without activating it. With no window yet, style() picks up the
    // visibility at creation.
    if (m_window)
        ShowWindow(m_window.get(), Visible() ? SW_SHOWNA : SW_HIDE);
}

void ListView::fontChanged()
{
    if (m_window)
        SendMessageA(m_window.get(), WM_SETFONT, reinterpret_cast<WPARAM>(fontHandle()), TRUE);
}

void ListView::dpiChanged()
{
    Control::dpiChanged();
    // The control holds widths in pixels of the old scale, so each is computed afresh from its
    // unscaled value, which also avoids accumulating rounding.
    if (m_window)
        for (int i = 0; i < ColumnCount(); ++i)
            SendMessageA(m_window.get(), LVM_SETCOLUMNWIDTH, i,
                         MAKELPARAM(Owner().Scaled(m_columns[i].width), 0));
}

// Any code other than LVN_GETDISPINFOA is treated as the wide form. The caller must pass a cell
// whose pszText points to a writable buffer of cchTextMax characters.
void giveCellText(UINT code, LVITEMA& cell, const std::string& text)
{
    if (code == LVN_GETDISPINFOA) {
        // Cuts the text to fit and ends it with a null: "Monday" with cchTextMax 5 becomes "Mond".
        lstrcpynA(cell.pszText, text.c_str(), cell.cchTextMax);
        return;
    }
    const std::wstring wide = widen(text);
    lstrcpynW(reinterpret_cast<wchar_t*>(cell.pszText), wide.c_str(), cell.cchTextMax);
}

} // namespace platform
