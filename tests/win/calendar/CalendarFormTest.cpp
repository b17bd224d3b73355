/*
 * Tests the calendar's main form by calling its event handlers directly and checking the result in
 * three places: the form's own members, the scratch registry key and the Windows shell. Each test
 * writes its registry values first where the form is to find them at creation, then calls
 * create(), then runs a handler such as PopupMenu1Popup, Disable1Click or FormCloseQuery. The
 * clock stands at noon on 16 December 2026 unless a test moves it, which decides which entries
 * count as passed. Only the resize test goes through real window messages, so it pumps the queue
 * before each check.
 */
#include "reminders/CalendarFixture.h"

#include "calendar/AlertForm.h"
#include "calendar/CalendarForm.h"
#include "calendar/Icons.h"
#include "calendar/WarningForm.h"
#include "platform/Application.h"
#include "reminders/CalendarSettings.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <string>

using core::encodeDate;
using core::encodeDateTime;
using qxtest::CalendarKey;
using qxtest::ClockScope;
using qxtest::RegionalScope;

namespace {

constexpr const char* kQornexPath = "Software\\Vondrel\\Qornex";

// Asks the shell itself rather than the tray object. NIM_MODIFY with no uFlags set changes
// nothing, and it succeeds only if an icon with this window and id is registered.
bool shellHasIcon(const platform::TrayIcon& tray)
{
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = tray.Handle();
    data.uID = platform::TrayIcon::kIconId;
    return Shell_NotifyIconA(NIM_MODIFY, &data) != FALSE;
}

// The calendar's main window made as the program makes it (application, title, form), against a
// scratch settings key and a set clock.
class CalendarFormTest : public testing::Test {
protected:
    // Members are destroyed in reverse order, so the clock, the formats and the scratch key are
    // declared before the application in order to outlast it and its forms.
    ClockScope clock{encodeDateTime(2026, 12, 16, 12, 0, 0)};
    RegionalScope formats{"M/d/yyyy", "HH:mm:ss"};
    qxtest::ScratchKey qornex{HKEY_LOCAL_MACHINE, kQornexPath};
    platform::Application app;
    TForm1* form = nullptr;

    // Kept apart from the fixture's construction so that a test can fill the registry before the
    // form reads its settings and entry days.
    void create()
    {
        app.Initialize();
        app.SetTitle("Calendar form test");
        form = &app.CreateForm<TForm1>();
        Form2 = &app.CreateForm<TForm2>();
        Form3 = &app.CreateForm<TForm3>();
    }
    // This body runs before the members are destroyed, so the global form pointers are already
    // null while the application is torn down.
    ~CalendarFormTest() override
    {
        Form2 = nullptr;
        Form3 = nullptr;
    }
    // The result is relative to the Qornex key, as the methods of the scratch key expect it.
    static std::string dayKey(core::TDateTime day)
    {
        return "Settings\\Calendar\\" + CalendarKey::dayKey(day);
    }
};

} // namespace

TEST_F(CalendarFormTest, CreatedAsDesigned)
{
    // Deliberately too big for one byte; the check on Size below relies on it.
    qornex.setDword("Settings\\Calendar", "Size", 300);
    qornex.setString(dayKey(encodeDate(2026, 12, 15)), "09:00", "yesterday");
    create();
    EXPECT_EQ("Tollivandrian Calendar", form->Caption());
    EXPECT_EQ(platform::FormBorder::bsNone, form->BorderStyle());
    EXPECT_FALSE(form->Visible()) << "created hidden; only the message loop shows it";
    EXPECT_EQ(688, form->ClientWidth());
    EXPECT_EQ(453, form->ClientHeight());

    // Components as the table gives them.
    EXPECT_EQ("Tollivandrian Calendar PopUP is starting", form->Tray.Tip());
    EXPECT_FALSE(form->Tray.Visible());
    EXPECT_NE(nullptr, form->Tray.Icon());
    EXPECT_EQ(&form->PopupMenu1, form->Tray.LeftMenu);
    EXPECT_EQ(&form->PopupMenu1, form->Tray.RightMenu);
    EXPECT_EQ(10000u, form->Timer1.Interval());
    EXPECT_TRUE(form->Timer1.Enabled());
    ASSERT_EQ(4, form->PopupMenu1.Count());
    EXPECT_EQ("&Execute Tollivandrian", form->ExecuteZembrowick1.Caption());
    EXPECT_FALSE(form->ExecuteZembrowick1.Enabled());
    EXPECT_TRUE(form->N1.IsSeparator());
    EXPECT_EQ("&Disable", form->Disable1.Caption());
    EXPECT_FALSE(form->Disable1.Checked());
    EXPECT_EQ("&Exit", form->Exit2.Caption());
    EXPECT_EQ(5, form->ImageList1.Count());
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(form->ImageList1.GetIcon(i)) << i;

    // FormCreate: the frame counter, the empty shape, the settings with the entry days.
    EXPECT_EQ(0, form->TrayFrame);
    // GetWindowRgn copies into a region that must already exist. It returns NULLREGION for an
    // empty shape but ERROR for a window with no region set, so the check tells the two apart.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(NULLREGION, GetWindowRgn(form->Handle(), region));
    DeleteObject(region);
    // Only the low byte of the stored number is kept: 300 - 256 = 44.
    EXPECT_EQ(44, form->CalendarSettings.Size);
    EXPECT_EQ((core::DateParts{2026, 12, 16}), form->WallpaperDay);
    // Today has no entries, so yesterday is the only day listed, written in the M/d/yyyy format
    // set by the fixture.
    EXPECT_EQ(core::StringList{"12/15/2026"}, form->EntryDates);
}

TEST_F(CalendarFormTest, MenuEnablesExecuteOnlyForAnExistingFile)
{
    create();
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    struct Case {
        const char* what;
        qxtest::RawValue exe;
        std::string expectedPath;
        bool enabled;
    };
    // The path and the menu item are judged separately: a missing file or a folder still ends up
    // in ExePath but leaves the item disabled, while a value of the wrong type gives an empty
    // path.
    const Case cases[] = {
        {"existing file", qxtest::ScratchKey::sz(self), self, true},
        {"missing file", qxtest::ScratchKey::sz("C:\\no such dir\\Qornex.exe"), "C:\\no such dir\\Qornex.exe",
         false},
        {"a folder", qxtest::ScratchKey::sz("C:\\windows"), "C:\\windows", false},
        {"not a string", qxtest::ScratchKey::dword(1), "", false},
        {"empty", qxtest::ScratchKey::sz(""), "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A stale path makes the case fail if the handler leaves ExePath untouched when it cannot
        // use the value.
        form->ExePath = "left from before";
        qornex.setValue("", "Exe", c.exe);
        form->PopupMenu1Popup();
        EXPECT_EQ(c.expectedPath, form->ExePath);
        EXPECT_EQ(c.enabled, form->ExecuteZembrowick1.Enabled());
    }
    // The last case is a value that does not exist at all, which the table cannot express. ExePath
    // still holds whatever the previous case left.
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kQornexPath, "Exe");
    form->PopupMenu1Popup();
    EXPECT_EQ("", form->ExePath);
    EXPECT_FALSE(form->ExecuteZembrowick1.Enabled());
}

TEST_F(CalendarFormTest, DisableTogglesTimerImageAndTip)
{
    create();
    // The form is created with its tray icon hidden, so it has to be shown before the shell can be
    // asked about it at the end.
    form->Tray.SetVisible(true);
    const core::StringList settingsBefore{};
    HICON startIcon = form->Tray.Icon();

    form->Disable1Click();
    EXPECT_TRUE(form->Disable1.Checked());
    EXPECT_FALSE(form->Timer1.Enabled());
    EXPECT_EQ("Qornex Calendar PopUP is disabled!", form->Tray.Tip());
    HICON offIcon = form->Tray.Icon();
    EXPECT_NE(startIcon, offIcon);

    form->Disable1Click();
    EXPECT_FALSE(form->Disable1.Checked());
    EXPECT_TRUE(form->Timer1.Enabled());
    // Enabling again gives the "running" tip, not the "is starting" one that the form was created
    // with.
    EXPECT_EQ("Qornex Calendar PopUP is running!", form->Tray.Tip());
    EXPECT_NE(offIcon, form->Tray.Icon());
    EXPECT_TRUE(shellHasIcon(form->Tray));
}

// The close handling runs once: a second request (after another program cancelled a logoff that this
// one agreed to) releases and cleans nothing again, and still agrees.
TEST_F(CalendarFormTest, SecondCloseRequestDoesNothing)
{
    // At noon the three entries cover the clean-up's cases: a past day, whose whole key goes; a
    // passed time today, where only that value goes; and a later time today, which stays.
    qornex.setDword("Settings\\Calendar", "CleanUP", 1);
    qornex.setString(dayKey(encodeDate(2026, 12, 15)), "09:00", "yesterday");
    qornex.setString(dayKey(encodeDate(2026, 12, 16)), "08:00", "passed");
    qornex.setString(dayKey(encodeDate(2026, 12, 16)), "20:00", "to come");
    create();
    form->Tray.SetVisible(true);

    // Starts as false so that the agreement can only come from the handler.
    bool canClose = false;
    form->FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_FALSE(form->Timer1.Enabled());
    EXPECT_FALSE(form->Tray.Visible());
    EXPECT_FALSE(shellHasIcon(form->Tray));
    EXPECT_TRUE(form->EntryDates.empty());
    EXPECT_FALSE(qornex.keyExists(dayKey(encodeDate(2026, 12, 15))));
    EXPECT_FALSE(qornex.value(dayKey(encodeDate(2026, 12, 16)), "08:00"));
    EXPECT_TRUE(qornex.value(dayKey(encodeDate(2026, 12, 16)), "20:00"));

    // Later in the same run: a passed entry that the first clean-up did not see stays.
    clock.set(encodeDateTime(2026, 12, 16, 21, 0, 0));
    // The first close emptied the list. Naming today again gives a second clean-up a day to work
    // on, and at 21:00 the 20:00 entry has passed, so it would be deleted if the clean-up ran.
    form->EntryDates = {"12/16/2026"};
    canClose = false;
    form->FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(qornex.value(dayKey(encodeDate(2026, 12, 16)), "20:00")) << "the clean-up ran twice";
    EXPECT_FALSE(form->Tray.Visible());
}

TEST_F(CalendarFormTest, CloseHandlingWithCleanUpOffKeepsEverything)
{
    // CleanUP is not written here, and an absent value counts as off. The same entry is deleted in
    // the test above, where the flag is 1.
    qornex.setString(dayKey(encodeDate(2026, 12, 15)), "09:00", "yesterday");
    create();
    bool canClose = false;
    form->FormCloseQuery(canClose);
    EXPECT_TRUE(canClose);
    EXPECT_TRUE(qornex.value(dayKey(encodeDate(2026, 12, 15)), "09:00"));
}

// Restoring or resizing the shown main window by any means leaves it minimised, and never on the screen.
TEST_F(CalendarFormTest, ResizeKeepsTheShownWindowMinimised)
{
    create();
    ShowWindow(form->Handle(), SW_SHOWNOACTIVATE);
    app.ProcessMessages();
    EXPECT_TRUE(IsIconic(form->Handle()));
    ShowWindow(form->Handle(), SW_RESTORE);
    app.ProcessMessages();
    EXPECT_TRUE(IsIconic(form->Handle()));
    ShowWindow(form->Handle(), SW_SHOWMAXIMIZED);
    app.ProcessMessages();
    EXPECT_TRUE(IsIconic(form->Handle()));
    // Resizes without a show command, a different route from the ShowWindow calls above.
    SetWindowPos(form->Handle(), nullptr, 10, 10, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    app.ProcessMessages();
    EXPECT_TRUE(IsIconic(form->Handle()));
    RECT r{};
    GetWindowRect(form->Handle(), &r);
    // Windows parks a minimised window at large negative coordinates, so its right or bottom edge
    // lies at or before the origin of the primary screen.
    EXPECT_TRUE(r.right <= 0 || r.bottom <= 0) << r.left << "," << r.top;
}
