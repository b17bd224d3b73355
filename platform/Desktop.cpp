/*
 * Reads the primary screen's size and changes the wallpaper in two independent steps: one stores
 * the registry values, the other has the system show the picture.
 */
#include "platform/Desktop.h"

#include "platform/Handles.h"
#include "platform/RegistryException.h"

#include <windows.h>

namespace platform {

ScreenSize screenSize() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

void writeDesktopWallpaperValues(const std::string& fileName)
{
    RegKey key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                        nullptr, key.put(), nullptr) != ERROR_SUCCESS)
        throw ERegistryException::setDataFailed("Wallpaper");
    auto write = [&](const char* name, const std::string& data) {
        // The + 1 stores the terminating null that REG_SZ data includes, so "0" goes out as 2
        // bytes.
        if (RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                           static_cast<DWORD>(data.size() + 1)) != ERROR_SUCCESS)
            throw ERegistryException::setDataFailed(name);
    };
    // If the second write throws, the new file name stays in the registry.
    write("Wallpaper", fileName);
    write("TileWallpaper", "0");
}

void applyDesktopWallpaper(const std::string& path)
{
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, const_cast<char*>(path.c_str()), SPIF_SENDWININICHANGE);
}

} // namespace platform
