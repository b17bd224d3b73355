#include "calendar/Wallpaper.h"

// Placeholder until the renderer lands: the call sites are in place.
void InstallWallpaper(TRegistryEnhanced&, const TCalendarSettings&, const std::string&) {}
