// The "File check" page's statuses against a plain read of the same files, under Wine.
//
//   filecheck_bench.exe LIST REPS
//
// LIST is a checksum list of the files to check. Each repetition reads every listed file once in
// 1 MiB steps (the plain read), runs Velmar's check of the list on this thread (direct), then shows
// the page in a modeless sheet, lets its first check and first paint end, and measures "Check again"
// with the page on the screen, pumping its messages as the program's loop does. Meanwhile another
// thread sends the page a message every 10 ms and notes how long the page takes to answer: the
// window must keep answering, and so repainting, while the worker reads (QX_BENCH_NO_PROBE=1 leaves
// that out). Prints one line per repetition:
//   plain_ms check_ms bytes max_answer_ms progress_updates direct_ms show_ms

#include "config/FileCheckPage.h"
#include "core/CrcList.h"
#include "platform/FileIO.h"
#include "platform/Handles.h"
#include "runner/CRCCheck.h"
#include "runner/CrcListCheck.h"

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

std::uint64_t plainRead(const std::vector<std::string>& files)
{
    std::vector<char> buffer(1u << 20);
    std::uint64_t total = 0;
    for (const std::string& path : files) {
        platform::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file)
            continue;
        DWORD got = 0;
        while (ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) &&
               got > 0)
            total += got;
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: filecheck_bench LIST REPS\n");
        return 2;
    }
    const std::string listPath = argv[1];
    const int reps = std::atoi(argv[2]);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    std::vector<std::string> files;
    for (const std::string& line : core::splitTextLines(platform::readAll(listPath).value_or("")))
        files.push_back(core::splitCrcEntry(line).path);

    for (int rep = 0; rep < reps; ++rep) {
        auto start = Clock::now();
        const std::uint64_t bytes = plainRead(files);
        const double plainMs = msSince(start);

        start = Clock::now();
        {
            TCRCCheck crc;
            checkCrcList(listPath, crc, [](const CrcCheckProgress&) { return true; });
        }
        const double directMs = msSince(start);

        config::FileCheckPage page(listPath);
        config::Page* pages[] = {&page};
        start = Clock::now();
        const HWND sheet = reinterpret_cast<HWND>(config::ShowSheet(pages, nullptr, true));
        const HWND pageWindow = PropSheet_GetCurrentPageHwnd(sheet);
        const double showMs = msSince(start);

        std::atomic<bool> done{false};
        std::atomic<long long> maxAnswerUs{0};
        const bool probe = std::getenv("QX_BENCH_NO_PROBE") == nullptr;
        std::thread prober([&] {
            while (probe && !done) {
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
        int progressUpdates = 0;
        LRESULT lastPos = -1;
        auto pump = [&] {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (!IsDialogMessageA(pageWindow, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
            }
            const LRESULT pos = SendDlgItemMessageA(pageWindow, 5003, PBM_GETPOS, 0, 0);
            if (pos != lastPos) {
                lastPos = pos;
                ++progressUpdates;
            }
            if (page.Busy())
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
        };
        // The check that showing the page starts, with the page's first paint; then the check that
        // is measured, of the page as it stands on the screen.
        while (page.Busy())
            pump();
        const double firstCheckMs = msSince(start);
        progressUpdates = 0;
        maxAnswerUs = 0;
        start = Clock::now();
        page.Check(pageWindow);
        while (page.Busy())
            pump();
        const double checkMs = msSince(start);
        done = true;
        prober.join();
        DestroyWindow(sheet);
        std::printf("%.1f %.1f %llu %.1f %d %.1f %.1f\n", plainMs, checkMs,
                    static_cast<unsigned long long>(bytes), static_cast<double>(maxAnswerUs.load()) / 1000.0,
                    progressUpdates, directMs, showMs);
        std::fprintf(stderr, "show and first check %.1f ms\n", firstCheckMs);
        std::fflush(stdout);
    }
    return 0;
}
