#pragma once

#include "platform/ImageList.h"
#include "platform/TrayIcon.h"

#include <cstdint>
#include <vector>

// The calendar's pictures, drawn from code: 32 x 32 pixels, rows top to bottom, 0xAARRGGBB with alpha 0
// for transparent pixels and only colours of the 16-colour palette.
inline constexpr int kIconSize = 32;

// Colours of the pictures.
inline constexpr std::uint32_t kDialColor = 0xFFFFFFFFu;    // white
inline constexpr std::uint32_t kRimColor = 0xFF000080u;     // navy
inline constexpr std::uint32_t kHourDotColor = 0xFFFF0000u; // red
inline constexpr std::uint32_t kHandColor = 0xFF000000u;    // black
inline constexpr std::uint32_t kBarColor = 0xFFFF0000u;     // red
inline constexpr std::uint32_t kTransparent = 0x00000000u;

// A round clock face without hands: white dial, dark rim, twelve red hour dots, transparent outside.
std::vector<std::uint32_t> ClockFaceImage();
// The face with black hands; each frame (0 to 3) stands a quarter turn further on than the one before.
// In frame 0 the long hand points to 12 and the short one to 3.
std::vector<std::uint32_t> ClockFrameImage(int frame);
// The face of frame 0 struck through by a thick red bar from the top left to the bottom right.
std::vector<std::uint32_t> StruckClockImage();

// Appends the five images of the tray: frames 0 to 3, then the struck-through clock (index 4).
void AddCalendarImages(platform::ImageList& images);
// The tray icon shown from the start until the first check: the face without hands.
platform::IconHandle CalendarStartIcon();
