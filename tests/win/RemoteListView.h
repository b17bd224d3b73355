#pragma once

// Reads a list view that lives in another process, as a test driver or a screen reader does: the item
// structure and the text buffer must lie in the list view's own process, so they are placed there with
// VirtualAllocEx and read back with ReadProcessMemory.

#include "platform/Handles.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace qxtest {

// The texts of every row, `columns` cells each; nothing when the process cannot be opened or the list view
// does not answer within a few seconds.
inline std::vector<std::vector<std::string>> remoteListViewRows(HWND list, int columns)
{
    std::vector<std::vector<std::string>> rows;
    DWORD pid = 0;
    GetWindowThreadProcessId(list, &pid);
    platform::KernelHandle process(
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
    if (!process)
        return rows;
    constexpr std::size_t kTextSize = 1024;
    const std::size_t size = sizeof(LVITEMA) + kTextSize;
    void* remote = VirtualAllocEx(process.get(), nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote)
        return rows;
    auto* remoteText = static_cast<char*>(remote) + sizeof(LVITEMA);

    DWORD_PTR count = 0;
    SendMessageTimeoutA(list, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count);
    for (int row = 0; row < static_cast<int>(count); ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < columns; ++column) {
            LVITEMA item{};
            item.iSubItem = column;
            item.pszText = remoteText;
            item.cchTextMax = static_cast<int>(kTextSize);
            WriteProcessMemory(process.get(), remote, &item, sizeof item, nullptr);
            DWORD_PTR length = 0;
            SendMessageTimeoutA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(remote),
                                SMTO_ABORTIFHUNG, 5000, &length);
            std::string text(kTextSize, '\0');
            ReadProcessMemory(process.get(), remoteText, text.data(), kTextSize, nullptr);
            text.resize(std::min<std::size_t>(length, kTextSize - 1));
            cells.push_back(text);
        }
        rows.push_back(cells);
    }
    VirtualFreeEx(process.get(), remote, 0, MEM_RELEASE);
    return rows;
}

} // namespace qxtest
