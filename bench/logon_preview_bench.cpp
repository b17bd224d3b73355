// The "Logon" page's Preview of a large temporary folder, under Wine.
//
//   logon_preview_bench.exe WINDOWS_FOLDER AGE_DAYS REPS
//
// Makes WINDOWS_FOLDER the system's Windows folder (the "SystemRoot" value Velmar reads, in the
// throwaway prefix of scripts/logon-preview-bench.sh) and stores the settings "Windows temporary files
// older than AGE_DAYS days" with every other item off. Each repetition runs the cleaner's preview walk
// on this thread (direct), then shows the page in a modeless sheet and measures Preview from the
// press until the rows are in the list and its visible part is painted, pumping the page's messages as
// the program's loop does. Meanwhile another thread sends the page a message every 10 ms and notes how
// long the page takes to answer. Then the page's list alone: filling it again with the rows (the
// count set, the visible rows painted), against inserting the same rows one by one with their texts
// into a list view that holds them itself. Prints one line per repetition:
//   direct_ms page_ms rows max_answer_ms fill_ms insert_ms

#include "config/LogonIds.h"
#include "config/LogonPage.h"
#include "core/SettingsKeys.h"

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool setText(HKEY root, const char* key, const char* name, const std::string& value)
{
    return RegSetKeyValueA(root, key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size() + 1)) ==
           ERROR_SUCCESS;
}

bool setFlag(const char* name, DWORD value)
{
    return RegSetKeyValueA(HKEY_LOCAL_MACHINE, kSettingsKey, name, REG_DWORD, &value, sizeof value) ==
           ERROR_SUCCESS;
}

// Inserts the rows into a list view of the same place and columns that keeps its own items, each row
// with its three texts, and paints it; the time taken.
double insertRows(HWND page, HWND virtualList, const std::vector<cleaner::Removal>& removals)
{
    RECT box{};
    GetWindowRect(virtualList, &box);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&box), 2);
    const HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT,
                                      box.left, box.top, box.right - box.left, box.bottom - box.top, page,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
    for (int i = 0; i < 3; ++i) {
        LVCOLUMNA column{};
        column.mask = LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = i == 1 ? 390 : 60;
        column.iSubItem = i;
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
    const auto start = Clock::now();
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    int row = 0;
    for (const cleaner::Removal& removal : removals) {
        const std::string kind = config::LogonPage::CellText(removal, 0);
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = row++;
        item.pszText = const_cast<char*>(kind.c_str());
        const int at =
            static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
        for (int column = 1; column <= 2; ++column) {
            const std::string text = config::LogonPage::CellText(removal, column);
            LVITEMA cell{};
            cell.iSubItem = column;
            cell.pszText = const_cast<char*>(text.c_str());
            SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&cell));
        }
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    UpdateWindow(list);
    const double ms = msSince(start);
    DestroyWindow(list);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: logon_preview_bench WINDOWS_FOLDER AGE_DAYS REPS\n");
        return 2;
    }
    const std::string windows = argv[1];
    const std::string age = argv[2];
    const int reps = std::atoi(argv[3]);
    bool ok =
        setText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "SystemRoot", windows);
    for (const char* name :
         {valueName::kTelnet_History, valueName::kClear_Doc, valueName::kFind_Computer,
          valueName::kFind_Files, valueName::kIE_History, valueName::kNetwork_Conn, valueName::kRun_History,
          valueName::kNetScape_History, valueName::kNetScape_Cookies, valueName::kNSCache})
        ok = ok && setFlag(name, 0);
    ok = ok && setFlag(valueName::kTEMPWin, 1) &&
         setText(HKEY_LOCAL_MACHINE, kSettingsKey, valueName::kTEMPWin_Age, age);
    if (!ok) {
        std::fprintf(stderr, "the settings could not be written\n");
        return 1;
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    for (int rep = 0; rep < reps; ++rep) {
        std::string problem;
        const config::LogonValues values = config::ReadLogonValues(problem);
        auto start = Clock::now();
        const std::size_t directRows = config::PreviewLogonClean(values).size();
        const double directMs = msSince(start);

        config::LogonPage page;
        page.report = [](HWND, const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); };
        config::Page* pages[] = {&page};
        const HWND sheet = reinterpret_cast<HWND>(config::ShowSheet(pages, nullptr, true));
        const HWND pageWindow = PropSheet_GetCurrentPageHwnd(sheet);
        const HWND list = GetDlgItem(pageWindow, IDC_LOGON_PREVIEW_LIST);
        UpdateWindow(sheet);

        std::atomic<bool> done{false};
        std::atomic<long long> maxAnswerUs{0};
        std::thread prober([&] {
            while (!done) {
                const auto sent = Clock::now();
                DWORD_PTR result = 0;
                SendMessageTimeoutA(pageWindow, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
                const long long us =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
                if (us > maxAnswerUs)
                    maxAnswerUs = us;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        start = Clock::now();
        SendMessageA(GetDlgItem(pageWindow, IDC_LOGON_PREVIEW), BM_CLICK, 0, 0);
        do {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (!IsDialogMessageA(pageWindow, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
            }
            if (page.Busy())
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
        } while (page.Busy());
        UpdateWindow(list);
        const double pageMs = msSince(start);
        done = true;
        prober.join();
        const long long rows = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);

        SendMessageA(list, LVM_SETITEMCOUNT, 0, 0);
        UpdateWindow(list);
        start = Clock::now();
        SendMessageA(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
        const double fillMs = msSince(start);
        const double insertMs = insertRows(pageWindow, list, page.Previewed());
        DestroyWindow(sheet);
        if (static_cast<std::size_t>(rows) != directRows)
            std::fprintf(stderr, "the page shows %lld rows, the walk found %zu\n", rows, directRows);
        std::printf("%.1f %.1f %lld %.1f %.1f %.1f\n", directMs, pageMs, rows,
                    static_cast<double>(maxAnswerUs.load()) / 1000.0, fillMs, insertMs);
        std::fflush(stdout);
    }
    return 0;
}
