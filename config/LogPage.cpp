/*
 * Shows a text log in a list box and empties it on request, after a yes/no question. Loading, the
 * Refresh button and Clear all go through Refresh, which rebuilds the cached lines, the list box,
 * its scroll width, the summary and the state of the Clear button together, so they agree. Nothing
 * waits for Apply, which succeeds at once.
 */
#include "config/LogPage.h"

#include "core/CrcList.h"
#include "core/TextNumber.h"
#include "LogIds.h"
#include "logon/ActivityLog.h"
#include "platform/SystemError.h"

#include <algorithm>

namespace config {

namespace {

// Why the log cannot be read or emptied, in the user's words.
std::string problemText(DWORD error)
{
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
        return std::string(
            "The activity log is open in another program, which lets no one else use it. Close "
            "that program, then press Refresh.");
    return "The activity log cannot be read: " + platform::systemErrorText(error);
}

} // namespace

int LogPage::TemplateId() const
{
    return IDD_LOG;
}

std::string LogPage::Title() const
{
    return "Activity log";
}

void LogPage::Load(HWND page)
{
    SetDlgItemTextA(page, IDC_LOG_PATH, (std::string("Log: ") + core::kActivityLogPath).c_str());
    Refresh(page);
}

bool LogPage::Apply(HWND)
{
    return true;
}

INT_PTR LogPage::Handle(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    switch (LOWORD(wParam)) {
    case IDC_LOG_REFRESH:
        Refresh(page);
        return TRUE;
    case IDC_LOG_CLEAR:
        if (askYesNo(page,
                     "Empty the activity log? The lines it holds are lost; Velmar starts it again at the "
                     "next logon."))
            Clear(page);
        return TRUE;
    }
    return FALSE;
}

void LogPage::Refresh(HWND page)
{
    const HWND list = GetDlgItem(page, IDC_LOG_LINES);
    // Drawing stays off while the list is emptied and refilled, so it does not flicker; turning it
    // on again does not repaint by itself, hence the InvalidateRect near the end.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    m_lines.clear();
    std::string summary;
    if (const std::optional<std::string> text = ReadActivityLog()) {
        m_lines = core::splitTextLines(*text);
        summary = core::countText(m_lines.size(), "line") + ", the newest last.";
    } else {
        // Taken before any other call can replace the thread's last error. A file or folder that
        // does not exist is normal before the first logon, so it gets a plain note and no error
        // text.
        const DWORD error = GetLastError();
        summary = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                      ? "There is no activity log yet: Velmar starts it at the next logon."
                      : problemText(error);
    }
    // Wide enough to scroll to the end of the longest line.
    const HDC dc = GetDC(list);
    // A device context from GetDC starts with the system font, so the list's own font must be
    // selected before measuring. The old one goes back before the release.
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(list, WM_GETFONT, 0, 0)));
    int widest = 0;
    for (const std::string& line : m_lines) {
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
        SIZE size{};
        GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &size);
        widest = std::max(widest, static_cast<int>(size.cx));
    }
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    SendMessageA(list, LB_SETHORIZONTALEXTENT, widest + 8, 0);
    // With no lines, size() - 1 would wrap round to a huge index.
    if (!m_lines.empty())
        SendMessageA(list, LB_SETTOPINDEX, m_lines.size() - 1, 0);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    SetDlgItemTextA(page, IDC_LOG_SUMMARY, summary.c_str());
    EnableWindow(GetDlgItem(page, IDC_LOG_CLEAR), !m_lines.empty());
}

bool LogPage::Clear(HWND page)
{
    const DWORD error = ClearActivityLog();
    Refresh(page);
    // Refresh runs first because it rewrites the summary, which the failure text below must
    // replace. A log that does not exist returns false without a message box.
    if (error == ERROR_SUCCESS || error == ERROR_FILE_NOT_FOUND)
        return error == ERROR_SUCCESS;
    const std::string text =
        error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION
            ? "The activity log is open in another program, which lets no one else use it, "
              "so it was not emptied. Close that program and try again."
            : "The activity log could not be emptied: " + platform::systemErrorText(error);
    SetDlgItemTextA(page, IDC_LOG_SUMMARY, text.c_str());
    showMessage(page, text);
    return false;
}

} // namespace config
