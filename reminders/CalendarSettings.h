#pragma once

#include "core/DateTime.h"
#include "core/SettingsKeys.h"
#include "core/StringList.h"

#include <cstdint>
#include <string>

class TRegistryEnhanced;

// A colour as the settings store it: 0x00BBGGRR for plain RGB; a value with the
// high bit set names a system colour (its low byte is the index).
using TColor = std::uint32_t;

// The desktop calendar's display settings, read once at start and only read
// afterwards. Defaults are those that apply when a value is missing or of
// another type.
struct TCalendarSettings {
    std::string WeekLetters = "MTWTFSS"; // exactly 7 characters, Monday first
    std::int32_t Order = 1;              // 0: weeks begin on Monday; else Sunday
    bool Wallpaper = true;
    bool Enabled = false;
    bool Background = false;
    bool ImageShift = false;
    std::string DefaultImage;  // at most 255 characters
    std::int32_t ImagePos = 3; // 1 tile, 2 stretch, 3 centre; others place nothing
    std::uint8_t Size = 30;
    std::int32_t Left = 10;
    std::int32_t Top = 10;
    bool FrameIT = false;
    bool PopUP = false;
    bool CleanUP = false;
    TColor Backgroundcolor = 0x000000;
    TColor Bordercolor = 0x808080;
    TColor Fontcolor = 0xC0C0C0;
    TColor NoteFontcolor = 0x808080;
    TColor HighLightcolor = 0xC0C0C0;
    TColor HighLightFont = 0xFFFFFF;
};

// The colour settings with their value names, in the order the settings table lists them and the
// configuration program's choosers show them.
struct CalendarColour {
    const char* value;
    TColor TCalendarSettings::*field;
};
inline constexpr CalendarColour kCalendarColours[] = {
    {valueName::kBackgroundcolor, &TCalendarSettings::Backgroundcolor},
    {valueName::kBordercolor, &TCalendarSettings::Bordercolor},
    {valueName::kFontcolor, &TCalendarSettings::Fontcolor},
    {valueName::kNoteFontcolor, &TCalendarSettings::NoteFontcolor},
    {valueName::kHighLightcolor, &TCalendarSettings::HighLightcolor},
    {valueName::kHighLightFont, &TCalendarSettings::HighLightFont},
};

// Reads every setting from kCalendarKey under HKEY_LOCAL_MACHINE into `settings` (defaults for
// missing values and values of another type), records today as `wallpaperDay` and builds `entryDates`.
// A setting whose read raises (a flag of another type, a registry refusal) keeps its default and loading
// goes on; once everything is loaded and `entryDates` built, the first such error is raised again, so
// that the caller's error box shows it with every setting defined.
void LoadCalendarSettings(TRegistryEnhanced& Reg, TCalendarSettings& settings, core::DateParts& wallpaperDay,
                          core::StringList& entryDates);
