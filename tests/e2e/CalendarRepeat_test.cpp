// A weekly series added with qxtool, as calendar meets it on the real clock: its occurrence of this week
// is alerted at its minute, and after "&Dismiss" a new start of calendar (which fills the days ahead)
// does not write it again, while next week's entry is there.

#include "RegistryFixture.h"
#include "core/DateTime.h"
#include "core/EntryNames.h"
#include "driver/Driver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace e2e;
using qxtest::ScratchKey;

constexpr const char* kFolder = "C:\\qx calendar repeat";
constexpr const char* kEntries = "Settings\\Calendar\\Entries";
constexpr const char* kText = "Weekly review";
constexpr const char* kTrayClass = "QxTrayIcon";

core::TDateTime localNow()
{
    SYSTEMTIME st;
    GetLocalTime(&st);
    return core::encodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, 0, 0);
}

std::string daySub(core::TDateTime day)
{
    return std::string(kEntries) + "\\" + core::entryKeyName(core::dateOf(day));
}

struct ShownWindowSearch {
    DWORD pid;
    const char* title;
    HWND found = nullptr;
};

BOOL CALLBACK matchShownForm(HWND wnd, LPARAM param)
{
    auto& s = *reinterpret_cast<ShownWindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(wnd, &owner);
    if (owner != s.pid || !IsWindowVisible(wnd) || className(wnd) != "QxForm" || windowText(wnd) != s.title)
        return TRUE;
    s.found = wnd;
    return FALSE;
}

HWND shownForm(DWORD pid, const char* title)
{
    ShownWindowSearch search{pid, title};
    EnumWindows(matchShownForm, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND button(HWND form, const std::string& caption)
{
    for (HWND child : childWindows(form, "QxSpeedButton"))
        if (windowText(child) == caption)
            return child;
    return nullptr;
}

ConsoleRun qxtool(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const auto& a : arguments)
        line += (line.empty() ? "" : " ") + quoteArgument(a);
    return runConsole(binDir() + "\\tools\\qxtool.exe", line);
}

class CalendarRepeatTest : public ::testing::Test {
protected:
    ScratchKey m_qornex{HKEY_LOCAL_MACHINE, "Software\\Vondrel\\Qornex"};
    std::optional<Process> m_calendar;
    char m_savedTimeFormat[80] = {};

    void SetUp() override
    {
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, m_savedTimeFormat, sizeof m_savedTimeFormat);
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, "HH:mm:ss");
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
        stop();
        removeTree(kFolder);
        SetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STIMEFORMAT, m_savedTimeFormat);
    }

    void start()
    {
        m_calendar = Process::start(std::string(kFolder) + "\\calendar.exe", {}, "C:\\");
        // The fill runs as the program creates its window, before the tray icon is there.
        ASSERT_TRUE(
            waitUntil([&] { return !findWindows(kTrayClass, "", m_calendar->id()).empty(); }, 30s, 50ms));
    }
    void stop()
    {
        if (m_calendar && m_calendar->running())
            m_calendar->terminate();
        m_calendar.reset();
    }

    std::optional<std::string> entry(core::TDateTime when) const
    {
        const auto raw = m_qornex.value(daySub(when), core::formatDateTime("HH:mm", when));
        if (!raw || raw->type != REG_SZ)
            return std::nullopt;
        std::string text(raw->bytes.begin(), raw->bytes.end());
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        return text;
    }
};

} // namespace

TEST_F(CalendarRepeatTest, WeeklySeriesIsAlertedAndADismissedOneStaysGone)
{
    // Two minutes ahead: qxtool and calendar's start both happen before the minute comes.
    const core::TDateTime first = localNow() + 2 / 1440.0;
    const core::TDateTime nextWeek = first + 7;
    const ConsoleRun added =
        qxtool({"entry", "add", "--repeat", "FREQ=WEEKLY", core::formatDateTime("yyyy-MM-dd", first),
                core::formatDateTime("HH:mm", first), kText});
    ASSERT_EQ(added.exitCode, 0u) << added.output;
    EXPECT_EQ(entry(first), kText);
    EXPECT_EQ(entry(nextWeek), kText);
    const ConsoleRun listed = qxtool({"entry", "repeats"});
    EXPECT_NE(listed.output.find("FREQ=WEEKLY"), std::string::npos) << listed.output;

    start();
    HWND alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = shownForm(m_calendar->id(), "Event alert!")) != nullptr; },
                          200s, 100ms))
        << "no alert for the series' minute";
    HWND dismiss = button(alert, "&Dismiss");
    ASSERT_NE(dismiss, nullptr);
    PostMessageA(dismiss, BM_CLICK, 0, 0);
    EXPECT_TRUE(waitUntil([&] { return !entry(first).has_value(); }, 10s, 50ms)) << "Dismiss left the entry";

    // A new start fills the days ahead again: the dismissed occurrence stays gone, next week's is kept.
    stop();
    start();
    EXPECT_FALSE(entry(first).has_value());
    EXPECT_EQ(entry(nextWeek), kText);
}

namespace {

SYSTEMTIME systemTimeOf(core::TDateTime value)
{
    const core::DateParts d = core::decodeDate(value);
    const core::TimeParts t = core::decodeTime(value);
    return {static_cast<WORD>(d.year), static_cast<WORD>(d.month),  0, static_cast<WORD>(d.day),
            static_cast<WORD>(t.hour), static_cast<WORD>(t.minute), 0, 0};
}

} // namespace

// A series in a file of another calendar program, in the form Python's icalendar writes it (UTC times, an
// escaped comma, a VALARM a minute before, a weekly RRULE with COUNT), is imported with qxtool, and the
// real calendar alerts its first occurrence at the alarm's minute (an entry with the event's own time in
// its text).
TEST_F(CalendarRepeatTest, SeriesImportedFromAnotherProgramIsAlerted)
{
    // Early in a minute, the event two minutes ahead and its alarm one: the import and calendar's start both
    // happen before the alarm's minute.
    SYSTEMTIME utcNow;
    waitUntil(
        [&] {
            GetSystemTime(&utcNow);
            return utcNow.wSecond <= 30;
        },
        65s, 100ms);
    const core::TDateTime event =
        core::encodeDateTime(utcNow.wYear, utcNow.wMonth, utcNow.wDay, utcNow.wHour, utcNow.wMinute, 0, 0) +
        2 / 1440.0;
    SYSTEMTIME utcEvent = systemTimeOf(event);
    SYSTEMTIME localEvent{};
    ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utcEvent, &localEvent));
    const core::TDateTime local = core::encodeDateTime(localEvent.wYear, localEvent.wMonth, localEvent.wDay,
                                                       localEvent.wHour, localEvent.wMinute, 0, 0);
    const core::TDateTime alarm = local - 1 / 1440.0;
    const std::string text = core::formatDateTime("HH:mm", local) + " Review, weekly";

    const std::string file = std::string(kFolder) + "\\other.ics";
    {
        std::ofstream out(file, std::ios::binary);
        out << "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other program//EN\r\nBEGIN:VEVENT\r\n"
               "SUMMARY:Review\\, weekly\r\nDTSTART;VALUE=DATE-TIME:"
            << core::formatDateTime("yyyyMMdd'T'HHmm", event)
            << "00Z\r\nUID:review@other\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
               "DESCRIPTION:Review\r\nTRIGGER:-PT1M\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    }
    const ConsoleRun imported = qxtool({"entry", "import", file});
    ASSERT_EQ(imported.exitCode, 0u) << imported.output;
    EXPECT_NE(imported.output.find("1 series"), std::string::npos) << imported.output;
    EXPECT_EQ(entry(alarm), text);
    EXPECT_EQ(entry(alarm + 7), text);

    start();
    HWND alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = shownForm(m_calendar->id(), "Event alert!")) != nullptr; },
                          200s, 100ms))
        << "no alert for the imported series' first occurrence";
    // The alert is the occurrence's: Dismiss removes that entry, and next week's stays.
    HWND dismiss = button(alert, "&Dismiss");
    ASSERT_NE(dismiss, nullptr);
    PostMessageA(dismiss, BM_CLICK, 0, 0);
    EXPECT_TRUE(waitUntil([&] { return !entry(alarm).has_value(); }, 10s, 50ms)) << "Dismiss left the entry";
    EXPECT_EQ(entry(alarm + 7), text);
}
