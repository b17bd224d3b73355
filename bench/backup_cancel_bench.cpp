// How long a stop takes to land in the middle of a large file, as "Back up now" stops: the backup runs
// on a worker thread with a Monitor whose OnBytes answers the stop flag; the main thread raises the flag
// once a given share of the file is copied and times how long the worker takes to return, and then the
// removal of the unfinished set that the page makes. Built and run under Wine by
// scripts/backup-cancel-bench.sh.
//
//   backup_cancel_bench.exe <file> <backup root> <stop after MB> <repetitions>
//
// Prints one line per repetition: copied_mb=<n> seen_ms=<t> stop_ms=<t> remove_ms=<t>: the time from the
// flag to the copy noticing it (no byte is copied after that), to the backup's return (the part of the
// file copied so far is deleted on the way), and then the removal of the set; total_ms from the start
// of the backup to its return (with a stop past the file's end: the time of the whole copy).

#include "logon/AutoBackup.h"
#include "logon/BackupSets.h"
#include "logon/RunnerSettings.h"
#include "shared/RegistryEnhanced.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

double nowMs()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: backup_cancel_bench.exe <file> <backup root> <stop after MB> <reps>\n");
        return 2;
    }
    TRunnerSettings settings;
    settings.Interval = 1;
    settings.Sets = 100;
    settings.Dir = argv[2];
    settings.Alt = 1;
    settings.AlternateFiles = {argv[1]};
    const std::uint64_t stopAfter = std::strtoull(argv[3], nullptr, 10) * 1024 * 1024;
    const int reps = std::atoi(argv[4]);

    for (int rep = 0; rep < reps; ++rep) {
        std::atomic<bool> stop{false};
        std::atomic<std::uint64_t> copied{0};
        std::atomic<bool> done{false};
        std::atomic<double> seen{0.0};
        std::string set;
        TBackupMonitor monitor;
        monitor.OnBytes = [&](std::uint64_t bytes) {
            copied += bytes;
            if (!stop)
                return true;
            if (seen == 0.0)
                seen = nowMs();
            return false;
        };
        const double started = nowMs();
        std::thread worker([&] {
            TRegistryEnhanced Reg;
            set = RunBackup(Reg, settings, nullptr, &monitor);
            done = true;
        });
        while (copied < stopAfter && !done)
            Sleep(1);
        const double stopped = nowMs();
        stop = true;
        worker.join();
        const double landed = nowMs();
        RemoveBackupSet(set);
        const double removed = nowMs();
        std::printf("copied_mb=%.0f stopped=%d seen_ms=%.2f stop_ms=%.2f remove_ms=%.2f total_ms=%.2f\n",
                    static_cast<double>(copied) / (1024 * 1024), monitor.Stopped ? 1 : 0,
                    monitor.Stopped ? seen - stopped : 0.0, landed - stopped, removed - landed, landed - started);
        std::fflush(stdout);
    }
    return 0;
}
