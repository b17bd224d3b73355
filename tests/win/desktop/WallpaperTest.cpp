#include "desktop/MonthGrid.h"
#include "desktop/Wallpaper.h"
#include "reminders/EntryStore.h"

#include "RegistryFixture.h"
#include "TestFiles.h"
#include "core/Bmp.h"
#include "core/MonthLayout.h"
#include "platform/Bitmap.h"
#include "platform/Desktop.h"
#include "platform/Regional.h"
#include "shared/RegistryEnhanced.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace core;

namespace {

const Colour kSilver = 0xC0C0C0, kGray = 0x808080, kRed = rgb(255, 0, 0), kBlue = rgb(0, 0, 255),
             kGreen = rgb(0, 255, 0);

// Sets the clock that platform::now() reads for the test's lifetime.
class FixedClock {
public:
    explicit FixedClock(TDateTime at)
    {
        platform::setClock([at] { return at; });
    }
    ~FixedClock() { platform::setClock(nullptr); }
};

// Which pixels of a rectangle are not black, as a mask.
std::vector<bool> inkMask(const Image& image, Rect r)
{
    std::vector<bool> mask;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            mask.push_back(image.contains(x, y) && image.pixel(x, y) != kBlack);
    return mask;
}

int inkCount(const Image& image, Rect r)
{
    int n = 0;
    for (bool b : inkMask(image, r))
        n += b;
    return n;
}

// The ink of `text` drawn alone at (0, 0) on black, in the same style: the reference the grid must match.
std::vector<bool> referenceInk(const std::string& text, const TextStyle& style, TextSize& size)
{
    platform::DibSection section(200, 60, PixelFormat::pf8bit);
    fillRect(section.image(), {0, 0, 200, 60}, kBlack);
    platform::DibTextPainter painter(section);
    size = painter.measure(text, style);
    painter.draw(0, 0, text, style);
    return inkMask(section.image(), {0, 0, size.width, size.height});
}

struct Grid {
    platform::DibSection section{400, 400, PixelFormat::pf8bit};
    TRegistryEnhanced Reg;
};

// Draws the grid of the given day at (10, 10) with the settings given.
void draw(Grid& g, const TCalendarSettings& settings, TDateTime day)
{
    FixedClock clock(day + encodeTime(12, 0, 0));
    PaintMonthGrid(MonthGridContentFor(g.Reg, settings), g.section, 10, 10);
}

// The rectangle of a day's number in cell (c, r) of the grid at (10, 10) with cell size 30.
Rect dayBox(int c, int r, const std::string& text, const TextStyle& style)
{
    TextSize size;
    referenceInk(text, style, size);
    const Point at = MonthLayout{10, 10, 30}.dayNumber(c, r, size.width, size.height);
    return {at.x, at.y, at.x + size.width, at.y + size.height};
}

} // namespace

// Every day number's text lies exactly where the layout puts it and matches the glyphs GDI
// draws for it alone: February 2026 begins on a Sunday, today is the 10th (cell 2, 1).
TEST(MonthGrid_Gdi, DayNumbersMatchTheirGlyphsAtTheLayoutPosition)
{
    Grid g;
    TCalendarSettings settings;
    draw(g, settings, encodeDate(2026, 2, 10));
    const TextStyle regular{7, false, kSilver, kBlack};
    const TextStyle today{7, true, 0xFFFFFF, kBlack};
    for (int n : {1, 9, 10, 11, 28}) {
        SCOPED_TRACE(n);
        const int c = (n - 1) % 7, r = (n - 1) / 7;
        const TextStyle& style = n == 10 ? today : regular;
        TextSize size;
        const std::vector<bool> want = referenceInk(std::to_string(n), style, size);
        const Rect box = dayBox(c, r, std::to_string(n), style);
        EXPECT_EQ(want, inkMask(g.section.image(), box));
        EXPECT_GT(inkCount(g.section.image(), box), 0);
        // Nothing else in the cell but today's frames (its top row is the band's last on row 0).
        Rect cell = MonthLayout{10, 10, 30}.dayCell(c, r);
        cell.top += 1;
        const int framePixels = n == 10 ? 2 * (28 + 28) - 4 + 2 * (26 + 26) - 4 : 0;
        EXPECT_EQ(inkCount(g.section.image(), box) + framePixels, inkCount(g.section.image(), cell));
    }
    // Today's number is white and bold: more ink than the same number on another day.
    Grid other;
    draw(other, settings, encodeDate(2026, 2, 11));
    const Rect box10 = dayBox(2, 1, "10", today);
    EXPECT_GT(inkCount(g.section.image(), box10),
              inkCount(other.section.image(), dayBox(2, 1, "10", regular)));
    bool white = false;
    for (int y = box10.top; y < box10.bottom; ++y)
        for (int x = box10.left; x < box10.right; ++x)
            white = white || g.section.image().pixel(x, y) == 0xFFFFFF;
    EXPECT_TRUE(white);
}

// Column 1 shows S with Sunday first and M with Monday first.
TEST(MonthGrid_Gdi, HeaderLettersForBothOrders)
{
    const TextStyle header{8, true, kSilver, kGray};
    for (int order : {1, 0}) {
        SCOPED_TRACE(order);
        Grid g;
        TCalendarSettings settings;
        settings.Order = order;
        draw(g, settings, encodeDate(2026, 2, 10));
        const std::string shown = order ? "SMTWTFS" : "MTWTFSS";
        for (int k = 1; k <= 7; ++k) {
            platform::DibSection ref(40, 40, PixelFormat::pf8bit);
            fillRect(ref.image(), {0, 0, 40, 40}, kGray);
            platform::DibTextPainter painter(ref);
            const std::string letter(1, shown[static_cast<std::size_t>(k - 1)]);
            const TextSize size = painter.measure(letter, header);
            painter.draw(0, 0, letter, header);
            const Point at = MonthLayout{10, 10, 30}.weekLetter(k, size.width);
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x)
                    ASSERT_EQ(ref.image().pixel(x, y), g.section.image().pixel(at.x + x, at.y + y))
                        << "column " << k << " at " << x << "," << y;
        }
    }
}

// Today's entries: sorted without regard to case, each drawn as name, blank, text.
TEST(MonthGrid_Gdi, EntriesSortedIgnoringCaseAndDrawnUnderTheGrid)
{
    const TDateTime day = encodeDate(2026, 2, 10);
    qxtest::ScratchKey calendar(HKEY_LOCAL_MACHINE, kCalendarKey);
    TRegistryEnhanced Reg;
    const std::string entryKey = EntryValueKey(day);
    const std::string sub = entryKey.substr(std::string(kCalendarKey).size() + 1);
    calendar.setString(sub, "14:00", "Dentist");
    calendar.setString(sub, "09:30", "Standup");
    calendar.setDword(sub, "b", 7);
    calendar.setString(sub, "A", "first");
    const auto entries = TodaysEntries(Reg, day);
    ASSERT_EQ(4u, entries.size());
    EXPECT_EQ("09:30 Standup", entries[0].second);
    EXPECT_EQ("14:00 Dentist", entries[1].second);
    EXPECT_EQ("A first", entries[2].second);
    EXPECT_EQ("b 7", entries[3].second);
    EXPECT_EQ(entryKey, Reg.Key);

    Grid g;
    TCalendarSettings settings;
    settings.NoteFontcolor = kRed;
    draw(g, settings, day);
    const TextStyle note{7, true, kRed, kBlack};
    TextSize anchor, first, nameSize;
    referenceInk("42", note, anchor); // the first day stands in column 1
    referenceInk("09:30", note, nameSize);
    const std::vector<bool> want = referenceInk("09:30 Standup", note, first);
    const Point at = MonthLayout{10, 10, 30}.entryLine(0, anchor.width, anchor.height, nameSize.height);
    EXPECT_EQ(want, inkMask(g.section.image(), {at.x, at.y, at.x + first.width, at.y + first.height}));
    const Point second = MonthLayout{10, 10, 30}.entryLine(1, anchor.width, anchor.height, nameSize.height);
    EXPECT_GT(inkCount(g.section.image(), {second.x, second.y, second.x + 100, second.y + nameSize.height}),
              0);
}

TEST(MonthGrid_Gdi, SystemColoursResolveThroughTheSystem)
{
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), platform::resolveColour(0x80000000u | COLOR_WINDOW));
    EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), platform::resolveColour(0xFF00000Du));
    EXPECT_EQ(0x123456u, platform::resolveColour(0x123456u));
}

namespace {

// A scratch folder with the pictures and the output of one test.
class WallpaperFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        m_folder = std::string(temp) + "qx-wallpaper-" + std::to_string(GetCurrentProcessId());
        qxtest::removeTree(m_folder);
        ASSERT_TRUE(qxtest::makeFolders(m_folder));
        output = m_folder + "\\out.bmp";
        screen = platform::screenSize();
    }
    void TearDown() override { qxtest::removeTree(m_folder); }

    // Writes a picture filled with `colour` (and the given column coloured otherwise) as a BMP.
    std::string picture(const std::string& name, int w, int h, Colour colour,
                        PixelFormat format = PixelFormat::pf24bit)
    {
        Image image(w, h, format);
        fillRect(image, {0, 0, w, h}, colour);
        return save(name, image);
    }
    std::string save(const std::string& name, const Image& image)
    {
        const std::string path = m_folder + "\\" + name;
        platform::saveBitmapFile(path, image);
        return path;
    }
    Image compose(const TCalendarSettings& settings, const std::string& imageFile)
    {
        FixedClock clock(encodeDateTime(2026, 2, 10, 12, 0, 0));
        TRegistryEnhanced Reg;
        ComposeWallpaper(Reg, settings, imageFile, output);
        std::string bytes;
        EXPECT_TRUE(qxtest::readFile(output, bytes));
        auto image = readBmp(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        EXPECT_TRUE(image.has_value());
        if (!image)
            return Image(1, 1, PixelFormat::pf24bit);
        EXPECT_EQ(screen.width, image->width());
        EXPECT_EQ(screen.height, image->height());
        fileBits = static_cast<unsigned char>(bytes.size() > 28 ? bytes[28] : 0);
        // Written over the previous file (a larger one, too): exactly the length its header gives.
        std::uint32_t declared = 0;
        std::memcpy(&declared, bytes.data() + 2, sizeof declared);
        EXPECT_EQ(bytes.size(), declared);
        return std::move(*image);
    }

    std::string output;
    platform::ScreenSize screen;
    int fileBits = 0;

private:
    std::string m_folder;
};

bool allOf(const Image& image, Colour colour)
{
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 5)
            if (image.pixel(x, y) != colour)
                return false;
    return image.pixel(image.width() - 1, image.height() - 1) == colour;
}

} // namespace

// The write table: "Enabled" and "Background" choose the image and its depth.
TEST_F(WallpaperFiles, WriteTableByEnabledAndBackground)
{
    struct Case {
        bool enabled, background;
        int bits;
        bool grid;
    };
    const Case cases[] = {
        {false, false, 24, false}, {false, true, 24, false}, {true, false, 8, true}, {true, true, 24, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Enabled " << c.enabled << " Background " << c.background);
        TCalendarSettings settings;
        settings.Enabled = c.enabled;
        settings.Background = c.background;
        const Image image = compose(settings, "");
        EXPECT_EQ(c.bits, fileBits);
        // No picture: black, with the grey band of the grid where the calendar is drawn.
        EXPECT_EQ(c.grid ? kGray : kBlack, image.pixel(15, 15));
        EXPECT_EQ(kBlack, image.pixel(11, 11));
        EXPECT_EQ(kBlack, image.pixel(screen.width - 1, screen.height - 1));
    }
}

TEST_F(WallpaperFiles, PlacementsOtherThanOneToThreeLeaveTheScreenWhite)
{
    for (int pos : {0, 4, -1}) {
        SCOPED_TRACE(pos);
        TCalendarSettings settings;
        settings.ImagePos = pos;
        EXPECT_TRUE(allOf(compose(settings, picture("red.bmp", 64, 48, kRed)), 0xFFFFFF));
    }
}

// The background shows through every black pixel of the calendar: the band's outline and
// the black around the numbers; the band itself covers it.
TEST_F(WallpaperFiles, BackgroundShowsThroughTheCalendarsBlack)
{
    TCalendarSettings settings;
    settings.Enabled = true;
    settings.Background = true;
    settings.ImagePos = 2; // stretched: red everywhere
    const Image image = compose(settings, picture("red.bmp", 8, 8, kRed));
    EXPECT_EQ(24, fileBits);
    EXPECT_EQ(kRed, image.pixel(11, 11));  // band outline
    EXPECT_EQ(kGray, image.pixel(15, 15)); // band
    EXPECT_EQ(kRed, image.pixel(12, 52));  // around day 1
    EXPECT_EQ(kRed, image.pixel(screen.width - 1, screen.height - 1));
    // And every pixel that is not red came from the calendar's own colours.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 240; ++x) {
            const Colour c = image.pixel(x, y);
            ASSERT_TRUE(c == kRed || c == kGray || c == kSilver || c == 0xFFFFFF) << x << "," << y;
        }
}

// Laid over a picture, only the part of the calendar that the grid reaches is drawn. Over
// black the result must still be the whole calendar, pixel for pixel as the calendar file
// alone has it, wherever the grid stands and however far its entries run.
TEST_F(WallpaperFiles, OverlayIsTheWholeCalendarWhereverTheGridStands)
{
    qxtest::ScratchKey entries(HKEY_LOCAL_MACHINE, kCalendarKey);
    const std::string sub =
        EntryValueKey(encodeDate(2026, 2, 10)).substr(std::string(kCalendarKey).size() + 1);
    for (int i = 10; i < 40; ++i)
        entries.setString(sub, std::to_string(i) + ":00", "an entry whose line runs on and on and on");
    struct Case {
        int left, top, size;
    };
    const Case cases[] = {{10, 10, 30},
                          {0, 0, 12},
                          {screen.width - 120, screen.height - 200, 30},
                          {screen.width / 2, screen.height / 3, 45},
                          {-60, -30, 20},
                          {-60, screen.height - 400, 20}}; // entries over the bottom-left corner, the key
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "grid at " << c.left << "," << c.top << " size " << c.size);
        TCalendarSettings settings;
        settings.Left = c.left;
        settings.Top = c.top;
        settings.Size = c.size;
        settings.Enabled = true;
        settings.Background = false;
        const Image alone = compose(settings, "");
        settings.Background = true;
        const Image over = compose(settings, "");
        ASSERT_EQ(alone.format(), over.format());
        int differing = 0;
        const std::size_t rowBytes = static_cast<std::size_t>(alone.width()) * alone.bytesPerPixel();
        for (int y = 0; y < alone.height(); ++y)
            differing += std::memcmp(alone.row(y), over.row(y), rowBytes) != 0;
        EXPECT_EQ(0, differing) << "rows differ";
    }
}

TEST_F(WallpaperFiles, CentredOnTheBackgroundColour)
{
    TCalendarSettings settings;
    settings.Backgroundcolor = kBlue;
    const Image image = compose(settings, picture("red.bmp", 64, 48, kRed));
    const Point at = centredOrigin(64, 48, screen.width, screen.height);
    EXPECT_EQ(kRed, image.pixel(at.x, at.y));
    EXPECT_EQ(kRed, image.pixel(at.x + 63, at.y + 47));
    EXPECT_EQ(kBlue, image.pixel(at.x - 1, at.y));
    EXPECT_EQ(kBlue, image.pixel(at.x + 64, at.y + 47));
    EXPECT_EQ(kBlue, image.pixel(0, 0));
}

// The second tile of a row covers the first tile's last column.
TEST_F(WallpaperFiles, TilesStandAtWMinusOneThenAbut)
{
    Image tile(100, 50, PixelFormat::pf24bit);
    fillRect(tile, {0, 0, 100, 50}, kRed);
    fillRect(tile, {99, 0, 100, 50}, kGreen);
    TCalendarSettings settings;
    settings.ImagePos = 1;
    const Image image = compose(settings, save("tile.bmp", tile));
    EXPECT_EQ(kRed, image.pixel(99, 0));
    EXPECT_EQ(kGreen, image.pixel(198, 0));
    EXPECT_EQ(kRed, image.pixel(199, 0));
    EXPECT_EQ(kGreen, image.pixel(298, 60));
    EXPECT_TRUE(screen.width % 100 != 99 || image.pixel(screen.width - 1, 0) == kGreen);
}

TEST_F(WallpaperFiles, StretchCoversTheScreen)
{
    Image quarters(2, 2, PixelFormat::pf24bit);
    quarters.setPixel(0, 0, kRed);
    quarters.setPixel(1, 0, kGreen);
    quarters.setPixel(0, 1, kBlue);
    quarters.setPixel(1, 1, kSilver);
    TCalendarSettings settings;
    settings.ImagePos = 2;
    const Image image = compose(settings, save("q.bmp", quarters));
    const int w = screen.width, h = screen.height;
    EXPECT_EQ(kRed, image.pixel(0, 0));
    EXPECT_EQ(kGreen, image.pixel(w - 1, 0));
    EXPECT_EQ(kBlue, image.pixel(0, h - 1));
    EXPECT_EQ(kSilver, image.pixel(w - 1, h - 1));
    EXPECT_EQ(kRed, image.pixel(w / 2 - 2, h / 2 - 2));
}

TEST_F(WallpaperFiles, ThirtyTwoBitPicturesStayThirtyTwoBit)
{
    TCalendarSettings settings;
    const Image image = compose(settings, picture("red32.bmp", 16, 16, kRed, PixelFormat::pf32bit));
    EXPECT_EQ(32, fileBits);
    const Point at = centredOrigin(16, 16, screen.width, screen.height);
    EXPECT_EQ(kRed, image.pixel(at.x, at.y));
}

TEST_F(WallpaperFiles, NotABitmapGivesBlack)
{
    const std::string junk = output + ".junk";
    ASSERT_TRUE(qxtest::writeFile(junk, "BM this is no bitmap"));
    TCalendarSettings settings;
    settings.Backgroundcolor = kBlue;
    EXPECT_TRUE(allOf(compose(settings, junk), kBlack));
    EXPECT_TRUE(allOf(compose(settings, output + ".missing"), kBlack));
}

// The picture may be the bitmap being written (a desktop picture chosen as its own
// background): it is read whole before the file is replaced, at any new length.
TEST_F(WallpaperFiles, TheOutputFileMayBeItsOwnBackground)
{
    TCalendarSettings settings;
    settings.ImagePos = 2; // stretched over the screen
    platform::saveBitmapFile(output, Image(64, 48, PixelFormat::pf24bit));
    EXPECT_TRUE(allOf(compose(settings, picture("red.bmp", 64, 48, kRed)), kRed));
    EXPECT_TRUE(allOf(compose(settings, output), kRed));
    // Now to a shorter file: the 8-bit calendar over the 24-bit picture it was made from.
    settings.Enabled = true;
    compose(settings, output);
    EXPECT_EQ(8, fileBits);
}

// With "ImageShift" on, the month's "Image_" value names the picture; when it is missing the
// background is black although "DefaultImage" names a valid file.
TEST_F(WallpaperFiles, ImageShiftReadsTheMonthsValue)
{
    qxtest::ScratchKey calendar(HKEY_LOCAL_MACHINE, kCalendarKey);
    TCalendarSettings settings;
    settings.ImageShift = true;
    settings.ImagePos = 2;
    const std::string red = picture("red.bmp", 4, 4, kRed);
    EXPECT_TRUE(allOf(compose(settings, red), kBlack));
    calendar.setString("", "Image_01", red);
    EXPECT_TRUE(allOf(compose(settings, red), kBlack));
    calendar.setString("", "Image_02", picture("blue.bmp", 4, 4, kBlue));
    EXPECT_TRUE(allOf(compose(settings, red), kBlue));
}

namespace {

// Saves and restores the desktop values and the output folder around a test.
class DesktopValues : public WallpaperFiles {
protected:
    void SetUp() override
    {
        WallpaperFiles::SetUp();
        m_saved = desktop.value("", "Wallpaper");
        m_savedTile = desktop.value("", "TileWallpaper");
        desktop.setString("", "Wallpaper", "sentinel.bmp");
        desktop.setString("", "TileWallpaper", "1");
        m_hadFolder = qxtest::isFolder("C:\\Tollivandrian");
    }
    void TearDown() override
    {
        if (m_saved)
            desktop.setValue("", "Wallpaper", *m_saved);
        if (m_savedTile)
            desktop.setValue("", "TileWallpaper", *m_savedTile);
        if (!m_hadFolder)
            qxtest::removeTree("C:\\Tollivandrian");
        WallpaperFiles::TearDown();
    }
    std::string text(const char* name) const
    {
        const auto v = desktop.value("", name);
        return v && !v->bytes.empty() ? std::string(v->bytes.begin(), v->bytes.end() - 1) : "";
    }

    // Not a scratch key: only two values in it are touched, and restored.
    struct Desktop {
        std::optional<qxtest::RawValue> value(const std::string&, const std::string& name) const
        {
            platform::RegKey key;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\desktop", 0, KEY_READ, key.put()) !=
                ERROR_SUCCESS)
                return std::nullopt;
            qxtest::RawValue raw;
            DWORD size = 0;
            if (RegQueryValueExA(key.get(), name.c_str(), nullptr, &raw.type, nullptr, &size) !=
                ERROR_SUCCESS)
                return std::nullopt;
            raw.bytes.resize(size);
            RegQueryValueExA(key.get(), name.c_str(), nullptr, &raw.type, raw.bytes.data(), &size);
            return raw;
        }
        void setValue(const std::string&, const std::string& name, const qxtest::RawValue& v) const
        {
            qxtest::setRegValue(HKEY_CURRENT_USER, "Control Panel\\desktop", name, v.type, v.bytes.data(),
                                static_cast<DWORD>(v.bytes.size()));
        }
        void setString(const std::string&, const std::string& name, const std::string& text) const
        {
            qxtest::setRegString(HKEY_CURRENT_USER, "Control Panel\\desktop", name, text);
        }
    } desktop;

private:
    std::optional<qxtest::RawValue> m_saved, m_savedTile;
    bool m_hadFolder = false;
};

} // namespace

TEST_F(DesktopValues, MissingFolderRaisesTheFileErrorAndLeavesTheDesktopAlone)
{
    qxtest::removeTree("C:\\Tollivandrian");
    TRegistryEnhanced Reg;
    TCalendarSettings settings;
    try {
        InstallWallpaper(Reg, settings, "c:\\Tollivandrian\\desktop.bmp");
        ADD_FAILURE() << "no error";
    } catch (const platform::EFCreateError& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("C:\\Tollivandrian\\Desktop.Bmp"))
            << e.what();
    }
    EXPECT_EQ("sentinel.bmp", text("Wallpaper"));
    EXPECT_EQ("1", text("TileWallpaper"));
}

TEST_F(DesktopValues, WallpaperOnWritesBothValuesOffWritesOnlyTheFile)
{
    ASSERT_TRUE(qxtest::makeFolders("C:\\Tollivandrian"));
    TRegistryEnhanced Reg;
    TCalendarSettings settings;
    settings.Wallpaper = false;
    InstallWallpaper(Reg, settings, "c:\\Tollivandrian\\desktop.bmp");
    EXPECT_TRUE(qxtest::pathExists(core::kDesktopBitmapPath));
    EXPECT_EQ("sentinel.bmp", text("Wallpaper"));

    settings.Wallpaper = true;
    InstallWallpaper(Reg, settings, "c:\\Tollivandrian\\desktop.bmp");
    EXPECT_EQ("c:\\Tollivandrian\\desktop.bmp", text("Wallpaper"));
    EXPECT_EQ("0", text("TileWallpaper"));
}
