// Times one logon backup of a file tree, the check of the set it made, its restore to a folder, and
// the rotation that removes the set again. Built and run under Wine by scripts/backup-bench.sh, which
// compares the figures with cp -r, a plain read and rm -rf of the same tree on the Unix side.
//
//   backup_bench.exe <source folder> <backup root> [<restore folder>]
//
// Every file below the source folder goes into the set through the alternate
// file list (with unique names, so nothing is replaced). Prints one line:
//   files=<n> bytes=<n> backup_ms=<t> rotate_ms=<t> floor_ms=<t> verify_ms=<t> restore_ms=<t>
// (the last two only with a restore folder, which is left for the script to remove). floor_ms is
// the system's own CopyFileA of the same files into one folder, nothing checked or recorded: the
// least any copy of them costs on this system, for the backup and the restore to be weighed against.

#include "logon/AutoBackup.h"
#include "logon/BackupRestore.h"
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
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: backup_bench.exe <source folder> <backup root> [<restore folder>]\n");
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

    // The floor: a bare CopyFileA of each file, in a folder beside the sets that is removed again.
    const std::string floorFolder = settings.Dir + "\\~floor";
    CreateDirectoryA(floorFolder.c_str(), nullptr);
    std::vector<std::string> floorCopies;
    floorCopies.reserve(settings.AlternateFiles.size());
    for (std::size_t i = 0; i < settings.AlternateFiles.size(); ++i)
        floorCopies.push_back(floorFolder + "\\" + std::to_string(i));
    QueryPerformanceCounter(&start);
    for (std::size_t i = 0; i < settings.AlternateFiles.size(); ++i) {
        if (!CopyFileA(settings.AlternateFiles[i].c_str(), floorCopies[i].c_str(), TRUE)) {
            std::fprintf(stderr, "CopyFileA failed on %s\n", settings.AlternateFiles[i].c_str());
            return 1;
        }
    }
    const double floorMs = millisecondsSince(start);
    for (const std::string& copy : floorCopies)
        DeleteFileA(copy.c_str());
    RemoveDirectoryA(floorFolder.c_str());

    double verifyMs = -1, restoreMs = -1;
    if (argc == 4) {
        const std::vector<TBackupSetInfo> sets = ListBackupSets(settings.Dir);
        const auto contents = sets.empty() ? std::nullopt : ReadBackupSet(sets.back().Path, {}, {});
        if (!contents) {
            std::fprintf(stderr, "no set to check\n");
            return 1;
        }
        QueryPerformanceCounter(&start);
        const TVerifyReport verified = VerifyBackupSet(sets.back().Path, *contents, false);
        verifyMs = millisecondsSince(start);
        std::vector<std::size_t> every(contents->Files.size());
        for (std::size_t i = 0; i < every.size(); ++i)
            every[i] = i;
        QueryPerformanceCounter(&start);
        const TRestoreReport restored =
            RestoreFiles(PreviewRestore(sets.back().Path, *contents, every, argv[3]));
        restoreMs = millisecondsSince(start);
        if (verified.Faults != 0 || restored.Restored != contents->Files.size()) {
            std::fprintf(stderr, "the check found %zu fault(s); %zu of %zu file(s) restored\n",
                         verified.Faults, restored.Restored, contents->Files.size());
            return 1;
        }
    }

    QueryPerformanceCounter(&start);
    PrepareBackupSet(settings.Dir, 0);
    const double rotateMs = millisecondsSince(start);

    std::printf("files=%zu bytes=%llu backup_ms=%.1f rotate_ms=%.1f floor_ms=%.1f",
                settings.AlternateFiles.size(), static_cast<unsigned long long>(bytes), backupMs, rotateMs,
                floorMs);
    if (argc == 4)
        std::printf(" verify_ms=%.1f restore_ms=%.1f", verifyMs, restoreMs);
    std::printf("\n");
    return 0;
}
