// The "Reminders" page: how an entry's time is shown, and what SaveEntry refuses, asks and writes, against
// the real registry under the calendar's fixed key; then the page itself: whether it says why reminders
// would not come up, its button that mends that with the real calendar.exe, its list's keys and columns.

#include "reminders/CalendarFixture.h"

#include "PageSheet.h"
#include "config/RemindersIds.h"
#include "config/RemindersPage.h"
#include "driver/Driver.h"
#include "driver/Shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using core::encodeDate;
using core::encodeDateTime;
using qxtest::CalendarKey;
using qxtest::ClockScope;
using qxtest::PageSheet;
using qxtest::RegionalScope;

namespace {

const core::TDateTime kToday = encodeDate(2026, 12, 16);
const core::TDateTime kTomorrow = encodeDate(2026, 12, 17);
const core::TDateTime kNoon = encodeDateTime(2026, 12, 16, 12, 0, 30);

constexpr int at(int hour, int minute)
{
    return hour * 60 + minute;
}

TEST(EntryTimeLabel, ShowsWhatMinutesANameStandsFor)
{
    struct Case {
        const char* name;
        std::vector<int> minutes;
        const char* shown;
    } cases[] = {
        {"14:05", {at(14, 5)}, "14:05"},
        {"2:05:", {at(2, 5), at(14, 5)}, "2:05: (02:05 or 14:05)"},
        {"10:05", {at(10, 5), at(22, 5)}, "10:05 (10:05 or 22:05)"},
        {"14.05", {at(14, 5)}, "14.05 (14:05)"},
        {"9:00:", {at(9, 0)}, "9:00: (09:00)"},
        {"lunch", {}, "lunch (not a time)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shown, config::EntryTimeLabel(c.name, c.minutes));
    }
}

class SaveEntryTest : public testing::Test {
protected:
    ClockScope clock{kNoon};
    RegionalScope formats{"M/d/yyyy", "HH:mm:ss"};
    CalendarKey key;
    TRegistryEnhanced reg;
    std::vector<std::string> refusals;
    std::vector<std::string> questions;
    bool answer = false;

    bool save(const config::EntryEdit& edit)
    {
        const config::EntryPrompts prompts{[this](const std::string& text) { refusals.push_back(text); },
                                           [this](const std::string& question) {
                                               questions.push_back(question);
                                               return answer;
                                           }};
        return config::SaveEntry(reg, edit, prompts);
    }
    static config::EntryEdit entry(core::TDateTime day, int minute, const std::string& text)
    {
        config::EntryEdit edit;
        edit.day = day;
        edit.minute = minute;
        edit.text = text;
        return edit;
    }
    static config::EntryEdit edited(core::TDateTime oldDay, const std::string& oldName, core::TDateTime day,
                                    int minute, const std::string& text)
    {
        config::EntryEdit edit = entry(day, minute, text);
        edit.oldName = oldName;
        edit.oldDay = oldDay;
        return edit;
    }
    std::string text(core::TDateTime day, const std::string& name) const
    {
        const auto raw = key.value(CalendarKey::dayKey(day), name);
        if (!raw || raw->type != REG_SZ)
            return "(no REG_SZ)";
        return std::string(raw->bytes.begin(), raw->bytes.end()).c_str();
    }
    // Every day key with its value names, to see that a refusal changed nothing.
    std::set<std::string> store() const
    {
        std::set<std::string> all;
        for (const std::string& day : key.daySubkeys()) {
            all.insert(day);
            for (const std::string& slot : key.slots(day))
                all.insert(day + "\\" + slot + "=" + text(day, slot));
        }
        return all;
    }
    std::string text(const std::string& dayName, const std::string& name) const
    {
        const auto raw = key.value(CalendarKey::dayKey(dayName), name);
        return raw ? std::string(raw->bytes.begin(), raw->bytes.end()).c_str() : "(none)";
    }
};

TEST_F(SaveEntryTest, RefusalsWriteNothing)
{
    key.addEntry(kTomorrow, "14:05", "meeting");
    key.addEntry(kTomorrow, "9:30:", "legacy");
    struct Case {
        const char* what;
        config::EntryEdit edit;
        const char* refusal;  // the refusal's text holds this, or
        const char* question; // the question declined holds this
    } cases[] = {
        {"empty text", entry(kTomorrow, at(8, 0), ""), "no text", nullptr},
        {"blank text", entry(kTomorrow, at(8, 0), "   "), "no text", nullptr},
        {"1979", entry(encodeDate(1979, 12, 31), at(8, 0), "a"), "from 1980 to 2099", nullptr},
        {"2100", entry(encodeDate(2100, 1, 1), at(8, 0), "a"), "from 1980 to 2099", nullptr},
        {"no day", entry(0, at(8, 0), "a"), "from 1980 to 2099", nullptr},
        {"taken time", entry(kTomorrow, at(14, 5), "other"), nullptr, "\"meeting\"\n\nReplace it?"},
        {"time of an older name", entry(kTomorrow, at(9, 30), "other"), nullptr, "\"legacy\""},
        {"edited onto a taken time", edited(kTomorrow, "9:30:", kTomorrow, at(14, 5), "x"), nullptr,
         "at 14:05 on 12/17/2026 already"},
        {"passed today", entry(kToday, at(11, 59), "late"), nullptr, "11:59 on 12/16/2026 has passed"},
        {"earlier day", entry(encodeDate(2026, 12, 15), at(18, 0), "late"), nullptr, "has passed"},
    };
    const std::set<std::string> before = store();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refusals.clear();
        questions.clear();
        EXPECT_FALSE(save(c.edit));
        if (c.refusal) {
            ASSERT_EQ(1u, refusals.size());
            EXPECT_NE(std::string::npos, refusals[0].find(c.refusal)) << refusals[0];
            EXPECT_TRUE(questions.empty());
        } else {
            ASSERT_EQ(1u, questions.size());
            EXPECT_NE(std::string::npos, questions[0].find(c.question)) << questions[0];
            EXPECT_TRUE(refusals.empty());
        }
        EXPECT_EQ(before, store());
    }
}

TEST_F(SaveEntryTest, AddWritesTheTwentyFourHourNameAsText)
{
    ASSERT_TRUE(save(entry(kTomorrow, at(14, 5), "Team meeting")));
    EXPECT_EQ(std::set<std::string>{"14:05"}, key.slots(kTomorrow));
    EXPECT_EQ("Team meeting", text(kTomorrow, "14:05"));
    // The current minute has not passed: no question.
    ASSERT_TRUE(save(entry(kToday, at(12, 0), "now")));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ("now", text(kToday, "12:00"));
}

TEST_F(SaveEntryTest, AnsweredYesWritesAndReplacesEveryNameOfTheMinute)
{
    answer = true;
    RegionalScope twelveHours{"M/d/yyyy", "h:mm:ss tt"};
    key.addEntry(kTomorrow, "2:05:", "stands for 02:05 and 14:05");
    key.addEntry(kTomorrow, "08:00", "stays");
    ASSERT_TRUE(save(entry(kTomorrow, at(14, 5), "new")));
    EXPECT_EQ(1u, questions.size());
    EXPECT_EQ((std::set<std::string>{"08:00", "14:05"}), key.slots(kTomorrow));
    EXPECT_EQ("new", text(kTomorrow, "14:05"));

    ASSERT_TRUE(save(entry(kToday, at(7, 0), "passed, written anyway")));
    EXPECT_EQ("passed, written anyway", text(kToday, "07:00"));
}

TEST_F(SaveEntryTest, EditMovesTheEntryAndLeavesNoOldName)
{
    answer = true;
    RegionalScope twelveHours{"M/d/yyyy", "h:mm:ss tt"};
    key.addEntry(kTomorrow, "9:00:", "legacy morning");
    key.addEntry(kTomorrow, "10:30", "occupant");
    struct Case {
        const char* what;
        config::EntryEdit edit;
        std::set<std::string> tomorrow;
        std::set<std::string> dayAfter;
    } cases[] = {
        // The same minute under its own name: the older name goes, the text changes.
        {"same minute", edited(kTomorrow, "9:00:", kTomorrow, at(9, 0), "renamed"), {"09:00", "10:30"}, {}},
        {"other time", edited(kTomorrow, "09:00", kTomorrow, at(11, 15), "moved"), {"10:30", "11:15"}, {}},
        {"onto a taken time", edited(kTomorrow, "11:15", kTomorrow, at(10, 30), "moved"), {"10:30"}, {}},
        {"other day", edited(kTomorrow, "10:30", kTomorrow + 1, at(10, 30), "moved"), {}, {"10:30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(save(c.edit));
        EXPECT_EQ(c.tomorrow, key.slots(kTomorrow));
        EXPECT_EQ(c.dayAfter, key.slots(kTomorrow + 1));
    }
    EXPECT_EQ("moved", text(kTomorrow + 1, "10:30"));
    // The last entry of a day gone, its key goes with it.
    EXPECT_EQ(std::set<std::string>{core::entryKeyName(kTomorrow + 1)}, key.daySubkeys());
}

// The page shown on its own with the calendar's key of the test, "today" held at kNoon.
class RemindersWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(config::CalendarRunning()) << "a calendar of another test is running";
        // Started by the page's button, calendar leaves the desktop picture alone.
        key.setDword("", "Wallpaper", 0);
    }

    // Dispatches this thread's messages as the program's loop does, keys through the sheet's dialog
    // manager, until `done` holds; false after `timeout`.
    bool pumpSheetUntil(PageSheet& sheet, const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        return sheet.pumpUntil(done, timeout);
    }
    static bool shown(const PageSheet& sheet, int id) { return IsWindowVisible(sheet.control(id)) != FALSE; }
    // The width of the list's client area and the sum of its columns' widths.
    static std::pair<int, int> widths(HWND list)
    {
        RECT area{};
        GetClientRect(list, &area);
        int sum = 0;
        for (int column = 0; column < 2; ++column)
            sum += static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, column, 0));
        return {area.right - area.left, sum};
    }
    static void choose(HWND list, int row)
    {
        SetFocus(list);
        ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    static void press(HWND window, UINT key)
    {
        PostMessageA(window, WM_KEYDOWN, key, 1);
        PostMessageA(window, WM_KEYUP, key, 0xC0000001);
    }

    ClockScope clock{kNoon};
    RegionalScope formats{"M/d/yyyy", "HH:mm:ss"};
    CalendarKey key;
    config::RemindersPage page;
};

// With the defaults ("PopUP" missing) entries to come are never reminded of, and the page says so;
// with reminders on and no calendar running it says that instead. Without an entry to come (none, or
// only passed ones) and with everything in place, it says nothing and offers no button.
TEST_F(RemindersWindowTest, SaysWhyTheEntriesToComeWouldNotBeRemindedOf)
{
    struct Case {
        const char* what;
        std::vector<core::TDateTime> days; // an entry at 09:00 on each
        const char* popUp;                 // "PopUP" as a REG_DWORD, or missing
        const char* says;                  // the page's words hold this
        bool mend;                         // the button that mends it shows
    } cases[] = {
        {"no entry, reminders off", {}, nullptr, "no entry to come", false},
        {"only a passed entry", {kToday - 3}, nullptr, "no entry to come", false},
        {"an entry to come, PopUP missing", {kTomorrow}, nullptr, "Reminders are off", true},
        {"an entry to come, PopUP 0", {kToday - 3, kTomorrow}, "0", "Reminders are off", true},
        {"an entry to come, calendar not running", {kTomorrow}, "1", "calendar is not running", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CalendarKey fresh;
        fresh.setDword("", "Wallpaper", 0);
        for (core::TDateTime day : c.days)
            fresh.addEntry(day, "09:00", "entry");
        if (c.popUp)
            fresh.setDword("", "PopUP", static_cast<DWORD>(c.popUp[0] - '0'));
        config::RemindersPage shownPage;
        PageSheet sheet(shownPage);
        ASSERT_NE(sheet.page(), nullptr);
        const std::string said = sheet.text(IDC_REMINDERS_STATUS);
        EXPECT_NE(std::string::npos, said.find(c.says)) << said;
        EXPECT_EQ(c.mend, shown(sheet, IDC_REMINDERS_START));
    }
}

// The button turns reminders on as calendar reads them (a REG_DWORD 1) and starts the calendar.exe of the
// program's folder, a folder with blanks; the page then sees calendar running and says that it reminds.
TEST_F(RemindersWindowTest, OneButtonTurnsRemindersOnAndStartsCalendar)
{
    const std::string folder = "C:\\qx reminders\\Config dir\\";
    e2e::removeTree("C:\\qx reminders");
    ASSERT_TRUE(e2e::makeDirs(folder));
    ASSERT_TRUE(e2e::copyFile(e2e::binDir() + "\\calendar\\calendar.exe", folder + "calendar.exe"));
    key.addEntry(kTomorrow, "09:00", "dentist");
    page.calendarFolder = folder;
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    ASSERT_TRUE(shown(sheet, IDC_REMINDERS_START));
    sheet.screenshot("config-reminders-off");

    sheet.click(IDC_REMINDERS_START);
    EXPECT_EQ(key.value("", "PopUP"), qxtest::ScratchKey::dword(1));
    HWND calendar = nullptr;
    EXPECT_TRUE(pumpSheetUntil(
        sheet,
        [&] {
            calendar = e2e::findWindows("QxApplication", "Qornex Popup").empty()
                           ? nullptr
                           : e2e::findWindows("QxApplication", "Qornex Popup").front();
            return calendar != nullptr &&
                   sheet.text(IDC_REMINDERS_STATUS).find("reminds you of each entry") != std::string::npos;
        }))
        << "calendar did not start, or the page did not see it: " << sheet.text(IDC_REMINDERS_STATUS);
    EXPECT_FALSE(shown(sheet, IDC_REMINDERS_START));
    if (calendar) {
        DWORD pid = 0;
        GetWindowThreadProcessId(calendar, &pid);
        char path[MAX_PATH] = {};
        if (HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid)) {
            DWORD size = sizeof path;
            QueryFullProcessImageNameA(process, 0, path, &size);
            e2e::logoff(pid);
            EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process, 10000))
                << "calendar did not end at the logoff";
            CloseHandle(process);
        }
        EXPECT_EQ(folder + "calendar.exe", path) << "another calendar was started";
    }
    e2e::removeTree("C:\\qx reminders");
}

// Enter edits the chosen entry, as a double click does, instead of pressing the sheet's OK; Delete asks
// its question and, answered yes, deletes the entry.
TEST_F(RemindersWindowTest, EnterEditsAndDeleteDeletesTheChosenEntry)
{
    key.addEntry(kToday, "14:05", "meeting");
    key.addEntry(kToday, "15:30", "call");
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    HWND list = sheet.control(IDC_REMINDERS_ENTRIES);
    ASSERT_EQ(2, ListView_GetItemCount(list));
    choose(list, 0);
    {
        qxtest::MessageBoxAnswerer cancel(sheet.sheet(), IDCANCEL);
        press(list, VK_RETURN);
        EXPECT_TRUE(pumpSheetUntil(
            sheet, [&] { return !cancel.text().empty(); }, std::chrono::seconds(5)));
        EXPECT_EQ("&Date:", cancel.text()) << "Enter did not open the entry";
        qxtest::pumpFor(std::chrono::milliseconds(100));
    }
    ASSERT_NE(nullptr, PropSheet_GetCurrentPageHwnd(sheet.sheet())) << "Enter closed the sheet";

    choose(list, 0);
    {
        qxtest::MessageBoxAnswerer yes(sheet.sheet(), IDYES);
        press(list, VK_DELETE);
        EXPECT_TRUE(pumpSheetUntil(sheet, [&] { return key.slots(kToday).count("14:05") == 0; }));
        EXPECT_NE(std::string::npos, yes.text().find("Delete the entry at 14:05")) << yes.text();
    }
    EXPECT_EQ(std::set<std::string>{"15:30"}, key.slots(kToday));
    EXPECT_EQ(1, ListView_GetItemCount(list));
}

// The text column fills the list to its right edge, with and without the scroll bar that many entries
// bring: no strip of an empty column, and no horizontal scroll bar.
TEST_F(RemindersWindowTest, TheTextColumnFillsTheList)
{
    for (int minute = 0; minute < 40; ++minute)
        key.addEntry(kTomorrow, core::slotName(core::encodeTime(20, minute, 0)), "entry");
    key.addEntry(kToday, "14:05", "meeting");
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    HWND list = sheet.control(IDC_REMINDERS_ENTRIES);
    auto [client, columns] = widths(list);
    EXPECT_EQ(client, columns) << "one entry";

    SYSTEMTIME tomorrow{2026, 12, 4, 17, 0, 0, 0, 0};
    NMSELCHANGE change{};
    change.nmhdr.hwndFrom = sheet.control(IDC_REMINDERS_MONTH);
    change.nmhdr.idFrom = IDC_REMINDERS_MONTH;
    change.nmhdr.code = MCN_SELCHANGE;
    change.stSelStart = change.stSelEnd = tomorrow;
    SendMessageA(sheet.page(), WM_NOTIFY, IDC_REMINDERS_MONTH, reinterpret_cast<LPARAM>(&change));
    ASSERT_EQ(40, ListView_GetItemCount(list));
    std::tie(client, columns) = widths(list);
    EXPECT_EQ(client, columns) << "entries with a scroll bar";
    sheet.screenshot("config-reminders");
}

// A text longer than its column is cut in the list; the chosen entry's text stands whole below the list,
// wrapped within the field's room, and goes with the choice or the day.
TEST_F(RemindersWindowTest, TheChosenEntrysWholeTextStandsBelowTheList)
{
    const std::string whole =
        "Pick up the parcel at the post office on Linden Street before it closes at half "
        "past six, and bring the yellow note and the passport";
    key.addEntry(kToday, "14:05", whole);
    key.addEntry(kToday, "15:30", "call");
    key.addEntry(kTomorrow, "09:00", "later");
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    HWND list = sheet.control(IDC_REMINDERS_ENTRIES);
    HWND field = sheet.control(IDC_REMINDERS_WHOLE_TEXT);
    ASSERT_NE(field, nullptr) << "no field for the whole text";
    ASSERT_GT(ListView_GetStringWidth(list, whole.c_str()), ListView_GetColumnWidth(list, 1))
        << "the text fits its column: the case shows nothing";
    const auto text = [&] { return e2e::windowText(field); };
    EXPECT_EQ("", text()) << "nothing chosen";

    choose(list, 0);
    EXPECT_EQ(whole, text());
    // The field holds the whole text on the lines it has, below the list and inside the page.
    RECT box{}, listBox{}, pageBox{};
    GetWindowRect(field, &box);
    GetWindowRect(list, &listBox);
    GetWindowRect(sheet.page(), &pageBox);
    EXPECT_GE(box.top, listBox.bottom);
    EXPECT_LE(box.bottom, pageBox.bottom);
    EXPECT_TRUE(IsWindowVisible(field));
    {
        HDC dc = GetDC(field);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(field, WM_GETFONT, 0, 0)));
        RECT need{0, 0, box.right - box.left, 0};
        DrawTextA(dc, whole.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(field, dc);
        EXPECT_LE(need.bottom, box.bottom - box.top) << "the field has too few lines for the text";
    }

    choose(list, 1);
    EXPECT_EQ("call", text());
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    EXPECT_EQ("", text()) << "the choice was taken back";

    choose(list, 0);
    SYSTEMTIME tomorrow{2026, 12, 4, 17, 0, 0, 0, 0};
    NMSELCHANGE change{};
    change.nmhdr.hwndFrom = sheet.control(IDC_REMINDERS_MONTH);
    change.nmhdr.idFrom = IDC_REMINDERS_MONTH;
    change.nmhdr.code = MCN_SELCHANGE;
    change.stSelStart = change.stSelEnd = tomorrow;
    SendMessageA(sheet.page(), WM_NOTIFY, IDC_REMINDERS_MONTH, reinterpret_cast<LPARAM>(&change));
    EXPECT_EQ("", text()) << "another day was chosen";
}

} // namespace
