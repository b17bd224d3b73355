// calendar as it runs after a logon: started by Velmar from a folder whose path has
// blanks, then driven through its tray icon and menu, by a second start and by the
// logoff, against a seeded registry.

#include "RegistryFixture.h"
#include "core/EntryNames.h"
#include "driver/Driver.h"
#include "driver/Shell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace {

using namespace e2e;
using qxtest::qornexTree;
using qxtest::RawValue;
using qxtest::RegistryTree;
using qxtest::ScratchKey;

constexpr const char* kRoot = "C:\\qxc run";
constexpr const char* kFolder = "C:\\qxc run\\Velmar dir";
constexpr const char* kConfigProgram = "C:\\qxc run\\Config dir\\Qornex.exe";
// Where an unquoted start of the configuration program would land: the path cut at its first blank.
constexpr const char* kCanary = "C:\\qxc.exe";
constexpr const char* kActivityLog = "C:\\Tollivandrian.dat";
constexpr const char* kQornexKey = "Software\\Vondrel\\Qornex";
constexpr const char* kWallpaperFolder = "C:\\Tollivandrian";
constexpr const char* kWallpaperFile = "C:\\Tollivandrian\\Desktop.Bmp";

constexpr const char* kAppClass = "QxApplication";
constexpr const char* kAppTitle = "Qornex Popup";
constexpr const char* kTrayClass = "QxTrayIcon";
// The tray icon's id and callback message (the component layer's TrayIcon::kIconId, kCallbackMessage).
constexpr UINT kIconId = 1;
constexpr UINT kTrayCallback = WM_APP + 0x51;

constexpr const char* kStartTip = "Tollivandrian Calendar PopUP is starting";
constexpr const char* kRunningTip = "Qornex Calendar PopUP is running!";
constexpr const char* kDisabledTip = "Qornex Calendar PopUP is disabled!";

std::string dayKeyOf(int daysFromToday)
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    const core::TDateTime today = core::encodeDate(st.wYear, st.wMonth, st.wDay);
    return "Settings\\Calendar\\Entries\\" + core::entryKeyName(today + daysFromToday);
}

class CalendarTest : public ::testing::Test {
protected:
    ScratchKey m_qornex{HKEY_LOCAL_MACHINE, kQornexKey};
    std::optional<Process> m_calendar;
    std::set<HWND> m_tipsBefore;

    void SetUp() override
    {
        removeTree(kRoot);
        ASSERT_TRUE(makeDirs(kFolder));
        ASSERT_TRUE(makeDirs(std::string(kRoot) + "\\Config dir"));
        ASSERT_TRUE(copyFile(binDir() + "\\runner\\Velmar.exe", folder("Velmar.exe")));
        ASSERT_TRUE(copyFile(binDir() + "\\calendar\\calendar.exe", folder("calendar.exe")));
        ASSERT_TRUE(copyFile(binDir() + "\\tests\\e2e\\record_start.exe", kCanary));
        m_qornex.setString("", "Exe", kConfigProgram);
        // The wallpaper's folder, which the configuration program makes; calendar does not.
        ASSERT_TRUE(makeDirs(kWallpaperFolder));
        DeleteFileA(kWallpaperFile);
    }

    void TearDown() override
    {
        if (m_calendar)
            m_calendar->terminate();
        m_calendar.reset();
        DeleteFileA(kCanary);
        DeleteFileA((std::string(kCanary) + ".log").c_str());
        removeTree(kRoot);
        SetFileAttributesA(kActivityLog, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(kActivityLog);
        DeleteFileA(kWallpaperFile);
        RemoveDirectoryA(kWallpaperFolder);
    }

    static std::string folder(const std::string& name) { return std::string(kFolder) + "\\" + name; }

    // The logon: Velmar starts calendar from its own folder; the test holds calendar's process from its
    // creation, so a calendar that ends by itself at once is still seen with its exit code.
    void logon()
    {
        m_tipsBefore = trayTipWindows();
        auto started = Process::startWithChild(folder("Velmar.exe"), "calendar.exe", {}, "C:\\");
        ASSERT_EQ(std::optional<DWORD>(0), started.program.waitExit(20s)) << "Velmar did not end by itself";
        ASSERT_TRUE(started.child) << "calendar did not start";
        BOOL watched = TRUE;
        ASSERT_TRUE(CheckRemoteDebuggerPresent(started.child->handle(), &watched));
        ASSERT_FALSE(watched) << "calendar is still watched: what it starts would wait for the test";
        m_calendar = std::move(started.child);
    }

    HWND trayOwner() const
    {
        const auto owners = findWindows(kTrayClass, "", m_calendar->id());
        return owners.size() == 1 ? owners.front() : nullptr;
    }
    bool iconShown() const
    {
        HWND owner = trayOwner();
        return owner && trayIconShown(owner, kIconId);
    }
    // The tip of calendar's icon: its tooltip is the newest one of the shell since the logon.
    std::string tip() const
    {
        const auto tips = trayTipsSince(m_tipsBefore);
        return tips.empty() ? "(no tip)" : tips.front();
    }

    // Opens the tray menu with a button release and presses keys in it; false when no menu opened.
    bool useMenu(UINT buttonUp, const std::vector<WPARAM>& keys)
    {
        // The menu opens at the cursor; here it opens downwards and no item lies under the cursor, so the
        // keys start from no selection.
        SetCursorPos(400, 300);
        postTrayMouse(trayOwner(), kIconId, kTrayCallback, buttonUp);
        HWND menu = nullptr;
        if (!waitUntil([&] { return (menu = popupMenuOf(m_calendar->id())) != nullptr; }, 5s))
            return false;
        pressMenuKeys(menu, keys);
        return waitUntil([&] { return popupMenuOf(m_calendar->id()) == nullptr; }, 5s);
    }

    // The menu's first item, "&Execute Tollivandrian", by its letter: Wine's menus take the first item with
    // that letter ("&Exit" shares it) and run it at once when it is enabled. Escape closes the menu when
    // the item is disabled and the letter did nothing.
    bool pickExecute(UINT buttonUp) { return useMenu(buttonUp, {'E', VK_ESCAPE}); }
    bool pickDisable(UINT buttonUp) { return useMenu(buttonUp, {'D'}); }
    // "&Exit" is the last item: the up arrow reaches it first.
    bool pickExit(UINT buttonUp) { return useMenu(buttonUp, {VK_UP, VK_RETURN}); }

    static std::string desktopWallpaper()
    {
        char value[MAX_PATH] = {};
        DWORD size = sizeof value;
        if (RegGetValueA(HKEY_CURRENT_USER, "Control Panel\\desktop", "Wallpaper", RRF_RT_REG_SZ, nullptr,
                         value, &size) != ERROR_SUCCESS)
            return "(none)";
        return value;
    }

    std::vector<std::string> configStarts() const
    {
        return splitLines(readFile(std::string(kConfigProgram) + ".log").value_or(""));
    }
};

TEST_F(CalendarTest, PopUpOnShowsOneIconWithTheStartTipAndExitEndsIt)
{
    m_qornex.setDword("Settings\\Calendar", "PopUP", 1);
    const RegistryTree before = qornexTree();
    logon();
    ASSERT_TRUE(waitUntil([&] { return iconShown(); })) << "no tray icon";
    EXPECT_EQ(kStartTip, tip());
    EXPECT_EQ(1u, findWindows(kTrayClass, "", m_calendar->id()).size());
    EXPECT_TRUE(m_calendar->running());

    // Once started, no window of the program can be seen: the main window is minimised off the screen.
    std::string seen;
    const bool unseen = waitUntil([&] {
        seen.clear();
        for (HWND wnd : findWindows("", "", m_calendar->id())) {
            RECT r{};
            GetWindowRect(wnd, &r);
            if (IsWindowVisible(wnd) && (!IsIconic(wnd) || (r.right > 0 && r.bottom > 0)))
                seen +=
                    windowText(wnd) + " at " + std::to_string(r.left) + "," + std::to_string(r.top) + "; ";
        }
        return seen.empty();
    });
    EXPECT_TRUE(unseen) << seen;
    // No taskbar button: the application window is a tool window.
    HWND app = findWindows(kAppClass, kAppTitle, m_calendar->id()).front();
    EXPECT_TRUE(GetWindowLongA(app, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);

    HWND owner = trayOwner();
    ASSERT_TRUE(pickExit(WM_RBUTTONUP));
    EXPECT_EQ(std::optional<DWORD>(0), m_calendar->waitExit(10s));
    EXPECT_FALSE(trayIconShown(owner, kIconId));
    EXPECT_EQ(before, qornexTree()) << "calendar changed the registry";
}

TEST_F(CalendarTest, LeftAndRightReleaseOpenTheMenuExecuteFollowsTheExeFile)
{
    m_qornex.setDword("Settings\\Calendar", "PopUP", 1);
    logon();
    ASSERT_TRUE(waitUntil([&] { return iconShown(); }));

    // No file at "Exe": the item is disabled, whichever button opened the menu.
    ASSERT_TRUE(pickExecute(WM_LBUTTONUP)) << "left release opened no menu";
    ASSERT_TRUE(pickExecute(WM_RBUTTONUP)) << "right release opened no menu";
    Sleep(300);
    EXPECT_TRUE(configStarts().empty());

    // The file appears: the next opening enables the item, and the program starts with its path quoted.
    ASSERT_TRUE(copyFile(binDir() + "\\tests\\e2e\\record_start.exe", kConfigProgram));
    ASSERT_TRUE(pickExecute(WM_LBUTTONUP));
    ASSERT_TRUE(waitUntil([&] { return !configStarts().empty(); }))
        << "the configuration program did not start";
    EXPECT_EQ(configStarts(), std::vector<std::string>{"\"" + std::string(kConfigProgram) + "\"\t" +
                                                       std::to_string(SW_SHOWNORMAL)});
    ASSERT_TRUE(pickExecute(WM_RBUTTONUP));
    ASSERT_TRUE(waitUntil([&] { return configStarts().size() == 2; }));
    EXPECT_FALSE(fileExists(std::string(kCanary) + ".log")) << "a program at the blank-cut prefix ran";

    // Deleted again: disabled at the following opening.
    // The recorder may still be ending; its file can go once it has.
    ASSERT_TRUE(waitUntil([] { return DeleteFileA(kConfigProgram) != FALSE; }));
    ASSERT_TRUE(pickExecute(WM_LBUTTONUP));
    Sleep(300);
    EXPECT_EQ(2u, configStarts().size());

    // A value of another type than a string counts as missing.
    ASSERT_TRUE(copyFile(binDir() + "\\tests\\e2e\\record_start.exe", kConfigProgram));
    m_qornex.setDword("", "Exe", 1);
    ASSERT_TRUE(pickExecute(WM_RBUTTONUP));
    Sleep(300);
    EXPECT_EQ(2u, configStarts().size());

    ASSERT_TRUE(pickExit(WM_LBUTTONUP));
    EXPECT_EQ(std::optional<DWORD>(0), m_calendar->waitExit(10s));
}

TEST_F(CalendarTest, DisableTwiceSwitchesPictureAndTipAndChangesNoSetting)
{
    m_qornex.setDword("Settings\\Calendar", "PopUP", 1);
    const RegistryTree before = qornexTree();
    logon();
    ASSERT_TRUE(waitUntil([&] { return iconShown(); }));
    ASSERT_TRUE(waitUntil([&] { return trayColours().navy > 0; })) << "the clock face is not on the taskbar";
    const TrayColours start = trayColours();

    ASSERT_TRUE(pickDisable(WM_RBUTTONUP));
    ASSERT_TRUE(waitUntil([&] { return tip() == kDisabledTip; })) << tip();
    // The struck-through clock: a red bar across the face, more red than the twelve dots.
    ASSERT_TRUE(waitUntil([&] { return trayColours().red > start.red + 8; }))
        << "red " << trayColours().red << " at start " << start.red;

    ASSERT_TRUE(pickDisable(WM_LBUTTONUP));
    ASSERT_TRUE(waitUntil([&] { return tip() == kRunningTip; })) << tip();
    // A running clock: black hands, no bar.
    ASSERT_TRUE(waitUntil([&] {
        const TrayColours now = trayColours();
        return now.red <= start.red + 2 && now.black > start.black + 4;
    })) << "black "
        << trayColours().black << " red " << trayColours().red;

    EXPECT_EQ(1u, trayTipsSince(m_tipsBefore).size()) << "the icon was added more than once";
    ASSERT_TRUE(pickExit(WM_RBUTTONUP));
    EXPECT_EQ(std::optional<DWORD>(0), m_calendar->waitExit(10s));
    EXPECT_EQ(before, qornexTree());
}

TEST_F(CalendarTest, SecondStartEndsAtOnceAndTheFirstKeepsItsIcon)
{
    m_qornex.setDword("Settings\\Calendar", "PopUP", 1);
    logon();
    ASSERT_TRUE(waitUntil([&] { return iconShown(); }));
    const std::set<HWND> tipsBeforeSecond = trayTipWindows();

    Process second = Process::start(folder("calendar.exe"), {}, "C:\\");
    EXPECT_EQ(std::optional<DWORD>(0), second.waitExit(10s));
    EXPECT_TRUE(m_calendar->running());
    EXPECT_TRUE(iconShown());
    EXPECT_TRUE(trayTipsSince(tipsBeforeSecond).empty()) << "the second start showed an icon";
    EXPECT_EQ(1u, findWindows(kAppClass, kAppTitle).size());

    ASSERT_TRUE(pickExit(WM_LBUTTONUP));
    EXPECT_EQ(std::optional<DWORD>(0), m_calendar->waitExit(10s));
}

// A top-level window of this class and title, owned by a thread of its own that answers messages as a
// running program does (the check brings the window it finds forward).
class ForeignWindow {
public:
    explicit ForeignWindow(const char* title) : m_thread([this, title] { run(title); })
    {
        waitUntil([&] { return m_window.load() != nullptr; }, 5s);
    }
    ~ForeignWindow()
    {
        PostThreadMessageA(m_threadId.load(), WM_QUIT, 0, 0);
        m_thread.join();
    }
    HWND get() const { return m_window.load(); }

private:
    void run(const char* title)
    {
        m_threadId = GetCurrentThreadId();
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kAppClass;
        RegisterClassA(&wc);
        HWND wnd = CreateWindowExA(0, kAppClass, title, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        m_window = wnd;
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0)
            DispatchMessageA(&msg);
        DestroyWindow(wnd);
    }

    std::atomic<HWND> m_window{nullptr};
    std::atomic<DWORD> m_threadId{0};
    std::thread m_thread;
};

// The check compares class and title of the application window: a window of another program with the
// same class counts only with the same title.
TEST_F(CalendarTest, SameClassCountsOnlyWithTheSameTitle)
{
    m_qornex.setDword("Settings\\Calendar", "PopUP", 1);
    {
        ForeignWindow sameTitle(kAppTitle);
        ASSERT_NE(nullptr, sameTitle.get());
        const std::set<HWND> tips = trayTipWindows();
        Process blocked = Process::start(folder("calendar.exe"), {}, "C:\\");
        EXPECT_EQ(std::optional<DWORD>(0), blocked.waitExit(10s))
            << "a window of that class and title is an instance";
        EXPECT_TRUE(trayTipsSince(tips).empty());
    }

    ForeignWindow otherTitle("Qornex Popup 2");
    ASSERT_NE(nullptr, otherTitle.get());
    logon();
    EXPECT_TRUE(waitUntil([&] { return iconShown(); })) << "another title stopped the start";
    ASSERT_TRUE(pickExit(WM_RBUTTONUP));
    EXPECT_EQ(std::optional<DWORD>(0), m_calendar->waitExit(10s));
}

// At logoff the system asks every window; the close handling runs, cleans up with "CleanUP" on, and
// the program ends.
TEST_F(CalendarTest, LogoffRunsTheCloseHandlingAndCleansUp)
{
    m_qornex.setDword("Settings\\Calendar", "PopUP", 1);
    m_qornex.setDword("Settings\\Calendar", "CleanUP", 1);
    m_qornex.setString(dayKeyOf(-1), "09:00", "yesterday");
    m_qornex.setString(dayKeyOf(1), "09:00", "tomorrow");
    m_qornex.setString(dayKeyOf(1), "10:00", "tomorrow too");
    RegistryTree expected = qornexTree();
    for (auto it = expected.begin(); it != expected.end();)
        it = it->first.find(dayKeyOf(-1)) != std::string::npos ? expected.erase(it) : std::next(it);

    logon();
    ASSERT_TRUE(waitUntil([&] { return iconShown(); }));
    HWND owner = trayOwner();
    EXPECT_TRUE(logoff(m_calendar->id())) << "calendar refused the logoff";
    EXPECT_EQ(std::optional<DWORD>(0), m_calendar->waitExit(10s));
    EXPECT_FALSE(trayIconShown(owner, kIconId));
    EXPECT_EQ(expected, qornexTree()) << "only yesterday's entries may go";
}

TEST_F(CalendarTest, PopUpOffEndsByItselfWithoutIconAfterCleaning)
{
    struct Case {
        bool cleanUp;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        SCOPED_TRACE(c.cleanUp ? "CleanUP on" : "CleanUP off");
        // "Enabled" makes Velmar start calendar; "PopUP" stays off.
        m_qornex.setDword("Settings\\Calendar", "Enabled", 1);
        m_qornex.setDword("Settings\\Calendar", "CleanUP", c.cleanUp ? 1 : 0);
        m_qornex.setString(dayKeyOf(-1), "09:00", "yesterday");
        m_qornex.setString(dayKeyOf(2), "09:00", "later");
        RegistryTree expected = qornexTree();
        if (c.cleanUp)
            for (auto it = expected.begin(); it != expected.end();)
                it = it->first.find(dayKeyOf(-1)) != std::string::npos ? expected.erase(it) : std::next(it);

        DeleteFileA(kWallpaperFile);
        RegDeleteKeyValueA(HKEY_CURRENT_USER, "Control Panel\\desktop", "Wallpaper");
        logon();
        EXPECT_EQ(std::optional<DWORD>(0), m_calendar->waitExit(10s)) << "calendar did not end by itself";
        EXPECT_TRUE(trayTipsSince(m_tipsBefore).empty()) << "an icon was shown";
        EXPECT_EQ(expected, qornexTree());
        // The wallpaper was drawn and installed under the name the show step passes.
        EXPECT_TRUE(fileExists(kWallpaperFile));
        EXPECT_EQ("c:\\Tollivandrian\\desktop.bmp", desktopWallpaper());
        m_calendar.reset();
    }
}

// A wallpaper that cannot be written (its folder missing) shows the error box with the program's title;
// once the box is closed the start goes on into the tray.
TEST_F(CalendarTest, WallpaperFailureIsReportedAndTheStartGoesOn)
{
    m_qornex.setDword("Settings\\Calendar", "PopUP", 1);
    DeleteFileA(kWallpaperFile);
    ASSERT_TRUE(RemoveDirectoryA(kWallpaperFolder));
    logon();
    HWND box = waitForWindow("#32770", kAppTitle, m_calendar->id(), 10s);
    ASSERT_NE(nullptr, box) << "no error box";
    EXPECT_FALSE(iconShown()) << "the tray icon came before the box was answered";
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(waitUntil([&] { return iconShown(); })) << "the start did not go on after the box";
    ASSERT_TRUE(pickExit(WM_RBUTTONUP));
    EXPECT_EQ(std::optional<DWORD>(0), m_calendar->waitExit(10s));
}

} // namespace
