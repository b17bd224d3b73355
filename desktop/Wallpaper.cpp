/*
 * Composes the desktop picture from a background and the month grid, saves it as a bitmap and,
 * when the settings ask for it, makes it the wallpaper. The background is placed first; the result
 * is then that picture alone, the calendar alone, or the calendar copied over the background. The
 * pictures belong to a DesktopCanvas, which reuses them by slot, so a returned reference holds
 * only until its slot is asked for again or the canvas goes. A canvas can also keep a copy of the
 * last placed background and skip loading the file while its source compares equal.
 */
#include "desktop/Wallpaper.h"

#include "desktop/MonthGrid.h"
#include "platform/Bitmap.h"
#include "platform/Desktop.h"
#include "platform/Regional.h"
#include "shared/RegistryEnhanced.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace {

// The month's background with "ImageShift" on; an error leaves the name as it was.
std::string shiftedImageFile(TRegistryEnhanced& Reg, const std::string& imageFile)
{
    try {
        // Only an exception falls back to the given name. A month whose value is empty gives an
        // empty name, not the default picture.
        return ReadMonthImage(Reg, core::decodeDate(platform::now()).month);
    } catch (const std::exception&) {
        return imageFile;
    }
}

// The screen-sized picture with the background laid on it (black without a picture). The
// background file is let go before this returns, so it may be the very file written next.
// What the background placed from imageFile is made of, as far as the file system tells.
DesktopCanvas::BackgroundSource backgroundSource(const TCalendarSettings& settings,
                                                 const std::string& imageFile,
                                                 platform::ScreenSize screenSize)
{
    DesktopCanvas::BackgroundSource source;
    source.file = imageFile;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // When the attributes cannot be read, the time and size stay 0. Such a source still compares
    // equal to itself, and differs as soon as the file can be seen with a real time.
    if (!imageFile.empty() && GetFileAttributesExA(imageFile.c_str(), GetFileExInfoStandard, &data)) {
        // The high half is widened before the shift, as shifting a 32-bit value by 32 is
        // undefined. High 1 and low 5 give 4294967301.
        source.written =
            std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
        source.size = std::uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow;
    }
    source.width = screenSize.width;
    source.height = screenSize.height;
    source.mode = settings.ImagePos;
    source.margin = platform::resolveColour(settings.Backgroundcolor);
    return source;
}

platform::DibSection& placedBackground(const TCalendarSettings& settings, const std::string& imageFile,
                                       platform::ScreenSize screenSize, DesktopCanvas& canvas)
{
    std::optional<DesktopCanvas::BackgroundSource> source;
    if (canvas.keepBackground) {
        // Taken before the file is loaded: if the file is rewritten in between, the kept pixels
        // carry the older stamp and the next composition loads it again.
        source = backgroundSource(settings, imageFile, screenSize);
        if (platform::DibSection* kept = canvas.keptBackground(*source))
            return *kept;
    }
    // The reader gives 24 bits for every depth below 32, which stays as it is.
    const std::optional<platform::BitmapFile> loaded = platform::loadBitmapFile(imageFile);
    // This refers into `loaded` or into the canvas, so `loaded` has to live until PlaceBackground
    // is done.
    const core::Image& background = loaded && !loaded->image().empty()
                                        ? loaded->image()
                                        : canvas.blackPicture(screenSize.width, screenSize.height);
    // The screen picture takes the background's own pixel format, so a change of depth makes a new
    // section in the slot.
    platform::DibSection& screen =
        canvas.picture(DesktopCanvas::kScreen, screenSize.width, screenSize.height, background.format());
    PlaceBackground(background, screen, settings.ImagePos, platform::resolveColour(settings.Backgroundcolor));
    if (source)
        canvas.keep(*source, screen);
    return screen;
}

} // namespace

// A mode outside the three draws nothing, so a picture fresh from DesktopCanvas::picture stays
// white.
void PlaceBackground(const core::Image& background, platform::DibSection& screen, int mode,
                     core::Colour margin)
{
    switch (mode) {
    case static_cast<int>(TImagePos::ipTile):
        core::tileImage(background, screen.image());
        break;
    case static_cast<int>(TImagePos::ipStretch):
        platform::stretchImage(background, screen);
        break;
    case static_cast<int>(TImagePos::ipCentre):
        core::centreImage(background, screen.image(), margin);
        break;
    default:
        break;
    }
}

std::string MonthImageValueName(int month)
{
    char name[16];
    std::snprintf(name, sizeof name, "%s%02d", valueName::kImagePrefix, month);
    return name;
}

std::string ReadMonthImage(TRegistryEnhanced& Reg, int month)
{
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kCalendarKey;
    core::Variant value;
    Reg.ReadValue(MonthImageValueName(month), value);
    // Variant::text() knows only strings and the Integer kind, so a SmallInt or Byte counts as no
    // name here, unlike in the month grid's lines.
    return value.text();
}

// Defined here because the header only declares DibSection, and destroying the unique_ptr members
// needs the complete type.
DesktopCanvas::DesktopCanvas() = default;
DesktopCanvas::~DesktopCanvas() = default;

platform::DibSection& DesktopCanvas::picture(Slot slot, int width, int height, core::PixelFormat format)
{
    std::unique_ptr<platform::DibSection>& picture = m_pictures[slot];
    if (picture && picture->image().width() == width && picture->image().height() == height &&
        picture->image().format() == format) {
        // GDI may still hold queued drawing for this section; it has to be finished before the
        // bits are written directly, or it could land on top of the fill.
        picture->flush();
        std::memset(picture->image().bits(), 0xFF, picture->image().byteSize());
        return *picture;
    }
    // The old section goes before the new one is made, so two large pictures never exist at once
    // in a slot: 1920 by 1080 at 24 bits is already 6,220,800 bytes. If making the new one throws,
    // the slot is empty and the next call starts afresh.
    picture.reset();
    picture = std::make_unique<platform::DibSection>(width, height, format);
    return *picture;
}

platform::DibSection* DesktopCanvas::keptBackground(const BackgroundSource& source)
{
    if (!m_keptSource || !(*m_keptSource == source))
        return nullptr;
    // Asking for the kept picture's own size and format makes both buffers the same length for the
    // copy below, which overwrites the white fill completely.
    platform::DibSection& screen = picture(kScreen, m_kept.width(), m_kept.height(), m_kept.format());
    std::memcpy(screen.image().bits(), m_kept.bits(), m_kept.byteSize());
    return &screen;
}

void DesktopCanvas::keep(const BackgroundSource& source, const platform::DibSection& screen)
{
    // Stretching may have drawn through GDI, so the pixels are complete only after the flush.
    screen.flush();
    const core::Image& placed = screen.image();
    if (m_kept.width() != placed.width() || m_kept.height() != placed.height() ||
        m_kept.format() != placed.format())
        m_kept = core::Image(placed.width(), placed.height(), placed.format());
    std::memcpy(m_kept.bits(), placed.bits(), placed.byteSize());
    // Recorded last: if allocating the new copy throws, the old source still matches the old
    // pixels.
    m_keptSource = source;
}

const core::Image& DesktopCanvas::blackPicture(int width, int height)
{
    // Size alone decides, as the format is fixed and callers get the picture as const.
    if (m_black.width() != width || m_black.height() != height) {
        m_black = core::Image(width, height, core::PixelFormat::pf24bit);
        core::floodFill(m_black, 1, 1, core::kBlack, core::kBlack);
    }
    return m_black;
}

const platform::DibSection& ComposeDesktop(TRegistryEnhanced& Reg, const TCalendarSettings& settings,
                                           const std::string& backgroundFile, platform::ScreenSize screenSize,
                                           DesktopCanvas& canvas)
{
    platform::DibSection& screen = placedBackground(settings, backgroundFile, screenSize, canvas);
    // The grid's content is read in every case, whether the picture will show it or not.
    const core::MonthGridContent grid = MonthGridContentFor(Reg, settings);

    if (settings.Enabled && settings.Background) {
        // Laid over the picture, the screen-sized calendar changes only where its grid
        // reaches: everything else is black, its key colour. So only the part from the
        // top-left corner to the grid's far edges is drawn, with a margin that keeps the
        // bottom-left pixel, which gives the key, black as it is on the whole screen.
        constexpr int kMargin = 16;
        const core::Rect extent = MonthGridExtent(grid, settings.Left, settings.Top);
        // With a right edge of 300 on a 1024 wide screen the calendar is 316 wide; an edge of 1020
        // would give 1036 and is cut to 1024. The lower bound of 1 keeps the section valid when
        // the grid lies wholly left of or above the screen.
        platform::DibSection& calendar = canvas.picture(
            DesktopCanvas::kCalendar, std::max(1, std::min(extent.right + kMargin, screenSize.width)),
            std::max(1, std::min(extent.bottom + kMargin, screenSize.height)), core::PixelFormat::pf8bit);
        PaintMonthGrid(grid, calendar, settings.Left, settings.Top);
        core::keyedCopy(calendar.image(), screen.image());
        return screen;
    }
    if (!settings.Enabled)
        return screen;
    // Here the calendar is the whole result, so it needs the full screen size. It has its own
    // slot, which leaves the screen picture untouched.
    platform::DibSection& calendar = canvas.picture(DesktopCanvas::kCalendar, screenSize.width,
                                                    screenSize.height, core::PixelFormat::pf8bit);
    PaintMonthGrid(grid, calendar, settings.Left, settings.Top);
    return calendar;
}

void ComposeWallpaper(TRegistryEnhanced& Reg, const TCalendarSettings& settings, std::string imageFile,
                      const std::string& outputPath)
{
    if (settings.ImageShift)
        imageFile = shiftedImageFile(Reg, imageFile);
    // Owns the picture that is saved below, so it has to outlive the save.
    DesktopCanvas canvas;
    const platform::DibSection& picture =
        ComposeDesktop(Reg, settings, imageFile, platform::screenSize(), canvas);
    platform::saveBitmapFile(outputPath, picture.image());
}

void InstallWallpaper(TRegistryEnhanced& Reg, const TCalendarSettings& settings, const std::string& fileName)
{
    // Runs even with "Wallpaper" off, so the bitmap is refreshed without switching the desktop. An
    // exception here leaves before the desktop's settings are touched.
    ComposeWallpaper(Reg, settings, settings.DefaultImage);
    if (!settings.Wallpaper)
        return;
    platform::writeDesktopWallpaperValues(fileName);
    platform::applyDesktopWallpaper(fileName);
}
