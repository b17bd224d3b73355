// One redraw of the configuration program's desktop preview, as the "Desktop calendar" page does
// it on every change: the desktop composed at the screen's size by calendar's own composition
// (ComposeDesktop), then scaled to the preview by averaging (shrinkAveraged). The screen is
// 1920x1080 whatever the display; the preview is the page's (PreviewSizeFor in its 161x91
// dialog-unit box at Wine's 96 dpi: 241x136 pixels).
//
//   preview_bench [--picture=<background.bmp>] [Google Benchmark options]
#include "config/DesktopPage.h"
#include "platform/Bitmap.h"
#include "shared/RegistryEnhanced.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

std::string g_picture;
constexpr platform::ScreenSize kScreen{1920, 1080};
constexpr SIZE kPreviewBox{241, 136};

// One case per write of the "Enabled"/"Background" table: the calendar over the picture, the
// calendar alone, the picture alone.
void previewRedraw(benchmark::State& state)
{
    TCalendarSettings settings;
    settings.DefaultImage = g_picture;
    settings.ImagePos = static_cast<std::int32_t>(state.range(1));
    settings.Backgroundcolor = 0x400000;
    settings.Enabled = state.range(0) != 2;
    settings.Background = state.range(0) == 0;
    settings.FrameIT = true;
    const config::MonthImages months;
    const SIZE preview = config::PreviewSizeFor(kScreen, kPreviewBox);
    TRegistryEnhanced Reg;
    // The page keeps its canvas from one redraw to the next, and in it the placed picture while the
    // picture and its placement stay (range(2) 1: a change of colours or position); range(2) 0 places the
    // picture anew each time, as after a change of the picture or its placement.
    DesktopCanvas canvas;
    canvas.keepBackground = state.range(2) == 1;
    for (auto _ : state) {
        const platform::DibSection& desktop =
            config::ComposePreviewDesktop(Reg, settings, months, kScreen, canvas);
        const auto scaled = config::ScalePreview(desktop, preview.cx, preview.cy);
        benchmark::DoNotOptimize(scaled->image().bits());
    }
    state.SetLabel(std::to_string(preview.cx) + "x" + std::to_string(preview.cy) + " from 1920x1080");
}

// The two halves of a redraw apart: the composition at screen size, and the scaling alone.
void composeOnly(benchmark::State& state)
{
    TCalendarSettings settings;
    settings.DefaultImage = g_picture;
    settings.Enabled = true;
    settings.Background = true;
    const config::MonthImages months;
    TRegistryEnhanced Reg;
    DesktopCanvas canvas;
    for (auto _ : state)
        benchmark::DoNotOptimize(&config::ComposePreviewDesktop(Reg, settings, months, kScreen, canvas));
}

void scaleOnly(benchmark::State& state)
{
    const platform::DibSection desktop(kScreen.width, kScreen.height,
                                       state.range(0) == 8 ? core::PixelFormat::pf8bit
                                                           : core::PixelFormat::pf24bit);
    const SIZE preview = config::PreviewSizeFor(kScreen, kPreviewBox);
    for (auto _ : state)
        benchmark::DoNotOptimize(config::ScalePreview(desktop, preview.cx, preview.cy));
}

} // namespace

BENCHMARK(composeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(scaleOnly)->ArgName("bits")->Arg(24)->Arg(8)->Unit(benchmark::kMillisecond);

// range(0): 0 calendar over the picture, 1 calendar alone, 2 picture alone; range(1): placement;
// range(2): the placed picture kept (1) or placed anew (0).
BENCHMARK(previewRedraw)
    ->ArgNames({"layout", "pos", "kept"})
    ->Args({0, 3, 1})
    ->Args({0, 2, 1})
    ->Args({1, 3, 1})
    ->Args({2, 3, 1})
    ->Args({0, 3, 0})
    ->Args({0, 2, 0})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--picture=", 10) == 0)
            g_picture = argv[i] + 10;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
