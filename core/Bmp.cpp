#include "core/Bmp.h"

#include <bit>
#include <cstring>

namespace core {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t u32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

void put16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v)
{
    put16(p, v);
    put16(p + 2, v >> 16);
}

// One colour channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    // False for a mask whose bits are not one contiguous run.
    bool set(std::uint32_t m)
    {
        mask = m;
        if (m == 0)
            return true;
        shift = std::countr_zero(m);
        bits = std::popcount(m);
        return (m >> shift) == (bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1));
    }
    std::uint8_t operator()(std::uint32_t pixel) const
    {
        if (mask == 0)
            return 0;
        const std::uint32_t v = (pixel & mask) >> shift;
        if (bits >= 8)
            return static_cast<std::uint8_t>(v >> (bits - 8));
        const std::uint32_t max = (1u << bits) - 1;
        return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
    }
};

struct Header {
    int width = 0;
    int height = 0; // rows, always positive
    bool topDown = false;
    int bpp = 0;
    std::uint32_t compression = kBiRgb;
    std::size_t paletteOffset = 0;
    std::size_t paletteEntrySize = 4;
    std::size_t paletteEntries = 0;
    std::size_t pixelOffset = 0;
    Channel red, green, blue;
};

// The fields of a header that is not the 12-byte core header (its width is signed and never 0 or less).
struct InfoFields {
    std::int64_t height = 0; // negative for rows top down
    int planes = 0;
    std::uint32_t colorsUsed = 0;
};

// Reads width, height, planes, depth and compression from the information header at `ih` of
// `headerSize` bytes (12, 40, 108 or 124, all there). False for a header no picture can have.
bool readInfoHeader(const std::uint8_t* ih, std::uint32_t headerSize, Header& h, InfoFields& f)
{
    if (headerSize == 12) {
        h.width = u16(ih + 4);
        f.height = u16(ih + 6);
        f.planes = u16(ih + 8);
        h.bpp = u16(ih + 10);
        h.paletteEntrySize = 3;
        return h.bpp == 1 || h.bpp == 4 || h.bpp == 8 || h.bpp == 24;
    }
    const auto w = static_cast<std::int32_t>(u32(ih + 4));
    if (w <= 0)
        return false;
    h.width = w;
    f.height = static_cast<std::int32_t>(u32(ih + 8));
    f.planes = u16(ih + 12);
    h.bpp = u16(ih + 14);
    h.compression = u32(ih + 16);
    f.colorsUsed = u32(ih + 32);
    return true;
}

// Sets height and row order from the signed height; false for an empty picture or one larger than
// the reader takes.
bool takeDimensions(const InfoFields& f, Header& h)
{
    if (f.planes != 1 || h.width <= 0 || f.height == 0)
        return false;
    h.topDown = f.height < 0;
    const std::int64_t height = f.height < 0 ? -f.height : f.height;
    if (h.width > kBmpMaxSide || height > kBmpMaxSide ||
        static_cast<std::int64_t>(h.width) * height > kBmpMaxPixels)
        return false;
    h.height = static_cast<int>(height);
    return true;
}

// Whether the reader decodes this depth with this compression (run lengths only bottom up).
bool supportedFormat(const Header& h)
{
    switch (h.bpp) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        break;
    default:
        return false;
    }
    switch (h.compression) {
    case kBiRgb:
        return true;
    case kBiRle8:
        return h.bpp == 8 && !h.topDown;
    case kBiRle4:
        return h.bpp == 4 && !h.topDown;
    case kBiBitfields:
        return h.bpp == 16 || h.bpp == 32;
    default:
        return false;
    }
}

// The colour channels of 16- and 32-bit pixels: the masks the file gives with bit fields (after a
// 40-byte header they follow it, and `afterHeader` moves past them), else the fixed ones of the depth.
// False for masks that run past the file, a 16-bit mask above 16 bits, or a mask with a gap.
bool readMasks(std::span<const std::uint8_t> file, const std::uint8_t* ih, std::uint32_t headerSize,
               std::size_t& afterHeader, Header& h)
{
    std::uint32_t masks[3] = {0, 0, 0};
    if (h.compression == kBiBitfields) {
        const std::uint8_t* m = ih + 40;
        if (headerSize == 40) {
            if (file.size() < afterHeader + 12)
                return false;
            afterHeader += 12;
        }
        masks[0] = u32(m);
        masks[1] = u32(m + 4);
        masks[2] = u32(m + 8);
    } else if (h.bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (h.bpp == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    }
    if (h.bpp == 16 && ((masks[0] | masks[1] | masks[2]) >> 16) != 0)
        return false;
    return h.red.set(masks[0]) && h.green.set(masks[1]) && h.blue.set(masks[2]);
}

// Places the palette right after the headers (and masks) and the pixels where the file header's
// offset says, 0 meaning right after the palette. False when the palette runs past the file or the
// offset points into the headers or past the file.
bool placePaletteAndPixels(std::size_t size, std::uint32_t offBits, std::uint32_t headerSize,
                           std::uint32_t colorsUsed, std::size_t afterHeader, Header& h)
{
    h.paletteOffset = afterHeader;
    if (h.bpp <= 8) {
        const std::size_t full = std::size_t{1} << h.bpp;
        h.paletteEntries = (colorsUsed == 0 || colorsUsed > full) ? full : colorsUsed;
        if (size < h.paletteOffset + h.paletteEntries * h.paletteEntrySize)
            return false;
        afterHeader = h.paletteOffset + h.paletteEntries * h.paletteEntrySize;
    }
    if (offBits == 0)
        h.pixelOffset = afterHeader;
    else if (offBits >= kFileHeaderSize + headerSize && offBits <= size)
        h.pixelOffset = offBits;
    else
        return false;
    return true;
}

bool parseHeader(std::span<const std::uint8_t> file, Header& h)
{
    const std::size_t size = file.size();
    if (size < kFileHeaderSize + 4 || file[0] != 'B' || file[1] != 'M')
        return false;
    const std::uint8_t* d = file.data();
    const std::uint32_t offBits = u32(d + 10);
    const std::uint32_t headerSize = u32(d + 14);
    if (headerSize != 12 && headerSize != 40 && headerSize != 108 && headerSize != 124)
        return false;
    if (size < kFileHeaderSize + headerSize)
        return false;
    const std::uint8_t* ih = d + kFileHeaderSize;
    std::size_t afterHeader = kFileHeaderSize + headerSize;
    InfoFields fields;
    return readInfoHeader(ih, headerSize, h, fields) && takeDimensions(fields, h) && supportedFormat(h) &&
           readMasks(file, ih, headerSize, afterHeader, h) &&
           placePaletteAndPixels(size, offBits, headerSize, fields.colorsUsed, afterHeader, h);
}

// Decodes an RLE8 or RLE4 stream into palette indices, bottom row first.
// False when the data ends before the end-of-bitmap mark.
bool decodeRle(std::span<const std::uint8_t> data, const Header& h, std::vector<std::uint8_t>& indices)
{
    const bool four = h.compression == kBiRle4;
    const std::size_t w = static_cast<std::size_t>(h.width);
    const std::size_t rows = static_cast<std::size_t>(h.height);
    std::size_t x = 0, y = 0, i = 0;
    auto put = [&](std::uint8_t v) {
        if (x < w && y < rows)
            indices[y * w + x] = v;
        ++x;
    };
    while (i + 2 <= data.size()) {
        const std::uint8_t count = data[i];
        const std::uint8_t value = data[i + 1];
        i += 2;
        if (count > 0) {
            for (unsigned k = 0; k < count && x < w; ++k)
                put(four ? static_cast<std::uint8_t>((k & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++y;
            break;
        case 1: // end of bitmap
            return true;
        case 2: // delta
            if (i + 2 > data.size())
                return false;
            x += data[i];
            y += data[i + 1];
            i += 2;
            break;
        default: { // absolute run of `value` pixels, padded to a whole word
            const std::size_t bytes = four ? (value + 1u) / 2 : value;
            const std::size_t padded = (bytes + 1) & ~std::size_t{1};
            if (i + bytes > data.size())
                return false;
            for (unsigned k = 0; k < value && x < w; ++k) {
                const std::uint8_t b = data[i + (four ? k / 2 : k)];
                put(four ? static_cast<std::uint8_t>((k & 1) ? (b & 0x0F) : (b >> 4)) : b);
            }
            i += std::min(padded, data.size() - i);
            break;
        }
        }
        if (y > rows)
            y = rows; // everything further is outside the picture
    }
    return false;
}

using Palette = std::array<Colour, 256>;

Palette readPalette(std::span<const std::uint8_t> file, const Header& h)
{
    Palette palette{};
    for (std::size_t k = 0; k < h.paletteEntries; ++k) {
        const std::uint8_t* e = file.data() + h.paletteOffset + k * h.paletteEntrySize;
        palette[k] = rgb(e[2], e[1], e[0]);
    }
    return palette;
}

void putColour(std::uint8_t* row, int x, Colour c)
{
    std::uint8_t* p = row + static_cast<std::size_t>(x) * 3;
    p[0] = blueOf(c);
    p[1] = greenOf(c);
    p[2] = redOf(c);
}

// The image row that the file's row `fileRow` fills (files hold their rows bottom up unless top down).
std::uint8_t* targetRow(Image& image, const Header& h, int fileRow)
{
    return image.row(h.topDown ? fileRow : h.height - 1 - fileRow);
}

// Fills `image` from run-length data; false when the data ends before the end-of-bitmap mark.
bool decodeRleImage(std::span<const std::uint8_t> data, const Header& h, const Palette& palette, Image& image)
{
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(h.width) * h.height, 0);
    if (!decodeRle(data, h, indices))
        return false;
    for (int fr = 0; fr < h.height; ++fr) {
        std::uint8_t* row = targetRow(image, h, fr);
        const std::uint8_t* src = indices.data() + static_cast<std::size_t>(fr) * h.width;
        for (int x = 0; x < h.width; ++x)
            putColour(row, x, palette[src[x]]);
    }
    return true;
}

// One uncompressed row of pixels at `src` into the image row `row`: copied as it is for the plain
// layout, else each pixel through the palette or the colour channels.
void decodeRow(const Header& h, bool plainLayout, const Palette& palette, const std::uint8_t* src,
               std::uint8_t* row)
{
    if (plainLayout) {
        std::memcpy(row, src, static_cast<std::size_t>(h.width) * (h.bpp / 8));
        return;
    }
    switch (h.bpp) {
    case 1:
    case 4:
    case 8: {
        const int perByte = 8 / h.bpp;
        const unsigned mask = (1u << h.bpp) - 1;
        for (int x = 0; x < h.width; ++x) {
            const int shift = 8 - h.bpp * (x % perByte + 1);
            const unsigned index = (src[x / perByte] >> shift) & mask;
            putColour(row, x, palette[index]);
        }
        break;
    }
    case 16:
        for (int x = 0; x < h.width; ++x) {
            const std::uint32_t v = u16(src + 2 * x);
            putColour(row, x, rgb(h.red(v), h.green(v), h.blue(v)));
        }
        break;
    case 32:
        for (int x = 0; x < h.width; ++x) {
            const std::uint32_t v = u32(src + 4 * x);
            std::uint8_t* p = row + 4 * static_cast<std::size_t>(x);
            p[0] = h.blue(v);
            p[1] = h.green(v);
            p[2] = h.red(v);
            p[3] = 0;
        }
        break;
    }
}

std::optional<Image> decode(std::span<const std::uint8_t> file, bool inPlace)
{
    Header h;
    if (!parseHeader(file, h))
        return std::nullopt;

    const std::size_t rowBytes = ((static_cast<std::size_t>(h.width) * h.bpp + 31) / 32) * 4;
    const std::span<const std::uint8_t> data = file.subspan(h.pixelOffset);
    const bool rle = h.compression == kBiRle8 || h.compression == kBiRle4;
    // Check the amount of data before anything is allocated for the picture.
    if (!rle && data.size() / rowBytes < static_cast<std::size_t>(h.height))
        return std::nullopt;
    const PixelFormat format = h.bpp == 32 ? PixelFormat::pf32bit : PixelFormat::pf24bit;
    const bool plainLayout = !rle && (h.bpp == 24 || (h.bpp == 32 && h.red.mask == 0xFF0000 &&
                                                      h.green.mask == 0xFF00 && h.blue.mask == 0xFF));
    if (inPlace && plainLayout && !h.topDown) {
        // The rows lie in the file as in the image, with the same padding. The view is only read.
        return Image::wrap(const_cast<std::uint8_t*>(data.data()), h.width, h.height, format);
    }

    const Palette palette = readPalette(file, h);
    Image image(h.width, h.height, format);
    if (rle) {
        if (!decodeRleImage(data, h, palette, image))
            return std::nullopt;
        return image;
    }
    for (int fr = 0; fr < h.height; ++fr)
        decodeRow(h, plainLayout, palette, data.data() + static_cast<std::size_t>(fr) * rowBytes,
                  targetRow(image, h, fr));
    return image;
}

} // namespace

std::optional<Image> readBmp(std::span<const std::uint8_t> file)
{
    return decode(file, false);
}

std::optional<Image> readBmpInPlace(std::span<const std::uint8_t> file)
{
    return decode(file, true);
}

std::vector<std::uint8_t> bmpHeaderFor(const Image& image)
{
    const bool paletted = image.format() == PixelFormat::pf8bit;
    const std::size_t paletteBytes = paletted ? 256 * 4 : 0;
    const std::size_t headerBytes = kFileHeaderSize + kInfoHeaderSize + paletteBytes;
    std::vector<std::uint8_t> out(headerBytes, 0);
    std::uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, static_cast<std::uint32_t>(headerBytes + image.byteSize()));
    put32(p + 10, static_cast<std::uint32_t>(headerBytes));
    std::uint8_t* ih = p + kFileHeaderSize;
    put32(ih, kInfoHeaderSize);
    put32(ih + 4, static_cast<std::uint32_t>(image.width()));
    put32(ih + 8, static_cast<std::uint32_t>(image.height()));
    put16(ih + 12, 1);
    put16(ih + 14, static_cast<std::uint32_t>(bitsPerPixel(image.format())));
    put32(ih + 16, kBiRgb);
    put32(ih + 20, static_cast<std::uint32_t>(image.byteSize()));
    put32(ih + 32, paletted ? 256 : 0);
    if (paletted) {
        std::uint8_t* e = ih + kInfoHeaderSize;
        for (Colour c : halftonePalette()) {
            e[0] = blueOf(c);
            e[1] = greenOf(c);
            e[2] = redOf(c);
            e[3] = 0;
            e += 4;
        }
    }
    return out;
}

std::vector<std::uint8_t> writeBmp(const Image& image)
{
    std::vector<std::uint8_t> out = bmpHeaderFor(image);
    out.insert(out.end(), image.bits(), image.bits() + image.byteSize());
    return out;
}

} // namespace core
