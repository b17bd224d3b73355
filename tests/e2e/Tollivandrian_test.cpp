// The configuration program as a user meets it: its sheet, the "Reminders" page driven through the real
// controls and the entry dialog (adds, refusals, edits, deletes), a running calendar alerting an entry
// added for this minute, a second start, and calendar's tray menu starting the program.

#include "RegistryFixture.h"
#include "RemoteListView.h"
#include "config/RemindersIds.h"
#include "core/DateTime.h"
#include "core/EntryNames.h"
#include "driver/Driver.h"
#include "driver/Shell.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace e2e;
using qxtest::qornexTree;
using qxtest::RawValue;
using qxtest::RegistryTree;
using qxtest::ScratchKey;

constexpr const char* kQornexKey = "Software\\Vondrel\\Qornex";
// Relative to kQornexKey; below it each day has a subkey of its own, which daySub() names.
constexpr const char* kEntries = "Settings\\Calendar\\Entries";
constexpr const char* kCaption = "Tollivandrian";
constexpr const char* kFolder = "C:\\qx config run";
constexpr const char* kTrayClass = "QxTrayIcon";
constexpr UINT kIconId = 1;
// Passed to postTrayMouse() together with kIconId, so that calendar's owner window takes the
// posted message for one about its own icon; both have to match what calendar uses.
constexpr UINT kTrayCallback = WM_APP + 0x51;

using Rows = std::vector<std::vector<std::string>>;

// Local time, not UTC: the days and minutes under which entries are stored follow the user's
// clock.
core::TDateTime localNow()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return core::encodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                                st.wMilliseconds);
}

// The clock is read anew at each call, so calls on either side of midnight give different days. A
// test that needs one day throughout takes it once and keeps it.
core::TDateTime today()
{
    return core::dateOf(localNow());
}

// Takes the day as a date value and gives the key path relative to m_qornex, so entries prepared
// by a test and entries read back go through the same naming.
std::string daySub(core::TDateTime day)
{
    return std::string(kEntries) + "\\" + core::entryKeyName(day);
}

SYSTEMTIME systemTime(int year, int month, int day, int hour = 0, int minute = 0)
{
    // Zeroed first, so the weekday, the seconds and the milliseconds stay 0.
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    return st;
}

// The time of day comes from `hour` and `minute` alone; `day` supplies just the year, month and
// day.
SYSTEMTIME systemTime(core::TDateTime day, int hour = 0, int minute = 0)
{
    const core::DateParts d = core::decodeDate(day);
    return systemTime(d.year, d.month, d.day, hour, minute);
}

// Sends a message whose lParam points to `data`, placed in the window's own process: the common controls'
// messages carry pointers that are not carried across processes.
template <typename T> LRESULT sendWithData(HWND window, UINT message, WPARAM wParam, const T& data)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    platform::KernelHandle process(
        OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
    // A 0 returned from here or from the failed allocation below means that nothing was sent. A
    // message's own result can be 0 as well, so the value alone does not tell the two apart.
    if (!process)
        return 0;
    // The bytes are copied as they are, so T must be a plain structure whose layout is the same in
    // both processes, and a pointer inside it would mean nothing over there. SYSTEMTIME has none,
    // and selectRow() leaves the text pointer of its item null.
    void* remote =
        VirtualAllocEx(process.get(), nullptr, sizeof data, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!remote)
        return 0;
    WriteProcessMemory(process.get(), remote, &data, sizeof data, nullptr);
    DWORD_PTR result = 0;
    // The call waits for the window to handle the message, so the remote copy has to live until it
    // returns. The bound of 5 seconds keeps a hung program from blocking the test run.
    SendMessageTimeoutA(window, message, wParam, reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 5000,
                        &result);
    // MEM_RELEASE demands a size of 0 and gives back the whole reservation.
    VirtualFreeEx(process.get(), remote, 0, MEM_RELEASE);
    return static_cast<LRESULT>(result);
}

// Tells the sheet from a message box: both are visible "#32770" windows with the same caption, but
// the sheet has a tab control as a direct child.
bool hasTabControl(HWND window)
{
    return FindWindowExA(window, nullptr, WC_TABCONTROLA, nullptr) != nullptr;
}

class TollivandrianTest : public ::testing::Test {
protected:
    ScratchKey m_qornex{HKEY_LOCAL_MACHINE, kQornexKey};
    // Empty until a test starts or attaches to a process; TearDown ends whichever of the two is
    // still running.
    std::optional<Process> m_program;
    std::optional<Process> m_calendar;
    HWND m_sheet = nullptr;
    HWND m_page = nullptr;
    // The user's own formats, read before setFormats() replaces them and written back by TearDown.
    char m_savedTimeFormat[80] = {};
    char m_savedShortDate[80] = {};

    void SetUp() override
    {
        // Both reads must come before setFormats(), otherwise TearDown would restore the test's
        // formats instead of the user's.
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, m_savedTimeFormat, sizeof m_savedTimeFormat);
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, m_savedShortDate, sizeof m_savedShortDate);
        setFormats("HH:mm:ss");
        // Removes what an interrupted run may have left, so each test begins with an empty folder.
        removeTree(kFolder);
        ASSERT_TRUE(makeDirs(kFolder));
    }

    void TearDown() override
    {
        // The processes go first: Windows does not delete the file of a running program, and
        // calendar runs from kFolder. This is also reached after a failed ASSERT in the test body,
        // when the programs are still up.
        for (auto* process : {&m_program, &m_calendar})
            if (*process && (*process)->running())
                (*process)->terminate();
        removeTree(kFolder);
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, m_savedTimeFormat);
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, m_savedShortDate);
    }

    // Changes the user's setting, not just this process's, so the programs started afterwards see
    // it too. The date format is the same for every test; the time format is what a test may vary.
    static void setFormats(const char* timeFormat)
    {
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, timeFormat);
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, "M/d/yyyy");
    }

    static std::string program() { return binDir() + "\\config\\Tollivandrian.exe"; }

    // Starts the program and waits for its sheet with the Reminders page.
    void start()
    {
        m_program = Process::start(program(), {}, "C:\\");
        // The condition stores the window it finds in m_sheet. A failed ASSERT leaves start() but
        // not the calling test, which goes on with a null m_sheet or m_page unless it checks.
        ASSERT_TRUE(waitUntil([&] { return (m_sheet = sheetOf(m_program->id())) != nullptr; }))
            << "no sheet appeared";
        // The pages of a property sheet are "#32770" children of it; the Reminders page is told
        // from the others by its month control.
        ASSERT_TRUE(waitUntil([&] {
            for (HWND child : childWindows(m_sheet, "#32770"))
                if (GetDlgItem(child, IDC_REMINDERS_MONTH))
                    m_page = child;
            return m_page != nullptr;
        })) << "no Reminders page";
    }

    // Returns null while the sheet is not up yet, which makes it fit for polling. The tray menu
    // test passes 0 because it does not know the process yet and learns it from the window found.
    static HWND sheetOf(DWORD pid)
    {
        for (HWND window : findWindows("#32770", kCaption, pid))
            if (IsWindowVisible(window) && hasTabControl(window))
                return window;
        return nullptr;
    }

    HWND list() const { return GetDlgItem(m_page, IDC_REMINDERS_ENTRIES); }
    // Each row holds the two columns as shown, the time and then the text, for example {"14:05",
    // "edited entry"}.
    Rows rows() const { return qxtest::remoteListViewRows(list(), 2); }

    // Null when no such dialog came or when it came but was not shown in time, so callers assert
    // on the result before they use it.
    HWND openDialog(int button, const char* caption)
    {
        clickButton(m_page, button);
        HWND dialog = waitForWindow("#32770", caption, m_program->id());
        // A modal dialog is shown once its loop first goes idle: a message box raised before that would
        // come up over a dialog that is not shown yet.
        if (dialog && !waitUntil([&] { return IsWindowVisible(dialog) != FALSE; }))
            return nullptr;
        return dialog;
    }

    // Fills the entry dialog and presses OK.
    static void fill(HWND dialog, const SYSTEMTIME& date, int hour, int minute, const std::string& text)
    {
        sendWithData(GetDlgItem(dialog, IDC_ENTRY_DATE), DTM_SETSYSTEMTIME, GDT_VALID, date);
        // The time control takes a whole SYSTEMTIME too. The entry's date goes with the time
        // because a month or day of 0 would not be a valid date.
        sendWithData(GetDlgItem(dialog, IDC_ENTRY_TIME), DTM_SETSYSTEMTIME, GDT_VALID,
                     systemTime(date.wYear, date.wMonth, date.wDay, hour, minute));
        // WM_SETTEXT needs no remote copy: the system itself carries its string across processes.
        SendMessageA(GetDlgItem(dialog, IDC_ENTRY_TEXT), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(text.c_str()));
        // Does not wait for the outcome. OK may close the dialog or raise a message box, and the
        // caller waits for the one it expects.
        clickButton(dialog, IDOK);
    }

    // The message box that the program shows: its text, and the box to answer.
    HWND messageBox(std::string& text)
    {
        HWND box = nullptr;
        // The entry dialog is not mistaken for a box, since its caption is "Add entry" or "Edit
        // entry" and not the program's. On a timeout the box stays null and the text is left
        // empty.
        waitUntil([&] {
            for (HWND window : findWindows("#32770", kCaption, m_program->id()))
                if (IsWindowVisible(window) && !hasTabControl(window))
                    box = window;
            return box != nullptr;
        });
        text.clear();
        // The static controls' texts are joined without a separator, so callers search for a part
        // of the text instead of comparing the whole.
        if (box)
            for (HWND child : childWindows(box, "Static"))
                text += windowText(child);
        return box;
    }

    // Waits for a message box, checks that its text holds `expected`, and answers it.
    void answer(const std::string& expected, int button)
    {
        std::string text;
        HWND box = messageBox(text);
        ASSERT_TRUE(box) << "no message box; expected one saying " << expected;
        // EXPECT and not ASSERT: a wrong text is reported, but the box is still answered, so it
        // does not stay up and block the dialog beneath it.
        EXPECT_NE(std::string::npos, text.find(expected)) << text;
        // The same command that a press of the button sends. It is posted, so the test does not
        // wait inside the box's own handling.
        PostMessageA(box, WM_COMMAND, button, 0);
        // Once the box is gone the window beneath can be used again, and the next messageBox()
        // cannot pick up this one.
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(box); }));
    }

    // `row` counts from 0 in the order shown, so it must be chosen anew after an add, edit or
    // delete has moved the rows.
    void selectRow(int row)
    {
        LVITEMA item{};
        // LVM_SETITEMSTATE goes by `state` and `stateMask`; the item's `mask` and index fields
        // play no part, and the row travels in wParam.
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        sendWithData(list(), LVM_SETITEMSTATE, static_cast<WPARAM>(row), item);
    }

    // Reads the registry directly and not through the page, so it shows what was really stored. No
    // value comes back when the name is missing.
    std::optional<RawValue> entry(core::TDateTime day, const std::string& name) const
    {
        return m_qornex.value(daySub(day), name);
    }

    // Early in a minute, so that an entry for this minute lasts until calendar's first check.
    static void waitForEarlyInAMinute()
    {
        waitUntil(
            [] {
                SYSTEMTIME st;
                GetLocalTime(&st);
                // At second 30 at least 29 seconds of the minute remain. A wait that begins at
                // second 31 ends 29 seconds later, well within the bound of 65 seconds.
                return st.wSecond <= 30;
            },
            65s, 100ms);
    }

    // Whether the running calendar shows its "Event alert!" within the bound.
    bool calendarAlerts() const
    {
        return waitUntil(
            [&] {
                // Matched by class, caption and process, so a window of another program does not
                // count. m_calendar must have been started.
                for (HWND window : findWindows("QxForm", "Event alert!", m_calendar->id()))
                    if (IsWindowVisible(window))
                        return true;
                return false;
            },
            40s, 50ms);
    }

    void startCalendar()
    {
        // Calendar runs from a copy in kFolder, with its sound file beside it, and the copy goes
        // away with the folder in TearDown.
        ASSERT_TRUE(copyFile(binDir() + "\\calendar\\calendar.exe", std::string(kFolder) + "\\calendar.exe"));
        ASSERT_TRUE(copyFile(binDir() + "\\calendar\\notify.wav", std::string(kFolder) + "\\notify.wav"));
        makeDirs("C:\\Tollivandrian");
        // The settings are written before the process starts, so they are in place for its first
        // read.
        m_qornex.setDword("Settings\\Calendar", "PopUP", 1);
        m_qornex.setDword("Settings\\Calendar", "Wallpaper", 0);
        m_calendar = Process::start(std::string(kFolder) + "\\calendar.exe", {}, "C:\\");
    }

    // Starts calendar and the program, and early in a minute opens "Add entry" at `now`, that minute's
    // local time; null when the dialog did not come.
    HWND addEntryEarlyInAMinute(SYSTEMTIME& now)
    {
        // Both programs are started before the wait, because their start could use up much of the
        // minute. `now` is read after the wait, so it names the minute in which the dialog opens.
        startCalendar();
        start();
        waitForEarlyInAMinute();
        GetLocalTime(&now);
        return openDialog(IDC_REMINDERS_ADD, "Add entry");
    }
};

TEST_F(TollivandrianTest, AddFromTheDialogWritesTextUnderTheDayKeyAndShowsIt)
{
    start();
    // Tomorrow, so that the time chosen lies ahead at any hour of the day and the question about a
    // passed time does not come up.
    const core::TDateTime tomorrow = today() + 1;
    HWND dialog = openDialog(IDC_REMINDERS_ADD, "Add entry");
    ASSERT_TRUE(dialog);
    fill(dialog, systemTime(tomorrow), 14, 5, "Team meeting in room 4");
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(dialog); })) << "the dialog stayed open";

    // The value's name is the 24-hour time with two digits each: hour 14 and minute 5 give
    // "14:05".
    const auto value = entry(tomorrow, "14:05");
    ASSERT_TRUE(value) << "nothing under " << daySub(tomorrow);
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), value->type);
    EXPECT_EQ(ScratchKey::sz("Team meeting in room 4"), *value);
    // The page shows the day of the new entry.
    EXPECT_EQ((Rows{{"14:05", "Team meeting in room 4"}}), rows());
}

TEST_F(TollivandrianTest, EveryRefusalOfTheDialogWritesNothing)
{
    const core::TDateTime tomorrow = today() + 1;
    // The entry that the "taken time" case runs into: that case asks for 14:05 on the same day,
    // and the message must quote this text.
    m_qornex.setString(daySub(tomorrow), "14:05", "meeting");
    start();
    // Taken once the program is up, so that anything it may write at its start is not blamed on
    // the dialog.
    const auto before = qornexTree();
    HWND dialog = openDialog(IDC_REMINDERS_ADD, "Add entry");
    ASSERT_TRUE(dialog);
    // `message` is a part of the text that the box must hold, and `answer` is the button that
    // leaves the entry unwritten: IDOK for a plain refusal, IDNO where the program asks whether to
    // go on.
    struct Case {
        const char* what;
        SYSTEMTIME date;
        int hour, minute;
        const char* text;
        const char* message;
        int answer;
    } cases[] = {
        {"empty text", systemTime(tomorrow), 9, 0, "", "no text", IDOK},
        {"1979", systemTime(1979, 12, 31), 9, 0, "old", "from 1980 to 2099", IDOK},
        {"2100", systemTime(2100, 1, 1), 9, 0, "far", "from 1980 to 2099", IDOK},
        {"taken time, not replaced", systemTime(tomorrow), 14, 5, "other", "\"meeting\"", IDNO},
        {"passed, not written", systemTime(today() - 1), 9, 0, "late", "has passed", IDNO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same dialog serves every case, since a refusal leaves it open; fill() sets each
        // field anew, so nothing carries over from the case before.
        fill(dialog, c.date, c.hour, c.minute, c.text);
        answer(c.message, c.answer);
        EXPECT_TRUE(IsWindowVisible(dialog)) << "the dialog closed";
        EXPECT_EQ(before, qornexTree());
    }
    clickButton(dialog, IDCANCEL);
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(dialog); }));
    // Cancel after five refused attempts must not write any of them either.
    EXPECT_EQ(before, qornexTree());
}

TEST_F(TollivandrianTest, OlderNamesAreShownWithTheirReadingsEditedAndDeleted)
{
    // Set before the program starts, so it runs under the 12-hour format, in which "2:05:" has two
    // readings.
    setFormats("h:mm:ss tt");
    const core::TDateTime tomorrow = today() + 1;
    // Written by an older writer under the 12-hour format: 02:05 or 14:05.
    m_qornex.setString(daySub(tomorrow), "2:05:", "older entry");
    start();
    // Adding an entry for tomorrow also brings the page to that day, which is how the older entry
    // comes into view.
    HWND dialog = openDialog(IDC_REMINDERS_ADD, "Add entry");
    ASSERT_TRUE(dialog);
    fill(dialog, systemTime(tomorrow), 9, 0, "added");
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(dialog); }));
    // The older entry comes first, ahead of 09:00, although one of its two readings is 14:05.
    ASSERT_EQ((Rows{{"2:05: (02:05 or 14:05)", "older entry"}, {"09:00", "added"}}), rows());

    // Edit the older entry to 14:05: written under its own name, the older name gone.
    selectRow(0);
    // Row 0 is the older entry. Saving it at 14:05 moves it behind 09:00, which is why the delete
    // below selects row 1.
    dialog = openDialog(IDC_REMINDERS_EDIT, "Edit entry");
    ASSERT_TRUE(dialog);
    EXPECT_EQ("older entry", windowText(GetDlgItem(dialog, IDC_ENTRY_TEXT)));
    fill(dialog, systemTime(tomorrow), 14, 5, "edited entry");
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(dialog); }));
    EXPECT_EQ((Rows{{"09:00", "added"}, {"14:05", "edited entry"}}), rows());
    EXPECT_FALSE(entry(tomorrow, "2:05:"));
    // A missing value becomes an empty RawValue, so the comparison fails as a normal mismatch
    // instead of reading an empty optional.
    EXPECT_EQ(ScratchKey::sz("edited entry"), entry(tomorrow, "14:05").value_or(RawValue{}));

    // Delete asks first; No keeps the entry.
    selectRow(1);
    clickButton(m_page, IDC_REMINDERS_DELETE);
    answer("Delete the entry at 14:05", IDNO);
    EXPECT_TRUE(entry(tomorrow, "14:05"));
    clickButton(m_page, IDC_REMINDERS_DELETE);
    // The same question as before, this time checked for the entry's text instead of its time.
    answer("\"edited entry\"", IDYES);
    // The registry is looked at after the list has shrunk, since the delete is carried out in the
    // other process after the answer.
    ASSERT_TRUE(waitUntil([&] { return rows().size() == 1; }));
    EXPECT_FALSE(entry(tomorrow, "14:05"));
    selectRow(0);
    clickButton(m_page, IDC_REMINDERS_DELETE);
    answer("09:00", IDYES);
    ASSERT_TRUE(waitUntil([&] { return rows().empty(); }));
    // Deleting the last entry of a day must take the day's key with it, not just leave it empty.
    EXPECT_FALSE(m_qornex.keyExists(daySub(tomorrow))) << "the empty day key stayed";
}

TEST_F(TollivandrianTest, AnEntryAddedForThisMinuteIsAlertedByARunningCalendar)
{
    SYSTEMTIME now;
    HWND dialog = addEntryEarlyInAMinute(now);
    ASSERT_TRUE(dialog);
    // The date and the time both come from `now`, so the entry falls in the minute that is
    // running.
    fill(dialog, now, now.wHour, now.wMinute, "Call the garage");
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(dialog); })) << "the dialog stayed open";

    EXPECT_TRUE(calendarAlerts()) << "calendar showed no alert";
}

// A weekly series added on the page: its occurrence of this minute is alerted by the running calendar like
// any entry, and next week's is written already.
TEST_F(TollivandrianTest, AWeeklySeriesAddedOnThePageIsAlertedByARunningCalendar)
{
    SYSTEMTIME now;
    HWND dialog = addEntryEarlyInAMinute(now);
    ASSERT_TRUE(dialog);
    // "Weekly", on the weekday of the day shown (today's).
    HWND repeat = GetDlgItem(dialog, IDC_ENTRY_REPEAT);
    // The index counts from 0, so 2 picks the third choice of the list.
    SendMessageA(repeat, CB_SETCURSEL, 2, 0);
    // CB_SETCURSEL does not notify the parent the way a user's choice does, so the test sends the
    // notification itself; without it the dialog would not learn of the change.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ENTRY_REPEAT, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(repeat));
    fill(dialog, now, now.wHour, now.wMinute, "Weekly review");
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(dialog); })) << "the dialog stayed open";

    char name[8];
    // Builds the name as the program stores it: 9 and 5 give "09:05", which with its terminator
    // takes 6 of the 8 bytes.
    std::snprintf(name, sizeof name, "%02d:%02d", now.wHour, now.wMinute);
    const core::TDateTime day = today();
    EXPECT_TRUE(entry(day, name) == ScratchKey::sz("Weekly review")) << "no entry at " << name;
    // A date value counts days, so adding 7 gives the same weekday next week. A missing entry
    // compares unequal.
    EXPECT_TRUE(entry(day + 7, name) == ScratchKey::sz("Weekly review"))
        << "next week's occurrence is missing";
    EXPECT_TRUE(calendarAlerts()) << "calendar showed no alert";
}

TEST_F(TollivandrianTest, ASecondStartBringsTheFirstForwardAndEnds)
{
    start();
    // Minimized first, so that being brought forward is a change the test can see.
    ShowWindow(m_sheet, SW_MINIMIZE);
    ASSERT_TRUE(waitUntil([&] { return IsIconic(m_sheet) != FALSE; }));

    Process second = Process::start(program(), {}, "C:\\");
    // Holds two conditions at once: the second process ended within 20 seconds, and its exit code
    // was 0. A timeout gives no value and fails as well.
    EXPECT_EQ(std::optional<DWORD>(0), second.waitExit(20s));
    EXPECT_TRUE(waitUntil([&] { return !IsIconic(m_sheet) && IsWindowVisible(m_sheet); }))
        << "the first instance's sheet was not brought forward";
    EXPECT_TRUE(m_program->running());
    int sheets = 0;
    // Searched without a process id, so a sheet left by the second start would be counted too.
    for (HWND window : findWindows("#32770", kCaption))
        sheets += hasTabControl(window) ? 1 : 0;
    EXPECT_EQ(1, sheets);

    // Cancel closes the sheet and ends the program.
    clickButton(m_sheet, IDCANCEL);
    EXPECT_EQ(std::optional<DWORD>(0), m_program->waitExit(10s));
}

TEST_F(TollivandrianTest, CalendarsTrayMenuStartsTheProgram)
{
    const std::string installed = std::string(kFolder) + "\\Tollivandrian.exe";
    ASSERT_TRUE(copyFile(program(), installed));
    // Names the copy in kFolder as the program for the menu to start; written before calendar
    // runs.
    m_qornex.setString("", "Exe", installed);
    startCalendar();
    HWND owner = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        const auto owners = findWindows(kTrayClass, "", m_calendar->id());
        // Exactly one owner window is accepted; with none or several the wait goes on. The icon
        // must be shown too before a click on it is posted.
        owner = owners.size() == 1 ? owners.front() : nullptr;
        return owner && trayIconShown(owner, kIconId);
    })) << "no tray icon";
    // Close the warning or alert calendar may show at its start: none is expected with no entries.
    SetCursorPos(400, 300);
    // The release of the right button is posted straight to the owner window, so the test needs no
    // position of the icon on the taskbar.
    postTrayMouse(owner, kIconId, kTrayCallback, WM_RBUTTONUP);
    HWND menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = popupMenuOf(m_calendar->id())) != nullptr; }, 5s));
    // "&Execute Tollivandrian" by its letter (the first item with it).
    pressMenuKeys(menu, {'E'});

    HWND sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = sheetOf(0)) != nullptr; }, 20s))
        << "the configuration program did not start";
    DWORD pid = 0;
    GetWindowThreadProcessId(sheet, &pid);
    // Calendar started this process, so the test attaches to it by id. From here TearDown can end
    // it if the test fails.
    m_program = Process::attach(pid);
    clickButton(sheet, IDOK);
    EXPECT_EQ(std::optional<DWORD>(0), m_program->waitExit(10s));
}

} // namespace

namespace {

// Every page of the sheet shown once and OK pressed, as a person who only looks: the settings tree, the
// desktop's wallpaper values, the desktop picture and the checksum list stay exactly as they were.
class LookingOnlyTest : public TollivandrianTest {
protected:
    static constexpr const char* kDesktopBitmap = "C:\\Tollivandrian\\Desktop.Bmp";
    static constexpr const char* kWallpaperKey = "Control Panel\\Desktop";
    static constexpr const char* kWallpaperValues[] = {"Wallpaper", "TileWallpaper", "WallpaperStyle"};
    // Used both to step through the pages and to check that each of them was created.
    static constexpr int kPageCount = 6;

    // What a run must leave untouched. The optionals keep a missing value or file apart from an
    // empty one, so creating an empty file counts as a change.
    struct Snapshot {
        qxtest::RegistryTree tree;
        std::map<std::string, std::optional<RawValue>> wallpaper;
        std::optional<std::string> bitmap;
        std::optional<std::string> list;
    };

    void SetUp() override
    {
        TollivandrianTest::SetUp();
        m_savedBitmap = readFile(kDesktopBitmap);
        // A value that does not exist is saved as an empty optional, which tells TearDown to
        // delete it again.
        for (const char* name : kWallpaperValues)
            m_savedWallpaper[name] = wallpaperValue(name);
    }

    void TearDown() override
    {
        // The base ends the programs first, so none of them can write the picture or the wallpaper
        // values after they are restored.
        TollivandrianTest::TearDown();
        if (m_savedBitmap)
            writeFile(kDesktopBitmap, *m_savedBitmap);
        else
            DeleteFileA(kDesktopBitmap);
        platform::RegKey key;
        // Creating a key that exists just opens it. These values lie in the user's own hive,
        // outside the key that m_qornex covers, so they are restored by hand.
        RegCreateKeyExA(HKEY_CURRENT_USER, kWallpaperKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                        nullptr);
        for (const auto& [name, value] : m_savedWallpaper)
            if (value)
                RegSetValueExA(key.get(), name.c_str(), 0, value->type, value->bytes.data(),
                               static_cast<DWORD>(value->bytes.size()));
            else
                RegDeleteValueA(key.get(), name.c_str());
    }

    static std::optional<RawValue> wallpaperValue(const std::string& name)
    {
        platform::RegKey key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kWallpaperKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
            return std::nullopt;
        RawValue raw;
        raw.bytes.resize(4096);
        // Goes in as the buffer's capacity and comes back as the number of bytes stored; the
        // vector is then cut to that, so that comparisons do not see the unused rest.
        DWORD size = static_cast<DWORD>(raw.bytes.size());
        if (RegQueryValueExA(key.get(), name.c_str(), nullptr, &raw.type, raw.bytes.data(), &size) !=
            ERROR_SUCCESS)
            return std::nullopt;
        raw.bytes.resize(size);
        return raw;
    }

    // Writes the registry value and does not tell the system to apply it, so the named picture
    // need not exist.
    static void setWallpaperValue(const std::string& name, const std::string& text)
    {
        platform::RegKey key;
        RegCreateKeyExA(HKEY_CURRENT_USER, kWallpaperKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                        nullptr);
        // The size of a REG_SZ value includes its terminator, hence the 1.
        RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
    }

    static Snapshot snapshot(const std::string& listPath)
    {
        Snapshot s;
        s.tree = qornexTree();
        for (const char* name : kWallpaperValues)
            s.wallpaper[name] = wallpaperValue(name);
        s.bitmap = readFile(kDesktopBitmap);
        s.list = readFile(listPath);
        return s;
    }

    // Shows every page of the sheet in turn, presses OK and waits for the program to end. A message box
    // the program raises instead is answered, and its text is the failure.
    void lookAtEveryPageAndPressOk()
    {
        start();
        // start() may have failed in its own scope, so its result is checked again before messages
        // go to the window.
        ASSERT_NE(m_sheet, nullptr);
        // Sent and not posted: each page has been switched to before the next message goes out.
        for (int index = 0; index < kPageCount; ++index)
            SendMessageA(m_sheet, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
        EXPECT_EQ(childWindows(m_sheet, "#32770").size(), static_cast<std::size_t>(kPageCount))
            << "not every page was made";
        // Posted, because a message box raised by OK would hold up a sent message until someone
        // answered it.
        PostMessageA(m_sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        std::string boxes;
        ASSERT_TRUE(waitUntil(
            [&] {
                // The end of the program is the success condition; boxes are answered on the way
                // so that it can get there.
                if (!m_program->running())
                    return true;
                for (HWND window : findWindows("#32770", kCaption, m_program->id()))
                    if (IsWindowVisible(window) && !hasTabControl(window)) {
                        // A box still open at the next poll may be noted twice; that does no harm,
                        // since the check below is for no text at all.
                        for (HWND child : childWindows(window, "Static"))
                            boxes += windowText(child) + " ";
                        boxes += "| ";
                        PostMessageA(window, WM_COMMAND, IDOK, 0);
                    }
                return false;
            },
            30s))
            << "the sheet stayed open";
        EXPECT_EQ(boxes, "") << "OK raised a message box";
    }

    static void expectSame(const Snapshot& before, const Snapshot& after)
    {
        EXPECT_EQ(before.tree.size(), after.tree.size());
        // Finds values that were added or changed. The loop over `before` finds those that were
        // removed, so together they name each difference that the comparison of sizes merely
        // counts.
        for (const auto& [name, value] : after.tree) {
            const auto was = before.tree.find(name);
            EXPECT_TRUE(was != before.tree.end() && was->second == value) << name << " was written";
        }
        for (const auto& [name, value] : before.tree)
            EXPECT_TRUE(after.tree.count(name)) << name << " was removed";
        for (const char* name : kWallpaperValues)
            EXPECT_EQ(before.wallpaper.at(name), after.wallpaper.at(name)) << "the desktop's " << name;
        EXPECT_EQ(before.bitmap.has_value(), after.bitmap.has_value()) << kDesktopBitmap;
        // Compared inside EXPECT_TRUE, so a difference does not print the contents of the picture;
        // the list is handled the same way.
        EXPECT_TRUE(before.bitmap == after.bitmap) << kDesktopBitmap << " was rewritten";
        EXPECT_TRUE(before.list == after.list) << "the checksum list was rewritten";
    }

    std::optional<std::string> m_savedBitmap;
    std::map<std::string, std::optional<RawValue>> m_savedWallpaper;
};

TEST_F(LookingOnlyTest, ASetUpInstallationKeepsEveryValueThePictureAndTheList)
{
    const std::string folder = kFolder;
    // Settings of every page, some in forms the pages would not write themselves.
    m_qornex.setString("", "Exe", folder + "\\Tollivandrian.exe");
    m_qornex.setDword("Settings\\Calendar", "Wallpaper", 1);
    m_qornex.setDword("Settings\\Calendar", "Enabled", 1);
    m_qornex.setDword("Settings\\Calendar", "Left", 40);
    m_qornex.setString("Settings\\Calendar", "Days", "LMMJVSD");
    m_qornex.setDword("Settings\\Calendar", "Order", 7);
    m_qornex.setString("Settings\\Calendar", "Image_03", folder + "\\March.bmp");
    m_qornex.setString(daySub(today() + 30), "09:30", "dentist");
    m_qornex.setDword("Settings", "Telnet_History", 1);
    m_qornex.setDword("Settings", "TEMPWin", 1);
    // Leading zeros make a rewrite visible: a page that read this as a number and saved it again
    // would store "7".
    m_qornex.setString("Settings", "TEMPWin_Age", "007");
    m_qornex.setString("Settings", "TEMPNS_Age", "123456");
    m_qornex.setDword("Settings\\Backup", "Interval", 3);
    // The largest DWORD, which is -1 when read as signed. A page that limited it to a range and
    // wrote it back would change the tree.
    m_qornex.setDword("Settings\\Backup", "Sets", 0xFFFFFFFFu);
    m_qornex.setString("Settings\\Backup", "Dir", folder + "\\Backups");
    m_qornex.setDword("Settings\\Backup", "Reg", 1);
    m_qornex.setString("Settings\\Backup\\AlternateFiles", "Mine", folder + "\\notes.txt");
    // A list of two files, with the line ends of an older writer, and a bigger file that keeps the
    // page's own check busy for a while after the page opens.
    ASSERT_TRUE(writeFile(folder + "\\notes.txt", "notes"));
    // 48 MiB, that is 50331648 bytes.
    ASSERT_TRUE(writeFile(folder + "\\big.bin", std::string(48 * 1024 * 1024, 'q')));
    const std::string listPath = folder + "\\CrcList.Dat";
    // The lines end in a bare line feed, so a list written again with carriage returns differs
    // even if its entries are the same.
    ASSERT_TRUE(writeFile(listPath, folder + "\\big.bin:0012345678\n" + folder + "\\notes.txt:0087654321\n"));
    makeDirs("C:\\Tollivandrian");
    ASSERT_TRUE(writeFile(kDesktopBitmap, "the picture calendar drew"));
    setWallpaperValue("Wallpaper", folder + "\\Mine.bmp");

    // Taken after the whole setup and before the start, so what the program writes while it starts
    // counts as well.
    const Snapshot before = snapshot(listPath);
    lookAtEveryPageAndPressOk();
    expectSame(before, snapshot(listPath));
}

TEST_F(LookingOnlyTest, AFreshInstallationGetsNoDefaultsAndNoBlackWallpaper)
{
    // No settings at all, no desktop picture.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kQornexKey);
    // Takes away the key itself if it is still there; if the call above already did so, this one
    // fails without effect.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kQornexKey);
    DeleteFileA(kDesktopBitmap);
    setWallpaperValue("Wallpaper", std::string(kFolder) + "\\Mine.bmp");

    // The list beside the program file that start() runs. It may or may not exist; either state
    // must be the same afterwards.
    const std::string listPath = binDir() + "\\config\\CrcList.Dat";
    const Snapshot before = snapshot(listPath);
    // With an empty tree to begin with, a single default written by any page shows up as an added
    // value.
    ASSERT_TRUE(before.tree.empty());
    lookAtEveryPageAndPressOk();
    expectSame(before, snapshot(listPath));
}

} // namespace
