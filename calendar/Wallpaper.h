#pragma once

#include "calendar/CalendarSettings.h"
#include "core/PixelImage.h"

#include <string>

class TRegistryEnhanced;
namespace platform {
class DibSection;
}

// The desktop calendar bitmap, written on every call whatever name the callers pass.
inline constexpr const char* kDesktopBitmapPath = "C:\\Tollivandrian\\Desktop.Bmp";

// Draws the desktop calendar into kDesktopBitmapPath and, with "Wallpaper" on,
// makes `fileName` the desktop wallpaper. Failures (the folder missing, a
// registry refusal) raise the platform's exception and leave the desktop alone.
void InstallWallpaper(TRegistryEnhanced& Reg, const TCalendarSettings& settings, const std::string& fileName);

// Builds the screen-sized wallpaper from the background picture `imageFile` (or the
// month's "Image_" value with "ImageShift" on), the placement and the month grid, and
// writes it to `outputPath` as the write table of "Enabled" and "Background" says.
// Throws platform::EFCreateError when the file cannot be written.
void ComposeWallpaper(TRegistryEnhanced& Reg, const TCalendarSettings& settings, std::string imageFile,
                      const std::string& outputPath = kDesktopBitmapPath);

enum class TImagePos { ipTile = 1, ipStretch = 2, ipCentre = 3 };

// Lays the background onto the screen image: tiled, stretched over the whole screen, or
// centred on `margin`. Any other mode leaves the screen image as it is.
void PlaceBackground(const core::Image& background, platform::DibSection& screen, int mode,
                     core::Colour margin);
