#pragma once

#include "platform/TrayIcon.h"

#include <cstdint>
#include <vector>

namespace platform {

// Images of one size, kept as 32-bit pixels with a transparency mask, from which icons are made.
class ImageList {
public:
    ImageList(int width, int height) : m_width(width), m_height(height) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return static_cast<int>(m_images.size()); }

    // Appends an image of Width x Height pixels, rows top to bottom, each pixel 0xAARRGGBB; alpha 0 is
    // transparent, anything else opaque. Returns its index.
    int Add(std::vector<std::uint32_t> pixels);
    // A new icon of image `index`; empty when the index is out of range or the system refuses.
    IconHandle GetIcon(int index) const;

private:
    int m_width;
    int m_height;
    std::vector<std::vector<std::uint32_t>> m_images;
};

} // namespace platform
