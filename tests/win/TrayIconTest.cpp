#include "platform/ImageList.h"
#include "platform/Menu.h"
#include "platform/TrayIcon.h"

#include "MenuDriver.h"
#include "PumpMessages.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using platform::TrayIcon;

namespace {

// Whether the shell holds the icon: modifying an icon that was never added (or was deleted) fails.
bool shellHasIcon(const TrayIcon& tray)
{
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = tray.Handle();
    data.uID = TrayIcon::kIconId;
    data.uFlags = 0;
    return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
}

platform::IconHandle solidIcon(std::uint32_t color)
{
    platform::ImageList images(32, 32);
    images.Add(std::vector<std::uint32_t>(32 * 32, color));
    return images.GetIcon(0);
}

// A shell whose tray does not exist until the test lets it appear, as at a logon: while missing it refuses
// every call, as Shell_NotifyIconA does before the taskbar is there; once there, it hands the calls to the
// real shell and keeps what the last accepted add carried. Installed for the fixture's lifetime.
class LateTray {
public:
    LateTray()
    {
        s_missing = true;
        s_addCalls = 0;
        s_added = {};
        m_previous = platform::setNotifyIconCall(&call);
    }
    ~LateTray() { platform::setNotifyIconCall(m_previous); }
    LateTray(const LateTray&) = delete;
    LateTray& operator=(const LateTray&) = delete;

    void appear() { s_missing = false; }
    void vanish() { s_missing = true; }
    // Every add asked for, refused or not.
    int addCalls() const { return s_addCalls; }
    const NOTIFYICONDATAA& lastAdded() const { return s_added; }

private:
    static BOOL WINAPI call(DWORD message, PNOTIFYICONDATAA data)
    {
        if (message == NIM_ADD)
            ++s_addCalls;
        if (s_missing)
            return FALSE;
        const BOOL result = Shell_NotifyIconA(message, data);
        if (message == NIM_ADD && result)
            s_added = *data;
        return result;
    }

    static inline bool s_missing = true;
    static inline int s_addCalls = 0;
    static inline NOTIFYICONDATAA s_added{};
    platform::NotifyIconCall m_previous = nullptr;
};

// Long enough for two more adds where the retry still ran.
constexpr auto kTwoRetries = std::chrono::milliseconds(TrayIcon::kRetryInterval * 5 / 2);

// The shell's side of a click: the callback message with the mouse message in lParam.
void click(const TrayIcon& tray, UINT mouseMessage)
{
    PostMessageA(tray.Handle(), TrayIcon::kCallbackMessage, TrayIcon::kIconId, mouseMessage);
}

} // namespace

TEST(TrayIcon_Visible, AddedWhenShownRemovedWhenHiddenOrDestroyed)
{
    HWND owner = nullptr;
    {
        TrayIcon tray;
        tray.SetIcon(solidIcon(0xFF0000FF));
        tray.SetTip("Tray test");
        EXPECT_FALSE(shellHasIcon(tray)) << "not added before it is shown";
        tray.SetVisible(true);
        EXPECT_TRUE(shellHasIcon(tray));
        tray.SetVisible(false);
        EXPECT_FALSE(shellHasIcon(tray));
        tray.SetVisible(true);
        EXPECT_TRUE(shellHasIcon(tray));
        owner = tray.Handle();
    }
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = owner;
    data.uID = TrayIcon::kIconId;
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &data)) << "destroying the component removes the icon";
}

TEST(TrayIcon_Tip, CutToTheShellsTipField)
{
    struct Case {
        std::size_t length;
        std::size_t expected;
    };
    const Case cases[] = {{0, 0}, {18, 18}, {63, 63}, {64, 63}, {200, 63}};
    TrayIcon tray;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string tip(c.length, 'x');
        if (!tip.empty())
            tip.back() = 'y';
        tray.SetTip(tip);
        EXPECT_EQ(c.expected, tray.Tip().size());
        EXPECT_EQ(tip.substr(0, c.expected), tray.Tip());
    }
    tray.SetVisible(true);
    tray.SetTip(std::string(100, 'z'));
    EXPECT_TRUE(shellHasIcon(tray)) << "a long tip must not make the shell refuse the icon";
}

TEST(TrayIcon_Icon, EmptyIconKeepsThePicture)
{
    TrayIcon tray;
    EXPECT_TRUE(tray.SetIcon(solidIcon(0xFF00FF00)));
    HICON first = tray.Icon();
    ASSERT_NE(nullptr, first);
    EXPECT_FALSE(tray.SetIcon({}));
    EXPECT_EQ(first, tray.Icon());
    tray.SetVisible(true);
    EXPECT_TRUE(tray.SetIcon(solidIcon(0xFFFF0000)));
    EXPECT_NE(nullptr, tray.Icon());
    EXPECT_TRUE(shellHasIcon(tray));
}

TEST(TrayIcon_Menu, ButtonReleaseOpensItsMenuAtTheCursor)
{
    struct Case {
        UINT mouseMessage;
        const char* expected; // the menu that opened, or "" for none
    };
    const Case cases[] = {
        {WM_LBUTTONUP, "left"}, {WM_RBUTTONUP, "right"}, {WM_LBUTTONDOWN, ""},
        {WM_RBUTTONDOWN, ""},   {WM_LBUTTONDBLCLK, ""},  {WM_MOUSEMOVE, ""},
    };
    SetCursorPos(300, 200);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mouseMessage);
        platform::PopupMenu left;
        platform::PopupMenu right;
        left.Add("&Left");
        right.Add("&Right");
        std::string opened;
        left.OnPopup = [&] { opened = "left"; };
        right.OnPopup = [&] { opened = "right"; };
        TrayIcon tray;
        tray.LeftMenu = &left;
        tray.RightMenu = &right;
        tray.SetVisible(true);

        if (*c.expected) {
            qxtest::MenuDriver driver({VK_ESCAPE});
            click(tray, c.mouseMessage);
            qxtest::pumpUntil([&] { return !opened.empty(); }, 3s);
            ASSERT_TRUE(driver.finish());
            POINT cursor{};
            GetCursorPos(&cursor);
            EXPECT_EQ(cursor.x, driver.rect().left);
            EXPECT_EQ(cursor.y, driver.rect().top);
        } else {
            click(tray, c.mouseMessage);
            qxtest::pumpFor(100ms);
        }
        EXPECT_EQ(c.expected, opened);
    }
}

TEST(TrayIcon_Menu, NoMenuNoAction)
{
    TrayIcon tray;
    tray.SetVisible(true);
    click(tray, WM_RBUTTONUP);
    click(tray, WM_LBUTTONUP);
    qxtest::pumpFor(100ms);
    EXPECT_TRUE(shellHasIcon(tray));
}

// The shell announces a restart of the taskbar with "TaskbarCreated"; a visible icon comes back, a
// hidden one stays away.
TEST(TrayIcon_TaskbarCreated, VisibleIconIsAddedAgain)
{
    const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    ASSERT_NE(0u, taskbarCreated);
    TrayIcon shown;
    shown.SetVisible(true);
    TrayIcon hidden;

    // The icon disappears as it does when the shell that held it ends.
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = shown.Handle();
    data.uID = TrayIcon::kIconId;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
    ASSERT_FALSE(shellHasIcon(shown));

    SendMessageA(shown.Handle(), taskbarCreated, 0, 0);
    SendMessageA(hidden.Handle(), taskbarCreated, 0, 0);
    EXPECT_TRUE(shellHasIcon(shown));
    EXPECT_FALSE(shellHasIcon(hidden));
}

// At logon the tray may not exist yet: the refused icon is added again until the tray appears, and then
// shows the icon and tip set in the meantime. Once the shell holds it, the adds stop.
TEST(TrayIcon_LateTray, AddedOnceTheTrayAppearsWithTheChangesMadeMeanwhile)
{
    LateTray shell;
    TrayIcon tray;
    tray.SetIcon(solidIcon(0xFF0000FF));
    tray.SetTip("Before the tray");
    tray.SetVisible(true);
    EXPECT_TRUE(tray.Visible());
    EXPECT_FALSE(shellHasIcon(tray));
    ASSERT_TRUE(qxtest::pumpUntil([&] { return shell.addCalls() >= 3; }, 10s))
        << "a refused icon was taken as shown: " << shell.addCalls() << " add(s)";

    tray.SetTip("Set while the tray was missing");
    tray.SetIcon(solidIcon(0xFF00FF00));
    const HICON latest = tray.Icon();
    shell.appear();
    ASSERT_TRUE(qxtest::pumpUntil([&] { return shellHasIcon(tray); }, 5s)) << "the icon never appeared";
    EXPECT_STREQ("Set while the tray was missing", shell.lastAdded().szTip);
    EXPECT_EQ(latest, shell.lastAdded().hIcon);

    const int adds = shell.addCalls();
    qxtest::pumpFor(kTwoRetries);
    EXPECT_EQ(adds, shell.addCalls()) << "kept adding an icon the shell holds";
    EXPECT_TRUE(shellHasIcon(tray));
}

TEST(TrayIcon_LateTray, HidingStopsTheRetry)
{
    LateTray shell;
    TrayIcon tray;
    tray.SetVisible(true);
    ASSERT_TRUE(qxtest::pumpUntil([&] { return shell.addCalls() >= 2; }, 10s));
    tray.SetVisible(false);
    shell.appear();
    const int adds = shell.addCalls();
    qxtest::pumpFor(kTwoRetries);
    EXPECT_EQ(adds, shell.addCalls());
    EXPECT_FALSE(shellHasIcon(tray)) << "a hidden icon appeared";
}

// A shell that lost the icon refuses changes of it: the change adds it again, at once when the tray is
// there, else by the retry once it appears.
TEST(TrayIcon_LostIcon, ARefusedChangeAddsTheIconAgain)
{
    struct Case {
        const char* name;
        bool trayMissingAtTheChange;
        void (*change)(TrayIcon&);
    };
    const Case cases[] = {
        {"tip, tray there", false, [](TrayIcon& t) { t.SetTip("Changed tip"); }},
        {"icon, tray there", false, [](TrayIcon& t) { t.SetIcon(solidIcon(0xFFFF0000)); }},
        {"tip, tray missing", true, [](TrayIcon& t) { t.SetTip("Changed tip"); }},
        {"icon, tray missing", true, [](TrayIcon& t) { t.SetIcon(solidIcon(0xFFFF0000)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LateTray shell;
        shell.appear();
        TrayIcon tray;
        tray.SetTip("Original tip");
        tray.SetVisible(true);
        ASSERT_TRUE(shellHasIcon(tray));

        // The icon goes as it does when the shell that held it ends.
        NOTIFYICONDATAA data{};
        data.cbSize = sizeof data;
        data.hWnd = tray.Handle();
        data.uID = TrayIcon::kIconId;
        ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &data));
        if (c.trayMissingAtTheChange)
            shell.vanish();
        c.change(tray);
        if (c.trayMissingAtTheChange) {
            EXPECT_FALSE(shellHasIcon(tray));
            shell.appear();
            EXPECT_TRUE(qxtest::pumpUntil([&] { return shellHasIcon(tray); }, 5s)) << "never added again";
        } else {
            EXPECT_TRUE(shellHasIcon(tray)) << "the change left the icon missing";
        }
        EXPECT_STREQ(tray.Tip().c_str(), shell.lastAdded().szTip);
        EXPECT_EQ(tray.Icon(), shell.lastAdded().hIcon);
    }
}

// The shell shows the icon at the small icon size of the screen's DPI: the icon it is given has that size
// (a 32 x 32 picture handed over as it is would be shrunk by the shell, or shown cut, at any DPI).
TEST(TrayIcon_Icon, ShellGetsTheIconAtTheSmallIconSize)
{
    LateTray shell;
    shell.appear();
    TrayIcon tray;
    tray.SetIcon(solidIcon(0xFF0000FF));
    tray.SetVisible(true);
    ASSERT_TRUE(shellHasIcon(tray));
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(shell.lastAdded().hIcon, &info));
    BITMAP colour{};
    GetObjectA(info.hbmColor, sizeof colour, &colour);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_EQ(GetSystemMetrics(SM_CXSMICON), colour.bmWidth);
    EXPECT_EQ(GetSystemMetrics(SM_CYSMICON), colour.bmHeight);
}
