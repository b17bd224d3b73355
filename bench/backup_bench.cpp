// Times one logon backup of a file tree and the rotation that removes it again.
// Built and run under Wine by scripts/backup-bench.sh, which compares the
// figures with cp -r and rm -rf of the same tree on the Unix side.
//
//   backup_bench.exe <source folder> <backup root>
//
// Every file below the source folder goes into the set through the alternate
// file list (with unique names, so nothing is replaced). Prints one line:
//   files=<n> bytes=<n> backup_ms=<t> rotate_ms=<t>

#include "logon/AutoBackup.h"
#include "logon/RunnerSettings.h"
#include "shared/RegistryEnhanced.h"

#include "TestFiles.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Every file below the folder (links as files of their own, never entered) and their bytes in all.
void collectFiles(const std::string& folder, std::vector<std::string>& files, std::uint64_t& bytes)
{
    qxtest::forEachFileBelow(folder, [&](const std::string& path, const WIN32_FIND_DATAA& found) {
        files.push_back(path);
        bytes += qxtest::foundSize(found);
    });
}

double millisecondsSince(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: backup_bench.exe <source folder> <backup root>\n");
        return 2;
    }
    TRunnerSettings settings;
    std::uint64_t bytes = 0;
    collectFiles(argv[1], settings.AlternateFiles, bytes);
    std::sort(settings.AlternateFiles.begin(), settings.AlternateFiles.end(),
              [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });
    settings.Interval = 1;
    settings.Sets = 0;
    settings.Dir = argv[2];
    settings.Alt = 1;

    // The runner lets the application handle its messages before every copy.
    auto processMessages = [] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    };

    TRegistryEnhanced Reg;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    RunAutoBackup(Reg, settings, processMessages);
    const double backupMs = millisecondsSince(start);

    QueryPerformanceCounter(&start);
    PrepareBackupSet(settings.Dir, 0);
    const double rotateMs = millisecondsSince(start);

    std::printf("files=%zu bytes=%llu backup_ms=%.1f rotate_ms=%.1f\n", settings.AlternateFiles.size(),
                static_cast<unsigned long long>(bytes), backupMs, rotateMs);
    return 0;
}
