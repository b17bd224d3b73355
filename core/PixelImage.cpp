#include "core/PixelImage.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace core {

namespace {

std::array<Colour, 256> buildHalftonePalette()
{
    std::array<Colour, 256> p{};
    // The first ten static colours.
    const Colour low[10] = {rgb(0, 0, 0),       rgb(128, 0, 0),    rgb(0, 128, 0),   rgb(128, 128, 0),
                            rgb(0, 0, 128),     rgb(128, 0, 128),  rgb(0, 128, 128), rgb(192, 192, 192),
                            rgb(192, 220, 192), rgb(166, 202, 240)};
    // The last ten static colours.
    const Colour high[10] = {rgb(255, 251, 240), rgb(160, 160, 164), rgb(128, 128, 128), rgb(255, 0, 0),
                             rgb(0, 255, 0),     rgb(255, 255, 0),   rgb(0, 0, 255),     rgb(255, 0, 255),
                             rgb(0, 255, 255),   rgb(255, 255, 255)};
    for (int i = 0; i < 10; ++i) {
        p[i] = low[i];
        p[246 + i] = high[i];
    }
    int i = 10;
    for (int b = 0; b < 6; ++b)
        for (int g = 0; g < 6; ++g)
            for (int r = 0; r < 6; ++r)
                p[i++] = rgb(static_cast<std::uint8_t>(r * 51), static_cast<std::uint8_t>(g * 51),
                             static_cast<std::uint8_t>(b * 51));
    // Twenty greys between the cube's steps.
    for (int k = 1; i < 246; ++k, ++i) {
        const auto v = static_cast<std::uint8_t>((k * 255 + 10) / 21);
        p[i] = rgb(v, v, v);
    }
    return p;
}

// Reads the colour bytes of one stored pixel as a native value (see Image::nativeValue).
inline std::uint32_t loadNative(const std::uint8_t* row, int x, int bpp)
{
    if (bpp == 1)
        return row[x];
    const std::uint8_t* p = row + static_cast<std::size_t>(x) * bpp;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
}

inline void storeNative(std::uint8_t* row, int x, int bpp, std::uint32_t v)
{
    if (bpp == 1) {
        row[x] = static_cast<std::uint8_t>(v);
        return;
    }
    std::uint8_t* p = row + static_cast<std::size_t>(x) * bpp;
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    if (bpp == 4)
        p[3] = 0;
}

// Fills `count` pixels of a row starting at x with one native value.
void fillRun(std::uint8_t* row, int x, int count, int bpp, std::uint32_t v)
{
    if (count <= 0)
        return;
    if (bpp == 1) {
        std::memset(row + x, static_cast<int>(v), static_cast<std::size_t>(count));
        return;
    }
    std::uint8_t* p = row + static_cast<std::size_t>(x) * bpp;
    const std::size_t bytes = static_cast<std::size_t>(count) * bpp;
    // Write one pixel, then double the written stretch until the run is full.
    storeNative(p, 0, bpp, v);
    std::size_t done = static_cast<std::size_t>(bpp);
    while (done < bytes) {
        const std::size_t n = std::min(done, bytes - done);
        std::memcpy(p + done, p, n);
        done += n;
    }
}

// The native pixel value of a colour for a given format.
std::uint32_t nativeFor(PixelFormat format, Colour colour)
{
    if (format == PixelFormat::pf8bit)
        return nearestHalftoneIndex(colour);
    return std::uint32_t{blueOf(colour)} | (std::uint32_t{greenOf(colour)} << 8) |
           (std::uint32_t{redOf(colour)} << 16);
}

Colour colourOfNative(PixelFormat format, std::uint32_t v)
{
    if (format == PixelFormat::pf8bit)
        return halftonePalette()[v & 0xFF];
    return rgb(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
               static_cast<std::uint8_t>(v));
}

// Four 8-bit pixels as the twelve bytes of 24-bit pixels, in two stores of whole registers
// (`lut` holds 24-bit values). Packing them in a small array instead makes the processor
// reload bytes it has just stored, which costs several times the whole pass.
inline void expandFour(const std::uint8_t* s, std::uint8_t* t, const std::array<std::uint32_t, 256>& lut)
{
    const std::uint64_t p0 = lut[s[0]], p1 = lut[s[1]], p2 = lut[s[2]];
    const std::uint32_t p3 = lut[s[3]];
    const std::uint64_t low = p0 | (p1 << 24) | (p2 << 48);
    const std::uint32_t high = static_cast<std::uint32_t>(p2 >> 16) | (p3 << 8);
    std::memcpy(t, &low, sizeof low);
    std::memcpy(t + sizeof low, &high, sizeof high);
}

// The part of a width x height source placed at (x, y) that falls inside the target.
struct Clip {
    int srcX, srcY, dstX, dstY, w, h;
};

bool clipPlacement(int srcW, int srcH, int dstW, int dstH, int x, int y, Clip& c)
{
    const long long left = std::max<long long>(x, 0);
    const long long top = std::max<long long>(y, 0);
    const long long right = std::min<long long>(static_cast<long long>(x) + srcW, dstW);
    const long long bottom = std::min<long long>(static_cast<long long>(y) + srcH, dstH);
    if (right <= left || bottom <= top)
        return false;
    c.dstX = static_cast<int>(left);
    c.dstY = static_cast<int>(top);
    c.srcX = static_cast<int>(left - x);
    c.srcY = static_cast<int>(top - y);
    c.w = static_cast<int>(right - left);
    c.h = static_cast<int>(bottom - top);
    return true;
}

} // namespace

const std::array<Colour, 256>& halftonePalette()
{
    static const std::array<Colour, 256> palette = buildHalftonePalette();
    return palette;
}

std::uint8_t nearestHalftoneIndex(Colour colour)
{
    const auto& p = halftonePalette();
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 256; ++i) {
        const long dr = long{redOf(p[i])} - redOf(colour);
        const long dg = long{greenOf(p[i])} - greenOf(colour);
        const long db = long{blueOf(p[i])} - blueOf(colour);
        const long d = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0)
                break;
        }
    }
    return static_cast<std::uint8_t>(best);
}

int bitsPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::pf8bit:
        return 8;
    case PixelFormat::pf24bit:
        return 24;
    case PixelFormat::pf32bit:
        return 32;
    }
    return 0;
}

std::size_t Image::strideFor(int width, PixelFormat format)
{
    const std::size_t bits = static_cast<std::size_t>(width) * static_cast<std::size_t>(bitsPerPixel(format));
    return ((bits + 31) / 32) * 4;
}

Image::Image(int width, int height, PixelFormat format) : m_format(format)
{
    if (width < 0 || height < 0)
        throw std::length_error("negative image size");
    // Row and image sizes must stay within what a 32-bit size and the BMP header can hold.
    const unsigned long long stride =
        ((static_cast<unsigned long long>(width) * bitsPerPixel(format) + 31) / 32) * 4;
    if (stride * static_cast<unsigned long long>(height) > 0x7FFFFFFFull)
        throw std::length_error("image too large");
    m_width = width;
    m_height = height;
    m_stride = static_cast<std::size_t>(stride);
    m_storage.assign(byteSize(), 0xFF); // white: 0xFF bytes, and palette index 255 for 8 bits
    m_bits = m_storage.data();
}

Image Image::wrap(std::uint8_t* bits, int width, int height, PixelFormat format)
{
    Image image;
    image.m_format = format;
    image.m_width = width;
    image.m_height = height;
    image.m_stride = strideFor(width, format);
    image.m_bits = bits;
    return image;
}

Image::Image(Image&& other) noexcept
    : m_storage(std::move(other.m_storage)), m_bits(std::exchange(other.m_bits, nullptr)),
      m_width(std::exchange(other.m_width, 0)), m_height(std::exchange(other.m_height, 0)),
      m_stride(std::exchange(other.m_stride, 0)), m_format(other.m_format)
{}

Image& Image::operator=(Image&& other) noexcept
{
    if (this != &other) {
        m_storage = std::move(other.m_storage);
        m_bits = std::exchange(other.m_bits, nullptr);
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
        m_stride = std::exchange(other.m_stride, 0);
        m_format = other.m_format;
    }
    return *this;
}

int Image::bytesPerPixel() const
{
    return bitsPerPixel(m_format) / 8;
}

Colour Image::pixel(int x, int y) const
{
    return colourOfNative(m_format, loadNative(row(y), x, bytesPerPixel()));
}

void Image::setPixel(int x, int y, Colour colour)
{
    storeNative(row(y), x, bytesPerPixel(), nativeValue(colour));
}

std::uint32_t Image::nativeValue(Colour colour) const
{
    return nativeFor(m_format, colour);
}

void fillRect(Image& image, Rect rect, Colour colour)
{
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, image.width());
    rect.bottom = std::min(rect.bottom, image.height());
    if (rect.empty())
        return;
    const std::uint32_t v = image.nativeValue(colour);
    const int bpp = image.bytesPerPixel();
    const int w = rect.right - rect.left;
    // Build the bottom row, then copy it to the others, upwards: the order of memory.
    std::uint8_t* first = image.row(rect.bottom - 1);
    fillRun(first, rect.left, w, bpp, v);
    const std::size_t offset = static_cast<std::size_t>(rect.left) * bpp;
    const std::size_t bytes = static_cast<std::size_t>(w) * bpp;
    for (int y = rect.bottom - 2; y >= rect.top; --y)
        std::memcpy(image.row(y) + offset, first + offset, bytes);
}

void frameRect(Image& image, Rect rect, Colour colour)
{
    if (rect.empty())
        return;
    fillRect(image, {rect.left, rect.top, rect.right, rect.top + 1}, colour);
    fillRect(image, {rect.left, rect.bottom - 1, rect.right, rect.bottom}, colour);
    fillRect(image, {rect.left, rect.top, rect.left + 1, rect.bottom}, colour);
    fillRect(image, {rect.right - 1, rect.top, rect.right, rect.bottom}, colour);
}

namespace {

// True when every pixel of the image holds `value`.
bool isUniform(const Image& image, std::uint32_t value)
{
    const int bpp = image.bytesPerPixel();
    // Rows bottom first, the order of memory.
    const int bottom = image.height() - 1;
    const std::uint8_t* first = image.row(bottom);
    for (int x = 0; x < image.width(); ++x)
        if (loadNative(first, x, bpp) != value)
            return false;
    if (bpp == 4) {
        // The unused byte plays no part: compare pixel by pixel.
        for (int y = bottom - 1; y >= 0; --y) {
            const std::uint8_t* r = image.row(y);
            for (int x = 0; x < image.width(); ++x)
                if (loadNative(r, x, bpp) != value)
                    return false;
        }
        return true;
    }
    const std::size_t bytes = static_cast<std::size_t>(image.width()) * bpp;
    for (int y = bottom - 1; y >= 0; --y)
        if (std::memcmp(image.row(y), first, bytes) != 0)
            return false;
    return true;
}

} // namespace

void floodFill(Image& image, int x, int y, Colour boundary, Colour fill)
{
    if (!image.contains(x, y))
        return;
    const int bpp = image.bytesPerPixel();
    const int w = image.width();
    const int h = image.height();
    const std::uint32_t border = image.nativeValue(boundary);
    const std::uint32_t paint = image.nativeValue(fill);
    const std::uint32_t start = loadNative(image.row(y), x, bpp);
    if (start == border)
        return;
    // The usual case, a fresh uniform image: one pass that fills everything.
    if (isUniform(image, start)) {
        fillRect(image, {0, 0, w, h}, fill);
        return;
    }

    // When the fill colour is not the boundary colour, filled pixels must be told
    // apart from unfilled ones by a mark of their own.
    std::vector<bool> visited;
    const bool needMarks = paint != border;
    if (needMarks)
        visited.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), false);
    auto inside = [&](int px, int py) {
        if (loadNative(image.row(py), px, bpp) == border)
            return false;
        return !needMarks || !visited[static_cast<std::size_t>(py) * w + px];
    };

    std::vector<Point> stack{{x, y}};
    while (!stack.empty()) {
        const Point p = stack.back();
        stack.pop_back();
        if (!inside(p.x, p.y))
            continue;
        int left = p.x;
        while (left > 0 && inside(left - 1, p.y))
            --left;
        int right = p.x;
        while (right < w - 1 && inside(right + 1, p.y))
            ++right;
        fillRun(image.row(p.y), left, right - left + 1, bpp, paint);
        if (needMarks)
            std::fill_n(visited.begin() + static_cast<std::ptrdiff_t>(p.y) * w + left, right - left + 1,
                        true);
        for (int ny : {p.y - 1, p.y + 1}) {
            if (ny < 0 || ny >= h)
                continue;
            for (int i = left; i <= right;) {
                if (inside(i, ny)) {
                    stack.push_back({i, ny});
                    while (i <= right && inside(i, ny))
                        ++i;
                } else {
                    ++i;
                }
            }
        }
    }
}

void shrinkAveraged(const Image& source, Image& target)
{
    if (source.empty() || target.empty() || target.format() == PixelFormat::pf8bit)
        return;
    const int sw = source.width(), sh = source.height(), tw = target.width(), th = target.height();
    // Box k of n over a length of `size`: [k * size / n, (k + 1) * size / n), at least one pixel.
    const auto boxStart = [](int k, int size, int n) {
        return static_cast<int>(static_cast<long long>(k) * size / n);
    };
    const auto boxEnd = [&](int k, int size, int n) {
        const int start = boxStart(k, size, n);
        return std::min(size, std::max(start + 1, boxStart(k + 1, size, n)));
    };
    std::vector<int> columnStart(static_cast<std::size_t>(tw)), columnEnd(static_cast<std::size_t>(tw));
    for (int x = 0; x < tw; ++x) {
        columnStart[static_cast<std::size_t>(x)] = boxStart(x, sw, tw);
        columnEnd[static_cast<std::size_t>(x)] = boxEnd(x, sw, tw);
    }
    // An 8-bit source's pixels as B, G, R through the palette.
    std::array<std::array<std::uint8_t, 3>, 256> palette{};
    if (source.format() == PixelFormat::pf8bit)
        for (int i = 0; i < 256; ++i) {
            const Colour c = halftonePalette()[static_cast<std::size_t>(i)];
            palette[static_cast<std::size_t>(i)] = {blueOf(c), greenOf(c), redOf(c)};
        }
    const int sb = source.bytesPerPixel(), tb = target.bytesPerPixel();
    // B, G, R sums of each target column over the source rows of one target row.
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(tw) * 3);
    for (int y = 0; y < th; ++y) {
        const int rowStart = boxStart(y, sh, th), rowEnd = boxEnd(y, sh, th);
        std::fill(sums.begin(), sums.end(), std::uint64_t{0});
        for (int sy = rowStart; sy < rowEnd; ++sy) {
            const std::uint8_t* s = source.row(sy);
            std::uint64_t* sum = sums.data();
            for (int x = 0; x < tw; ++x, sum += 3) {
                std::uint64_t b = 0, g = 0, r = 0;
                const int end = columnEnd[static_cast<std::size_t>(x)];
                if (sb == 1) {
                    for (int sx = columnStart[static_cast<std::size_t>(x)]; sx < end; ++sx) {
                        const auto& p = palette[s[sx]];
                        b += p[0];
                        g += p[1];
                        r += p[2];
                    }
                } else {
                    for (int sx = columnStart[static_cast<std::size_t>(x)]; sx < end; ++sx) {
                        const std::uint8_t* p = s + static_cast<std::size_t>(sx) * sb;
                        b += p[0];
                        g += p[1];
                        r += p[2];
                    }
                }
                sum[0] += b;
                sum[1] += g;
                sum[2] += r;
            }
        }
        std::uint8_t* t = target.row(y);
        const auto rows = static_cast<std::uint64_t>(rowEnd - rowStart);
        for (int x = 0; x < tw; ++x, t += tb) {
            const std::uint64_t count =
                rows * static_cast<std::uint64_t>(columnEnd[static_cast<std::size_t>(x)] -
                                                  columnStart[static_cast<std::size_t>(x)]);
            const std::uint64_t* sum = &sums[static_cast<std::size_t>(x) * 3];
            for (int k = 0; k < 3; ++k)
                t[k] = static_cast<std::uint8_t>((sum[k] + count / 2) / count);
        }
    }
}

namespace {

// Every copy below walks the rows bottom first, the order in which they lie in memory.

void copySameFormat(const Image& source, Image& target, const Clip& c)
{
    const int sb = source.bytesPerPixel();
    const int tb = target.bytesPerPixel();
    const std::size_t bytes = static_cast<std::size_t>(c.w) * sb;
    for (int j = c.h - 1; j >= 0; --j)
        std::memcpy(target.row(c.dstY + j) + static_cast<std::size_t>(c.dstX) * tb,
                    source.row(c.srcY + j) + static_cast<std::size_t>(c.srcX) * sb, bytes);
}

// Palette indices into a target's native values: each index looked up once, and for 24-bit targets
// sixteen pixels of one index as 48 bytes, for the long runs of one colour that drawn pictures are
// made of (the calendar's background above all).
class IndexExpansion {
public:
    IndexExpansion(const Image& target, int width) : m_bytes(target.bytesPerPixel())
    {
        for (int i = 0; i < 256; ++i)
            m_lut[i] = target.nativeValue(halftonePalette()[i]);
        if (m_bytes == 3 && width >= 16) {
            m_runs.resize(256);
            for (int v = 0; v < 256; ++v)
                for (int k = 0; k < 16; ++k)
                    std::memcpy(&m_runs[v][static_cast<std::size_t>(k) * 3], &m_lut[v], 3);
        }
    }

    // The `width` indices at `s` as pixels from `t` on.
    void row(const std::uint8_t* s, std::uint8_t* t, int width) const
    {
        if (m_bytes == 1) {
            for (int i = 0; i < width; ++i)
                t[i] = static_cast<std::uint8_t>(m_lut[s[i]]);
            return;
        }
        // Whole 4-byte stores: for 24 bits each one overlaps the next pixel, which the
        // next store overwrites; the last pixel gets its three bytes alone.
        int i = 0;
        if (m_bytes == 3) {
            for (; i + 16 <= width; i += 16) {
                std::uint64_t two[2];
                std::memcpy(two, s + i, sizeof two);
                const std::uint64_t same = s[i] * 0x0101010101010101ull;
                if (((two[0] ^ same) | (two[1] ^ same)) == 0) {
                    std::memcpy(t + static_cast<std::size_t>(i) * 3, m_runs[s[i]].data(), 48);
                    continue;
                }
                for (int k = i; k < i + 16; k += 4)
                    expandFour(s + k, t + static_cast<std::size_t>(k) * 3, m_lut);
            }
            for (; i + 4 <= width; i += 4)
                expandFour(s + i, t + static_cast<std::size_t>(i) * 3, m_lut);
            if (i == width)
                return;
        }
        for (; i + 1 < width; ++i)
            std::memcpy(t + static_cast<std::size_t>(i) * m_bytes, &m_lut[s[i]], 4);
        storeNative(t, i, m_bytes, m_lut[s[i]]);
    }

private:
    int m_bytes;
    std::array<std::uint32_t, 256> m_lut{};
    std::vector<std::array<std::uint8_t, 48>> m_runs;
};

void copyFromIndexed(const Image& source, Image& target, const Clip& c)
{
    const IndexExpansion expansion(target, c.w);
    const int tb = target.bytesPerPixel();
    for (int j = c.h - 1; j >= 0; --j)
        expansion.row(source.row(c.srcY + j) + c.srcX,
                      target.row(c.dstY + j) + static_cast<std::size_t>(c.dstX) * tb, c.w);
}

// 24 <-> 32 bits: the colour bytes are laid out alike.
void copyTrueColour(const Image& source, Image& target, const Clip& c)
{
    const int sb = source.bytesPerPixel();
    const int tb = target.bytesPerPixel();
    for (int j = c.h - 1; j >= 0; --j) {
        const std::uint8_t* s = source.row(c.srcY + j);
        std::uint8_t* t = target.row(c.dstY + j);
        for (int i = 0; i < c.w; ++i)
            storeNative(t, c.dstX + i, tb, loadNative(s, c.srcX + i, sb));
    }
}

// To 8 bits: the nearest palette colour, remembered for runs of one colour.
void copyToIndexed(const Image& source, Image& target, const Clip& c)
{
    const int sb = source.bytesPerPixel();
    std::uint32_t lastColour = 0xFFFFFFFF;
    std::uint8_t lastIndex = 0;
    for (int j = c.h - 1; j >= 0; --j) {
        const std::uint8_t* s = source.row(c.srcY + j);
        std::uint8_t* t = target.row(c.dstY + j);
        for (int i = 0; i < c.w; ++i) {
            const std::uint32_t v = loadNative(s, c.srcX + i, sb);
            if (v != lastColour) {
                lastColour = v;
                lastIndex = nearestHalftoneIndex(colourOfNative(source.format(), v));
            }
            t[c.dstX + i] = lastIndex;
        }
    }
}

} // namespace

void copyImage(const Image& source, Image& target, int x, int y)
{
    Clip c{};
    if (source.empty() ||
        !clipPlacement(source.width(), source.height(), target.width(), target.height(), x, y, c))
        return;
    if (source.format() == target.format())
        copySameFormat(source, target, c);
    else if (source.format() == PixelFormat::pf8bit)
        copyFromIndexed(source, target, c);
    else if (target.format() != PixelFormat::pf8bit)
        copyTrueColour(source, target, c);
    else
        copyToIndexed(source, target, c);
}

std::vector<int> tileColumns(int tileWidth, int targetWidth)
{
    std::vector<int> xs;
    if (tileWidth <= 0 || targetWidth < 0)
        return xs;
    xs.push_back(0);
    for (int k = 0; k <= targetWidth / tileWidth; ++k)
        xs.push_back((k + 1) * tileWidth - 1);
    return xs;
}

void tileImage(const Image& tile, Image& target)
{
    if (tile.empty() || target.empty())
        return;
    // The tile rows start at multiples of the tile's height and do not overlap, so every
    // target row below the first band repeats the first band's row at the same height
    // within its band: lay the first band tile by tile, then copy whole rows.
    for (int tx : tileColumns(tile.width(), target.width()))
        copyImage(tile, target, tx, 0);
    const std::size_t bytes = static_cast<std::size_t>(target.width()) * target.bytesPerPixel();
    for (int y = target.height() - 1; y >= tile.height(); --y)
        std::memcpy(target.row(y), target.row(y % tile.height()), bytes);
}

Point centredOrigin(int width, int height, int targetWidth, int targetHeight)
{
    return {targetWidth / 2 - width / 2, targetHeight / 2 - height / 2};
}

void centreImage(const Image& picture, Image& target, Colour margin)
{
    floodFill(target, 1, 1, margin, margin);
    const Point at = centredOrigin(picture.width(), picture.height(), target.width(), target.height());
    copyImage(picture, target, at.x, at.y);
}

void keyedCopy(const Image& overlay, Image& target, int x, int y)
{
    Clip c{};
    if (overlay.empty() ||
        !clipPlacement(overlay.width(), overlay.height(), target.width(), target.height(), x, y, c))
        return;
    // The key is read once, from the bottom-left pixel, and both paths below compare against it.
    const int sb = overlay.bytesPerPixel();
    const std::uint32_t keyNative = loadNative(overlay.row(overlay.height() - 1), 0, sb);
    const Colour key = colourOfNative(overlay.format(), keyNative);
    const int tb = target.bytesPerPixel();
    if (overlay.format() == PixelFormat::pf8bit) {
        std::array<std::uint32_t, 256> lut{};
        std::array<bool, 256> skip{};
        for (int i = 0; i < 256; ++i) {
            skip[i] = halftonePalette()[i] == key;
            lut[i] = target.nativeValue(halftonePalette()[i]);
        }
        std::uint64_t keyRun;
        std::memset(&keyRun, static_cast<int>(keyNative), sizeof keyRun);
        for (int j = c.h - 1; j >= 0; --j) {
            const std::uint8_t* s = overlay.row(c.srcY + j) + c.srcX;
            std::uint8_t* t = target.row(c.dstY + j);
            int i = 0;
            while (i < c.w) {
                // Runs of the key's own index are the bulk of a calendar overlay: skip them
                // thirty-two at a time, then eight at a time.
                if (i + 32 <= c.w) {
                    std::uint64_t q[4];
                    std::memcpy(q, s + i, sizeof q);
                    if (((q[0] ^ keyRun) | (q[1] ^ keyRun) | (q[2] ^ keyRun) | (q[3] ^ keyRun)) == 0) {
                        i += 32;
                        continue;
                    }
                }
                if (i + 8 <= c.w) {
                    std::uint64_t eight;
                    std::memcpy(&eight, s + i, sizeof eight);
                    if (eight == keyRun) {
                        i += 8;
                        continue;
                    }
                }
                const std::uint8_t v = s[i];
                if (!skip[v])
                    storeNative(t, c.dstX + i, tb, lut[v]);
                ++i;
            }
        }
        return;
    }
    for (int j = c.h - 1; j >= 0; --j) {
        const std::uint8_t* s = overlay.row(c.srcY + j);
        std::uint8_t* t = target.row(c.dstY + j);
        for (int i = 0; i < c.w; ++i) {
            const std::uint32_t v = loadNative(s, c.srcX + i, sb);
            if (v != keyNative)
                storeNative(t, c.dstX + i, tb, target.nativeValue(colourOfNative(overlay.format(), v)));
        }
    }
}

} // namespace core
