#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace core {

// A colour in the platform's layout: 0x00BBGGRR.
using Colour = std::uint32_t;

constexpr Colour rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return Colour{r} | (Colour{g} << 8) | (Colour{b} << 16);
}
constexpr std::uint8_t redOf(Colour c)
{
    return static_cast<std::uint8_t>(c);
}
constexpr std::uint8_t greenOf(Colour c)
{
    return static_cast<std::uint8_t>(c >> 8);
}
constexpr std::uint8_t blueOf(Colour c)
{
    return static_cast<std::uint8_t>(c >> 16);
}

inline constexpr Colour kBlack = 0x000000;
inline constexpr Colour kWhite = 0xFFFFFF;

// The 256 colours every 8-bit image uses: the twenty static colours of the system
// palette (ten at each end), the 6x6x6 colour cube and a grey ramp between them.
const std::array<Colour, 256>& halftonePalette();
// The palette index whose colour lies nearest (squared RGB distance; the lowest
// index on a tie). Black is 0.
std::uint8_t nearestHalftoneIndex(Colour colour);

enum class PixelFormat : std::uint8_t { pf8bit, pf24bit, pf32bit };

int bitsPerPixel(PixelFormat format);

// Left/top inclusive, right/bottom exclusive: (0, 0) to (2, 1) covers two pixels.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Rect&) const = default;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// A pixel image laid out as a bottom-up device-independent bitmap: rows of
// width * bytesPerPixel bytes padded to a multiple of four, the bottom row first.
// Pixels are stored B, G, R (24 bits), B, G, R, unused (32 bits) or as an index
// into the halftone palette (8 bits). The layout is exactly the pixel array of a
// BMP file and of a GDI DIB section, so the platform can let GDI draw into an
// image's own memory (wrap) and files are written without reordering.
class Image {
public:
    Image() = default;
    // A fresh image is white, as the platform's freshly sized bitmaps are.
    // Throws std::length_error for a size the 32-bit row arithmetic cannot hold.
    Image(int width, int height, PixelFormat format);

    // An image over memory owned by someone else (a DIB section); the memory must
    // hold height * strideFor(width, format) bytes and outlive the image.
    static Image wrap(std::uint8_t* bits, int width, int height, PixelFormat format);

    Image(Image&&) noexcept;
    Image& operator=(Image&&) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    static std::size_t strideFor(int width, PixelFormat format);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool empty() const { return m_width <= 0 || m_height <= 0; }
    PixelFormat format() const { return m_format; }
    int bytesPerPixel() const;
    std::size_t stride() const { return m_stride; }
    std::size_t byteSize() const { return m_stride * static_cast<std::size_t>(m_height); }

    // The pixel array, bottom row first.
    std::uint8_t* bits() { return m_bits; }
    const std::uint8_t* bits() const { return m_bits; }
    // Row y counted from the top.
    std::uint8_t* row(int y) { return m_bits + static_cast<std::size_t>(m_height - 1 - y) * m_stride; }
    const std::uint8_t* row(int y) const
    {
        return m_bits + static_cast<std::size_t>(m_height - 1 - y) * m_stride;
    }

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    // The colour of a pixel (through the palette for 8 bits). Callers keep (x, y) inside.
    Colour pixel(int x, int y) const;
    void setPixel(int x, int y, Colour colour);

    // The colour as this image stores it: the nearest palette index for 8 bits,
    // the bytes B, G, R (and 0) packed little-endian otherwise.
    std::uint32_t nativeValue(Colour colour) const;

private:
    std::vector<std::uint8_t> m_storage;
    std::uint8_t* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::size_t m_stride = 0;
    PixelFormat m_format = PixelFormat::pf24bit;
};

// Fills the pixels of `rect` (clipped to the image) with one colour.
void fillRect(Image& image, Rect rect, Colour colour);
// A one-pixel frame along the edges of `rect`: its first and last columns and rows.
void frameRect(Image& image, Rect rect, Colour colour);
// Fills the area around (x, y) that is bounded by pixels of colour `boundary` with
// `fill`. A start outside the image or on the boundary colour fills nothing. Works
// row span by row span with its own stack (no recursion), so any area is safe.
void floodFill(Image& image, int x, int y, Colour boundary, Colour fill);

// Copies `source` unscaled with its top-left corner at (x, y) of `target`;
// whatever falls outside `target` is cut off. Formats may differ (8-bit sources go
// through their palette; an 8-bit target takes the nearest palette colour).
void copyImage(const Image& source, Image& target, int x, int y);

// Scales `source` to the size of `target` (a 24- or 32-bit image) by averaging: each target pixel
// takes the mean colour of the source pixels of its box, the source's width and height split into
// target-width and target-height boxes at whole pixels (each at least one pixel). Made for shrinking
// a screen to a preview: every source pixel counts, so thin lines and text stay visible as tints.
// 8-bit sources go through their palette. An empty image on either side does nothing.
void shrinkAveraged(const Image& source, Image& target);

// Left edges of the tiles of one row: 0, then (k + 1) * tileWidth - 1 for k from 0
// to targetWidth div tileWidth: the second tile covers the first one's last column.
std::vector<int> tileColumns(int tileWidth, int targetWidth);
// Covers `target` with copies of `tile`: in each row of tiles at the positions above, and
// the rows at j * tile height for j from 0 (nothing for an empty tile).
void tileImage(const Image& tile, Image& target);

// The top-left corner that centres a width x height picture on the target:
// (targetWidth div 2 - width div 2, targetHeight div 2 - height div 2).
Point centredOrigin(int width, int height, int targetWidth, int targetHeight);
// Fills `target` with `margin` (a flood fill from (1, 1) bounded by that colour,
// over the uniform fresh image) and copies `picture` unscaled to the centre.
void centreImage(const Image& picture, Image& target, Colour margin);

// Lays `overlay` over `target` at (x, y): each overlay pixel whose colour differs
// from that of the overlay's bottom-left pixel replaces the target pixel; pixels of
// that colour leave the target as it is. No blending.
void keyedCopy(const Image& overlay, Image& target, int x = 0, int y = 0);

} // namespace core
