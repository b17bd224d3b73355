// Times InstallWallpaper under Wine at the size of the desktop it runs in: a background
// centred on a colour, the month grid laid over it, the BMP written, the desktop values and
// the wallpaper call. Also writes the calendar alone (8 bits) for the comparison with
// ImageMagick. scripts/wallpaper-bench.sh builds and runs it.
//
//   wallpaper_install_bench <background.bmp> <repetitions> <result file> <calendar file>
#include "desktop/Wallpaper.h"
#include "platform/Desktop.h"
#include "shared/RegistryEnhanced.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    CreateDirectoryA("C:\\Tollivandrian", nullptr);
    TRegistryEnhanced Reg;
    TCalendarSettings settings;
    settings.DefaultImage = argv[1];
    settings.ImagePos = 3;
    settings.Backgroundcolor = 0x400000;
    settings.Enabled = true;
    settings.Background = true;
    const int reps = std::max(1, std::atoi(argv[2]));

    std::vector<double> ms;
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    for (int i = 0; i < reps; ++i) {
        // Each call starts from a quiet desktop, as it does for a user: the desktop's own
        // reload and repaint after the previous call is over (it runs in another process,
        // and the next call's change notice would wait for it).
        Sleep(500);
        QueryPerformanceCounter(&t0);
        InstallWallpaper(Reg, settings, "c:\\Tollivandrian\\desktop.bmp");
        QueryPerformanceCounter(&t1);
        ms.push_back(1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(freq.QuadPart));
    }
    std::sort(ms.begin(), ms.end());
    // The composition and the file alone, without the desktop values and the wallpaper call.
    std::vector<double> composeMs;
    for (int i = 0; i < reps; ++i) {
        QueryPerformanceCounter(&t0);
        ComposeWallpaper(Reg, settings, settings.DefaultImage);
        QueryPerformanceCounter(&t1);
        composeMs.push_back(1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) /
                            static_cast<double>(freq.QuadPart));
    }
    std::sort(composeMs.begin(), composeMs.end());

    TCalendarSettings alone = settings;
    alone.Background = false;
    ComposeWallpaper(Reg, alone, alone.DefaultImage, argv[4]);

    const platform::ScreenSize screen = platform::screenSize();
    if (FILE* out = std::fopen(argv[3], "w")) {
        std::fprintf(out, "%d %d %.2f %.2f %.2f\n", screen.width, screen.height, ms.front(), ms[ms.size() / 2],
                     composeMs.front());
        std::fclose(out);
    }
    return 0;
}
