// The pixel passes of the wallpaper against a memcpy of the same 24-bit frame: the fill of
// a fresh image, the centred copy, tiling, the keyed overlay of the 8-bit calendar and the
// 8-to-24-bit expansion. Prints milliseconds (best of the repetitions) and the ratio to
// memcpy (thread CPU time). Native, no dependencies: scripts/wallpaper-bench.sh builds and runs it.
#include "core/PixelImage.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace core;

namespace {

// The thread's CPU time, so that a machine shared with other work does not count its
// waits against a pass.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double bestMs(int reps, const std::function<void()>& setup, const std::function<void()>& pass)
{
    double best = 1e30;
    for (int i = 0; i < reps; ++i) {
        setup();
        const double t0 = cpuMs();
        pass();
        best = std::min(best, cpuMs() - t0);
    }
    return best;
}

void frame(int w, int h, int reps)
{
    Image screen(w, h, PixelFormat::pf24bit);
    Image picture(w, h, PixelFormat::pf24bit);
    fillRect(picture, {0, 0, w, h}, rgb(10, 20, 30));
    Image tile(w / 8 + 1, h / 8 + 1, PixelFormat::pf24bit);
    Image overlay(w, h, PixelFormat::pf8bit);
    fillRect(overlay, {0, 0, w, h}, kBlack);
    // A month grid's worth of non-key pixels: the band and some text-sized blocks.
    fillRect(overlay, {10, 10, 220, 51}, 0x808080);
    for (int i = 0; i < 42; ++i)
        fillRect(overlay, {10 + (i % 7) * 30 + 10, 60 + (i / 7) * 30, 10 + (i % 7) * 30 + 20, 70 + (i / 7) * 30},
                 0xC0C0C0);
    // The worst case for the expansion, not a wallpaper's: no two neighbours share an index.
    Image noise(w, h, PixelFormat::pf8bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            noise.row(y)[x] = static_cast<std::uint8_t>(x * 31 + y * 7);
    std::vector<std::uint8_t> from(screen.byteSize(), 1), to(screen.byteSize(), 2);
    auto fresh = [&] { std::memset(screen.bits(), 0xFF, screen.byteSize()); };
    auto none = [] {};

    const double copy = bestMs(reps, none, [&] { std::memcpy(to.data(), from.data(), from.size()); });
    struct Pass {
        const char* name;
        std::function<void()> setup, run;
    };
    const Pass passes[] = {
        {"fill (flood fill of the fresh image)", fresh, [&] { floodFill(screen, 1, 1, kBlack, kBlack); }},
        {"centre copy (screen-sized picture)", fresh,
         [&] {
             const Point at = centredOrigin(picture.width(), picture.height(), w, h);
             copyImage(picture, screen, at.x, at.y);
         }},
        {"tile (8 x 8 tiles)", fresh, [&] { tileImage(tile, screen); }},
        {"keyed copy (8-bit calendar over 24 bits)", none, [&] { keyedCopy(overlay, screen); }},
        {"8-to-24-bit expansion", none, [&] { copyImage(overlay, screen, 0, 0); }},
    };
    const Pass worst = {"8-to-24-bit expansion of noise (no goal)", none,
                        [&] { copyImage(noise, screen, 0, 0); }};
    std::printf("frame %dx%d, 24 bits, %.1f MB: memcpy %.2f ms\n", w, h, screen.byteSize() / 1e6, copy);
    for (const Pass& p : passes) {
        const double ms = bestMs(reps, p.setup, p.run);
        std::printf("  %-42s %7.2f ms  %5.2fx memcpy%s\n", p.name, ms, ms / copy, ms / copy <= 2.0 ? "" : "  (over 2x)");
    }
    const double ms = bestMs(reps, worst.setup, worst.run);
    std::printf("  %-42s %7.2f ms  %5.2fx memcpy\n", worst.name, ms, ms / copy);
}

} // namespace

int main()
{
    frame(1920, 1080, 15);
    frame(3840, 2160, 9);
    return 0;
}
