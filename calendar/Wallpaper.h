#pragma once

#include "calendar/CalendarSettings.h"

#include <string>

class TRegistryEnhanced;

// The desktop calendar bitmap, written on every call whatever name the callers pass.
inline constexpr const char* kDesktopBitmapPath = "C:\\Tollivandrian\\Desktop.Bmp";

// Draws the desktop calendar into kDesktopBitmapPath and, with "Wallpaper" on,
// makes `fileName` the desktop wallpaper. Failures (the folder missing, a
// registry refusal) raise the platform's exception and leave the desktop alone.
void InstallWallpaper(TRegistryEnhanced& Reg, const TCalendarSettings& settings, const std::string& fileName);
