#pragma once

#include "Controls.h"
#include "Handles.h"

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace platform {

// A system list view (class "SysListView32") in report view: rows of texts under columns. Rows are only
// ever appended. The window holds every text itself (no call-backs to its owner), so another program reads
// the rows with LVM_GETITEMCOUNT / LVM_GETITEMTEXTA and a buffer placed in this process.
//
// The look is set by a few flags, each of which applies at once to a list view that has its window:
// Border (a sunken client edge), ShowColumnHeaders, GridLines, RowSelect (the whole row is highlighted),
// ReadOnly (the first column's text cannot be edited in place) and ColumnClick (headers act as buttons).
class ListView : public Control {
public:
    explicit ListView(Form& owner);
    ~ListView() override;

    bool Border() const { return m_border; }
    void SetBorder(bool border);
    bool ShowColumnHeaders() const { return m_showColumnHeaders; }
    void SetShowColumnHeaders(bool show);
    bool GridLines() const { return m_gridLines; }
    void SetGridLines(bool gridLines);
    bool RowSelect() const { return m_rowSelect; }
    void SetRowSelect(bool rowSelect);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    bool ColumnClick() const { return m_columnClick; }
    void SetColumnClick(bool columnClick);

    // Appends a column; returns its index.
    int AddColumn(const std::string& caption, int width);
    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    const std::string& ColumnCaption(int index) const { return m_columns.at(index).caption; }
    // The width the window gives the column (the designed one until it has a window).
    int ColumnWidth(int index) const;
    void SetColumnWidth(int index, int width);

    // Appends a row: the first text goes into the first column, the others into the columns after it
    // (texts beyond the last column are kept but not shown). Returns the row's index.
    int AddRow(const std::vector<std::string>& cells);
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // The text the window shows in that cell; empty outside the rows and columns.
    std::string Cell(int row, int column) const;

    // Width of the area inside the border (and left of a vertical scroll bar) that the rows may fill.
    int ClientWidth() const;

    HWND Handle() const override { return m_window.get(); }

protected:
    void createHandle(HWND parent) override;
    void destroyHandle() override;
    void boundsChanged(const RECT& old) override;
    void visibleChanged() override;
    void fontChanged() override;
    void dpiChanged() override;
    bool takesFocus() const override { return true; }

private:
    struct Column {
        std::string caption;
        int width;
    };

    DWORD style() const;
    DWORD exStyle() const;
    DWORD listExStyle() const;
    // Brings the window's styles in line with the flags.
    void applyStyles();
    void insertColumn(int index);
    void insertRow(int index);

    WindowHandle m_window;
    std::vector<Column> m_columns;
    std::vector<std::vector<std::string>> m_rows;
    bool m_border = true;
    bool m_showColumnHeaders = true;
    bool m_gridLines = false;
    bool m_rowSelect = false;
    bool m_readOnly = false;
    bool m_columnClick = true;
};

// Copies `text` into the buffer of a virtual list's LVN_GETDISPINFOA or LVN_GETDISPINFOW item (`code`):
// the two forms differ only in the type of pszText, and a W list gets the text in the ANSI code page.
void giveCellText(UINT code, LVITEMA& cell, const std::string& text);

} // namespace platform
