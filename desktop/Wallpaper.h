#pragma once

#include "core/PixelImage.h"
#include "core/SharedFiles.h"
#include "reminders/CalendarSettings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TRegistryEnhanced;
namespace platform {
class DibSection;
struct ScreenSize;
} // namespace platform

// Draws the desktop calendar into core::kDesktopBitmapPath (whatever name the callers pass) and, with "Wallpaper" on,
// makes `fileName` the desktop wallpaper. Failures (the folder missing, a
// registry refusal) raise the platform's exception and leave the desktop alone.
void InstallWallpaper(TRegistryEnhanced& Reg, const TCalendarSettings& settings, const std::string& fileName);

// Builds the screen-sized wallpaper from the background picture `imageFile` (or the
// month's "Image_" value with "ImageShift" on), the placement and the month grid, and
// writes it to `outputPath` as the write table of "Enabled" and "Background" says.
// Throws platform::EFCreateError when the file cannot be written.
void ComposeWallpaper(TRegistryEnhanced& Reg, const TCalendarSettings& settings, std::string imageFile,
                      const std::string& outputPath = core::kDesktopBitmapPath);

// The pictures ComposeDesktop draws into. A caller that composes again and again (the
// configuration program's preview) keeps one, so that the screen-sized pictures are not made
// anew each time: making one costs more than drawing it. A picture used again is made white
// first, as a fresh one is; each stays valid until the next composition with the same canvas.
class DesktopCanvas {
public:
    enum Slot { kScreen, kCalendar, kSlots };

    DesktopCanvas();
    ~DesktopCanvas();
    DesktopCanvas(const DesktopCanvas&) = delete;
    DesktopCanvas& operator=(const DesktopCanvas&) = delete;

    // What a placed background is made of: the file (as its name, last write and size say), the
    // screen's size, the placement and the margin colour.
    struct BackgroundSource {
        std::string file;
        std::uint64_t written = 0;
        std::uint64_t size = 0;
        int width = 0;
        int height = 0;
        int mode = 0;
        core::Colour margin = 0;
        bool operator==(const BackgroundSource&) const = default;
    };

    // A canvas that composes again and again keeps the last placed background when this is on, and
    // copies it into the screen picture while its source stays the same, instead of reading and placing
    // the file anew. Off by default: one composition gains nothing from it.
    bool keepBackground = false;

    // A white picture of this size and depth in `slot`.
    platform::DibSection& picture(Slot slot, int width, int height, core::PixelFormat format);
    // A black 24-bit picture of this size, the background when there is no picture.
    const core::Image& blackPicture(int width, int height);
    // The screen picture holding the background kept for `source`; null when none is kept for it.
    platform::DibSection* keptBackground(const BackgroundSource& source);
    // Keeps the screen picture's present pixels as the background placed from `source`.
    void keep(const BackgroundSource& source, const platform::DibSection& screen);

private:
    std::unique_ptr<platform::DibSection> m_pictures[kSlots];
    core::Image m_black;
    std::optional<BackgroundSource> m_keptSource;
    core::Image m_kept;
};

// The picture that ComposeWallpaper writes, composed in memory for a screen of `screen`'s
// size from the background file `backgroundFile` as it is given ("ImageShift" is not looked
// at: the caller passes the month's picture itself): the placed background, the calendar
// alone (8 bits) or the calendar laid over the background, as "Enabled" and "Background"
// say. It lives in `canvas`. Today's entries come from the registry through Reg; a value
// that cannot be read raises the registry's exception. The configuration program's preview
// draws with it.
const platform::DibSection& ComposeDesktop(TRegistryEnhanced& Reg, const TCalendarSettings& settings,
                                           const std::string& backgroundFile, platform::ScreenSize screen,
                                           DesktopCanvas& canvas);

// The "Image_" value of `month` (1 to 12, the name carries it in two digits) as the wallpaper
// reads it with "ImageShift" on: a text as it is, an integer as its decimal text, a missing
// value (or key) or another type as the empty name. Registry failures raise the registry's
// exception.
std::string ReadMonthImage(TRegistryEnhanced& Reg, int month);

// The name of the "Image_" value of `month` (1 to 12): "Image_01" to "Image_12".
std::string MonthImageValueName(int month);

enum class TImagePos { ipTile = 1, ipStretch = 2, ipCentre = 3 };

// Lays the background onto the screen image: tiled, stretched over the whole screen, or
// centred on `margin`. Any other mode leaves the screen image as it is.
void PlaceBackground(const core::Image& background, platform::DibSection& screen, int mode,
                     core::Colour margin);
