#include "calendar/Wallpaper.h"

#include "calendar/MonthGrid.h"
#include "platform/Bitmap.h"
#include "platform/Desktop.h"
#include "platform/Regional.h"
#include "shared/RegistryEnhanced.h"

#include <cstdio>
#include <optional>

namespace {

constexpr const char* kCalendarKey = "Software\\Vondrel\\Qornex\\Settings\\Calendar";

// The month's background with "ImageShift" on: the value "Image_" and the month in two
// digits. A missing value gives an empty name (no background); an integer its decimal
// text; an error leaves the name as it was.
std::string shiftedImageFile(TRegistryEnhanced& Reg, const std::string& imageFile)
{
    try {
        char name[16];
        std::snprintf(name, sizeof name, "Image_%02d", core::decodeDate(platform::now()).month);
        Reg.RootKey = hkLocalMachine;
        Reg.Key = kCalendarKey;
        core::Variant value;
        Reg.ReadValue(name, value);
        if (value.isString())
            return value.asString();
        if (value.isInteger())
            return std::to_string(value.asInteger());
        return "";
    } catch (const std::exception&) {
        return imageFile;
    }
}

} // namespace

void PlaceBackground(const core::Image& background, platform::DibSection& screen, int mode, core::Colour margin)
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
    // The reader gives 24 bits for every depth below 32, which stays as it is.
    std::optional<core::Image> loaded = platform::loadBitmapFile(imageFile);
    core::Image background;
    if (loaded && !loaded->empty()) {
        background = std::move(*loaded);
    } else {
        background = core::Image(screenSize.width, screenSize.height, core::PixelFormat::pf24bit);
        core::floodFill(background, 1, 1, core::kBlack, core::kBlack);
    }

    platform::DibSection screen(screenSize.width, screenSize.height, background.format());
    platform::DibSection calendar(screenSize.width, screenSize.height, core::PixelFormat::pf8bit);
    PlaceBackground(background, screen, settings.ImagePos, platform::resolveColour(settings.Backgroundcolor));
    // The grid is drawn in every case, whether the file will show it or not.
    DrawMonthGrid(Reg, settings, calendar, settings.Left, settings.Top);

    if (settings.Enabled && settings.Background) {
        core::keyedCopy(calendar.image(), screen.image());
        platform::saveBitmapFile(outputPath, screen.image());
    } else if (settings.Enabled) {
        platform::saveBitmapFile(outputPath, calendar.image());
    } else {
        platform::saveBitmapFile(outputPath, screen.image());
    }
}

void InstallWallpaper(TRegistryEnhanced& Reg, const TCalendarSettings& settings, const std::string& fileName)
{
    ComposeWallpaper(Reg, settings, settings.DefaultImage);
    if (!settings.Wallpaper)
        return;
    platform::writeDesktopWallpaperValues(fileName);
    platform::applyDesktopWallpaper(fileName);
}
