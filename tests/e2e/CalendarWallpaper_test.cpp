// calendar as it starts with the desktop calendar switched on: the bitmap it writes, the
// desktop values, what the desktop then shows, a missing output folder, today's entries; and
// the bitmap's replacement under faults: calendar killed while it writes, a full disk, a
// bitmap that is a link to another picture.

#include "RegistryFixture.h"
#include "TestFiles.h"
#include "core/Bmp.h"
#include "core/EntryNames.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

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
    if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::string(data);
}

void setDesktopValue(const char* name, const std::string& text)
{
    platform::RegKey key;
    RegCreateKeyExA(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                    nullptr);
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

// A picture of the given size and depth whose every row differs, as the bytes of a BMP file.
std::string patternBitmap(int width, int height, core::PixelFormat format)
{
    core::Image image(width, height, format);
    for (int y = 0; y < height; ++y)
        core::fillRect(image, {0, y, width, y + 1}, core::rgb(y & 0xFF, 0x5A, (y * 7) & 0xFF));
    const std::vector<std::uint8_t> bytes = core::writeBmp(image);
    return std::string(bytes.begin(), bytes.end());
}

// What a folder holds: each name with its size and last write time, so a writer's first step
// shows as a change.
std::string folderState(const std::string& folder)
{
    std::string state;
    WIN32_FIND_DATAA found{};
    const platform::FindHandle search(FindFirstFileA((folder + "\\*").c_str(), &found));
    if (!search)
        return state;
    do {
        if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0)
            continue;
        state += std::string(found.cFileName) + " " + std::to_string(found.nFileSizeLow) + " " +
                 std::to_string(found.ftLastWriteTime.dwLowDateTime) + "\n";
    } while (FindNextFileA(search.get(), &found));
    return state;
}

// Names in a folder other than "." and "..".
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names = qxtest::folderNames(folder);
    std::erase_if(names, [](const std::string& name) { return name == "." || name == ".."; });
    return names;
}

// How a file's bytes stand against the two pictures it may hold.
std::string describe(const std::optional<std::string>& bytes, const std::string& oldBytes,
                     const std::string& newBytes)
{
    if (!bytes)
        return "missing";
    if (*bytes == oldBytes)
        return "the old picture";
    if (*bytes == newBytes)
        return "the new picture";
    std::uint32_t declared = 0;
    if (bytes->size() >= 6)
        std::memcpy(&declared, bytes->data() + 2, sizeof declared);
    return "neither: " + std::to_string(bytes->size()) + " bytes, the header says " +
           std::to_string(declared);
}

// The system's text for an error code, without its end; compared with what calendar shows,
// so the test holds on Windows' text as on Wine's.
std::string systemText(DWORD code)
{
    char text[512] = "";
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                             text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.'))
        --n;
    return std::string(text, n);
}

// A tmpfs of `kib` KiB mounted from the Unix side over a folder (which then shows empty), and
// unmounted when the object goes. Needs Wine, a folder path without blanks and a user who may
// mount (root); mounted() says whether it worked.
class SmallDisk {
public:
    SmallDisk(const std::string& folder, unsigned kib)
        : m_folder(folder), m_unixPath(qxtest::unixPathOf(folder))
    {
        if (m_unixPath.empty() || m_unixPath.find(' ') != std::string::npos)
            return;
        if (!qxtest::runUnix("Z:\\bin\\mount -t tmpfs -o size=" + std::to_string(kib) + "k qxsmalldisk " +
                             m_unixPath))
            return;
        // Wine does not wait for a Unix child: wait until the folder reports the small size.
        m_mounted = waitUntil([&] { return totalBytes() <= kib * 1024ull; }, 10s, 20ms);
    }
    ~SmallDisk()
    {
        if (!m_unixPath.empty() && qxtest::runUnix("Z:\\bin\\umount -l " + m_unixPath))
            waitUntil([&] { return totalBytes() > 64ull * 1024 * 1024; }, 10s, 20ms);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }

private:
    unsigned long long totalBytes() const
    {
        ULARGE_INTEGER available{}, total{}, free{};
        if (!GetDiskFreeSpaceExA((m_folder + "\\").c_str(), &available, &total, &free))
            return ~0ull;
        return total.QuadPart;
    }

    std::string m_folder, m_unixPath;
    bool m_mounted = false;
};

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

// calendar killed at any moment of the wallpaper's write leaves the old picture or the new
// one, whole. Each kill comes after the folder shows the write's first step, at a random
// moment of the time the write takes on this machine and a little beyond, more of them early:
// the step is seen late, and the write of a 1024x768 picture is short. The new picture is the
// calendar over a 32-bit background (the largest file calendar writes), the old one a
// picture that differs from it in every row.
TEST_F(CalendarWallpaper, AKillAtAnyMomentOfTheWriteLeavesTheOldOrTheNewPictureWhole)
{
    ScratchDir pictures("C:\\qx-pictures");
    const std::string background = pictures / "background.bmp";
    ASSERT_TRUE(writeFile(background, patternBitmap(320, 240, core::PixelFormat::pf32bit)));
    m_qornex.setString("Settings\\Calendar", "DefaultImage", background);
    set("ImagePos", 2); // stretched over the screen
    set("Enabled", 1);
    set("Background", 1);
    const std::string oldBytes = patternBitmap(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                               core::PixelFormat::pf24bit);
    ASSERT_TRUE(writeFile(kBitmap, oldBytes));
    runCalendar();
    const std::string newBytes = readFile(kBitmap).value_or("");
    ASSERT_TRUE(readBitmap(kBitmap).has_value());
    ASSERT_GT(newBytes.size(), oldBytes.size()) << "the new picture is a 32-bit one";

    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    auto ticks = [] {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        return now.QuadPart;
    };
    // Puts the old picture alone in the folder. A process that had the picture open a moment ago
    // may still hold it: the calendar just killed, whose handles Wine closes after the kill
    // returns, or the desktop loading the wallpaper that calendar installed. Wine refuses to
    // replace a file that is open (ERROR_ACCESS_DENIED) and removes an open one only at its
    // last close, so the step is made again until the folder holds the old picture alone. The
    // refusals seen are counted, with their codes, in the line printed at the end.
    std::vector<std::string> refusals;
    auto putTheOldPictureAlone = [&](const char* after) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        for (;;) {
            for (const std::string& name : namesIn(kFolder))
                DeleteFileA((std::string(kFolder) + "\\" + name).c_str());
            const bool written = writeFile(kBitmap, oldBytes);
            const DWORD error = written ? ERROR_SUCCESS : GetLastError();
            const std::vector<std::string> names = namesIn(kFolder);
            if (written && names.size() == 1 && readFile(kBitmap) == oldBytes)
                return true;
            refusals.push_back(std::string(after) + ": " +
                               (written ? std::to_string(names.size()) + " names" : systemText(error)));
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Sleep(1);
        }
    };
    // Starts calendar over the old picture and comes back once the folder shows the write's
    // first step: the time of that moment in ticks, or nothing when calendar ended first.
    auto startAndSeeTheWrite = [&](std::optional<Process>& calendar) -> std::optional<long long> {
        const std::string before = folderState(kFolder);
        calendar = Process::start(binDir() + "\\calendar\\calendar.exe", {}, "C:\\");
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (folderState(kFolder) == before)
            if (!calendar->running() || std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
        return ticks();
    };
    // The new picture alone in the folder, under its name.
    const std::string finished = "Desktop.Bmp " + std::to_string(newBytes.size()) + " ";
    auto newPictureStandsAlone = [&] {
        const std::string state = folderState(kFolder);
        return state.rfind(finished, 0) == 0 && std::count(state.begin(), state.end(), '\n') == 1;
    };

    // The write's span here: from its first step until the new picture stands alone in the folder.
    long long span = 0;
    {
        ASSERT_TRUE(putTheOldPictureAlone("the first write"));
        std::optional<Process> calendar;
        const auto begin = startAndSeeTheWrite(calendar);
        ASSERT_TRUE(begin.has_value()) << "calendar ended without a change to the folder";
        while (!newPictureStandsAlone() && calendar->running())
            ;
        span = ticks() - *begin;
        ASSERT_TRUE(calendar->waitExit(30s).has_value());
        ASSERT_TRUE(readFile(kBitmap) == newBytes);
    }

    std::mt19937 random(std::random_device{}());
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    int oldKept = 0, newKept = 0, leftOver = 0;
    std::vector<std::string> stayed;
    constexpr int kRounds = 24;
    const char* previous = "the whole write";
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(putTheOldPictureAlone(previous))
            << "round " << round << ": the old picture could not be put "
            << "in place: " << refusals.back();
        std::optional<Process> calendar;
        const auto begin = startAndSeeTheWrite(calendar);
        const double u = uniform(random);
        const auto wait = static_cast<long long>(1.5 * static_cast<double>(span) * u * u);
        if (begin) {
            while (ticks() - *begin < wait)
                ;
            TerminateProcess(calendar->handle(), 9);
        }
        ASSERT_TRUE(calendar->waitExit(30s).has_value());
        const auto bytes = readFile(kBitmap);
        SCOPED_TRACE(testing::Message()
                     << "round " << round << ", killed " << wait * 1000000 / frequency.QuadPart
                     << " us after the first write step");
        EXPECT_TRUE(bytes == oldBytes || bytes == newBytes) << describe(bytes, oldBytes, newBytes);
        oldKept += bytes == oldBytes;
        newKept += bytes == newBytes;
        previous = bytes == newBytes ? "a kill after the move" : "a kill before the move";
        // The temporary file of a calendar killed before its move may still be there when the
        // process has ended: how many there were, and which were still there 5 s later, is printed.
        const int left = static_cast<int>(namesIn(kFolder).size()) - 1;
        leftOver += left;
        if (left > 0) {
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (namesIn(kFolder).size() > 1 && std::chrono::steady_clock::now() < deadline)
                Sleep(1);
            for (const std::string& name : namesIn(kFolder))
                if (name != "Desktop.Bmp")
                    stayed.push_back(name);
        }
    }
    std::printf(
        "write span %lld us; %d kills kept the old picture, %d found the new one; %d files were there at the "
        "killed calendar's end, %zu of them still 5 s later\n",
        span * 1000000 / frequency.QuadPart, oldKept, newKept, leftOver, stayed.size());
    for (const std::string& name : stayed)
        std::printf("  stayed: %s\n", name.c_str());
    std::printf("the old picture was refused %zu times before it stood alone\n", refusals.size());
    for (const std::string& refusal : refusals)
        std::printf("  after %s\n", refusal.c_str());
}

// A disk too full for the new picture: calendar says it cannot write the file, and the old
// picture, which the desktop names, stays whole.
TEST_F(CalendarWallpaper, AFullDiskKeepsTheOldPictureAndShowsTheMessage)
{
    SmallDisk disk(kFolder, 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a 1 MiB tmpfs over " << kFolder
                     << " from the Unix side (needs Wine and root): the full disk is not tested here";
    const std::string oldBytes = patternBitmap(64, 48, core::PixelFormat::pf24bit);
    ASSERT_TRUE(writeFile(kBitmap, oldBytes));
    setDesktopValue("Wallpaper", "c:\\Tollivandrian\\desktop.bmp");
    set("Enabled", 1);
    set("Background", 1); // a 24-bit screen-sized picture: more than the disk holds

    Process calendar = Process::start(binDir() + "\\calendar\\calendar.exe", {}, "C:\\");
    HWND box = waitForWindow("#32770", "Qornex Popup", calendar.id(), 20s);
    ASSERT_NE(nullptr, box) << "no error box";
    std::string text;
    for (HWND child : childWindows(box, "Static"))
        text += windowText(child);
    EXPECT_NE(std::string::npos, text.find("Cannot write file \"C:\\Tollivandrian\\Desktop.Bmp\". " +
                                           systemText(ERROR_DISK_FULL)))
        << text;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(waitUntil([&] { return findWindows("#32770", "Qornex Popup", calendar.id()).empty(); }));
    // The failed show handler skips its last steps, so calendar may stay without a tray icon: end it here.
    calendar.waitExit(1s);
    if (calendar.running())
        calendar.terminate();

    const auto bytes = readFile(kBitmap);
    EXPECT_TRUE(bytes == oldBytes) << "not the old picture, whole: " << describe(bytes, oldBytes, {});
    EXPECT_EQ(std::vector<std::string>{"Desktop.Bmp"}, namesIn(kFolder)) << "no part of the new one is left";
    EXPECT_EQ("c:\\Tollivandrian\\desktop.bmp", desktopValue("Wallpaper").value_or(""));
}

// A bitmap that is a link to another picture is replaced as a name: the other name keeps its
// picture, and the bitmap's name holds the calendar.
TEST_F(CalendarWallpaper, ALinkedBitmapIsReplacedAndTheOtherNameKeepsItsPicture)
{
    struct Row {
        const char* link;
        std::function<bool(const std::string& target)> plant;
    };
    const Row rows[] = {
        {"hard link (CreateHardLinkA)",
         [](const std::string& target) {
             return CreateHardLinkA(kBitmap, target.c_str(), nullptr) != FALSE;
         }},
        {"symbolic link (ln -s from the Unix side)",
         [](const std::string& target) { return qxtest::plantUnixLink(target, kBitmap); }},
    };
    set("Enabled", 1);
    std::string notPlanted;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.link);
        ScratchDir pictures("C:\\qx-pictures");
        const std::string holiday = pictures / "holiday.bmp";
        const std::string holidayBytes = patternBitmap(64, 48, core::PixelFormat::pf24bit);
        ASSERT_TRUE(writeFile(holiday, holidayBytes));
        DeleteFileA(kBitmap);
        if (!row.plant(holiday)) {
            notPlanted += std::string(" ") + row.link + ";";
            continue;
        }
        ASSERT_TRUE(readFile(kBitmap) == holidayBytes) << "the bitmap's name shows the holiday picture";

        runCalendar();
        const auto kept = readFile(holiday);
        EXPECT_TRUE(kept == holidayBytes)
            << "the holiday picture is not kept: " << describe(kept, holidayBytes, {});
        const auto file = readBitmap(kBitmap);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), file->width());
        EXPECT_EQ(0x808080u, file->pixel(15, 15)) << "the calendar's band";
        // Wine deletes a symbolic link's target through the link's name: the link goes from the Unix side.
        qxtest::removeTreeFromUnix(pictures.path());
    }
    if (!notPlanted.empty())
        GTEST_SKIP() << "cannot plant here:" << notPlanted;
}
