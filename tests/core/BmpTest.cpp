#include "core/Bmp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace core;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string fixture(const std::string& name) { return std::string(QX_BMP_FIXTURES) + "/" + name; }

// A plain PPM (P3) as ImageMagick writes it with -compress none.
struct Ppm {
    int width = 0, height = 0;
    std::vector<Colour> pixels; // top row first
};

Ppm readPpm(const std::string& path)
{
    std::ifstream in(path);
    std::string magic;
    int maxValue = 0;
    Ppm p;
    in >> magic >> p.width >> p.height >> maxValue;
    EXPECT_EQ("P3", magic);
    for (int i = 0; i < p.width * p.height; ++i) {
        int r = 0, g = 0, b = 0;
        in >> r >> g >> b;
        auto scale = [&](int v) { return static_cast<std::uint8_t>(v * 255 / maxValue); };
        p.pixels.push_back(rgb(scale(r), scale(g), scale(b)));
    }
    return p;
}

void expectPixels(const Ppm& expected, const Image& image)
{
    ASSERT_EQ(expected.width, image.width());
    ASSERT_EQ(expected.height, image.height());
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Colour want = expected.pixels[static_cast<std::size_t>(y) * expected.width + x];
            if (image.pixel(x, y) != want && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << image.pixel(x, y)
                              << " instead of " << want;
        }
    EXPECT_EQ(0, wrong);
}

void put16(Bytes& b, std::size_t at, std::uint32_t v)
{
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    put16(b, at, v);
    put16(b, at + 2, v >> 16);
}

// A file with a 40-byte info header, a palette of `palette` entries and the given pixel bytes.
Bytes infoFile(int width, int height, int bpp, std::uint32_t compression, const std::vector<Colour>& palette,
               const Bytes& pixels)
{
    const std::size_t off = 14 + 40 + palette.size() * 4;
    Bytes b(off, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(off + pixels.size()));
    put32(b, 10, static_cast<std::uint32_t>(off));
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(width));
    put32(b, 22, static_cast<std::uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, static_cast<std::uint32_t>(bpp));
    put32(b, 30, compression);
    put32(b, 34, static_cast<std::uint32_t>(pixels.size()));
    put32(b, 46, static_cast<std::uint32_t>(palette.size()));
    for (std::size_t i = 0; i < palette.size(); ++i) {
        b[54 + 4 * i] = blueOf(palette[i]);
        b[54 + 4 * i + 1] = greenOf(palette[i]);
        b[54 + 4 * i + 2] = redOf(palette[i]);
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

const Colour kRed = rgb(255, 0, 0), kGreen = rgb(0, 255, 0), kBlue = rgb(0, 0, 255);

} // namespace

// Every kind of file the reader takes, written by ImageMagick and compared with the pixels
// ImageMagick itself decodes from the same file.
TEST(Bmp_Read, FilesMadeByAnIndependentEncoder)
{
    struct Case {
        const char* name;
        PixelFormat format;
    };
    const Case cases[] = {
        {"core24", PixelFormat::pf24bit},  {"core4", PixelFormat::pf24bit},     {"core8", PixelFormat::pf24bit},
        {"info1", PixelFormat::pf24bit},   {"info4", PixelFormat::pf24bit},     {"info8", PixelFormat::pf24bit},
        {"info24", PixelFormat::pf24bit},  {"topdown24", PixelFormat::pf24bit}, {"v4_24", PixelFormat::pf24bit},
        {"v5_24", PixelFormat::pf24bit},   {"v5_32", PixelFormat::pf32bit},     {"v5_16", PixelFormat::pf24bit},
        {"v5_16_555", PixelFormat::pf24bit}, {"rle8", PixelFormat::pf24bit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = readFile(fixture(std::string(c.name) + ".bmp"));
        ASSERT_FALSE(file.empty());
        const std::optional<Image> image = readBmp(file);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(c.format, image->format());
        expectPixels(readPpm(fixture(std::string(c.name) + ".ppm")), *image);
    }
}

// The in-place reader gives the same picture; it points into the file exactly for the files
// that store their rows as an image does.
TEST(Bmp_Read, InPlaceViewsOnlyFilesStoredAsImages)
{
    struct Case {
        const char* name;
        bool view;
    };
    const Case cases[] = {{"core24", true}, {"info24", true}, {"v4_24", true},
                          {"v5_24", true},  {"v5_32", true},  {"topdown24", false},
                          {"info8", false}, {"rle8", false},  {"v5_16", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = readFile(fixture(std::string(c.name) + ".bmp"));
        const auto copy = readBmp(file);
        const auto inPlace = readBmpInPlace(file);
        ASSERT_TRUE(copy && inPlace);
        ASSERT_EQ(copy->format(), inPlace->format());
        ASSERT_EQ(copy->byteSize(), inPlace->byteSize());
        const std::size_t rowBytes = static_cast<std::size_t>(copy->width()) * copy->bytesPerPixel();
        for (int y = 0; y < copy->height(); ++y)
            ASSERT_EQ(0, std::memcmp(copy->row(y), inPlace->row(y), rowBytes)) << "row " << y;
        const bool intoFile = inPlace->bits() >= file.data() && inPlace->bits() < file.data() + file.size();
        EXPECT_EQ(c.view, intoFile);
    }
    EXPECT_FALSE(readBmpInPlace(Bytes(10, 0)).has_value());
}

// A file cut short anywhere must be refused, never read past its end (ASan watches).
TEST(Bmp_Read, EveryTruncationIsNotABitmap)
{
    for (const char* name : {"core8", "info1", "info4", "info24", "v4_24", "v5_16", "v5_32", "rle8"}) {
        SCOPED_TRACE(name);
        const Bytes file = readFile(fixture(std::string(name) + ".bmp"));
        for (std::size_t n = 0; n < file.size(); ++n) {
            // An uncompressed file may carry padding past its last row; RLE data ends at its mark.
            const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
            const auto image = readBmp(cut);
            if (image)
                ADD_FAILURE() << "read " << n << " of " << file.size() << " bytes as a bitmap";
        }
    }
}

// Headers that lie: each row is a fault the reader must refuse without allocating for it.
TEST(Bmp_Read, MalformedHeadersAreNotABitmap)
{
    const Bytes good = readFile(fixture("info24.bmp"));
    ASSERT_TRUE(readBmp(good).has_value());
    struct Case {
        const char* fault;
        std::size_t at;
        int size; // 2 or 4 bytes
        std::uint32_t value;
    };
    const Case cases[] = {
        {"magic", 0, 2, 0x4142},
        {"header size 64 (another system's header)", 14, 4, 64},
        {"header size 52", 14, 4, 52},
        {"width 0", 18, 4, 0},
        {"negative width", 18, 4, static_cast<std::uint32_t>(-13)},
        {"height 0", 22, 4, 0},
        {"height of -2^31", 22, 4, 0x80000000u},
        {"two planes", 26, 2, 2},
        {"2 bits per pixel", 28, 2, 2},
        {"48 bits per pixel", 28, 2, 48},
        {"JPEG compression", 30, 4, 4},
        {"RLE8 on 24 bits", 30, 4, 1},
        {"bit fields on 24 bits", 30, 4, 3},
        {"width beyond the cap", 18, 4, 16385},
        {"height beyond the cap", 22, 4, 16385},
        {"pixel count beyond the cap", 18, 4, 16384},
        {"width 2^31 - 1", 18, 4, 0x7FFFFFFF},
        {"pixels said to start past the end", 10, 4, 100000},
        {"pixels said to start inside the header", 10, 4, 20},
        {"rows more than the data holds", 22, 4, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Bytes bad = good;
        if (c.size == 2)
            put16(bad, c.at, c.value);
        else
            put32(bad, c.at, c.value);
        if (std::string(c.fault) == "pixel count beyond the cap")
            put32(bad, 22, 4096); // 16384 x 4096 is within each side's cap, twice the pixel cap
        EXPECT_FALSE(readBmp(bad).has_value());
    }
}

// Headers whose next part lies past the end of the file, where the pixel data check alone
// would let the reader run over (ASan watches): each row is a file that must be refused.
TEST(Bmp_Read, PartsAfterTheHeaderMustLieInTheFile)
{
    // 16 bits with bit fields: the three masks follow a 40-byte header, and this file ends with it.
    const Bytes masksCut = infoFile(2, 1, 16, 3, {}, {});
    // 8 bits and no colour count, so 256 colours are due; the pixels are said to start right
    // after the header, where those colours should stand. The row is there, the palette is not.
    const Bytes pixelsInPalette = infoFile(4, 1, 8, 0, {}, {0, 1, 2, 3});
    struct Case {
        const char* fault;
        const Bytes* file;
    };
    const Case cases[] = {
        {"bit-field file cut after its 40-byte header", &masksCut},
        {"pixels starting inside a palette that the file does not hold", &pixelsInPalette},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        EXPECT_FALSE(readBmp(*c.file).has_value());
        EXPECT_FALSE(readBmpInPlace(*c.file).has_value());
    }
}

TEST(Bmp_Read, BitFieldMasksMustBeContiguous)
{
    // 2 x 1, 16 bits, masks given after the 40-byte header.
    Bytes pixels = {0x00, 0xF8, 0xE0, 0x07};
    Bytes file = infoFile(2, 1, 16, 3, {}, pixels);
    Bytes masks(12, 0);
    put32(masks, 0, 0xF800);
    put32(masks, 4, 0x07E0);
    put32(masks, 8, 0x001F);
    file.insert(file.begin() + 54, masks.begin(), masks.end());
    put32(file, 10, 66);
    const auto image = readBmp(file);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(kRed, image->pixel(0, 0));
    EXPECT_EQ(kGreen, image->pixel(1, 0));

    put32(file, 54, 0xF0F0); // a red mask with a hole
    EXPECT_FALSE(readBmp(file).has_value());
}

// 16 bits without masks are 5-5-5; a 5-bit channel of 31 is 255.
TEST(Bmp_Read, SixteenBitsWithoutMasksAreFiveFiveFive)
{
    const Bytes pixels = {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x00, 0x00};
    const auto image = readBmp(infoFile(3, 1, 16, 0, {}, pixels));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(kRed, image->pixel(0, 0));
    EXPECT_EQ(kGreen, image->pixel(1, 0));
    EXPECT_EQ(kBlue, image->pixel(2, 0));
}

// RLE4 by hand (no common encoder writes it): runs of two alternating nibbles, an absolute
// run with its word padding, a delta that skips pixels (they keep palette colour 0), lines.
TEST(Bmp_Read, Rle4RunsAbsoluteRunsAndDeltas)
{
    const std::vector<Colour> palette = {kBlack, kRed, kGreen, kBlue};
    const Bytes data = {
        5,    0x12, // bottom row: 1 2 1 2 1
        0,    0,    // end of line
        0,    3,    0x31, 0x20, // absolute: 3 1 2, padded to a word
        0,    2,    1,    0,    // delta: one pixel on
        1,    0x30, // one 3
        0,    1,    // end of bitmap
    };
    const auto image = readBmp(infoFile(5, 2, 4, 2, palette, data));
    ASSERT_TRUE(image.has_value());
    const Colour bottom[] = {kRed, kGreen, kRed, kGreen, kRed};
    const Colour top[] = {kBlue, kRed, kGreen, kBlack, kBlue};
    for (int x = 0; x < 5; ++x) {
        SCOPED_TRACE(x);
        EXPECT_EQ(bottom[x], image->pixel(x, 1));
        EXPECT_EQ(top[x], image->pixel(x, 0));
    }
}

TEST(Bmp_Read, RleFaults)
{
    const std::vector<Colour> palette = {kBlack, kRed};
    struct Case {
        const char* fault;
        Bytes data;
        bool readable;
    };
    const Case cases[] = {
        {"no end-of-bitmap mark", {4, 1}, false},
        {"absolute run longer than the data", {0, 9, 1, 1}, false},
        {"delta cut short", {0, 2, 1}, false},
        {"runs past the right edge and rows past the top are cut off", {200, 1, 0, 0, 0, 0, 0, 0, 9, 1, 0, 1}, true},
        {"delta far outside the picture", {0, 2, 255, 255, 3, 1, 0, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const auto image = readBmp(infoFile(4, 2, 8, 1, palette, c.data));
        EXPECT_EQ(c.readable, image.has_value());
    }
    const auto clipped = readBmp(infoFile(4, 2, 8, 1, palette, cases[3].data));
    ASSERT_TRUE(clipped.has_value());
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(kRed, clipped->pixel(x, 1));
}

TEST(Bmp_Read, PaletteIndexBeyondTheColourTableIsBlack)
{
    const Bytes pixels = {0x00, 0x05, 0x00, 0x00}; // indices 0 and 5 with two colours given
    const auto image = readBmp(infoFile(2, 1, 8, 0, {kRed, kGreen}, pixels));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(kRed, image->pixel(0, 0));
    EXPECT_EQ(kBlack, image->pixel(1, 0));
}

namespace {

Image pattern(int w, int h, PixelFormat format)
{
    Image image(w, h, format);
    const auto& pal = halftonePalette();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, pal[static_cast<std::size_t>(x * 7 + y * 13) % 256]);
    return image;
}

} // namespace

TEST(Bmp_Write, RoundTripsThroughTheReader)
{
    for (PixelFormat format : {PixelFormat::pf8bit, PixelFormat::pf24bit, PixelFormat::pf32bit}) {
        SCOPED_TRACE(bitsPerPixel(format));
        const Image original = pattern(13, 7, format);
        const Bytes file = writeBmp(original);
        const int bpp = bitsPerPixel(format);
        EXPECT_EQ(bpp, file[28]);
        EXPECT_EQ(14u + 40u + (bpp == 8 ? 1024u : 0u) + original.byteSize(), file.size());
        const auto back = readBmp(file);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(bpp == 32 ? PixelFormat::pf32bit : PixelFormat::pf24bit, back->format());
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                ASSERT_EQ(original.pixel(x, y), back->pixel(x, y)) << x << "," << y;
    }
}

// Our files as another decoder sees them: ImageMagick must read the same pixels.
TEST(Bmp_Write, ImageMagickReadsWhatWeWrite)
{
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is missing (scripts/setup.sh installs it)";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qx-bmp-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (PixelFormat format : {PixelFormat::pf8bit, PixelFormat::pf24bit, PixelFormat::pf32bit}) {
        SCOPED_TRACE(bitsPerPixel(format));
        const Image original = pattern(13, 7, format);
        const std::string bmp = (dir / "ours.bmp").string();
        const std::string ppm = (dir / "ours.ppm").string();
        const Bytes file = writeBmp(original);
        std::ofstream(bmp, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                   static_cast<std::streamsize>(file.size()));
        ASSERT_EQ(0, std::system(("convert '" + bmp + "' -alpha off -compress none '" + ppm + "'").c_str()));
        const Ppm seen = readPpm(ppm);
        expectPixels(seen, original);
    }
    std::filesystem::remove_all(dir);
}
