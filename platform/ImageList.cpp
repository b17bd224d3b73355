#include "platform/ImageList.h"

#include <stdexcept>

namespace platform {

int ImageList::Add(std::vector<std::uint32_t> pixels)
{
    if (pixels.size() != static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height))
        throw std::invalid_argument("Image size differs from the image list's size");
    m_images.push_back(std::move(pixels));
    return Count() - 1;
}

IconHandle ImageList::GetIcon(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    const std::vector<std::uint32_t>& pixels = m_images[static_cast<std::size_t>(index)];

    // Colour: a top-down 32-bit section; transparent pixels are black there, as icons want them.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = m_width;
    info.bmiHeader.biHeight = -m_height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    GdiObject color(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!color || !bits)
        return {};
    auto* out = static_cast<std::uint32_t*>(bits);

    // Mask: one bit a pixel, rows padded to 16 bits, set where the picture is transparent.
    const int maskStride = ((m_width + 15) / 16) * 2;
    std::vector<unsigned char> mask(static_cast<std::size_t>(maskStride) * static_cast<std::size_t>(m_height),
                                    0);
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + x;
            const std::uint32_t p = pixels[i];
            if ((p >> 24) == 0) {
                out[i] = 0;
                mask[static_cast<std::size_t>(y * maskStride + x / 8)] |=
                    static_cast<unsigned char>(0x80 >> (x % 8));
            } else {
                // Opaque: full alpha, so that shells that honour alpha show it as the mask does.
                out[i] = p | 0xFF000000u;
            }
        }
    }
    GdiObject maskBitmap(CreateBitmap(m_width, m_height, 1, 1, mask.data()));
    if (!maskBitmap)
        return {};
    GdiFlush();

    ICONINFO iconInfo{};
    iconInfo.fIcon = TRUE;
    iconInfo.hbmColor = static_cast<HBITMAP>(color.get());
    iconInfo.hbmMask = static_cast<HBITMAP>(maskBitmap.get());
    // The system copies both bitmaps into the icon.
    return IconHandle(CreateIconIndirect(&iconInfo));
}

} // namespace platform
