#pragma once

#include "core/MonthLayout.h"
#include "core/PixelImage.h"
#include "platform/Handles.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

namespace platform {

// The component layer's file error: a file that cannot be created or written. The text
// names the file and the system's reason.
class EFCreateError : public std::runtime_error {
public:
    using runtime_error::runtime_error;
};

// A colour as the settings store it, as GDI draws it: a value with the high bit set names
// a system colour (its low byte is the index) and becomes that colour; every other value is
// plain RGB and is kept as it is.
COLORREF resolveColour(std::uint32_t colour);

// A GDI DIB section whose pixels a core image shares: GDI draws into image() through dc(),
// the core functions draw into the same memory. Call flush() between GDI drawing and core
// drawing so that GDI's batched work has landed. 8-bit sections carry the halftone palette.
// A fresh section is white, as the core's fresh images are.
class DibSection {
public:
    // Throws std::runtime_error when the system cannot create the section.
    DibSection(int width, int height, core::PixelFormat format);
    ~DibSection();
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;

    HDC dc() const { return m_dc.get(); }
    core::Image& image() { return m_image; }
    const core::Image& image() const { return m_image; }
    void flush() const { GdiFlush(); }

private:
    GdiObject m_bitmap;
    MemoryDC m_dc;
    HGDIOBJ m_oldBitmap = nullptr;
    core::Image m_image;
};

// Text drawn with GDI into a DIB section, in the canvas's default face "MS Sans Serif" at a
// size in points (the section's logical pixels per inch), opaque on the style's background.
class DibTextPainter : public core::TextPainter {
public:
    explicit DibTextPainter(DibSection& section);
    ~DibTextPainter() override;

    core::TextSize measure(const std::string& text, const core::TextStyle& style) override;
    void draw(int x, int y, const std::string& text, const core::TextStyle& style) override;

private:
    HFONT fontFor(const core::TextStyle& style);

    DibSection& m_section;
    std::map<std::tuple<int, bool>, GdiObject> m_fonts;
    HGDIOBJ m_oldFont = nullptr;
};

// Scales the whole of `source` onto the whole of `target` with StretchBlt's colour-on-colour
// mode (whole pixels are kept or dropped, never combined).
void stretchImage(const core::Image& source, DibSection& target);

// A bitmap file read for drawing: the picture, and the view of the file that holds its
// pixels when the file stores them as an image does (they are not copied then).
class BitmapFile {
public:
    const core::Image& image() const { return m_image; }

private:
    friend std::optional<BitmapFile> loadBitmapFile(const std::string& path);
    BitmapFile(MappedView view, core::Image image) : m_view(std::move(view)), m_image(std::move(image)) {}

    MappedView m_view;
    core::Image m_image;
};

// Reads a bitmap file; nullopt when the name is empty, the file cannot be read or is larger
// than any picture the reader accepts, or its content is not a bitmap.
std::optional<BitmapFile> loadBitmapFile(const std::string& path);

// Writes `image` as a BMP file that replaces the file in one move (platform::FileReplacement),
// keeping the old file's hidden, system and archive marks. Throws EFCreateError when the file
// cannot be created (a missing folder, a read-only file) or written (a full disk); the old
// file then stays as it was and no part of the new one is left.
void saveBitmapFile(const std::string& path, const core::Image& image);

} // namespace platform
