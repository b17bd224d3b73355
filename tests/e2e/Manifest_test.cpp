// The programs as today's Windows meets them: the manifest each executable embeds, the DPI awareness
// that the running programs get from it, and the desktop picture's size when the screen runs at a higher
// DPI than 96.

#include "CrcOracle.h"
#include "RegistryFixture.h"
#include "core/Bmp.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace e2e;
using qxtest::ScratchKey;

// The programs that show windows; qxtool and qxpost are console programs and show none.
constexpr const char* kGuiPrograms[] = {"calendar\\calendar.exe", "runner\\Velmar.exe", "resume\\Orvwake.exe",
                                        "config\\Tollivandrian.exe"};

// The manifest resource the loader reads for an executable (CREATEPROCESS_MANIFEST_RESOURCE_ID of
// RT_MANIFEST), or nothing.
std::optional<std::string> embeddedManifest(const std::string& path)
{
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module)
        return std::nullopt;
    std::optional<std::string> text;
    if (HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24))) {
        HGLOBAL loaded = LoadResource(module, found);
        const DWORD size = SizeofResource(module, found);
        if (const void* bytes = loaded ? LockResource(loaded) : nullptr)
            text = std::string(static_cast<const char*>(bytes), size);
    }
    FreeLibrary(module);
    return text;
}

// The text of the first element named `name` (any attributes), or nothing when there is none.
std::optional<std::string> elementText(const std::string& xml, const std::string& name)
{
    for (std::size_t at = xml.find("<" + name); at != std::string::npos; at = xml.find("<" + name, at + 1)) {
        const char after = at + name.size() + 1 < xml.size() ? xml[at + name.size() + 1] : '\0';
        if (after != ' ' && after != '>' && after != '\t' && after != '\r' && after != '\n')
            continue;
        const std::size_t open = xml.find('>', at);
        const std::size_t close = xml.find("</", open);
        if (open == std::string::npos || close == std::string::npos)
            return std::nullopt;
        return xml.substr(open + 1, close - open - 1);
    }
    return std::nullopt;
}

// The DPI awareness (DPI_AWARENESS: 0 unaware, 1 system, 2 per monitor) that a running program gives its
// threads: GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()) as a new thread of that
// program finds it, run there as a remote thread (user32 lies at the same address in every process of a
// session). -1 where the system has no such calls: they came with Windows 10, after the API level this
// tree builds for, so they are looked up. (The awareness of another program's window is no help: Wine
// answers per-monitor for any window of another process.)
int programAwareness(HANDLE process)
{
    using AwarenessOf = int(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleA("user32.dll");
    FARPROC threadContext = GetProcAddress(user32, "GetThreadDpiAwarenessContext");
    const auto awarenessOf = reinterpret_cast<AwarenessOf>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    if (!threadContext || !awarenessOf)
        return -1;
    const platform::KernelHandle thread(CreateRemoteThread(
        process, nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(threadContext)),
        nullptr, 0, nullptr));
    if (!thread || WaitForSingleObject(thread.get(), 10000) != WAIT_OBJECT_0)
        return -3;
    DWORD code = 0;
    GetExitCodeThread(thread.get(), &code);
    // The context is a small handle value (some of them negative) that the exit code holds whole.
    return awarenessOf(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(static_cast<LONG>(code))));
}

constexpr int kPerMonitorAware = 2; // DPI_AWARENESS_PER_MONITOR_AWARE

// Any top-level window of the process.
HWND anyWindowOf(DWORD pid)
{
    const auto windows = findWindows("", "", pid);
    return windows.empty() ? nullptr : windows.front();
}

// Sets "LogPixels" for the user (what the display settings' scaling writes) for the programs started
// afterwards, and puts back what was there.
class ScreenDpi {
public:
    explicit ScreenDpi(DWORD dpi)
    {
        RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        m_key.put(), nullptr);
        DWORD size = sizeof m_saved;
        DWORD type = 0;
        m_had = RegQueryValueExA(m_key.get(), "LogPixels", nullptr, &type, reinterpret_cast<BYTE*>(&m_saved),
                                 &size) == ERROR_SUCCESS &&
                type == REG_DWORD;
        RegSetValueExA(m_key.get(), "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                       sizeof dpi);
    }
    ~ScreenDpi()
    {
        if (m_had)
            RegSetValueExA(m_key.get(), "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&m_saved),
                           sizeof m_saved);
        else
            RegDeleteValueA(m_key.get(), "LogPixels");
    }
    ScreenDpi(const ScreenDpi&) = delete;
    ScreenDpi& operator=(const ScreenDpi&) = delete;

private:
    platform::RegKey m_key;
    DWORD m_saved = 0;
    bool m_had = false;
};

// The screen's size in pixels as the display mode has it, whatever DPI awareness this program has.
SIZE trueScreenSize()
{
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode))
        return SIZE{0, 0};
    return SIZE{static_cast<LONG>(mode.dmPelsWidth), static_cast<LONG>(mode.dmPelsHeight)};
}

// The user's desktop values that installing the picture changes, put back afterwards.
class DesktopValues {
public:
    DesktopValues()
    {
        RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        m_key.put(), nullptr);
        for (auto& [name, saved] : m_values) {
            char data[1024] = "";
            DWORD size = sizeof data - 1, type = 0;
            if (RegQueryValueExA(m_key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
                    ERROR_SUCCESS &&
                type == REG_SZ)
                saved = std::string(data);
        }
    }
    ~DesktopValues()
    {
        for (const auto& [name, saved] : m_values) {
            if (saved)
                RegSetValueExA(m_key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(saved->c_str()),
                               static_cast<DWORD>(saved->size() + 1));
            else
                RegDeleteValueA(m_key.get(), name);
        }
    }
    DesktopValues(const DesktopValues&) = delete;
    DesktopValues& operator=(const DesktopValues&) = delete;

private:
    platform::RegKey m_key;
    std::pair<const char*, std::optional<std::string>> m_values[3] = {
        {"Wallpaper", std::nullopt}, {"TileWallpaper", std::nullopt}, {"WallpaperStyle", std::nullopt}};
};

} // namespace

// Every program that shows a window embeds the common controls 6 dependency and per-monitor DPI
// awareness, and never a requested execution level, which would turn off the virtualisation of
// HKEY_LOCAL_MACHINE that a standard user's settings live in.
TEST(Manifest, EveryProgramDeclaresCommonControlsAndDpiAwarenessWithoutExecutionLevel)
{
    for (const char* program : kGuiPrograms) {
        SCOPED_TRACE(program);
        const auto manifest = embeddedManifest(binDir() + "\\" + program);
        ASSERT_TRUE(manifest.has_value()) << "no RT_MANIFEST resource 1";
        EXPECT_NE(std::string::npos, manifest->find("name=\"Microsoft.Windows.Common-Controls\""));
        EXPECT_NE(std::string::npos, manifest->find("version=\"6.0.0.0\""));
        EXPECT_EQ(std::optional<std::string>("true/PM"), elementText(*manifest, "dpiAware"));
        EXPECT_EQ(std::optional<std::string>("PerMonitorV2,PerMonitor"),
                  elementText(*manifest, "dpiAwareness"));
        EXPECT_EQ(std::string::npos, manifest->find("requestedExecutionLevel"));
        EXPECT_EQ(std::string::npos, manifest->find("trustInfo"));
    }
}

// Each program, once running, is per-monitor aware: what the manifest declares is what the system
// applied. On Windows a program without it runs unaware and is given a virtual screen size. (Wine 8 as
// measured here makes every process per-monitor aware, with or without a manifest: there the manifest
// test above is what catches a missing declaration.)
class RunningPrograms : public ::testing::Test {
protected:
    static constexpr const char* kRoot = "C:\\QxDpiAwareness";
    // Velmar's activity log, which its logon may start.
    static constexpr const char* kLog = "C:\\Tollivandrian.dat";
    bool m_hadLog = false;
    ScratchKey m_qornex{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex"};

    void SetUp() override
    {
        m_hadLog = fileExists(kLog);
        removeTree(kRoot);
        ASSERT_TRUE(makeDirs(path("Config")));
        ASSERT_TRUE(copyFile(binDir() + "\\runner\\Velmar.exe", path("Velmar.exe")));
        ASSERT_TRUE(copyFile(binDir() + "\\resume\\Orvwake.exe", path("Orvwake.exe")));
        m_qornex.setString("", "Exe", path("Config\\Qornex.exe"));
    }
    void TearDown() override
    {
        removeTree(kRoot);
        if (!m_hadLog) {
            SetFileAttributesA(kLog, FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(kLog);
        }
    }

    static std::string path(const std::string& name) { return std::string(kRoot) + "\\" + name; }

    // Starts the program and returns its awareness once its window is there (-2 when none appeared).
    static int awarenessOf(const std::string& program, const std::string& className, const std::string& title)
    {
        Process process = Process::start(program, {}, "C:\\");
        HWND window = nullptr;
        waitUntil([&] {
            window = className.empty() && title.empty() ? anyWindowOf(process.id())
                                                        : waitForWindow(className, title, process.id(), 0ms);
            return window != nullptr || !process.running();
        });
        const int awareness = window ? programAwareness(process.handle()) : -2;
        process.terminate();
        return awareness;
    }
};

TEST_F(RunningPrograms, RunPerMonitorDpiAware)
{
    // Velmar's warning, shown for one changed file in its list.
    ASSERT_TRUE(writeFile(path("Config\\changed.txt"), "today's text"));
    ASSERT_TRUE(writeFile(path("Config\\CrcList.Dat"), path("Config\\changed.txt") + '\xA7' +
                                                           qxtest::crcListText("yesterday's text") + "\r\n"));

    struct Case {
        std::string program, className, title;
        bool trayOn; // calendar with its tray icon, so that it stays; Velmar would start it then
    };
    const Case cases[] = {
        {path("Velmar.exe"), "", "File CRC Check", false},
        {path("Orvwake.exe"), "Orv_Hibernation", "Orv Hibernation", false},
        {binDir() + "\\calendar\\calendar.exe", "", "", true},
        {binDir() + "\\config\\Tollivandrian.exe", "#32770", "Tollivandrian", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        m_qornex.setDword("Settings\\Calendar", "PopUP", c.trayOn ? 1 : 0);
        EXPECT_EQ(kPerMonitorAware, awarenessOf(c.program, c.className, c.title));
    }
}

// With the screen at 144 and 192 DPI calendar still composes the picture at the screen's true pixel size.
TEST_F(RunningPrograms, CalendarComposesTheDesktopPictureAtTheTruePixelSizeAtAnyDpi)
{
    constexpr const char* kBitmap = "C:\\Tollivandrian\\Desktop.Bmp";
    const DesktopValues desktop;
    const bool hadFolder = fileExists("C:\\Tollivandrian");
    ASSERT_TRUE(makeDirs("C:\\Tollivandrian"));
    m_qornex.setDword("Settings\\Calendar", "Enabled", 1);
    m_qornex.setDword("Settings\\Calendar", "PopUP", 0);
    for (const DWORD dpi : {144u, 192u}) {
        SCOPED_TRACE(testing::Message() << dpi << " DPI");
        const ScreenDpi screen(dpi);
        DeleteFileA(kBitmap);
        Process calendar = Process::start(binDir() + "\\calendar\\calendar.exe", {}, "C:\\");
        const auto code = calendar.waitExit(30s);
        calendar.terminate();
        ASSERT_TRUE(code.has_value()) << "calendar did not end";
        const auto bytes = readFile(kBitmap);
        ASSERT_TRUE(bytes.has_value()) << "calendar wrote no picture";
        const auto image =
            core::readBmp(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(trueScreenSize().cx, image->width());
        EXPECT_EQ(trueScreenSize().cy, image->height());
    }
    DeleteFileA(kBitmap);
    if (!hadFolder)
        removeTree("C:\\Tollivandrian");
}
