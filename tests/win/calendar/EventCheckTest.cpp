// The event check (Timer1Timer) at chosen instants: the alert for the entry of the current minute, its two
// answers and the close box, the postponement by 0.003 day, the time names of both time formats, and the
// changes of day around it.

#include "CalendarWindowsFixture.h"

#include <sddl.h>

#include <gtest/gtest.h>

namespace {

using namespace qxtest;

constexpr const char* kEntry = "Call the bank";

class EventCheckTest : public CalendarFixture {
protected:
    // 16 December 2026, a Wednesday.
    const core::TDateTime m_day = core::encodeDate(2026, 12, 16);
};

enum class Answer { Dismiss, Later, CloseBox };

struct AnswerCase {
    const char* name;
    Answer answer;
    // The entry's names afterwards; the message after a postponement (empty: none).
    std::vector<std::string> namesAfter;
    const char* message;
};

class EventCheckAnswerTest : public EventCheckTest, public ::testing::WithParamInterface<AnswerCase> {};

// 14:05:10 with an entry named 14:05: the alert comes with the sound before it is displayed, the timer
// stopped meanwhile; "&Dismiss" deletes the entry, "&Later" and the close box move it to 14:09 (14:09:29.2)
// and say so; then the next check follows at once.
TEST_P(EventCheckAnswerTest, AlertAt140510AndItsAnswer)
{
    const AnswerCase& c = GetParam();
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setNow(m_day + core::encodeTime(14, 5, 10));
    setEntry(m_day, "14:05", kEntry);
    setEntry(m_day, "14:06", "next minute");
    start();

    std::string label1, label2, label3;
    bool timerEnabled = true;
    UINT interval = 0;
    onSound = [&] {
        label1 = Form2->Label1.Caption();
        label2 = Form2->Label2.Caption();
        label3 = Form2->Label3.Caption();
        timerEnabled = Form1->Timer1.Enabled();
        interval = Form1->Timer1.Interval();
        if (c.answer == Answer::Dismiss)
            postClick(Form2->SpeedButton1);
        else if (c.answer == Answer::Later)
            postClick(Form2->SpeedButton2);
        else
            PostMessageA(Form2->Handle(), WM_CLOSE, 0, 0);
    };
    MessageBoxAnswerer box(nullptr, *c.message ? 5000 : 300);
    Form1->Timer1Timer();

    ASSERT_EQ(m_sounds.size(), 1u);
    EXPECT_FALSE(m_sounds[0].alertVisible) << "the sound plays before the alert is displayed";
    EXPECT_EQ(m_sounds[0].path, platform::programFolder() + "notify.wav");
    EXPECT_EQ(label1, "12/16/2026 14:05:10");
    EXPECT_EQ(label2, label1);
    EXPECT_EQ(label3, kEntry);
    EXPECT_FALSE(timerEnabled) << "no check while the alert is open";
    EXPECT_EQ(interval, 10u);

    EXPECT_EQ(box.text(), *c.message ? c.message : "(no box)");
    EXPECT_EQ(entryNames(m_day), c.namesAfter);
    if (c.answer != Answer::Dismiss) {
        EXPECT_EQ(entry(m_day, "14:09"), kEntry);
    }
    EXPECT_EQ(Form2->Dismissed, c.answer == Answer::Dismiss);
    EXPECT_FALSE(Form2->Visible());
    EXPECT_TRUE(Form1->Timer1.Enabled());
    EXPECT_EQ(Form1->Timer1.Interval(), 10u) << "the next check follows at once";
    EXPECT_EQ(Form1->Tray.Tip(), "Last checked 14:05");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EventCheckAnswerTest,
    ::testing::Values(
        AnswerCase{"Dismiss", Answer::Dismiss, {"14:06"}, ""},
        AnswerCase{"Later", Answer::Later, {"14:06", "14:09"}, "You will be notified again at aprox: 14:09"},
        AnswerCase{
            "CloseBox", Answer::CloseBox, {"14:06", "14:09"}, "You will be notified again at aprox: 14:09"}),
    [](const auto& info) { return std::string(info.param.name); });

// Entries that raise nothing: a check finds nothing to show and leaves them where they are.
TEST_F(EventCheckTest, EmptyOrNonStringEntryRaisesNothingAndStays)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    const struct {
        const char* name;
        qxtest::RawValue value;
    } cases[] = {
        {"empty text", ScratchKey::sz("")},
        {"number", ScratchKey::dword(1405)},
        {"binary", ScratchKey::binary({'h', 'i', 0})},
    };
    setNow(m_day + core::encodeTime(14, 5, 10));
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_qornex.setValue(daySub(m_day), "14:05", c.value);
        Form1->Timer1.SetInterval(10);
        Form1->Timer1Timer();
        EXPECT_TRUE(m_sounds.empty());
        EXPECT_EQ(m_qornex.value(daySub(m_day), "14:05"), c.value);
        EXPECT_EQ(Form1->Timer1.Interval(), 15000u);
        EXPECT_EQ(Form1->Tray.Tip(), "Last checked 14:05");
    }
}

// The time name is the first five characters of the long time format: with h:mm:ss before ten o'clock
// it is "9:05" followed by the separator, and only an entry of exactly that name matches.
TEST_F(EventCheckTest, OneDigitHourNameIncludesTheSeparator)
{
    qxtest::RegionalScope formats("M/d/yyyy", "h:mm:ss");
    setNow(m_day + core::encodeTime(9, 5, 20));
    setEntry(m_day, "09:05", "two-digit name");
    setEntry(m_day, "9:05", "four characters");
    start();
    Form1->Timer1Timer();
    EXPECT_TRUE(m_sounds.empty()) << "neither 09:05 nor 9:05 is the name at 9:05:20";
    EXPECT_EQ(Form1->Tray.Tip(), "Last checked 9:05:");

    setEntry(m_day, "9:05:", kEntry);
    onSound = [&] { postClick(Form2->SpeedButton2); };
    MessageBoxAnswerer box;
    Form1->Timer1Timer();
    EXPECT_EQ(m_sounds.size(), 1u);
    EXPECT_EQ(box.text(), "You will be notified again at aprox: 9:09:");
    EXPECT_EQ(entryNames(m_day), (std::vector<std::string>{"09:05", "9:05", "9:09:"}));
}

// "&Later" onto a name that is taken replaces that entry.
TEST_F(EventCheckTest, LaterReplacesTheEntryAtTheNewName)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setNow(m_day + core::encodeTime(14, 5, 10));
    setEntry(m_day, "14:05", kEntry);
    setEntry(m_day, "14:09", "was there before");
    start();
    onSound = [&] { postClick(Form2->SpeedButton2); };
    MessageBoxAnswerer box;
    Form1->Timer1Timer();
    EXPECT_EQ(box.text(), "You will be notified again at aprox: 14:09");
    EXPECT_EQ(entryNames(m_day), std::vector<std::string>{"14:09"});
    EXPECT_EQ(entry(m_day, "14:09"), kEntry);
}

// "&Later" after 23:55:40.8 wraps past midnight: the entry goes under the same day with an early name, and
// is then a passed entry of that day, never alerted again.
TEST_F(EventCheckTest, LaterBeforeMidnightWrapsToAnEarlyNameOfTheSameDay)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    const struct {
        core::TDateTime time;
        const char* slot;
        const char* newSlot;
    } cases[] = {
        {core::encodeTime(23, 55, 40, 800), "23:55", "00:00"},
        {core::encodeTime(23, 57, 0), "23:57", "00:01"},
    };
    // Today is among the entry days from the start on.
    setEntry(m_day, "23:59", "late");
    setNow(m_day + core::encodeTime(23, 50, 0));
    start();
    onSound = [&] { postClick(Form2->SpeedButton2); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        setNow(m_day + c.time);
        setEntry(m_day, c.slot, kEntry);
        MessageBoxAnswerer box;
        Form1->Timer1Timer();
        EXPECT_EQ(box.text(), std::string("You will be notified again at aprox: ") + c.newSlot);
        EXPECT_EQ(entryNames(m_day), (std::vector<std::string>{c.newSlot, "23:59"}));
        EXPECT_FALSE(m_qornex.keyExists(daySub(m_day + 1)));
        EXPECT_TRUE(HasPassedEntriesToday(Form1->Reg, Form1->EntryDates));
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, m_qornex.pathTo(daySub(m_day)).c_str(), c.newSlot);
    }
}

// The day changes while the message is open: the key is found anew after the message, so the entry goes
// under the new day, with the name computed before the message.
TEST_F(EventCheckTest, DayChangeWhileTheMessageIsOpenWritesUnderTheNewDay)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setNow(m_day + core::encodeTime(23, 59, 30));
    setEntry(m_day, "23:59", kEntry);
    start();
    onSound = [&] { postClick(Form2->SpeedButton2); };
    MessageBoxAnswerer box([&] { setNow(m_day + 1 + core::encodeTime(0, 0, 10)); });
    Form1->Timer1Timer();
    EXPECT_EQ(box.text(), "You will be notified again at aprox: 00:03");
    EXPECT_TRUE(entryNames(m_day).empty());
    EXPECT_EQ(entry(m_day + 1, "00:03"), kEntry);
}

// After midnight the first check redraws the desktop calendar before it looks for an entry: the day is
// already the new one when the alert of that check comes. A check on the same day redraws nothing.
TEST_F(EventCheckTest, FirstCheckAfterMidnightRedrawsBeforeItLooksForAnEntry)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    CreateDirectoryA("C:\\Tollivandrian", nullptr);
    setNow(m_day + core::encodeTime(23, 59, 50));
    start();
    const core::DateParts before = Form1->WallpaperDay;
    EXPECT_EQ(before, (core::DateParts{2026, 12, 16}));

    Form1->Timer1Timer();
    EXPECT_EQ(Form1->WallpaperDay, before) << "same day: no redraw";

    setNow(m_day + 1 + core::encodeTime(0, 0, 5));
    setEntry(m_day + 1, "00:00", kEntry);
    core::DateParts dayAtAlert;
    onSound = [&] {
        dayAtAlert = Form1->WallpaperDay;
        postClick(Form2->SpeedButton1);
    };
    Form1->Timer1Timer();
    ASSERT_EQ(m_sounds.size(), 1u) << "the new day's entry is found";
    EXPECT_EQ(dayAtAlert, (core::DateParts{2026, 12, 17}));
    EXPECT_TRUE(entryNames(m_day + 1).empty());
}

// The tray image moves on one frame per check, 0 to 3 and round again.
TEST_F(EventCheckTest, TrayAnimationCyclesThroughFourFrames)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setNow(m_day + core::encodeTime(10, 0, 0));
    start();
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i) {
        frames.push_back(Form1->TrayFrame);
        Form1->Timer1Timer();
    }
    frames.push_back(Form1->TrayFrame);
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 0, 1}));
    EXPECT_NE(Form1->Tray.Icon(), nullptr);
}

// The tray menu opened while the alert is up reads the configuration program's path through the same
// registry component; the answer must still move the entry of the alert, not leave a copy behind.
TEST_F(EventCheckTest, TrayMenuOpenedDuringTheAlertDoesNotLeaveACopy)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setNow(m_day + core::encodeTime(14, 5, 10));
    setEntry(m_day, "14:05", kEntry);
    start();
    onSound = [&] { postClick(Form2->SpeedButton2); };
    // The menu opens while the alert is being shown, before the answer.
    Form2->OnShow = [&, show = Form2->OnShow] {
        show();
        Form1->PopupMenu1Popup();
    };
    MessageBoxAnswerer box;
    Form1->Timer1Timer();
    EXPECT_EQ(box.text(), "You will be notified again at aprox: 14:09");
    EXPECT_EQ(entryNames(m_day), std::vector<std::string>{"14:09"});
}

// Sets the access rules of a key with a security descriptor text.
void setKeyAccess(const std::string& path, const char* rules)
{
    platform::RegKey key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, WRITE_DAC | KEY_READ, key.put()),
              ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(rules, SDDL_REVISION_1, &sd, nullptr));
    EXPECT_EQ(RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
    LocalFree(sd);
}

// A postponed entry that the registry refuses (here: the day changes while the message is open, and the
// new day's key may not be opened for writing): the error box says so, and the checks go on.
TEST_F(EventCheckTest, RefusedPostponementIsReportedAndChecksGoOn)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setNow(m_day + core::encodeTime(23, 59, 30));
    setEntry(m_day, "23:59", kEntry);
    m_qornex.create(daySub(m_day + 1));
    const std::string tomorrow = m_qornex.pathTo(daySub(m_day + 1));
    setKeyAccess(tomorrow, "D:(D;;0x0002;;;WD)(A;;KA;;;WD)");
    start();
    onSound = [&] { postClick(Form2->SpeedButton2); };
    // The "&Later" message first, then the error box; both carry the application's title.
    MessageBoxAnswerer boxes([&] { setNow(m_day + 1 + core::encodeTime(0, 0, 10)); }, 5000, 2);
    Form1->Timer1Timer();
    setKeyAccess(tomorrow, "D:(A;;KA;;;WD)");
    EXPECT_EQ(boxes.text(), "You will be notified again at aprox: 00:03 | Failed to set data for '00:03'.");
    EXPECT_TRUE(Form1->Timer1.Enabled()) << "one refused write must not end every later reminder";
    EXPECT_EQ(Form1->Timer1.Interval(), 10u);
    EXPECT_FALSE(entry(m_day + 1, "00:03"));
}

// The main window closed while the alert is open ("&Exit"): the alert ends without "&Dismiss", so the entry
// is moved on as by "&Later", and the application ends.
TEST_F(EventCheckTest, ExitWhileTheAlertIsOpenPostponesTheEntry)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setNow(m_day + core::encodeTime(14, 5, 10));
    setEntry(m_day, "14:05", kEntry);
    start();
    onSound = [&] { PostMessageA(Form1->Handle(), WM_CLOSE, 0, 0); };
    Form1->Timer1Timer();
    EXPECT_TRUE(m_app->Terminated());
    EXPECT_FALSE(Form2->Dismissed);
    EXPECT_EQ(entryNames(m_day), std::vector<std::string>{"14:09"});
    EXPECT_EQ(entry(m_day, "14:09"), kEntry);
}

} // namespace
