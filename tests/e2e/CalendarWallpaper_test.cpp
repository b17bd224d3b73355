// calendar as it starts with the desktop calendar switched on: the bitmap it writes, the
// desktop values, what the desktop then shows, a missing output folder, today's entries.

#include "RegistryFixture.h"
#include "core/Bmp.h"
#include "core/EntryNames.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

using namespace e2e;
using qxtest::ScratchKey;

constexpr const char* kFolder = "C:\\Tollivandrian";
constexpr const char* kBitmap = "C:\\Tollivandrian\\Desktop.Bmp";
constexpr const char* kDesktopKey = "Control Panel\\desktop";
constexpr const char* kSettings = "Software\\Vondrel\\Qornex\\Settings\\Calendar";

std::optional<std::string> desktopValue(const char* name)
{
    platform::RegKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return std::nullopt;
    char data[1024] = "";
    DWORD size = sizeof data - 1, type = 0;
    if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::string(data);
}

void setDesktopValue(const char* name, const std::string& text)
{
    platform::RegKey key;
    RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
}

std::optional<core::Image> readBitmap(const std::string& path, int* bits = nullptr)
{
    const auto bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    if (bits)
        *bits = bytes->size() > 28 ? static_cast<unsigned char>((*bytes)[28]) : 0;
    return core::readBmp(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
}

// The pixels the desktop shows in `area`, read from the screen.
core::Image screenshot(core::Rect area)
{
    const int w = area.right - area.left, h = area.bottom - area.top;
    core::Image shot(w, h, core::PixelFormat::pf24bit);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, section);
    BitBlt(memory, 0, 0, w, h, screen, area.left, area.top, SRCCOPY);
    GdiFlush();
    std::memcpy(shot.bits(), bits, shot.byteSize());
    SelectObject(memory, old);
    DeleteObject(section);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

// Pixels of `area` that differ between the file and the screen.
int differences(const core::Image& file, const core::Image& shot, core::Rect area)
{
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            n += file.pixel(x, y) != shot.pixel(x - area.left, y - area.top);
    return n;
}

class CalendarWallpaper : public ::testing::Test {
protected:
    ScratchKey m_qornex{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex"};

    void SetUp() override
    {
        m_savedWallpaper = desktopValue("Wallpaper");
        m_savedTile = desktopValue("TileWallpaper");
        setDesktopValue("Wallpaper", "sentinel.bmp");
        setDesktopValue("TileWallpaper", "1");
        removeTree(kFolder);
        ASSERT_TRUE(makeDirs(kFolder));
        m_qornex.create("Settings\\Calendar");
    }
    void TearDown() override
    {
        removeTree(kFolder);
        setDesktopValue("Wallpaper", m_savedWallpaper.value_or(""));
        setDesktopValue("TileWallpaper", m_savedTile.value_or("0"));
    }

    void set(const char* name, std::uint32_t value) { m_qornex.setDword("Settings\\Calendar", name, value); }

    // Starts calendar (the tray off: it draws, installs and ends) and waits for its end.
    void runCalendar()
    {
        Process calendar = Process::start(binDir() + "\\calendar\\calendar.exe", {}, "C:\\");
        const auto code = calendar.waitExit(30s);
        ASSERT_TRUE(code.has_value()) << "calendar did not end";
        EXPECT_EQ(0u, *code);
    }

private:
    std::optional<std::string> m_savedWallpaper, m_savedTile;
};

} // namespace

// Each row of the write table: the file has the screen's size and the row's depth, the two
// desktop values name it, and the desktop shows what the file holds.
TEST_F(CalendarWallpaper, WritesTheScreenSizedBitmapAndInstallsIt)
{
    struct Row {
        int enabled, background, bits;
    };
    for (const Row& row : {Row{0, 0, 24}, Row{0, 1, 24}, Row{1, 0, 8}, Row{1, 1, 24}}) {
        SCOPED_TRACE(testing::Message() << "Enabled " << row.enabled << " Background " << row.background);
        set("Enabled", static_cast<std::uint32_t>(row.enabled));
        set("Background", static_cast<std::uint32_t>(row.background));
        setDesktopValue("Wallpaper", "sentinel.bmp");
        DeleteFileA(kBitmap);
        runCalendar();
        int bits = 0;
        const auto file = readBitmap(kBitmap, &bits);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(row.bits, bits);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), file->width());
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), file->height());
        EXPECT_EQ(row.enabled ? 0x808080u : 0u, file->pixel(15, 15)); // the band, or the black background
        EXPECT_EQ("c:\\Tollivandrian\\desktop.bmp", desktopValue("Wallpaper").value_or(""));
        EXPECT_EQ("0", desktopValue("TileWallpaper").value_or(""));

        // The desktop window paints the new wallpaper after the change is broadcast.
        const core::Rect area{0, 0, 400, 400};
        int diff = -1;
        waitUntil([&] { return (diff = differences(*file, screenshot(area), area)) == 0; }, 5s, 50ms);
        EXPECT_EQ(0, diff) << "pixels of the desktop that differ from the file";
    }
}

TEST_F(CalendarWallpaper, MissingFolderShowsTheErrorAndLeavesTheDesktopValues)
{
    removeTree(kFolder);
    Process calendar = Process::start(binDir() + "\\calendar\\calendar.exe", {}, "C:\\");
    HWND box = waitForWindow("#32770", "Qornex Popup", calendar.id(), 20s);
    ASSERT_NE(nullptr, box) << "no error box";
    std::string text;
    for (HWND child : childWindows(box, "Static"))
        text += windowText(child);
    EXPECT_NE(std::string::npos, text.find("C:\\Tollivandrian\\Desktop.Bmp")) << text;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(waitUntil([&] { return findWindows("#32770", "Qornex Popup", calendar.id()).empty(); }));
    // The failed show handler skips its last steps, so calendar may stay without a tray icon: end it here.
    calendar.waitExit(1s);
    if (calendar.running())
        calendar.terminate();
    EXPECT_EQ("sentinel.bmp", desktopValue("Wallpaper").value_or(""));
    EXPECT_EQ("1", desktopValue("TileWallpaper").value_or(""));
    EXPECT_FALSE(fileExists(kBitmap));
}

// An entry written for today shows under the grid at the next start, in "NoteFontcolor".
TEST_F(CalendarWallpaper, AnEntryForTodayAppearsAfterTheNextStart)
{
    set("Enabled", 1);
    set("NoteFontcolor", 0x0000FF); // red
    const core::Rect underGrid{10, 10 + 6 * 30 + 40, 10 + 210, 10 + 6 * 30 + 80};
    auto redPixels = [&] {
        const auto file = readBitmap(kBitmap);
        int n = 0;
        if (file)
            for (int y = underGrid.top; y < underGrid.bottom; ++y)
                for (int x = underGrid.left; x < underGrid.right; ++x)
                    n += file->pixel(x, y) == core::rgb(255, 0, 0);
        return n;
    };
    runCalendar();
    EXPECT_EQ(0, redPixels());

    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::string day = core::entryKeyName(core::encodeDate(now.wYear, now.wMonth, now.wDay));
    m_qornex.setString("Settings\\Calendar\\Entries\\" + day, "23:59", "Dentist");
    runCalendar();
    EXPECT_GT(redPixels(), 20);
}
