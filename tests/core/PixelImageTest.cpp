#include "core/PixelImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

using namespace core;

namespace {

const Colour kRed = rgb(255, 0, 0), kBlue = rgb(0, 0, 255), kGray = 0x808080, kSilver = 0xC0C0C0;
const PixelFormat kFormats[] = {PixelFormat::pf8bit, PixelFormat::pf24bit, PixelFormat::pf32bit};

// Rows of the image as characters: '.' for `background`, '#' for `ink`, '?' for anything else.
std::string picture(const Image& image, Colour background, Colour ink)
{
    std::string s;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Colour c = image.pixel(x, y);
            s += c == background ? '.' : c == ink ? '#' : '?';
        }
        s += '\n';
    }
    return s;
}

} // namespace

TEST(PixelImage_Palette, PlainColoursOfTheSettingsAreExact)
{
    EXPECT_EQ(0, nearestHalftoneIndex(kBlack));
    for (Colour c : {kWhite, kGray, kSilver, kRed, kBlue, rgb(0x33, 0x66, 0x99)})
        EXPECT_EQ(c, halftonePalette()[nearestHalftoneIndex(c)]) << std::hex << c;
    EXPECT_EQ(kGray, halftonePalette()[nearestHalftoneIndex(rgb(130, 127, 129))]);
}

TEST(PixelImage_Create, FreshImagesAreWhiteInEveryFormat)
{
    for (PixelFormat f : kFormats) {
        const Image image(5, 3, f);
        EXPECT_EQ(Image::strideFor(5, f), image.stride());
        EXPECT_EQ(0u, image.stride() % 4);
        EXPECT_EQ(".....\n.....\n.....\n", picture(image, kWhite, kBlack));
    }
    EXPECT_THROW(Image(70000, 70000, PixelFormat::pf32bit), std::length_error);
}

// The rectangle convention: (left, top) to (right, bottom) covers right - left columns.
TEST(PixelImage_Draw, FillAndFrameCoverRightAndBottomExclusive)
{
    for (PixelFormat f : kFormats) {
        SCOPED_TRACE(bitsPerPixel(f));
        Image image(8, 6, f);
        frameRect(image, {1, 1, 6, 5}, kBlack);
        fillRect(image, {3, 2, 4, 4}, kBlack);
        frameRect(image, {7, 5, 7, 9}, kBlack);  // empty: nothing
        fillRect(image, {-5, 5, 1, 40}, kBlack); // clipped to (0, 5)
        EXPECT_EQ("........\n"
                  ".#####..\n"
                  ".#.#.#..\n"
                  ".#.#.#..\n"
                  ".#####..\n"
                  "#.......\n",
                  picture(image, kWhite, kBlack));
    }
}

TEST(PixelImage_FloodFill, FillsTheAreaInsideItsBoundaryOnly)
{
    for (PixelFormat f : kFormats) {
        SCOPED_TRACE(bitsPerPixel(f));
        Image image(9, 6, f);
        frameRect(image, {1, 0, 7, 5}, kBlack);
        fillRect(image, {3, 1, 4, 3}, kBlack); // a wall hanging from the top
        Image same(9, 6, f);
        copyImage(image, same, 0, 0);

        // Fill colour differs from the boundary: the fill must still end.
        floodFill(image, 2, 1, kBlack, kRed);
        EXPECT_EQ(".######..\n"
                  ".#?#??#..\n"
                  ".#?#??#..\n"
                  ".#????#..\n"
                  ".######..\n"
                  ".........\n",
                  picture(image, kWhite, kBlack));
        // Fill colour equal to the boundary, as the calendar uses it.
        floodFill(same, 5, 3, kBlack, kBlack);
        EXPECT_EQ(".######..\n"
                  ".######..\n"
                  ".######..\n"
                  ".######..\n"
                  ".######..\n"
                  ".........\n",
                  picture(same, kWhite, kBlack));
    }
}

TEST(PixelImage_FloodFill, StartsOnTheBoundaryOrOutsideFillNothing)
{
    Image image(4, 4, PixelFormat::pf24bit);
    floodFill(image, 4, 1, kBlack, kBlack);
    floodFill(image, -1, 1, kBlack, kBlack);
    fillRect(image, {1, 1, 2, 2}, kBlack);
    floodFill(image, 1, 1, kBlack, kRed);
    EXPECT_EQ("....\n.#..\n....\n....\n", picture(image, kWhite, kBlack));
    // A one-pixel-wide image has no pixel (1, 1): the fresh image stays white.
    Image thin(1, 5, PixelFormat::pf8bit);
    floodFill(thin, 1, 1, kBlack, kBlack);
    EXPECT_EQ(".\n.\n.\n.\n.\n", picture(thin, kWhite, kBlack));
}

// A serpentine corridor as long as the image is large: a recursive fill would
// overflow the stack; the span fill must cover all of it.
TEST(PixelImage_FloodFill, LongCorridorsNeedNoRecursion)
{
    const int n = 801;
    Image image(n, n, PixelFormat::pf8bit);
    for (int y = 1; y < n; y += 2) {
        const int gap = (y / 2) % 2 == 0 ? n - 1 : 0;
        fillRect(image, {0, y, n, y + 1}, kBlack);
        image.setPixel(gap, y, kWhite);
    }
    floodFill(image, 0, 0, kBlack, kRed);
    for (int y = 0; y < n; y += 2)
        for (int x = 0; x < n; x += 97)
            ASSERT_EQ(kRed, image.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(kRed, image.pixel(n - 1, n - 1));
}

TEST(PixelImage_Copy, ClipsToTheTargetAtEveryEdge)
{
    Image source(3, 2, PixelFormat::pf24bit);
    fillRect(source, {0, 0, 3, 2}, kBlack);
    source.setPixel(0, 0, kRed);
    for (PixelFormat f : kFormats) {
        SCOPED_TRACE(bitsPerPixel(f));
        Image target(5, 4, f);
        copyImage(source, target, -1, -1); // only its bottom-right 2 x 1 shows
        copyImage(source, target, 4, 3);   // only its top-left pixel shows
        copyImage(source, target, 5, 0);   // wholly outside
        copyImage(source, target, 1, 1);
        EXPECT_EQ("##...\n"
                  ".?##.\n"
                  ".###.\n"
                  "....?\n",
                  picture(target, kWhite, kBlack));
        EXPECT_EQ(kRed, target.pixel(1, 1));
    }
}

// The second tile of each row stands at W - 1, covering the first tile's last column.
TEST(PixelImage_Tile, PositionsFollowTheOverlappingSecondTile)
{
    const std::vector<int> xs = tileColumns(100, 1024);
    const std::vector<int> expected = {0, 99, 199, 299, 399, 499, 599, 699, 799, 899, 999, 1099};
    EXPECT_EQ(expected, xs);
    EXPECT_TRUE(tileColumns(0, 1024).empty());

    // A 3 x 2 tile whose last column is black, on 10 x 5: the second tile hides the first's last column.
    Image tile(3, 2, PixelFormat::pf24bit);
    fillRect(tile, {2, 0, 3, 2}, kBlack);
    Image target(10, 5, PixelFormat::pf24bit);
    fillRect(target, {0, 0, 10, 5}, kRed);
    tileImage(tile, target);
    const std::string row = "....#..#..\n";
    EXPECT_EQ(row + row + row + row + row, picture(target, kWhite, kBlack));
}

// Tiling lays the first band and repeats its rows; the result must be what copying the tile
// to every position gives, for bands that end inside the target, on its edge, or past it.
TEST(PixelImage_Tile, EveryRowMatchesCopiesAtEveryPosition)
{
    Image tile(7, 5, PixelFormat::pf8bit);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            tile.row(y)[x] = static_cast<std::uint8_t>(x * 37 + y * 11);
    for (const auto& [w, h] : {std::pair{30, 17}, std::pair{28, 15}, std::pair{6, 4}, std::pair{7, 5}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        Image tiled(w, h, PixelFormat::pf24bit);
        tileImage(tile, tiled);
        Image expected(w, h, PixelFormat::pf24bit);
        for (int ty = 0; ty < h; ty += tile.height()) // the rows do not overlap
            for (int tx : tileColumns(tile.width(), w))
                copyImage(tile, expected, tx, ty);
        EXPECT_EQ(0, std::memcmp(expected.bits(), tiled.bits(), expected.byteSize()));
    }
}

TEST(PixelImage_Centre, PictureAt192And144OnTheMarginColour)
{
    EXPECT_EQ((Point{192, 144}), centredOrigin(640, 480, 1024, 768));
    EXPECT_EQ((Point{-88, 0}), centredOrigin(1200, 768, 1024, 768));
    EXPECT_EQ((Point{2, 1}), centredOrigin(3, 3, 7, 5)); // 3 - 1, 2 - 1: div rounds down

    Image picture(640, 480, PixelFormat::pf24bit);
    Image screen(1024, 768, PixelFormat::pf24bit);
    centreImage(picture, screen, kBlue);
    struct Probe {
        int x, y;
        Colour c;
    };
    for (Probe p :
         {Probe{191, 144, kBlue}, Probe{192, 143, kBlue}, Probe{192, 144, kWhite}, Probe{831, 623, kWhite},
          Probe{832, 623, kBlue}, Probe{831, 624, kBlue}, Probe{0, 0, kBlue}, Probe{1023, 767, kBlue}})
        EXPECT_EQ(p.c, screen.pixel(p.x, p.y)) << p.x << "," << p.y;
}

// The overlay's bottom-left colour is transparent; every other colour replaces the target.
TEST(PixelImage_KeyedCopy, BackgroundShowsThroughEveryKeyPixel)
{
    Image overlay(6, 3, PixelFormat::pf8bit);
    fillRect(overlay, {0, 0, 6, 3}, kBlack);
    fillRect(overlay, {1, 0, 3, 2}, kGray);
    overlay.setPixel(4, 1, kWhite);
    for (PixelFormat f : {PixelFormat::pf24bit, PixelFormat::pf32bit}) {
        SCOPED_TRACE(bitsPerPixel(f));
        Image target(6, 3, f);
        fillRect(target, {0, 0, 6, 3}, kRed);
        keyedCopy(overlay, target);
        std::string seen;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 6; ++x) {
                const Colour c = target.pixel(x, y);
                seen += c == kRed ? 'r' : c == kGray ? 'g' : c == kWhite ? 'w' : '?';
            }
        EXPECT_EQ("rggrrr"
                  "rggrwr"
                  "rrrrrr",
                  seen);
    }

    // With the bottom-left pixel grey, grey is the see-through colour and black covers.
    overlay.setPixel(0, 2, kGray);
    Image target(6, 3, PixelFormat::pf24bit);
    fillRect(target, {0, 0, 6, 3}, kRed);
    keyedCopy(overlay, target);
    EXPECT_EQ(kBlack, target.pixel(0, 0));
    EXPECT_EQ(kRed, target.pixel(1, 0));
    EXPECT_EQ(kRed, target.pixel(0, 2));
}

// Wide rows exercise the eight-at-a-time skip of the key, with non-key pixels at every offset.
TEST(PixelImage_KeyedCopy, NonKeyPixelsAtEveryOffsetOfAWideRow)
{
    Image overlay(67, 2, PixelFormat::pf8bit);
    fillRect(overlay, {0, 0, 67, 2}, kBlack);
    for (int x = 0; x < 67; x += 5)
        overlay.setPixel(x, 0, kSilver);
    Image target(67, 2, PixelFormat::pf24bit);
    fillRect(target, {0, 0, 67, 2}, kBlue);
    keyedCopy(overlay, target);
    for (int x = 0; x < 67; ++x) {
        EXPECT_EQ(x % 5 == 0 ? kSilver : kBlue, target.pixel(x, 0)) << x;
        EXPECT_EQ(kBlue, target.pixel(x, 1)) << x;
    }
}

// An overlay wider than the thirty-two-pixel skip, whose top-left pixel (black) is not the key
// (silver, bottom-left): runs of black long enough for both skips must still cover the target,
// whether the overlay takes the 8-bit path with its skips or the per-pixel path.
TEST(PixelImage_KeyedCopy, OnlyTheBottomLeftColourIsSkippedInRowsWiderThanTheSkip)
{
    // 'k' the key, 'b' black, 'g' grey, 'r' red; the top row first, 80 pixels each.
    const std::string rows[] = {
        std::string(40, 'b') + std::string(10, 'k') + "b" + std::string(26, 'k') + "ggg",
        std::string(35, 'k') + std::string(8, 'b') + std::string(33, 'k') + "rrrr",
        "k" + std::string(8, 'b') + std::string(70, 'k') + "g",
    };
    auto colourOf = [](char c) { return c == 'k' ? kSilver : c == 'b' ? kBlack : c == 'g' ? kGray : kRed; };
    for (PixelFormat source : {PixelFormat::pf8bit, PixelFormat::pf24bit}) {
        Image overlay(80, 3, source);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 80; ++x)
                overlay.setPixel(x, y, colourOf(rows[y][static_cast<std::size_t>(x)]));
        for (PixelFormat f : kFormats) {
            SCOPED_TRACE(testing::Message() << bitsPerPixel(source) << " bits onto " << bitsPerPixel(f));
            Image target(80, 3, f);
            fillRect(target, {0, 0, 80, 3}, kBlue);
            keyedCopy(overlay, target);
            for (int y = 0; y < 3; ++y) {
                std::string seen;
                for (int x = 0; x < 80; ++x) {
                    const Colour c = target.pixel(x, y);
                    seen += c == kBlue ? 'k' : c == kBlack ? 'b' : c == kGray ? 'g' : c == kRed ? 'r' : '?';
                }
                EXPECT_EQ(rows[y], seen) << "row " << y;
            }
        }
    }
}

namespace {

// A copy of the whole picture into a fresh image of another format.
Image copiedAs(const Image& source, PixelFormat format)
{
    Image result(source.width(), source.height(), format);
    copyImage(source, result, 0, 0);
    return result;
}

} // namespace

TEST(PixelImage_Convert, EightBitsExpandThroughThePalette)
{
    Image source(256, 1, PixelFormat::pf8bit);
    for (int i = 0; i < 256; ++i)
        source.row(0)[i] = static_cast<std::uint8_t>(i);
    for (PixelFormat f : {PixelFormat::pf24bit, PixelFormat::pf32bit}) {
        const Image wide = copiedAs(source, f);
        ASSERT_EQ(f, wide.format());
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(halftonePalette()[i], wide.pixel(i, 0)) << i;
    }
    const Image back = copiedAs(copiedAs(source, PixelFormat::pf24bit), PixelFormat::pf8bit);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(halftonePalette()[i], back.pixel(i, 0)) << i;
}

// The expansion writes whole words four pixels at a time: every width must end exactly at
// its last pixel and leave the pixel after it alone.
TEST(PixelImage_Convert, EveryRowTailExpandsAndNothingBeyondIt)
{
    for (int w = 1; w <= 9; ++w) {
        SCOPED_TRACE(w);
        Image source(w, 2, PixelFormat::pf8bit);
        for (int x = 0; x < w; ++x) {
            source.setPixel(x, 0, halftonePalette()[static_cast<std::size_t>(20 + x)]);
            source.setPixel(x, 1, halftonePalette()[static_cast<std::size_t>(40 + x)]);
        }
        for (PixelFormat f : {PixelFormat::pf24bit, PixelFormat::pf32bit}) {
            Image target(w + 1, 2, f);
            fillRect(target, {0, 0, w + 1, 2}, kRed);
            copyImage(source, target, 0, 0);
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < w; ++x)
                    EXPECT_EQ(source.pixel(x, y), target.pixel(x, y)) << x << "," << y;
                EXPECT_EQ(kRed, target.pixel(w, y));
            }
        }
    }
}

// Large frames expand two pixels per store: an odd width checks every row's end.
// Runs of one index take a faster path than mixed pixels: runs of every length around that
// path's width, at every offset, next to pixels that all differ.
TEST(PixelImage_Convert, RunsAndMixedPixelsExpandExactly)
{
    const int w = 1031, h = 600;
    const int runLengths[] = {1, 2, 15, 16, 17, 31, 33, 200};
    Image source(w, h, PixelFormat::pf8bit);
    for (int y = 0; y < h; ++y) {
        const int run = runLengths[y % 8];
        for (int x = 0; x < w; ++x)
            source.row(y)[x] = static_cast<std::uint8_t>(((x + y) / run) * 31 + y * 7);
    }
    Image target(w + 1, h, PixelFormat::pf24bit);
    fillRect(target, {0, 0, w + 1, h}, kRed);
    copyImage(source, target, 0, 0);
    int wrong = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            wrong += target.pixel(x, y) != halftonePalette()[source.row(y)[x]];
        wrong += target.pixel(w, y) != kRed;
    }
    EXPECT_EQ(0, wrong);
}

// The mean of each box, worked out pixel by pixel through pixel(): the definition the shrink is
// held to.
namespace {

core::Colour boxMean(const core::Image& source, int x0, int x1, int y0, int y1)
{
    unsigned long long r = 0, g = 0, b = 0, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n) {
            const core::Colour c = source.pixel(x, y);
            r += core::redOf(c);
            g += core::greenOf(c);
            b += core::blueOf(c);
        }
    return core::rgb(static_cast<std::uint8_t>((r + n / 2) / n), static_cast<std::uint8_t>((g + n / 2) / n),
                     static_cast<std::uint8_t>((b + n / 2) / n));
}

} // namespace

TEST(PixelImage_Shrink, EachPixelIsTheMeanOfItsBox)
{
    // Two pixels into one: the rounded mean of each channel.
    core::Image pair(2, 1, core::PixelFormat::pf24bit);
    pair.setPixel(0, 0, core::rgb(10, 0, 255));
    pair.setPixel(1, 0, core::rgb(21, 100, 0));
    core::Image one(1, 1, core::PixelFormat::pf24bit);
    core::shrinkAveraged(pair, one);
    EXPECT_EQ(one.pixel(0, 0), core::rgb(16, 50, 128));

    struct Case {
        int sw, sh;
        core::PixelFormat sf;
        int tw, th;
        core::PixelFormat tf;
    };
    const Case cases[] = {
        {1920, 1080, core::PixelFormat::pf24bit, 241, 136, core::PixelFormat::pf24bit}, // the page's preview
        {1920, 1080, core::PixelFormat::pf8bit, 241, 136, core::PixelFormat::pf24bit},
        {7, 5, core::PixelFormat::pf32bit, 3, 2, core::PixelFormat::pf32bit},
        {5, 3, core::PixelFormat::pf24bit, 5, 3, core::PixelFormat::pf24bit},   // the same size: a copy
        {3, 2, core::PixelFormat::pf8bit, 7, 5, core::PixelFormat::pf24bit},    // growing: one pixel a box
        {300, 1, core::PixelFormat::pf24bit, 1, 1, core::PixelFormat::pf24bit}, // odd row widths
    };
    std::uint32_t seed = 12345;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.tw) + "x" +
                     std::to_string(c.th));
        // Noise in every byte: any byte is a palette index, and the fourth byte of 32 bits is unused.
        core::Image source(c.sw, c.sh, c.sf);
        for (std::size_t i = 0; i < source.byteSize(); ++i) {
            seed = seed * 1103515245u + 12345u;
            source.bits()[i] = static_cast<std::uint8_t>(seed >> 16);
        }
        core::Image target(c.tw, c.th, c.tf);
        core::shrinkAveraged(source, target);
        int wrong = 0;
        for (int y = 0; y < c.th; ++y)
            for (int x = 0; x < c.tw; ++x) {
                const int x0 = x * c.sw / c.tw, y0 = y * c.sh / c.th;
                const int x1 = std::min(c.sw, std::max(x0 + 1, (x + 1) * c.sw / c.tw));
                const int y1 = std::min(c.sh, std::max(y0 + 1, (y + 1) * c.sh / c.th));
                wrong += target.pixel(x, y) != boxMean(source, x0, x1, y0, y1);
            }
        EXPECT_EQ(wrong, 0);
    }

    // An 8-bit target or an empty image on either side is left alone.
    core::Image eight(2, 2, core::PixelFormat::pf8bit), empty;
    core::shrinkAveraged(pair, eight);
    EXPECT_EQ(eight.pixel(0, 0), core::kWhite);
    core::shrinkAveraged(empty, one);
    core::shrinkAveraged(pair, empty);
    EXPECT_EQ(one.pixel(0, 0), core::rgb(16, 50, 128));
}
