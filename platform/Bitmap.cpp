#include "platform/Bitmap.h"

#include "core/Bmp.h"
#include "platform/FileIO.h"
#include "platform/Font.h"
#include "platform/SystemError.h"

#include <cstring>
#include <vector>

namespace platform {

namespace {

// BITMAPINFO with room for a full colour table.
struct DibInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

DibInfo dibInfoFor(int width, int height, core::PixelFormat format)
{
    DibInfo info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height; // positive: bottom-up, the core image's layout
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(core::bitsPerPixel(format));
    info.header.biCompression = BI_RGB;
    if (format == core::PixelFormat::pf8bit) {
        info.header.biClrUsed = 256;
        const auto& palette = core::halftonePalette();
        for (int i = 0; i < 256; ++i)
            info.colours[i] =
                RGBQUAD{core::blueOf(palette[i]), core::greenOf(palette[i]), core::redOf(palette[i]), 0};
    }
    return info;
}

} // namespace

COLORREF resolveColour(std::uint32_t colour)
{
    if (colour & 0x80000000u)
        return GetSysColor(static_cast<int>(colour & 0xFF));
    return colour & 0x00FFFFFF;
}

DibSection::DibSection(int width, int height, core::PixelFormat format)
{
    const DibInfo info = dibInfoFor(width, height, format);
    void* bits = nullptr;
    m_dc.reset(CreateCompatibleDC(nullptr));
    m_bitmap.reset(CreateDIBSection(m_dc.get(), reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                    &bits, nullptr, 0));
    if (!m_dc || !m_bitmap || !bits)
        throw std::runtime_error("Cannot create a " + std::to_string(width) + " x " + std::to_string(height) +
                                 " bitmap: " + systemErrorText(GetLastError()));
    m_oldBitmap = SelectObject(m_dc.get(), m_bitmap.get());
    m_image = core::Image::wrap(static_cast<std::uint8_t*>(bits), width, height, format);
    std::memset(bits, 0xFF, m_image.byteSize());
}

DibSection::~DibSection()
{
    if (m_oldBitmap)
        SelectObject(m_dc.get(), m_oldBitmap);
}

DibTextPainter::DibTextPainter(DibSection& section) : m_section(section) {}

DibTextPainter::~DibTextPainter()
{
    if (m_oldFont)
        SelectObject(m_section.dc(), m_oldFont);
}

HFONT DibTextPainter::fontFor(const core::TextStyle& style)
{
    const auto key = std::make_tuple(style.points, style.bold);
    auto it = m_fonts.find(key);
    if (it == m_fonts.end()) {
        Font font;
        font.Height = MulDiv(style.points, GetDeviceCaps(m_section.dc(), LOGPIXELSY), 72);
        font.Bold = style.bold;
        it = m_fonts.emplace(key, createFont(font)).first;
    }
    HFONT font = static_cast<HFONT>(it->second.get());
    HGDIOBJ old = SelectObject(m_section.dc(), font);
    if (!m_oldFont)
        m_oldFont = old;
    return font;
}

core::TextSize DibTextPainter::measure(const std::string& text, const core::TextStyle& style)
{
    fontFor(style);
    SIZE size{0, 0};
    GetTextExtentPoint32A(m_section.dc(), text.c_str(), static_cast<int>(text.size()), &size);
    return {static_cast<int>(size.cx), static_cast<int>(size.cy)};
}

void DibTextPainter::draw(int x, int y, const std::string& text, const core::TextStyle& style)
{
    HDC dc = m_section.dc();
    fontFor(style);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, style.background);
    SetTextColor(dc, style.colour);
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    TextOutA(dc, x, y, text.c_str(), static_cast<int>(text.size()));
    m_section.flush();
}

void stretchImage(const core::Image& source, DibSection& target)
{
    if (source.empty())
        return;
    const DibInfo info = dibInfoFor(source.width(), source.height(), source.format());
    const int oldMode = SetStretchBltMode(target.dc(), COLORONCOLOR);
    StretchDIBits(target.dc(), 0, 0, target.image().width(), target.image().height(), 0, 0, source.width(),
                  source.height(), source.bits(), reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                  SRCCOPY);
    SetStretchBltMode(target.dc(), oldMode);
    target.flush();
}

std::optional<BitmapFile> loadBitmapFile(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return std::nullopt;
    LARGE_INTEGER size{};
    // No picture the reader accepts needs more than its pixels, headers and a palette.
    const long long limit = core::kBmpMaxPixels * 4 + 64 * 1024;
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart <= 0 || size.QuadPart > limit)
        return std::nullopt;
    // The reader works on a view of the file: the system's cached pages of it. Pixels stored
    // as an image holds them are drawn from there, never copied into fresh memory.
    KernelHandle mapping(CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping)
        return std::nullopt;
    MappedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
    if (!view)
        return std::nullopt;
    std::optional<core::Image> image = core::readBmpInPlace(
        {static_cast<const std::uint8_t*>(view.get()), static_cast<std::size_t>(size.QuadPart)});
    if (!image)
        return std::nullopt;
    return BitmapFile(std::move(view), std::move(*image));
}

void saveBitmapFile(const std::string& path, const core::Image& image)
{
    // The picture goes to a file of its own and then takes the name in one move: the old
    // picture stays whole until then, and a link named path is replaced as a name, never
    // written through. The file keeps the hidden, system and archive marks of the old one.
    // The move does not wait for the disk: the picture is drawn again from the settings at
    // every start and day change, and the wait would cost more than the rest of the write.
    FileReplacement file(path);
    if (file.failedToCreate())
        throw EFCreateError("Cannot create file \"" + path + "\". " + systemErrorText(file.error()));
    const std::vector<std::uint8_t> header = core::bmpHeaderFor(image);
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    if (!file.write(header.data(), header.size()) || !file.write(image.bits(), image.byteSize()) ||
        !file.commit(file.targetAttributes() & kKept, FileReplacement::Durability::system))
        throw EFCreateError("Cannot write file \"" + path + "\". " + systemErrorText(file.error()));
}

} // namespace platform
