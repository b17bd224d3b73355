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
//   plain_ms check_ms bytes max_answer_ms progress_updates direct_ms show_ms start_ms dispatch_ms
//   show_answer_ms
// (start_ms: the "Check again" call itself; dispatch_ms: the time the window thread spent handling
// messages while the worker read; show_answer_ms: the longest answer while the page was shown and made
// its first check).
//
//   filecheck_bench.exe LIST REPS pieces
//
// times the pieces of a check one by one instead, one line "name ms" each per repetition.

#include "config/FileCheckPage.h"
#include "core/Crc32.h"
#include "core/CrcList.h"
#include "logon/CRCCheck.h"
#include "logon/CrcListCheck.h"
#include "platform/FileIO.h"
#include "platform/Handles.h"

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

std::uint64_t plainRead(const std::vector<std::string>& files, std::size_t step = 1u << 20)
{
    std::vector<char> buffer(step);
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

// A read and sum loop as sumFileRange has it, with the read step as a parameter.
std::uint32_t readAndSum(const std::vector<std::string>& files, std::size_t step)
{
    std::vector<std::uint8_t> buffer(step);
    std::uint32_t all = 0;
    for (const std::string& path : files) {
        platform::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        std::uint32_t reg = 0xFFFFFFFFu;
        DWORD got = 0;
        while (ReadFile(file.get(), buffer.data(), static_cast<DWORD>(step), &got, nullptr) && got > 0)
            reg = core::crcUpdate(reg, buffer.data(), got);
        all ^= reg;
    }
    return all;
}

// Per file: a reader thread fills `count` buffers in turn while this thread sums them, handing
// them over under a slim lock with condition variables (no server call under Wine).
std::uint32_t pipelinedSlim(const std::vector<std::string>& files, std::size_t step, int count)
{
    std::vector<std::vector<std::uint8_t>> buffers(count, std::vector<std::uint8_t>(step));
    std::uint32_t all = 0;
    for (const std::string& path : files) {
        platform::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        SRWLOCK lock = SRWLOCK_INIT;
        CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
        std::vector<DWORD> got(count);
        long long filledCount = 0, usedCount = 0;
        bool end = false;
        std::thread reader([&] {
            for (long long n = 0;; ++n) {
                AcquireSRWLockExclusive(&lock);
                while (n - usedCount >= count)
                    SleepConditionVariableSRW(&changed, &lock, INFINITE, 0);
                ReleaseSRWLockExclusive(&lock);
                DWORD read = 0;
                const bool ok =
                    ReadFile(file.get(), buffers[n % count].data(), static_cast<DWORD>(step), &read, nullptr);
                AcquireSRWLockExclusive(&lock);
                got[n % count] = read;
                if (!ok || read == 0)
                    end = true;
                else
                    ++filledCount;
                ReleaseSRWLockExclusive(&lock);
                WakeAllConditionVariable(&changed);
                if (!ok || read == 0)
                    return;
            }
        });
        std::uint32_t reg = 0xFFFFFFFFu;
        for (long long n = 0;; ++n) {
            AcquireSRWLockExclusive(&lock);
            while (filledCount <= n && !end)
                SleepConditionVariableSRW(&changed, &lock, INFINITE, 0);
            const bool have = filledCount > n;
            ReleaseSRWLockExclusive(&lock);
            if (!have)
                break;
            reg = core::crcUpdate(reg, buffers[n % count].data(), got[n % count]);
            AcquireSRWLockExclusive(&lock);
            ++usedCount;
            ReleaseSRWLockExclusive(&lock);
            WakeAllConditionVariable(&changed);
        }
        reader.join();
        all ^= reg;
    }
    return all;
}

// One reader thread for the whole list: it opens each file in turn and fills `count` buffers of
// `step` bytes in a ring while this thread sums them; a buffer of 0 bytes ends a file. Handed over
// under a slim lock with condition variables. What a reader that outlives the files would give.
std::uint32_t pipelinedOneReader(const std::vector<std::string>& files, std::size_t step, int count)
{
    std::vector<std::vector<std::uint8_t>> buffers(count, std::vector<std::uint8_t>(step));
    std::vector<DWORD> got(count);
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;
    long long filled = 0, used = 0;
    std::thread reader([&] {
        long long n = 0;
        auto hand = [&](DWORD bytes) {
            AcquireSRWLockExclusive(&lock);
            got[n % count] = bytes;
            ++filled;
            ReleaseSRWLockExclusive(&lock);
            WakeAllConditionVariable(&changed);
            ++n;
        };
        for (const std::string& path : files) {
            platform::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
            for (;;) {
                AcquireSRWLockExclusive(&lock);
                while (n - used >= count)
                    SleepConditionVariableSRW(&changed, &lock, INFINITE, 0);
                ReleaseSRWLockExclusive(&lock);
                DWORD read = 0;
                if (!ReadFile(file.get(), buffers[n % count].data(), static_cast<DWORD>(step), &read,
                              nullptr))
                    read = 0;
                hand(read);
                if (read == 0)
                    break;
            }
        }
    });
    std::uint32_t all = 0, reg = 0xFFFFFFFFu;
    std::size_t ended = 0;
    for (long long n = 0; ended < files.size(); ++n) {
        AcquireSRWLockExclusive(&lock);
        while (filled <= n)
            SleepConditionVariableSRW(&changed, &lock, INFINITE, 0);
        const DWORD bytes = got[n % count];
        ReleaseSRWLockExclusive(&lock);
        if (bytes == 0) {
            all ^= reg;
            reg = 0xFFFFFFFFu;
            ++ended;
        } else {
            reg = core::crcUpdate(reg, buffers[n % count].data(), bytes);
        }
        AcquireSRWLockExclusive(&lock);
        ++used;
        ReleaseSRWLockExclusive(&lock);
        WakeAllConditionVariable(&changed);
    }
    reader.join();
    return all;
}

void pieces(const std::string& listPath, const std::vector<std::string>& files, int reps)
{
    const char* names[] = {"table", "slice-by-16", "carry-less multiplication",
                           "carry-less multiplication on 256-bit vectors"};
    std::printf("checksum path: %s\n", names[static_cast<int>(core::crcFastestPath())]);
    for (int rep = 0; rep < reps; ++rep) {
        auto time = [](const char* name, auto&& what) {
            const auto start = Clock::now();
            what();
            std::printf("%s %.1f\n", name, msSince(start));
        };
        std::uint64_t bytes = 0;
        time("read_1M", [&] { bytes = plainRead(files); });
        time("read_256K", [&] { plainRead(files, 256u << 10); });
        time("read_4M", [&] { plainRead(files, 4u << 20); });
        time("crc_memory_1M", [&] {
            std::vector<std::uint8_t> buffer(1u << 20, 0x5A);
            std::uint32_t reg = 0;
            for (std::uint64_t done = 0; done < bytes; done += buffer.size())
                reg = core::crcUpdate(reg, buffer.data(), buffer.size());
            if (reg == 1)
                std::printf("!");
        });
        time("find_open_close", [&] {
            for (const std::string& path : files) {
                directoryFileSize(path);
                platform::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
            }
        });
        time("sum_1M", [&] { readAndSum(files, 1u << 20); });
        time("velmar_files", [&] {
            TCRCCheck crc;
            for (const std::string& path : files)
                sumListedFile(crc, path);
        });
        time("sum_file_range", [&] {
            for (const std::string& path : files) {
                platform::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
                sumFileRange(file.get(), directoryFileSize(path), 1, 0xFFFFFFFFu);
            }
        });
        time("sum_256K", [&] { readAndSum(files, 256u << 10); });
        time("sum_128K", [&] { readAndSum(files, 128u << 10); });
        time("sum_4M", [&] { readAndSum(files, 4u << 20); });
        time("two_threads_512K_x3", [&] { pipelinedSlim(files, 512u << 10, 3); });
        std::uint32_t oneThreadSum = 0, piped = 0;
        time("one_reader_1M_x4", [&] { piped = pipelinedOneReader(files, 1u << 20, 4); });
        time("read_ahead", [&] {
            FileReadAhead ahead(files, 1);
            for (std::size_t i = 0; i < files.size(); ++i)
                ahead.sumNext(0xFFFFFFFFu);
        });
        time("read_ahead_sizes_first", [&] {
            FileReadAhead ahead(files, 1);
            for (const std::string& path : files)
                directoryFileSize(path);
            for (std::size_t i = 0; i < files.size(); ++i)
                ahead.sumNext(0xFFFFFFFFu);
        });
        time("one_reader_256K_x8", [&] { pipelinedOneReader(files, 256u << 10, 8); });
        oneThreadSum = readAndSum(files, 1u << 20);
        if (piped != oneThreadSum)
            std::printf("one reader: the sums differ from one thread's\n");
        time("thread_start_join", [&] {
            for (std::size_t i = 0; i < files.size(); ++i)
                std::thread([] {}).join();
        });
        // Wall time and the thread's own processor time of the check, here and on a thread of its own
        // as the page runs it.
        auto check = [&] {
            const auto start = Clock::now();
            TCRCCheck crc;
            checkCrcList(listPath, crc, [](const CrcCheckProgress&) { return true; });
            const double wall = msSince(start);
            FILETIME created, ended, kernel, user;
            GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
            auto ms = [](FILETIME t) {
                return (std::uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime) / 1e4;
            };
            return std::pair(wall, ms(kernel) + ms(user));
        };
        FILETIME created, ended, kernel, user;
        GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
        const double before = (std::uint64_t(kernel.dwHighDateTime) << 32 | kernel.dwLowDateTime) / 1e4 +
                              (std::uint64_t(user.dwHighDateTime) << 32 | user.dwLowDateTime) / 1e4;
        const auto [wall, cpu] = check();
        std::printf("observed_check %.1f\nobserved_check_cpu %.1f\n", wall, cpu - before);
        std::pair<double, double> onThread;
        const auto start = Clock::now();
        std::thread([&] { onThread = check(); }).join();
        std::printf("observed_check_on_a_thread %.1f\nobserved_check_on_a_thread_inside %.1f\n"
                    "observed_check_on_a_thread_cpu %.1f\n",
                    msSince(start), onThread.first, onThread.second);
        std::fflush(stdout);
    }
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
    if (argc > 3 && std::string(argv[3]) == "pieces") {
        pieces(listPath, files, reps);
        return 0;
    }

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
        // The probe goes to a window of the page's thread that exists before the sheet, so that showing
        // the page (its list filled, its first check started) is measured too.
        const HWND probed =
            CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        std::atomic<bool> done{false};
        std::atomic<bool> proberEnded{false};
        std::atomic<long long> maxAnswerUs{0};
        const bool probe = std::getenv("QX_BENCH_NO_PROBE") == nullptr;
        std::thread prober([&] {
            while (probe && !done) {
                const auto sent = Clock::now();
                DWORD_PTR result = 0;
                SendMessageTimeoutA(probed, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
                const long long us =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
                if (us > maxAnswerUs)
                    maxAnswerUs = us;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            proberEnded = true;
        });
        start = Clock::now();
        const HWND sheet = reinterpret_cast<HWND>(config::ShowSheet(pages, nullptr, true));
        const HWND pageWindow = PropSheet_GetCurrentPageHwnd(sheet);
        const double showMs = msSince(start);
        int progressUpdates = 0;
        LRESULT lastPos = -1;
        double dispatchMs = 0;
        auto pump = [&] {
            MSG msg;
            const auto handling = Clock::now();
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (!IsDialogMessageA(pageWindow, &msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
            }
            dispatchMs += msSince(handling);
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
        const double showAnswerMs = static_cast<double>(maxAnswerUs.exchange(0)) / 1000.0;
        progressUpdates = 0;
        dispatchMs = 0;
        start = Clock::now();
        page.Check(pageWindow);
        const double startMs = msSince(start);
        while (page.Busy())
            pump();
        const double checkMs = msSince(start);
        // A probe sent just before the end is answered too: the window keeps handling messages until
        // the prober is gone (otherwise the probe would wait out its timeout and count as an answer).
        done = true;
        while (!proberEnded) {
            pump();
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        prober.join();
        DestroyWindow(sheet);
        DestroyWindow(probed);
        std::printf("%.1f %.1f %llu %.1f %d %.1f %.1f %.1f %.1f %.1f\n", plainMs, checkMs,
                    static_cast<unsigned long long>(bytes), static_cast<double>(maxAnswerUs.load()) / 1000.0,
                    progressUpdates, directMs, showMs, startMs, dispatchMs, showAnswerMs);
        std::fprintf(stderr, "show and first check %.1f ms\n", firstCheckMs);
        std::fflush(stdout);
    }
    return 0;
}
