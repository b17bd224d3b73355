#pragma once

#include <string>

namespace platform {

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// The size of the primary display in pixels.
ScreenSize screenSize();

// Writes "Wallpaper" = fileName and "TileWallpaper" = "0" (both REG_SZ) under
// HKEY_CURRENT_USER\Control Panel\desktop, creating the keys when missing. Throws
// platform::ERegistryException when the key cannot be created or a value not written.
void writeDesktopWallpaperValues(const std::string& fileName);

// Makes the bitmap at `path` the desktop wallpaper and tells every window
// (SPI_SETDESKWALLPAPER with SPIF_SENDWININICHANGE). The path is always given: a null
// one resets today's desktops to their default picture. The result is not examined.
void applyDesktopWallpaper(const std::string& path);

} // namespace platform
