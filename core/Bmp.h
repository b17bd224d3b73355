#pragma once

#include "core/PixelImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace core {

// The largest picture the reader accepts: 16384 pixels a side and 8192 x 4096
// pixels in all (a 32-bit image of that size takes 128 MiB). Anything larger is
// "not a bitmap", so a hostile header cannot make the reader allocate more.
inline constexpr int kBmpMaxSide = 16384;
inline constexpr std::int64_t kBmpMaxPixels = 8192LL * 4096LL;

// Decodes a Windows bitmap file: the core header (12 bytes) or the info headers of
// 40, 108 and 124 bytes; 1, 4, 8, 16, 24 and 32 bits per pixel; uncompressed, RLE8,
// RLE4 and bit-field masks; bottom-up and top-down rows. The result is a 32-bit image
// for a 32-bit file and a 24-bit image for every other depth (palette colours
// resolved). Anything else, and any malformed or truncated file, gives nullopt.
// RLE pixels that the data never sets (after a delta or an early end of line) take
// palette colour 0; RLE runs that reach past the image are cut off.
std::optional<Image> readBmp(std::span<const std::uint8_t> file);

// The same picture as readBmp, without copying the pixels when the file already holds
// them as an image does (24 bits, or 32 bits with the plain masks; bottom-up and
// uncompressed): the image is then a view of the file's own bytes, which must outlive it
// and which nothing may write through it. Other files are converted as readBmp does.
std::optional<Image> readBmpInPlace(std::span<const std::uint8_t> file);

// The bytes that precede the pixel array in a file written for `image`: the file
// header, a 40-byte info header (bottom-up, uncompressed) and, for 8 bits, the
// 256-colour halftone palette. The pixel array follows as image.bits() holds it.
std::vector<std::uint8_t> bmpHeaderFor(const Image& image);
// A whole file: bmpHeaderFor(image) followed by the pixel array.
std::vector<std::uint8_t> writeBmp(const Image& image);

} // namespace core
