// calendar's reminder windows, as a user meets them on the real clock: the alert for an entry of the
// current minute with its answers, the warning at start that lists passed entries, the reminder switched
// off and on from the tray menu, and "&Exit" while an alert is open.

#include "RegistryFixture.h"
#include "RemoteListView.h"
#include "core/DateTime.h"
#include "core/EntryNames.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace e2e;
using qxtest::ScratchKey;

constexpr const char* kFolder = "C:\\qx calendar alert";
constexpr const char* kEntries = "Settings\\Calendar\\Entries";
constexpr const char* kText = "Team meeting in room 4";
// The tray icon's owner window and the message the shell sends it for mouse actions over the icon.
constexpr const char* kTrayClass = "QxTrayIcon";
constexpr UINT kTrayCallback = WM_APP + 0x51;

using Rows = std::vector<std::vector<std::string>>;

core::TDateTime localNow()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return core::encodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                                st.wMilliseconds);
}

// The entry name of an instant with the time format the tests set (HH:mm:ss).
std::string slotOf(core::TDateTime t)
{
    return core::formatDateTime("HH:mm:ss", t).substr(0, 5);
}

std::string dateOf(core::TDateTime t)
{
    return core::formatDateTime("M/d/yyyy", t);
}

std::string daySub(core::TDateTime day)
{
    return std::string(kEntries) + "\\" + core::entryKeyName(core::dateOf(day));
}

struct ShownWindowSearch {
    DWORD pid;
    const char* cls;
    const char* title;
    HWND found = nullptr;
};

// A named callback: the i686 build needs the system's calling convention, which a lambda lacks.
BOOL CALLBACK matchShownWindow(HWND wnd, LPARAM param)
{
    auto& s = *reinterpret_cast<ShownWindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(wnd, &owner);
    if (owner != s.pid || !IsWindowVisible(wnd) || className(wnd) != s.cls)
        return TRUE;
    if (s.title && windowText(wnd) != s.title)
        return TRUE;
    s.found = wnd;
    return FALSE;
}

// The first window of the process with this class (and title, when given) that is shown.
HWND shownWindow(DWORD pid, const char* cls, const char* title = nullptr)
{
    ShownWindowSearch search{pid, cls, title};
    EnumWindows(matchShownWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A window of the process with this class, shown or not.
HWND anyWindow(DWORD pid, const char* cls)
{
    for (HWND wnd : findWindows(cls, "", pid))
        return wnd;
    return nullptr;
}

HWND button(HWND form, const std::string& caption)
{
    for (HWND child : childWindows(form, "QxSpeedButton"))
        if (windowText(child) == caption)
            return child;
    return nullptr;
}

std::string staticText(HWND box)
{
    for (HWND child : childWindows(box, "Static"))
        if (!windowText(child).empty())
            return windowText(child);
    return {};
}

// Waits until the clock is at most `latest` seconds into its minute (the next minute at the most), so that
// entries seeded for this minute stay in it while the program starts.
void waitForEarlyInAMinute(int latest = 30)
{
    waitUntil(
        [&] {
            SYSTEMTIME st;
            GetLocalTime(&st);
            return st.wSecond <= latest;
        },
        65s, 100ms);
}

ConsoleRun qxtool(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const auto& a : arguments)
        line += (line.empty() ? "" : " ") + quoteArgument(a);
    return runConsole(binDir() + "\\tools\\qxtool.exe", line);
}

class CalendarAlertTest : public ::testing::Test {
protected:
    ScratchKey m_qornex{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex"};
    std::optional<Process> m_calendar;
    char m_savedTimeFormat[80] = {};
    char m_savedShortDate[80] = {};

    void SetUp() override
    {
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, m_savedTimeFormat, sizeof m_savedTimeFormat);
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, m_savedShortDate, sizeof m_savedShortDate);
        // 24-hour names: with the 12-hour format a name does not say whether it is morning or evening.
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, "HH:mm:ss");
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, "M/d/yyyy");
        removeTree(kFolder);
        ASSERT_TRUE(makeDirs(kFolder));
        makeDirs("C:\\Tollivandrian");
        ASSERT_TRUE(copyFile(binDir() + "\\calendar\\calendar.exe", std::string(kFolder) + "\\calendar.exe"));
        ASSERT_TRUE(copyFile(binDir() + "\\calendar\\notify.wav", std::string(kFolder) + "\\notify.wav"));
        m_qornex.setDword("Settings\\Calendar", "PopUP", 1);
        m_qornex.setDword("Settings\\Calendar", "Wallpaper", 0);
    }

    void TearDown() override
    {
        if (m_calendar && m_calendar->running())
            m_calendar->terminate();
        m_calendar.reset();
        removeTree(kFolder);
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, m_savedTimeFormat);
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, m_savedShortDate);
    }

    void start() { m_calendar = Process::start(std::string(kFolder) + "\\calendar.exe", {}, "C:\\"); }
    DWORD pid() const { return m_calendar->id(); }

    // The first check comes 10 s after the start, the next ones 15 s apart.
    HWND waitForAlert(Duration timeout = 30s)
    {
        HWND alert = nullptr;
        waitUntil([&] { return (alert = shownWindow(pid(), "QxForm", "Event alert!")) != nullptr; }, timeout,
                  50ms);
        return alert;
    }
    HWND waitForWarning(Duration timeout = 10s)
    {
        HWND warning = nullptr;
        waitUntil([&] { return (warning = shownWindow(pid(), "QxForm", "Event warning!")) != nullptr; },
                  timeout, 50ms);
        return warning;
    }
    HWND waitForMessage(Duration timeout = 5s)
    {
        HWND box = nullptr;
        waitUntil([&] { return (box = shownWindow(pid(), "#32770", "Qornex Popup")) != nullptr; }, timeout,
                  20ms);
        return box;
    }

    // An entry for this minute and one for the next: the first check, whenever it comes, finds one.
    core::TDateTime seedDueEntry(const std::string& text = kText)
    {
        const core::TDateTime now = localNow();
        for (int ahead : {0, 1})
            m_qornex.setString(daySub(now + ahead / 1440.0), slotOf(now + ahead / 1440.0), text);
        return now;
    }

    std::vector<std::string> entryNames(core::TDateTime day) const
    {
        std::vector<std::string> names;
        platform::RegKey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_qornex.pathTo(daySub(day)).c_str(), 0, KEY_READ, key.put()) !=
            ERROR_SUCCESS)
            return names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            DWORD size = sizeof name;
            if (RegEnumValueA(key.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Opens the tray menu as a right-button release over the icon does, and picks an item with keys.
    void trayMenu(std::vector<WPARAM> keys)
    {
        HWND tray = anyWindow(pid(), kTrayClass);
        ASSERT_NE(tray, nullptr);
        PostMessageA(tray, kTrayCallback, 1, WM_RBUTTONUP);
        HWND menu = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (menu = shownWindow(pid(), "#32768")) != nullptr; }, 5s, 10ms));
        for (WPARAM key : keys) {
            PostMessageA(menu, WM_KEYDOWN, key, 0);
            PostMessageA(menu, WM_KEYUP, key, 0);
        }
    }
};

// The alert of an entry of this minute: on top, centred, 272 x 171 inside, with its two buttons.
// "&Dismiss" deletes the entry.
TEST_F(CalendarAlertTest, AlertForThisMinuteAndDismissDeletesTheEntry)
{
    const core::TDateTime seeded = seedDueEntry();
    start();
    HWND alert = waitForAlert();
    ASSERT_NE(alert, nullptr) << "no alert within two checks";

    EXPECT_TRUE(GetWindowLongA(alert, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT client{}, outer{};
    GetClientRect(alert, &client);
    GetWindowRect(alert, &outer);
    EXPECT_EQ(client.right, 272);
    EXPECT_EQ(client.bottom, 171);
    EXPECT_NEAR((outer.left + outer.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
    EXPECT_NEAR((outer.top + outer.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
    HWND dismiss = button(alert, "&Dismiss");
    ASSERT_NE(dismiss, nullptr);
    EXPECT_NE(button(alert, "&Later"), nullptr);

    const std::vector<std::string> before = {slotOf(seeded), slotOf(seeded + 1 / 1440.0)};
    PostMessageA(dismiss, BM_CLICK, 0, 0);
    EXPECT_TRUE(waitUntil([&] { return !IsWindowVisible(alert); }, 5s));
    Sleep(300);
    EXPECT_EQ(shownWindow(pid(), "#32770", "Qornex Popup"), nullptr) << "no message after Dismiss";
    std::vector<std::string> left = entryNames(seeded);
    const auto nextDay = entryNames(seeded + 1 / 1440.0);
    if (core::dateOf(seeded) != core::dateOf(seeded + 1 / 1440.0))
        left.insert(left.end(), nextDay.begin(), nextDay.end());
    EXPECT_EQ(left.size(), 1u) << "exactly the alerted entry is gone";
}

struct LaterCase {
    const char* name;
    bool closeBox;
};

class CalendarLaterTest : public CalendarAlertTest, public ::testing::WithParamInterface<LaterCase> {};

// "&Later", and the close box as well, move the entry about four minutes on under today and say where.
TEST_P(CalendarLaterTest, MovesTheEntryOnAndSaysWhere)
{
    const core::TDateTime seeded = seedDueEntry();
    if (core::dateOf(seeded + 6 / 1440.0) != core::dateOf(seeded))
        GTEST_SKIP() << "too close to midnight for a postponement within the day";
    start();
    HWND alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    const core::TDateTime answered = localNow();
    if (GetParam().closeBox)
        PostMessageA(alert, WM_CLOSE, 0, 0);
    else
        PostMessageA(button(alert, "&Later"), BM_CLICK, 0, 0);
    HWND box = waitForMessage();
    ASSERT_NE(box, nullptr);
    const core::TDateTime shown = localNow();
    const std::string text = staticText(box);
    const std::string prefix = "You will be notified again at aprox: ";
    ASSERT_EQ(text.substr(0, prefix.size()), prefix);
    const std::string newSlot = text.substr(prefix.size());
    // The new name is the time of the answer plus 0.003 day, cut to five characters.
    EXPECT_TRUE(newSlot == slotOf(answered + 0.003) || newSlot == slotOf(shown + 0.003)) << newSlot;

    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(waitUntil([&] { return m_qornex.value(daySub(seeded), newSlot).has_value(); }, 5s));
    EXPECT_EQ(m_qornex.value(daySub(seeded), newSlot), ScratchKey::sz(kText));
    EXPECT_EQ(entryNames(seeded).size(), 2u) << "the alerted name is gone, the other seeded one stays";
}

INSTANTIATE_TEST_SUITE_P(Answers, CalendarLaterTest,
                         ::testing::Values(LaterCase{"LaterButton", false}, LaterCase{"CloseBox", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty text or a value that is not a text raises nothing, and stays.
TEST_F(CalendarAlertTest, EmptyOrNonTextEntryRaisesNothingAndStays)
{
    const core::TDateTime now = localNow();
    const core::TDateTime next = now + 1 / 1440.0;
    m_qornex.setString(daySub(now), slotOf(now), "");
    m_qornex.setDword(daySub(next), slotOf(next), 7);
    start();
    EXPECT_EQ(waitForAlert(12s), nullptr);
    EXPECT_EQ(m_qornex.value(daySub(now), slotOf(now)), ScratchKey::sz(""));
    EXPECT_EQ(m_qornex.value(daySub(next), slotOf(next)), ScratchKey::dword(7));
}

// At start with a passed entry of today: the warning lists yesterday's entry and today's passed one, not
// today's later one; closing it cleans up with "CleanUP" on.
TEST_F(CalendarAlertTest, WarningAtStartListsPassedEntriesAndClosingCleansUp)
{
    const core::TDateTime now = localNow();
    const core::TDateTime passed = now - 2 / 1440.0, later = now + 60 / 1440.0;
    if (core::dateOf(passed) != core::dateOf(now) || core::dateOf(later) != core::dateOf(now))
        GTEST_SKIP() << "too close to midnight";
    m_qornex.setDword("Settings\\Calendar", "CleanUP", 1);
    m_qornex.setString(daySub(now - 1), "09:00", "Dentist");
    m_qornex.setString(daySub(now), slotOf(passed), "Call the bank");
    m_qornex.setString(daySub(now), slotOf(later), "Film");
    start();
    HWND warning = waitForWarning();
    ASSERT_NE(warning, nullptr);
    HWND list = nullptr;
    for (HWND child : childWindows(warning, "SysListView32"))
        list = child;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(qxtest::remoteListViewRows(list, 3),
              (Rows{{dateOf(now - 1), "09:00", "Dentist"}, {dateOf(now), slotOf(passed), "Call the bank"}}));

    PostMessageA(button(warning, "&Dismiss"), BM_CLICK, 0, 0);
    // The clean-up takes yesterday first and today after it: wait for both, not for the first alone.
    EXPECT_TRUE(waitUntil(
        [&] {
            return !m_qornex.keyExists(daySub(now - 1)) &&
                   entryNames(now) == std::vector<std::string>{slotOf(later)};
        },
        5s));
    EXPECT_FALSE(m_qornex.keyExists(daySub(now - 1)));
    EXPECT_EQ(entryNames(now), std::vector<std::string>{slotOf(later)});
}

// Only yesterday has entries: no warning at start.
TEST_F(CalendarAlertTest, NoWarningWhenOnlyYesterdayHasEntries)
{
    const core::TDateTime now = localNow();
    m_qornex.setString(daySub(now - 1), "09:00", "Dentist");
    start();
    EXPECT_TRUE(waitUntil([&] { return anyWindow(pid(), kTrayClass) != nullptr; }, 5s));
    EXPECT_EQ(waitForWarning(3s), nullptr);
    EXPECT_TRUE(m_qornex.keyExists(daySub(now - 1)));
}

// Reminder off, on, off from the tray menu with a passed entry: each switch-off lists the rows again below
// the earlier ones ("CleanUP" off keeps the entries).
TEST_F(CalendarAlertTest, SwitchingOffAgainListsTheRowsAgainBelow)
{
    const core::TDateTime now = localNow();
    const core::TDateTime passed = now - 2 / 1440.0;
    if (core::dateOf(passed) != core::dateOf(now))
        GTEST_SKIP() << "too close to midnight";
    m_qornex.setString(daySub(now), slotOf(passed), "Call the bank");
    start();
    HWND warning = waitForWarning();
    ASSERT_NE(warning, nullptr);
    PostMessageA(button(warning, "&Dismiss"), BM_CLICK, 0, 0);
    ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(warning); }, 5s));

    // Up from the top picks the last item: "&Exit"; once more: "&Disable".
    trayMenu({VK_UP, VK_UP, VK_RETURN});
    ASSERT_NE(waitForWarning(), nullptr) << "switching off shows the warning";
    PostMessageA(button(warning, "&Dismiss"), BM_CLICK, 0, 0);
    ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(warning); }, 5s));
    trayMenu({VK_UP, VK_UP, VK_RETURN});
    Sleep(500);
    EXPECT_FALSE(IsWindowVisible(warning)) << "switching on shows nothing";
    trayMenu({VK_UP, VK_UP, VK_RETURN});
    ASSERT_NE(waitForWarning(), nullptr);

    HWND list = childWindows(warning, "SysListView32").at(0);
    const std::vector<std::string> row{dateOf(now), slotOf(passed), "Call the bank"};
    EXPECT_EQ(qxtest::remoteListViewRows(list, 3), (Rows{row, row, row}));
    PostMessageA(button(warning, "&Dismiss"), BM_CLICK, 0, 0);
    EXPECT_EQ(entryNames(now), std::vector<std::string>{slotOf(passed)});
}

// "&Exit" while the alert is open: the entry is moved on as by "&Later", and the program ends.
TEST_F(CalendarAlertTest, ExitWhileTheAlertIsOpenPostponesAndEnds)
{
    const core::TDateTime seeded = seedDueEntry();
    if (core::dateOf(seeded + 6 / 1440.0) != core::dateOf(seeded))
        GTEST_SKIP() << "too close to midnight";
    start();
    HWND alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    const core::TDateTime answered = localNow();
    trayMenu({VK_UP, VK_RETURN});
    const auto code = m_calendar->waitExit(10s);
    ASSERT_TRUE(code.has_value()) << "the program must end";
    EXPECT_EQ(*code, 0u);
    const auto names = entryNames(seeded);
    const std::string moved = slotOf(answered + 0.003), movedLater = slotOf(localNow() + 0.003);
    EXPECT_TRUE(std::find(names.begin(), names.end(), moved) != names.end() ||
                std::find(names.begin(), names.end(), movedLater) != names.end())
        << "postponed to about " << moved;
    EXPECT_EQ(names.size(), 2u);
}

// "&Later", then the session ends while the message is open and the process is ended: the entry is already
// in the store at its new time.
TEST_F(CalendarAlertTest, LaterThenLogoffWhileTheMessageIsOpenKeepsTheEntry)
{
    const core::TDateTime seeded = seedDueEntry();
    start();
    HWND alert = waitForAlert();
    ASSERT_NE(alert, nullptr);
    PostMessageA(button(alert, "&Later"), BM_CLICK, 0, 0);
    HWND box = waitForMessage();
    ASSERT_NE(box, nullptr);
    const std::string prefix = "You will be notified again at aprox: ";
    const std::string text = staticText(box);
    ASSERT_EQ(text.substr(0, prefix.size()), prefix);
    const std::string newSlot = text.substr(prefix.size());

    // A logoff: every window of the program is asked, and once it has agreed the session ends the process,
    // here while the message is still open.
    DWORD_PTR answer = 0;
    for (HWND wnd : findWindows("", "", pid()))
        SendMessageTimeoutA(wnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
    ASSERT_TRUE(IsWindowVisible(box)) << "the message must still be open when the session ends";
    m_calendar->terminate();
    ASSERT_TRUE(m_calendar->waitExit(10s).has_value());

    // The new time may lie on the next day.
    const core::TDateTime newDay = newSlot < slotOf(seeded) ? seeded + 1 : seeded;
    EXPECT_EQ(m_qornex.value(daySub(newDay), newSlot), ScratchKey::sz(kText)) << newSlot;
}

// An entry of the current minute at start, with a passed one and "CleanUP" on: the warning lists only the
// passed one, its clean-up keeps the entry of this minute, and the entry is alerted.
TEST_F(CalendarAlertTest, EntryOfTheCurrentMinuteAtStartIsAlertedNotCleaned)
{
    waitForEarlyInAMinute();
    const core::TDateTime now = localNow();
    const core::TDateTime passed = now - 2 / 1440.0;
    if (core::dateOf(passed) != core::dateOf(now))
        GTEST_SKIP() << "too close to midnight";
    m_qornex.setDword("Settings\\Calendar", "CleanUP", 1);
    m_qornex.setString(daySub(now), slotOf(passed), "Call the bank");
    m_qornex.setString(daySub(now), slotOf(now), kText);
    start();
    HWND warning = waitForWarning();
    ASSERT_NE(warning, nullptr);
    HWND list = childWindows(warning, "SysListView32").at(0);
    EXPECT_EQ(qxtest::remoteListViewRows(list, 3), (Rows{{dateOf(now), slotOf(passed), "Call the bank"}}));
    PostMessageA(button(warning, "&Dismiss"), BM_CLICK, 0, 0);
    EXPECT_TRUE(waitUntil([&] { return !m_qornex.value(daySub(now), slotOf(passed)).has_value(); }, 5s));
    EXPECT_EQ(m_qornex.value(daySub(now), slotOf(now)), ScratchKey::sz(kText)) << "cleaned before its alert";

    HWND alert = waitForAlert();
    ASSERT_NE(alert, nullptr) << "the entry of the start's minute was not alerted";
    PostMessageA(button(alert, "&Dismiss"), BM_CLICK, 0, 0);
    EXPECT_TRUE(waitUntil([&] { return !m_qornex.value(daySub(now), slotOf(now)).has_value(); }, 5s))
        << "the alert was not the entry of the start's minute";
}

// With the 12-hour format of a fresh system: the tool stores entries under names of one minute, and calendar
// alerts them; an entry that an older writer stored without AM or PM whose afternoon reading is still to come
// survives the clean-up at start.
TEST_F(CalendarAlertTest, TwelveHourFormatAlertsTheToolsEntryAndKeepsOlderNamesAtTheCleanUp)
{
    SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, "h:mm:ss tt");
    waitForEarlyInAMinute();
    const core::TDateTime now = localNow();
    const core::TDateTime passed = now - 2 / 1440.0;
    // A morning reading passed and an afternoon reading to come: half an hour back before noon, half an hour
    // on after it.
    const core::TDateTime older = now + (core::decodeTime(now).hour < 12 ? -30 : 30) / 1440.0;
    if (core::dateOf(passed) != core::dateOf(now) || core::dateOf(older) != core::dateOf(now) ||
        core::dateOf(now + 1 / 1440.0) != core::dateOf(now))
        GTEST_SKIP() << "too close to midnight";
    const std::string olderName = core::formatDateTime("h:mm:ss tt", older).substr(0, 5);
    // Names of 10 to 12 o'clock are ambiguous under this format too ("10:58" is what it writes for 22:58):
    // the passed entry that raises the warning needs a name that is passed for certain.
    const int hour = core::decodeTime(now).hour;
    const std::string passedName = hour >= 10 && hour <= 12 ? "09:00" : slotOf(passed);
    m_qornex.setDword("Settings\\Calendar", "CleanUP", 1);
    m_qornex.setString(daySub(now), passedName, "Call the bank");
    m_qornex.setString(daySub(now), olderName, "stored without AM or PM");
    for (int ahead : {0, 1}) {
        const core::TDateTime at = now + ahead / 1440.0;
        const ConsoleRun run = qxtool({"entry", "add", core::formatDateTime("yyyy-MM-dd", at),
                                       core::formatDateTime("HH:mm", at), kText});
        ASSERT_EQ(run.exitCode, 0u) << run.output;
    }
    start();
    HWND warning = waitForWarning();
    ASSERT_NE(warning, nullptr);
    PostMessageA(button(warning, "&Dismiss"), BM_CLICK, 0, 0);
    EXPECT_TRUE(waitUntil([&] { return !m_qornex.value(daySub(now), passedName).has_value(); }, 5s));
    EXPECT_EQ(m_qornex.value(daySub(now), olderName), ScratchKey::sz("stored without AM or PM")) << olderName;

    HWND alert = waitForAlert();
    ASSERT_NE(alert, nullptr) << "the tool's entry was not alerted";
    PostMessageA(button(alert, "&Dismiss"), BM_CLICK, 0, 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            return !m_qornex.value(daySub(now), slotOf(now)).has_value() ||
                   !m_qornex.value(daySub(now), slotOf(now + 1 / 1440.0)).has_value();
        },
        5s))
        << "the alert was not one of the tool's entries";
    EXPECT_EQ(m_qornex.value(daySub(now), olderName), ScratchKey::sz("stored without AM or PM"));
}

} // namespace
