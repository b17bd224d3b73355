// The "Reminders" page with repeating entries and calendar files: the dialog's repeat choices and the
// rules they write, a series saved through the real dialog, "this one or the whole series" on Delete, the
// month's bold days beyond the written horizon, and Import... with its preview, against the real registry.

#include "reminders/CalendarFixture.h"

#include "PageSheet.h"
#include "config/RemindersIds.h"
#include "config/RemindersPage.h"
#include "core/RepeatRule.h"
#include "driver/Driver.h"
#include "reminders/EntryStore.h"
#include "reminders/Repeats.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using config::RepeatChoice;
using config::RepeatEnd;
using config::RepeatKind;
using core::encodeDate;
using core::encodeDateTime;
using qxtest::CalendarKey;
using qxtest::ClockScope;
using qxtest::PageSheet;
using qxtest::RegionalScope;

namespace {

// A Wednesday.
const core::TDateTime kToday = encodeDate(2026, 12, 16);
const core::TDateTime kNoon = encodeDateTime(2026, 12, 16, 12, 0, 30);

RepeatChoice choice(RepeatKind kind, unsigned weekdays = 0, RepeatEnd end = RepeatEnd::never,
                    core::TDateTime until = 0, int count = 0)
{
    RepeatChoice c;
    c.kind = kind;
    c.weekdays = weekdays;
    c.end = end;
    c.untilDay = until;
    c.count = count;
    return c;
}

// Each choice writes its rule; the rule as the store keeps it (libical's spelling) reads back as the same
// choice, so that a series opens in the dialog as it was saved. A rule the choices cannot describe is kept
// as it is.
TEST(RepeatChoice, WritesRulesThatReadBackAsTheSameChoice)
{
    const core::TDateTime thirdWednesday = kToday;                 // 16 December
    const core::TDateTime lastThursday = encodeDate(2026, 12, 31); // the fifth Thursday: the last
    struct Case {
        const char* what;
        RepeatChoice choice;
        core::TDateTime start;
        const char* rule;
    } cases[] = {
        {"daily", choice(RepeatKind::daily), kToday, "FREQ=DAILY"},
        {"weekly Mon Wed Sun", choice(RepeatKind::weekly, 0b1000101), kToday, "FREQ=WEEKLY;BYDAY=MO,WE,SU"},
        {"weekly, 5 times", choice(RepeatKind::weekly, 0b100, RepeatEnd::afterCount, 0, 5), kToday,
         "FREQ=WEEKLY;BYDAY=WE;COUNT=5"},
        {"monthly on day 16", choice(RepeatKind::monthlyOnDay), thirdWednesday, "FREQ=MONTHLY;BYMONTHDAY=16"},
        {"monthly third Wednesday", choice(RepeatKind::monthlyOnWeekday), thirdWednesday,
         "FREQ=MONTHLY;BYDAY=3WE"},
        {"monthly last Thursday", choice(RepeatKind::monthlyOnWeekday), lastThursday,
         "FREQ=MONTHLY;BYDAY=-1TH"},
        {"yearly until a day", choice(RepeatKind::yearly, 0, RepeatEnd::onDay, encodeDate(2030, 12, 16)),
         kToday, "FREQ=YEARLY;UNTIL=20301216T235959"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string rule = config::RepeatRuleOf(c.choice, c.start);
        EXPECT_EQ(c.rule, rule);
        EXPECT_EQ(std::nullopt, core::repeatRuleError(rule));
        RepeatChoice expected = c.choice;
        EXPECT_EQ(expected, config::RepeatChoiceOf(core::canonicalRepeatRule(rule), c.start))
            << core::canonicalRepeatRule(rule);
    }
    EXPECT_EQ("on the third Wednesday", config::MonthlyWeekdayText(thirdWednesday));
    EXPECT_EQ("on the last Thursday", config::MonthlyWeekdayText(lastThursday));

    for (const char* other : {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO", "FREQ=MONTHLY;BYMONTHDAY=1,15",
                              "FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU", "FREQ=MONTHLY;BYDAY=2MO"}) {
        SCOPED_TRACE(other);
        const RepeatChoice read = config::RepeatChoiceOf(core::canonicalRepeatRule(other), kToday);
        EXPECT_EQ(RepeatKind::asStored, read.kind);
        EXPECT_EQ(core::canonicalRepeatRule(other), config::RepeatRuleOf(read, kToday));
    }
}

// Meets the dialogs that this thread raises besides `sheet`, one after the other, from a thread of its own
// (a dialog's modal loop runs on the test's thread): the first ones each get their step, and any dialog
// after them is cancelled, so that a box the test did not expect ends the test instead of hanging it. The
// first text of each dialog is kept.
class DialogSequence {
public:
    using Step = std::function<void(HWND)>;
    static Step press(int id)
    {
        return [id](HWND dialog) { PostMessageA(dialog, WM_COMMAND, id, 0); };
    }

    DialogSequence(HWND sheet, std::vector<Step> steps)
        : m_steps(std::move(steps)), m_watcher(sheet, [this](HWND dialog) { return meet(dialog); })
    {}

    std::vector<std::string> texts() const
    {
        const std::lock_guard<std::mutex> hold(m_mutex);
        return m_texts;
    }
    std::size_t met() const { return texts().size(); }

private:
    bool meet(HWND window)
    {
        const std::size_t index = met();
        {
            const std::lock_guard<std::mutex> hold(m_mutex);
            m_texts.push_back(qxtest::messageBoxText(window));
        }
        if (index < m_steps.size())
            m_steps[index](window);
        else
            PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
        // The next dialog is another window: this one goes first.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (IsWindow(window) && IsWindowVisible(window) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return false;
    }

    std::vector<Step> m_steps;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
    qxtest::DialogWatcher m_watcher; // last: it ends first
};

// The widths that a control's text needs in the control's font, against the control's width: a label, a
// check box or a radio button whose text is cut names the ones that do not fit.
std::vector<std::string> cutTexts(HWND dialog)
{
    std::vector<std::string> cut;
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char cls[32] = {}, text[256] = {};
        GetClassNameA(child, cls, sizeof cls);
        GetWindowTextA(child, text, sizeof text);
        const std::string kind = cls;
        if (!text[0] || !IsWindowVisible(child) || (kind != "Static" && kind != "Button"))
            continue;
        const LONG style = GetWindowLongA(child, GWL_STYLE);
        const LONG type = style & BS_TYPEMASK;
        if (kind == "Button" && type == BS_GROUPBOX)
            continue;
        const bool box = kind == "Button" && (type == BS_AUTOCHECKBOX || type == BS_AUTORADIOBUTTON ||
                                              type == BS_CHECKBOX || type == BS_RADIOBUTTON);
        RECT area{};
        GetClientRect(child, &area);
        HDC dc = GetDC(child);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(child, WM_GETFONT, 0, 0)));
        RECT need{0, 0, 0, 0};
        DrawTextA(dc, text, -1, &need, DT_CALCRECT | DT_SINGLELINE | (kind == "Button" ? 0 : DT_NOPREFIX));
        SelectObject(dc, old);
        ReleaseDC(child, dc);
        // A box's mark and the gap after it take about a line's height.
        const int room = (area.right - area.left) - (box ? GetSystemMetrics(SM_CXMENUCHECK) + 4 : 0);
        if (kind == "Button" && !box)
            continue; // push buttons: measured by the sheet's own tests
        if (need.right > room)
            cut.push_back(std::string(text) + " needs " + std::to_string(need.right) + " has " +
                          std::to_string(room));
    }
    return cut;
}

void setDate(HWND dialog, int id, core::TDateTime day, int minute = 0)
{
    const core::DateParts d = core::decodeDate(day);
    SYSTEMTIME st{static_cast<WORD>(d.year),      static_cast<WORD>(d.month),     0, static_cast<WORD>(d.day),
                  static_cast<WORD>(minute / 60), static_cast<WORD>(minute % 60), 0, 0};
    SendDlgItemMessageA(dialog, id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}

class RemindersRepeatTest : public testing::Test {
protected:
    void SetUp() override { key.setDword("", "Wallpaper", 0); }

    bool pumpSheetUntil(PageSheet& sheet, const std::function<bool()>& done,
                        std::chrono::milliseconds timeout = std::chrono::seconds(15))
    {
        return sheet.pumpUntil(done, timeout);
    }
    static void choose(HWND list, int row)
    {
        SetFocus(list);
        ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    static void showDay(PageSheet& sheet, core::TDateTime day)
    {
        const core::DateParts d = core::decodeDate(day);
        NMSELCHANGE change{};
        change.nmhdr.hwndFrom = sheet.control(IDC_REMINDERS_MONTH);
        change.nmhdr.idFrom = IDC_REMINDERS_MONTH;
        change.nmhdr.code = MCN_SELCHANGE;
        change.stSelStart = change.stSelEnd = {
            static_cast<WORD>(d.year), static_cast<WORD>(d.month), 0, static_cast<WORD>(d.day), 0, 0, 0, 0};
        SendMessageA(sheet.page(), WM_NOTIFY, IDC_REMINDERS_MONTH, reinterpret_cast<LPARAM>(&change));
    }
    // Every entry of the store as "2026-12-21 13:45" -> text.
    std::map<std::string, std::string> entries() { return qxtest::storedEntries(reg); }
    core::RepeatRule weekly(const char* text) const
    {
        core::RepeatRule rule;
        rule.start = core::minuteOf(kToday) + 14 * 60;
        rule.rule = "FREQ=WEEKLY;BYDAY=WE";
        rule.text = text;
        return rule;
    }

    ClockScope clock{kNoon};
    RegionalScope formats{"M/d/yyyy", "HH:mm:ss"};
    CalendarKey key;
    TRegistryEnhanced reg;
    config::RemindersPage page;
};

// Add... with "Weekly" on Monday and Wednesday, reminded 15 minutes before: the rule is in the registry
// as the dialog chose it, its entries up to the horizon are written at 13:45 with the event's time in
// front, and the day's list marks today's as a series. The dialog's texts fit their controls.
TEST_F(RemindersRepeatTest, WeeklyRuleSavedThroughTheDialogWritesItsOccurrences)
{
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    std::vector<std::string> cut;
    std::string shownMonthly;
    DialogSequence dialogs(sheet.sheet(), {[&](HWND dialog) {
                               setDate(dialog, IDC_ENTRY_DATE, kToday);
                               setDate(dialog, IDC_ENTRY_TIME, kToday, 14 * 60);
                               SetDlgItemTextA(dialog, IDC_ENTRY_TEXT, "Standup");
                               // Monthly first, to see its words for the day, then weekly.
                               SendDlgItemMessageA(dialog, IDC_ENTRY_REPEAT, CB_SETCURSEL, 3, 0);
                               SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ENTRY_REPEAT, CBN_SELCHANGE),
                                            reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_ENTRY_REPEAT)));
                               char text[64] = {};
                               GetDlgItemTextA(dialog, IDC_ENTRY_MONTH_WEEKDAY, text, sizeof text);
                               shownMonthly = text;
                               SendDlgItemMessageA(dialog, IDC_ENTRY_REPEAT, CB_SETCURSEL, 2, 0);
                               SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_ENTRY_REPEAT, CBN_SELCHANGE),
                                            reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_ENTRY_REPEAT)));
                               SendDlgItemMessageA(dialog, IDC_ENTRY_WEEKDAY + 0, BM_SETCHECK, BST_CHECKED,
                                                   0);
                               SetDlgItemTextA(dialog, IDC_ENTRY_BEFORE, "15");
                               cut = cutTexts(dialog);
                               qxtest::screenshotWindow(dialog, "config-reminders-repeat-dialog");
                               PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                           }});
    sheet.click(IDC_REMINDERS_ADD);
    ASSERT_EQ(std::vector<std::string>{"&Date:"}, dialogs.texts())
        << "no entry dialog, or a message after it";
    EXPECT_EQ("on the third Wednesday", shownMonthly);
    EXPECT_EQ(std::vector<std::string>{}, cut);

    const std::vector<StoredRepeat> repeats = ReadRepeats();
    ASSERT_EQ(1u, repeats.size());
    EXPECT_EQ("FREQ=WEEKLY;BYDAY=MO,WE", repeats[0].rule.rule);
    EXPECT_EQ(15, repeats[0].rule.beforeMinutes);
    EXPECT_EQ("Standup", repeats[0].rule.text);
    EXPECT_EQ("2026-12-16 14:00", core::minuteText(repeats[0].rule.start));
    auto written = entries();
    EXPECT_EQ("14:00 Standup", written["2026-12-16 13:45"]);
    EXPECT_EQ("14:00 Standup", written["2026-12-21 13:45"]) << "the next occurrence";
    EXPECT_EQ("14:00 Standup", written["2026-12-23 13:45"]);
    EXPECT_EQ(0u, written.count("2026-12-22 13:45"));

    const auto rows = PageSheet::rows(sheet.control(IDC_REMINDERS_ENTRIES), 2);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ((std::vector<std::string>{"13:45", std::string(config::kSeriesMark) + "14:00 Standup"}),
              rows[0]);
}

// Delete of a series' entry asks which: "this one" deletes that entry and keeps the rule (which never
// writes it again); "the whole series" deletes the rule and its entries to come, and leaves an entry of
// the same text that someone wrote by hand on another day.
TEST_F(RemindersRepeatTest, DeleteAsksThisOneOrTheWholeSeries)
{
    AddRepeat(reg, weekly("Team"), kNoon);
    key.addEntry(kToday + 1, "14:00", "Team");
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    HWND list = sheet.control(IDC_REMINDERS_ENTRIES);
    ASSERT_EQ(1, ListView_GetItemCount(list));
    choose(list, 0);
    {
        DialogSequence one(sheet.sheet(), {DialogSequence::press(IDC_SERIES_ONE)});
        sheet.click(IDC_REMINDERS_DELETE);
        ASSERT_EQ(1u, one.met());
        EXPECT_NE(std::string::npos, one.texts()[0].find("one entry of a series")) << one.texts()[0];
    }
    auto written = entries();
    EXPECT_EQ(0u, written.count("2026-12-16 14:00"));
    EXPECT_EQ("Team", written["2026-12-23 14:00"]);
    ASSERT_EQ(1u, ReadRepeats().size());
    EXPECT_EQ(0, FillRepeatHorizon(reg, kNoon)) << "the deleted entry was written again";

    showDay(sheet, kToday + 1);
    ASSERT_EQ(1, ListView_GetItemCount(list));
    EXPECT_EQ("Team", PageSheet::rows(list, 2)[0][1]) << "an entry by hand is no series'";
    showDay(sheet, kToday + 7);
    ASSERT_EQ(1, ListView_GetItemCount(list));
    choose(list, 0);
    {
        DialogSequence all(sheet.sheet(), {DialogSequence::press(IDC_SERIES_ALL)});
        sheet.click(IDC_REMINDERS_DELETE);
        EXPECT_EQ(1u, all.met());
    }
    EXPECT_TRUE(ReadRepeats().empty());
    written = entries();
    EXPECT_EQ((std::map<std::string, std::string>{{"2026-12-17 14:00", "Team"}}), written);
    EXPECT_EQ(0, ListView_GetItemCount(list));
}

// The month calendar's request for the bold days of the months it shows, with the value that the
// system's control sends (the cross-compiler's header has another one for MCN_GETDAYSTATE).
constexpr UINT kControlAsksDayState = 0U - 747U;

// Keeps the page's answers to that request: the bold days of each month, by year * 12 + month.
LRESULT CALLBACK watchDayStates(HWND page, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                DWORD_PTR data)
{
    const LRESULT result = DefSubclassProc(page, message, wParam, lParam);
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == kControlAsksDayState) {
        const auto* request = reinterpret_cast<const NMDAYSTATE*>(lParam);
        auto& answered = *reinterpret_cast<std::map<int, std::vector<int>>*>(data);
        const int first = request->stStart.wYear * 12 + request->stStart.wMonth;
        for (int i = 0; i < request->cDayState; ++i) {
            std::vector<int>& days = answered[first + i];
            days.clear();
            for (int day = 1; day <= 31; ++day)
                if ((request->prgDayState[i] >> (day - 1)) & 1u)
                    days.push_back(day);
        }
    }
    return result;
}

// The page's answer to the month's request for the bold days of `months` months from `year`/`month`.
std::vector<std::vector<int>> boldDays(HWND page, int year, int month, int months)
{
    NMDAYSTATE request{};
    request.nmhdr.hwndFrom = GetDlgItem(page, IDC_REMINDERS_MONTH);
    request.nmhdr.idFrom = IDC_REMINDERS_MONTH;
    request.nmhdr.code = kControlAsksDayState;
    request.stStart = {static_cast<WORD>(year), static_cast<WORD>(month), 0, 1, 0, 0, 0, 0};
    request.cDayState = months;
    std::vector<MONTHDAYSTATE> none(static_cast<std::size_t>(months), 0);
    request.prgDayState = none.data();
    SendMessageA(page, WM_NOTIFY, IDC_REMINDERS_MONTH, reinterpret_cast<LPARAM>(&request));
    std::vector<std::vector<int>> days(static_cast<std::size_t>(months));
    for (int i = 0; i < months; ++i)
        for (int day = 1; day <= 31; ++day)
            if ((request.prgDayState[i] >> (day - 1)) & 1u)
                days[static_cast<std::size_t>(i)].push_back(day);
    return days;
}

// An entry of a series deleted by hand stays deleted when the whole series is edited afterwards (its text
// here): the edit writes the other entries to come with the new text, and that day stays free.
TEST_F(RemindersRepeatTest, AnEntryDeletedFromASeriesStaysGoneWhenTheSeriesIsEdited)
{
    AddRepeat(reg, weekly("Team"), kNoon);
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    HWND list = sheet.control(IDC_REMINDERS_ENTRIES);
    showDay(sheet, kToday + 7);
    ASSERT_EQ(1, ListView_GetItemCount(list));
    choose(list, 0);
    {
        DialogSequence one(sheet.sheet(), {DialogSequence::press(IDC_SERIES_ONE)});
        sheet.click(IDC_REMINDERS_DELETE);
        ASSERT_EQ(1u, one.met());
    }
    EXPECT_EQ((std::vector<std::vector<int>>{{16, 30}}), boldDays(sheet.page(), 2026, 12, 1))
        << "the day of the deleted entry is still bold";
    showDay(sheet, kToday);
    ASSERT_EQ(1, ListView_GetItemCount(list));
    choose(list, 0);
    {
        DialogSequence edit(sheet.sheet(), {DialogSequence::press(IDC_SERIES_ALL), [](HWND dialog) {
                                                SetDlgItemTextA(dialog, IDC_ENTRY_TEXT, "Team, room 2");
                                                PostMessageA(dialog, WM_COMMAND, IDOK, 0);
                                            }});
        sheet.click(IDC_REMINDERS_EDIT);
        ASSERT_EQ(2u, edit.met()) << "a message after the entry dialog: " << edit.texts().back();
    }
    const auto written = entries();
    EXPECT_EQ("Team, room 2", written.at("2026-12-16 14:00"));
    EXPECT_EQ(0u, written.count("2026-12-23 14:00")) << "the deleted entry came back";
    EXPECT_EQ("Team, room 2", written.at("2026-12-30 14:00"));
    EXPECT_EQ(5u, written.size());
    ASSERT_EQ(1u, ReadRepeats().size());
    EXPECT_EQ("Team, room 2", ReadRepeats()[0].rule.text);
    EXPECT_EQ("14:00", PageSheet::rows(list, 2)[0][0]);
    EXPECT_EQ(std::string(config::kSeriesMark) + "Team, room 2", PageSheet::rows(list, 2)[0][1]);
}

// A day beyond the written horizon lists the series' occurrences to come, by time among its entries; Delete
// of one, "this one", leaves that day out of the series, which keeps its other entries.
TEST_F(RemindersRepeatTest, ADayBeyondTheHorizonListsTheSeriesToCome)
{
    core::RepeatRule rent = weekly("Rent");
    rent.rule = "FREQ=MONTHLY;BYMONTHDAY=10";
    rent.start = core::minuteOf(encodeDate(2026, 11, 10)) + 9 * 60;
    const std::string rentId = AddRepeat(reg, rent, kNoon);
    AddRepeat(reg, weekly("Team"), kNoon);
    const core::TDateTime june10 = encodeDate(2027, 6, 10);
    key.addEntry(june10, "08:30", "Breakfast");
    key.addEntry(june10, "11:00", "Call");
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    HWND list = sheet.control(IDC_REMINDERS_ENTRIES);
    const std::string mark = config::kSeriesMark;

    showDay(sheet, encodeDate(2027, 6, 9));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"14:00", mark + "Team"}}), PageSheet::rows(list, 2));
    showDay(sheet, june10);
    EXPECT_EQ((std::vector<std::vector<std::string>>{
                  {"08:30", "Breakfast"}, {"09:00", mark + "Rent"}, {"11:00", "Call"}}),
              PageSheet::rows(list, 2));
    choose(list, 1);
    EXPECT_NE(std::string::npos, sheet.text(IDC_REMINDERS_WHOLE_TEXT).find("becomes an entry 40 days ahead"))
        << sheet.text(IDC_REMINDERS_WHOLE_TEXT);
    {
        DialogSequence one(sheet.sheet(), {DialogSequence::press(IDC_SERIES_ONE)});
        sheet.click(IDC_REMINDERS_DELETE);
        ASSERT_EQ(1u, one.met());
        EXPECT_NE(std::string::npos, one.texts()[0].find("not yet written")) << one.texts()[0];
    }
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"08:30", "Breakfast"}, {"11:00", "Call"}}),
              PageSheet::rows(list, 2));
    const std::vector<StoredRepeat> repeats = ReadRepeats();
    ASSERT_EQ(2u, repeats.size());
    EXPECT_EQ(rentId, repeats[0].id);
    EXPECT_EQ(std::set<core::Minute>{core::minuteOf(june10)}, repeats[0].rule.excludedDays);
    EXPECT_EQ("Rent", entries().at("2027-01-10 09:00"));
}

// The month shows a series' days in bold beyond the 40 days that are written as entries: a monthly rule's
// day in June, and a weekly rule's Wednesdays; the days before today only where entries are. The page
// answers the month's own requests as the user turns to other months.
TEST_F(RemindersRepeatTest, BoldDaysFollowTheSeriesBeyondTheHorizon)
{
    core::RepeatRule monthly = weekly("Rent");
    monthly.rule = "FREQ=MONTHLY;BYMONTHDAY=10";
    monthly.start = core::minuteOf(encodeDate(2026, 11, 10)) + 9 * 60;
    AddRepeat(reg, monthly, kNoon);
    AddRepeat(reg, weekly("Team"), kNoon);
    key.addEntry(encodeDate(2026, 12, 2), "08:00", "past entry");
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    ASSERT_EQ(0u, entries().count("2027-06-10 09:00"))
        << "June is within the horizon: the case shows nothing";

    // Every answer of the page to the month's requests, by month (year * 12 + month): the bold days.
    std::map<int, std::vector<int>> answered;
    ASSERT_TRUE(SetWindowSubclass(sheet.page(), &watchDayStates, 1, reinterpret_cast<DWORD_PTR>(&answered)));
    sheet.screenshot("config-reminders-series");

    // On to June as a user goes there, by the month's next button: the month asks the page for the days
    // of the months it shows.
    HWND month = sheet.control(IDC_REMINDERS_MONTH);
    const auto shownMonth = [&] {
        SYSTEMTIME range[2]{};
        SendMessageA(month, MCM_GETMONTHRANGE, GMR_VISIBLE, reinterpret_cast<LPARAM>(range));
        return range[0].wYear * 12 + range[0].wMonth;
    };
    RECT box{};
    GetClientRect(month, &box);
    const LPARAM next = MAKELPARAM(box.right - 12, 10);
    for (int click = 0; click < 12 && shownMonth() < 2027 * 12 + 6; ++click) {
        const int before = shownMonth();
        PostMessageA(month, WM_LBUTTONDOWN, MK_LBUTTON, next);
        PostMessageA(month, WM_LBUTTONUP, 0, next);
        pumpSheetUntil(
            sheet, [&] { return shownMonth() != before; }, std::chrono::seconds(5));
    }
    ASSERT_EQ(2027 * 12 + 6, shownMonth());
    RemoveWindowSubclass(sheet.page(), &watchDayStates, 1);
    EXPECT_EQ((std::vector<int>{2, 16, 23, 30}), answered[2026 * 12 + 12])
        << "December: the past entry, today's and the later Wednesdays; the 10th passed unwritten";
    EXPECT_EQ((std::vector<int>{6, 10, 13, 20, 27}), answered[2027 * 12 + 1]);
    EXPECT_EQ((std::vector<int>{2, 9, 10, 16, 23, 30}), answered[2027 * 12 + 6]);
    EXPECT_EQ((std::vector<int>{7, 10, 14, 21, 28}), answered[2027 * 12 + 7]);
    sheet.screenshot("config-reminders-series-june");
}

// A calendar file of 2 events and a series, with a character that the ANSI code page lacks.
constexpr const char* kFile =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other program//EN\r\n"
    "BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART:20261218T090000\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:b@x\r\nDTSTART:20261220T170000\r\nSUMMARY:Tea \xE6\x9D\xB1\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:c@x\r\nDTSTART:20261216T180000\r\nRRULE:FREQ=WEEKLY;BYDAY=WE\r\n"
    "SUMMARY:Choir\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// Import... reads the file on the worker and shows what it adds before it writes: Cancel writes nothing,
// Import writes the entries and the series and says so; a malformed file names its line and writes
// nothing. Export... then writes them to a file.
TEST_F(RemindersRepeatTest, ImportShowsWhatItAddsAndWritesOnlyOnOk)
{
    const std::string folder = "C:\\qx remui";
    e2e::removeTree(folder);
    ASSERT_TRUE(e2e::makeDirs(folder));
    const std::string good = folder + "\\other program.ics";
    const std::string bad = folder + "\\broken.ics";
    ASSERT_TRUE(e2e::writeFile(good, kFile));
    std::string broken = kFile;
    broken.replace(broken.find("SUMMARY:Dentist"), 15, "SUMMARY Dentist");
    ASSERT_TRUE(e2e::writeFile(bad, broken));
    std::string chosen;
    page.chooseImportFile = [&](HWND) { return std::optional<std::string>(chosen); };
    PageSheet sheet(page);
    ASSERT_NE(sheet.page(), nullptr);
    HWND import = sheet.control(IDC_REMINDERS_IMPORT);

    // Presses Import... with `path` chosen, meets the dialogs with `steps` and waits until the page is
    // done; the texts of the dialogs met.
    const auto importWith = [&](const std::string& path, std::vector<DialogSequence::Step> steps) {
        chosen = path;
        const std::size_t expected = steps.size();
        DialogSequence dialogs(sheet.sheet(), std::move(steps));
        sheet.click(IDC_REMINDERS_IMPORT);
        EXPECT_TRUE(
            pumpSheetUntil(sheet, [&] { return dialogs.met() >= expected && IsWindowEnabled(import); }));
        // A dialog more than expected would show here.
        qxtest::pumpFor(std::chrono::milliseconds(200));
        return dialogs.texts();
    };
    const auto ok = DialogSequence::press(IDOK);
    const auto cancel = DialogSequence::press(IDCANCEL);

    const auto malformed = importWith(bad, {ok});
    ASSERT_EQ(1u, malformed.size());
    EXPECT_NE(std::string::npos, malformed[0].find("line 7")) << malformed[0];
    EXPECT_NE(std::string::npos, malformed[0].find("Nothing was imported")) << malformed[0];
    EXPECT_TRUE(entries().empty());

    const auto previewed = importWith(good, {[](HWND dialog) {
                                          qxtest::screenshotWindow(dialog, "config-reminders-import-preview");
                                          PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
                                      }});
    ASSERT_EQ(1u, previewed.size());
    EXPECT_NE(std::string::npos, previewed[0].find("2 entries and 1 series will be added")) << previewed[0];
    EXPECT_NE(std::string::npos, previewed[0].find("1 character does not fit")) << previewed[0];
    EXPECT_TRUE(entries().empty()) << "Cancel wrote";
    EXPECT_TRUE(ReadRepeats().empty()) << "Cancel wrote";

    const auto imported = importWith(good, {ok, ok});
    ASSERT_EQ(2u, imported.size());
    const std::string said = imported[1];
    EXPECT_NE(std::string::npos, said.find("Imported 2 entries and 1 series")) << said;
    const auto written = entries();
    EXPECT_EQ("Dentist", written.at("2026-12-18 09:00"));
    EXPECT_EQ("Tea ?", written.at("2026-12-20 17:00"));
    EXPECT_EQ("Choir", written.at("2026-12-16 18:00"));
    EXPECT_EQ("Choir", written.at("2026-12-23 18:00"));
    ASSERT_EQ(1u, ReadRepeats().size());
    EXPECT_EQ("FREQ=WEEKLY;BYDAY=WE", ReadRepeats()[0].rule.rule);

    // Export... writes them all to the file chosen and says how many.
    const std::string exported = folder + "\\exported.ics";
    page.chooseExportFile = [&](HWND) { return std::optional<std::string>(exported); };
    {
        DialogSequence done(sheet.sheet(), {ok});
        sheet.click(IDC_REMINDERS_EXPORT);
        ASSERT_EQ(1u, done.met());
        EXPECT_NE(std::string::npos, done.texts()[0].find("Exported 8 entries and 1 series"))
            << done.texts()[0];
    }
    const std::string file = e2e::readFile(exported).value_or("");
    EXPECT_EQ(0u, file.find("BEGIN:VCALENDAR\r\n")) << file.substr(0, 200);
    EXPECT_NE(std::string::npos, file.find("RRULE:FREQ=WEEKLY;BYDAY=WE")) << file;
    e2e::removeTree(folder);
}

} // namespace
