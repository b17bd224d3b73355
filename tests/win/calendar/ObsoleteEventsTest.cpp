// The obsolete-events window: when ShowObsoleteEvents raises it, which rows it lists, the sound before it
// is displayed, and the clean-up once it has been closed.

#include "CalendarWindowsFixture.h"
#include "RemoteListView.h"

#include <gtest/gtest.h>

namespace {

using namespace qxtest;

using Rows = std::vector<std::vector<std::string>>;

class ObsoleteEventsTest : public CalendarFixture {
protected:
    const core::TDateTime m_today = core::encodeDate(2026, 12, 16);
    const core::TDateTime m_yesterday = m_today - 1;

    Rows rows() const
    {
        Rows shown;
        const platform::ListView& list = Form3->ListView1;
        for (int row = 0; row < list.RowCount(); ++row)
            shown.push_back({list.Cell(row, 0), list.Cell(row, 1), list.Cell(row, 2)});
        return shown;
    }

    // Closes the warning with its "&Dismiss" as soon as it runs its loop.
    void dismissWhenShown()
    {
        onSound = [this] { postClick(Form3->SpeedButton2); };
    }
};

// At 12:00 with today's 08:00 and 20:00 and yesterday's 09:00: the window lists yesterday's 09:00 and
// today's 08:00, not 20:00, after its sound; closing it cleans up with "CleanUP" on.
TEST_F(ObsoleteEventsTest, NoonExampleListsPassedEntriesAndCleansUpAfterClosing)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setCalendarFlag("CleanUP", 1);
    setEntry(m_today, "08:00", "Call the bank");
    setEntry(m_today, "20:00", "Film");
    setEntry(m_yesterday, "09:00", "Dentist");
    setNow(m_today + core::encodeTime(12, 0, 0));
    start();
    Rows seenByAnotherProgram;
    onSound = [&] {
        seenByAnotherProgram = remoteListViewRows(Form3->ListView1.Handle(), 3);
        postClick(Form3->SpeedButton2);
    };
    Form1->ShowObsoleteEvents();

    const Rows expected{{"12/15/2026", "09:00", "Dentist"}, {"12/16/2026", "08:00", "Call the bank"}};
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(seenByAnotherProgram, expected);
    ASSERT_EQ(m_sounds.size(), 1u);
    EXPECT_FALSE(m_sounds[0].warningVisible) << "the sound plays before the window is displayed";
    EXPECT_EQ(m_sounds[0].path, platform::programFolder() + "notify.wav");
    EXPECT_EQ(Form3->ListView1.ColumnWidth(0), 60);
    EXPECT_EQ(Form3->ListView1.ColumnWidth(1), 60);
    EXPECT_EQ(Form3->ListView1.ColumnWidth(2), 273);
    EXPECT_TRUE(Form3->WarningClosed);
    EXPECT_FALSE(Form3->Visible());

    EXPECT_FALSE(m_qornex.keyExists(daySub(m_yesterday)));
    EXPECT_EQ(entryNames(m_today), std::vector<std::string>{"20:00"});
}

struct NotRaisedCase {
    const char* name;
    // Days back from today and time names.
    std::vector<std::pair<int, std::string>> entries;
};

class ObsoleteEventsNotRaisedTest : public ObsoleteEventsTest,
                                    public ::testing::WithParamInterface<NotRaisedCase> {};

// At 12:00 the window is raised only for a passed entry of today; without it nothing is cleaned either,
// since the window has not been closed in this run.
TEST_P(ObsoleteEventsNotRaisedTest, NothingShownNothingCleaned)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setCalendarFlag("CleanUP", 1);
    for (const auto& [back, slot] : GetParam().entries)
        setEntry(m_today - back, slot, "entry");
    setNow(m_today + core::encodeTime(12, 0, 0));
    start();
    Form1->ShowObsoleteEvents();
    EXPECT_TRUE(m_sounds.empty());
    EXPECT_FALSE(Form3->WarningClosed);
    for (const auto& [back, slot] : GetParam().entries)
        EXPECT_TRUE(entry(m_today - back, slot)) << slot << " must stay";
}

INSTANTIATE_TEST_SUITE_P(Cases, ObsoleteEventsNotRaisedTest,
                         ::testing::Values(NotRaisedCase{"OnlyYesterday", {{1, "09:00"}}},
                                           NotRaisedCase{"TodayLaterAndYesterday",
                                                         {{0, "20:00"}, {1, "09:00"}}},
                                           NotRaisedCase{"TodayAtThisVeryMillisecond", {{0, "12:00"}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// An entry of today is listed once its minute is over: during its minute it is still to be alerted. A name
// that is not a time is left out for today, while every entry of an earlier day is listed.
TEST_F(ObsoleteEventsTest, EntriesOfTodayAreListedOnceTheirMinuteIsOver)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setEntry(m_today, "08:00", "passed");
    setEntry(m_today, "11:59", "just over");
    setEntry(m_today, "12:00", "now");
    setEntry(m_today, "12:01", "not yet");
    setEntry(m_today, "Notes", "not a time");
    setEntry(m_yesterday, "Notes", "yesterday's note");
    setNow(m_today + core::encodeTime(12, 0, 59, 999));
    start();
    dismissWhenShown();
    Form1->ShowObsoleteEvents();
    EXPECT_EQ(rows(), (Rows{{"12/15/2026", "Notes", "yesterday's note"},
                            {"12/16/2026", "08:00", "passed"},
                            {"12/16/2026", "11:59", "just over"}}));
}

// Data of another type is shown as text; data that is not there shows an empty cell.
TEST_F(ObsoleteEventsTest, DataOfAnyTypeIsShownAsText)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setEntry(m_today, "08:00", "text");
    m_qornex.setValue(daySub(m_today), "08:30", ScratchKey::dword(42));
    m_qornex.setValue(daySub(m_today), "09:00", REG_NONE, {});
    setNow(m_today + core::encodeTime(12, 0, 0));
    start();
    dismissWhenShown();
    Form1->ShowObsoleteEvents();
    EXPECT_EQ(
        rows(),
        (Rows{{"12/16/2026", "08:00", "text"}, {"12/16/2026", "08:30", "42"}, {"12/16/2026", "09:00", ""}}));
}

// At start, then reminder off, on, off, with "CleanUP" off: each showing lists the same rows again below
// the earlier ones; the window comes back where the user left it.
TEST_F(ObsoleteEventsTest, SecondShowingAppendsTheSameRowsAndKeepsThePlace)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setEntry(m_today, "08:00", "Call the bank");
    setNow(m_today + core::encodeTime(12, 0, 0));
    start();
    int showings = 0;
    RECT firstPlace{};
    RECT secondPlace{};
    onSound = [&] {
        ++showings;
        postClick(Form3->SpeedButton2);
    };
    Form1->ShowObsoleteEvents();
    GetWindowRect(Form3->Handle(), &firstPlace);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    EXPECT_EQ(firstPlace.left, (screenWidth - (firstPlace.right - firstPlace.left)) / 2)
        << "centred at first";
    SetWindowPos(Form3->Handle(), nullptr, 20, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    Form1->Disable1Click();
    EXPECT_EQ(showings, 2) << "switching off shows the window again";
    Form1->Disable1Click();
    EXPECT_EQ(showings, 2) << "switching on shows nothing";
    Form1->Disable1Click();
    EXPECT_EQ(showings, 3);
    GetWindowRect(Form3->Handle(), &secondPlace);
    EXPECT_EQ(secondPlace.left, 20);
    EXPECT_EQ(secondPlace.top, 30);
    const std::vector<std::string> row{"12/16/2026", "08:00", "Call the bank"};
    EXPECT_EQ(rows(), (Rows{row, row, row}));
    EXPECT_EQ(entry(m_today, "08:00"), "Call the bank") << "CleanUP off";
}

// With the 12-hour format of a fresh system (h:mm:ss tt) the names that older writers stored keep no AM or
// PM ("8:02:" for 8:02 and for 20:02): such an entry is listed, and cleaned, only once its afternoon reading
// is over. The names the system writes ("08:02") say which.
TEST_F(ObsoleteEventsTest, TwelveHourNamesPassOnlyAfterTheirAfternoonReading)
{
    qxtest::RegionalScope formats("M/d/yyyy", "h:mm:ss tt");
    setEntry(m_today, "8:02:", "morning or evening");
    setEntry(m_today, "08:02", "morning");
    setEntry(m_today, "9:45:", "not yet");
    setNow(m_today + core::encodeTime(8, 31, 0));
    start();
    dismissWhenShown();
    Form1->ShowObsoleteEvents();
    EXPECT_EQ(rows(), (Rows{{"12/16/2026", "08:02", "morning"}}));

    setNow(m_today + core::encodeTime(20, 3, 0));
    Form1->ShowObsoleteEvents();
    EXPECT_EQ(rows(), (Rows{{"12/16/2026", "08:02", "morning"},
                            {"12/16/2026", "08:02", "morning"},
                            {"12/16/2026", "8:02:", "morning or evening"}}));
}

} // namespace
