/*
 * Feeds 32-bit pixel arrays to an image list and checks what comes back as Windows icons. Pixels
 * go in through Add, which numbers the images from 0, and come out through GetIcon. readIcon then
 * turns the icon's two bitmaps back into rows indexed like the input, so one index addresses the
 * same pixel on both sides.
 */
#include "platform/ImageList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

using platform::ImageList;

namespace {

struct IconBits {
    std::vector<std::uint32_t> color; // BGRA as GetDIBits gives it, top-down
    std::vector<std::uint32_t> mask;  // one 32-bit word per pixel: 0 or 0xFFFFFF
};

// Reads an icon's colour and mask bitmaps back as 32-bit rows.
IconBits readIcon(HICON icon, int width, int height)
{
    ICONINFO info{};
    EXPECT_TRUE(GetIconInfo(icon, &info));
    // GetIconInfo creates both bitmaps anew and leaves deleting them to the caller, so each goes
    // straight into an owner.
    platform::GdiObject color(info.hbmColor);
    platform::GdiObject mask(info.hbmMask);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = width;
    // A negative height asks for top-down rows. With a positive one, index 0 would be the
    // bottom-left pixel, which is index 992 of the input.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    IconBits bits;
    bits.color.resize(static_cast<std::size_t>(width * height));
    bits.mask.resize(static_cast<std::size_t>(width * height));
    HDC dc = GetDC(nullptr);
    EXPECT_EQ(height, GetDIBits(dc, static_cast<HBITMAP>(color.get()), 0, height, bits.color.data(), &bmi,
                                DIB_RGB_COLORS));
    EXPECT_EQ(height, GetDIBits(dc, static_cast<HBITMAP>(mask.get()), 0, height, bits.mask.data(), &bmi,
                                DIB_RGB_COLORS));
    ReleaseDC(nullptr, dc);
    return bits;
}

} // namespace

TEST(ImageList_Add, IndexesInOrderAndSizeChecked)
{
    ImageList images(32, 32);
    EXPECT_EQ(0, images.Add(std::vector<std::uint32_t>(32 * 32, 0xFFFFFFFF)));
    EXPECT_EQ(1, images.Add(std::vector<std::uint32_t>(32 * 32, 0)));
    EXPECT_EQ(2, images.Count());
    // 256 pixels instead of 1024: the call must throw and leave the count at 2.
    EXPECT_THROW(images.Add(std::vector<std::uint32_t>(16 * 16, 0)), std::invalid_argument);
    EXPECT_EQ(2, images.Count());
}

TEST(ImageList_GetIcon, OutOfRangeGivesNoIcon)
{
    ImageList images(32, 32);
    images.Add(std::vector<std::uint32_t>(32 * 32, 0xFF000000));
    EXPECT_TRUE(images.GetIcon(0));
    EXPECT_FALSE(images.GetIcon(1));
    EXPECT_FALSE(images.GetIcon(-1));
}

// Pixels survive the trip into an icon: colour where opaque, the mask set where transparent.
TEST(ImageList_GetIcon, ColoursAndTransparencyReachTheIcon)
{
    std::vector<std::uint32_t> pixels(32 * 32, 0xFFFF0000); // opaque red
    pixels[0] = 0x00000000;                                 // transparent corner
    pixels[31] = 0xFF00FF00;                                // green top right
    // Alpha 0 with white colour bits. The colour must come back as black, since under a set mask
    // bit classic icon drawing XORs the colour onto the screen.
    pixels[32 * 31] = 0x00FFFFFF;                           // transparent though coloured
    pixels[32 * 32 - 1] = 0xFF0000FF;                       // blue bottom right
    ImageList images(32, 32);
    images.Add(pixels);
    platform::IconHandle icon = images.GetIcon(0);
    ASSERT_TRUE(icon);
    const IconBits bits = readIcon(icon.get(), 32, 32);

    struct Case {
        int index;
        std::uint32_t rgb; // 0x00RRGGBB in the colour bitmap
        bool transparent;
    };
    const Case cases[] = {
        {0, 0x000000, true},       {1, 0xFF0000, false},           {31, 0x00FF00, false},
        {32 * 31, 0x000000, true}, {32 * 32 - 1, 0x0000FF, false}, {32 * 16 + 16, 0xFF0000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // The top byte is masked off, so the cases say nothing about alpha in the colour bitmap.
        EXPECT_EQ(c.rgb, bits.color[static_cast<std::size_t>(c.index)] & 0xFFFFFF);
        EXPECT_EQ(c.transparent, (bits.mask[static_cast<std::size_t>(c.index)] & 0xFFFFFF) != 0);
    }
}
