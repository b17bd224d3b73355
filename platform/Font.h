#pragma once

#include "Handles.h"

#include <windows.h>

#include <string>

namespace platform {

constexpr COLORREF kColorBlack = RGB(0, 0, 0);
constexpr COLORREF kColorGray = RGB(128, 128, 128);
constexpr COLORREF kColorRed = RGB(255, 0, 0);
constexpr COLORREF kColorWhite = RGB(255, 255, 255);

// A font as the forms design it. Height is the character height in pixels (the cell height less the
// internal leading), so a LOGFONT gets -Height.
struct Font {
    std::string Name = "MS Sans Serif";
    int Height = 11;
    bool Bold = false;
    COLORREF Color = kColorBlack;

    bool operator==(const Font&) const = default;
};

// The default face at a height, weight and colour: how the forms lay out their texts.
inline Font fontOf(int height, bool bold, COLORREF color)
{
    Font f;
    f.Height = height;
    f.Bold = bold;
    f.Color = color;
    return f;
}

// A GDI font for the given design; colour is not part of a GDI font. A raster face asked for a size it
// does not carry (such as "MS Sans Serif" at 32 where only 13, 16 and 20 pixel cells exist) is replaced
// by a scalable face of the same height and weight, so that text keeps its designed size and spacing.
GdiObject createFont(const Font& font);

// The size DrawTextA gives the text in that font with the given DT_ flags (DT_CALCRECT is added).
SIZE measureText(const Font& font, const std::string& text, UINT flags);

} // namespace platform
