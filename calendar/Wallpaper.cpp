#include "calendar/Wallpaper.h"

#include "calendar/MonthGrid.h"
#include "platform/Bitmap.h"
#include "platform/Desktop.h"
#include "platform/Regional.h"
#include "shared/RegistryEnhanced.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// The month's background with "ImageShift" on: the value "Image_" and the month in two
// digits. A missing value gives an empty name (no background); an integer its decimal
// text; an error leaves the name as it was.
std::string shiftedImageFile(TRegistryEnhanced& Reg, const std::string& imageFile)
{
    try {
        char name[16];
        std::snprintf(name, sizeof name, "%s%02d", valueName::kImagePrefix,
                      core::decodeDate(platform::now()).month);
        Reg.RootKey = hkLocalMachine;
        Reg.Key = kCalendarKey;
        core::Variant stored;
        Reg.ReadValue(name, stored);
        return stored.text();
    } catch (const std::exception&) {
        return imageFile;
    }
}

// The screen-sized picture with the background laid on it (black without a picture). The
// background file is let go before this returns, so it may be the very file written next.
std::unique_ptr<platform::DibSection> placedBackground(const TCalendarSettings& settings,
                                                       const std::string& imageFile,
                                                       platform::ScreenSize screenSize)
{
    // The reader gives 24 bits for every depth below 32, which stays as it is.
    const std::optional<platform::BitmapFile> loaded = platform::loadBitmapFile(imageFile);
    core::Image black;
    if (!loaded || loaded->image().empty()) {
        black = core::Image(screenSize.width, screenSize.height, core::PixelFormat::pf24bit);
        core::floodFill(black, 1, 1, core::kBlack, core::kBlack);
    }
    const core::Image& background = black.empty() ? loaded->image() : black;
    auto screen =
        std::make_unique<platform::DibSection>(screenSize.width, screenSize.height, background.format());
    PlaceBackground(background, *screen, settings.ImagePos,
                    platform::resolveColour(settings.Backgroundcolor));
    return screen;
}

} // namespace

void PlaceBackground(const core::Image& background, platform::DibSection& screen, int mode,
                     core::Colour margin)
{
    switch (mode) {
    case static_cast<int>(TImagePos::ipTile):
        core::tileImage(background, screen.image());
        break;
    case static_cast<int>(TImagePos::ipStretch):
        platform::stretchImage(background, screen);
        break;
    case static_cast<int>(TImagePos::ipCentre):
        core::centreImage(background, screen.image(), margin);
        break;
    default:
        break;
    }
}

void ComposeWallpaper(TRegistryEnhanced& Reg, const TCalendarSettings& settings, std::string imageFile,
                      const std::string& outputPath)
{
    if (settings.ImageShift)
        imageFile = shiftedImageFile(Reg, imageFile);

    const platform::ScreenSize screenSize = platform::screenSize();
    const std::unique_ptr<platform::DibSection> screen = placedBackground(settings, imageFile, screenSize);
    // The grid is drawn in every case, whether the file will show it or not.
    const core::MonthGridContent grid = MonthGridContentFor(Reg, settings);

    if (settings.Enabled && settings.Background) {
        // Laid over the picture, the screen-sized calendar changes only where its grid
        // reaches: everything else is black, its key colour. So only the part from the
        // top-left corner to the grid's far edges is drawn, with a margin that keeps the
        // bottom-left pixel, which gives the key, black as it is on the whole screen.
        constexpr int kMargin = 16;
        const core::Rect extent = MonthGridExtent(grid, settings.Left, settings.Top);
        platform::DibSection calendar(std::max(1, std::min(extent.right + kMargin, screenSize.width)),
                                      std::max(1, std::min(extent.bottom + kMargin, screenSize.height)),
                                      core::PixelFormat::pf8bit);
        PaintMonthGrid(grid, calendar, settings.Left, settings.Top);
        core::keyedCopy(calendar.image(), screen->image());
        platform::saveBitmapFile(outputPath, screen->image());
        return;
    }
    platform::DibSection calendar(screenSize.width, screenSize.height, core::PixelFormat::pf8bit);
    PaintMonthGrid(grid, calendar, settings.Left, settings.Top);
    platform::saveBitmapFile(outputPath, settings.Enabled ? calendar.image() : screen->image());
}

void InstallWallpaper(TRegistryEnhanced& Reg, const TCalendarSettings& settings, const std::string& fileName)
{
    ComposeWallpaper(Reg, settings, settings.DefaultImage);
    if (!settings.Wallpaper)
        return;
    platform::writeDesktopWallpaperValues(fileName);
    platform::applyDesktopWallpaper(fileName);
}
