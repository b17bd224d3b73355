// The event check (Timer1Timer) at chosen instants: the alert for the entry of the current minute, its two
// answers and the close box, the postponement by 0.003 day, the time names of both time formats, and the
// changes of day around it.

#include "BoxWatcher.h"
#include "CalendarWindowsFixture.h"
#include "desktop/Wallpaper.h"
#include "PumpMessages.h"
#include "TestFiles.h"

#include <sddl.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace qxtest;
using namespace std::chrono_literals;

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

// Entries are found by their time of day: the "HH:MM" name the system writes is due at its minute under any
// time format, and so is a name that the user's format writes for this minute ("9:05:" with h:mm:ss before
// ten o'clock) or one that reads as that time ("9:05"); a name that is no time is never due. The tip shows
// the five characters of the format.
TEST_F(EventCheckTest, EntriesAreFoundByTheirTimeOfDay)
{
    qxtest::RegionalScope formats("M/d/yyyy", "h:mm:ss");
    setNow(m_day + core::encodeTime(9, 5, 20));
    setEntry(m_day, "09:05", "the system's name");
    setEntry(m_day, "9:05:", "the format's name");
    setEntry(m_day, "9:05", "four characters");
    setEntry(m_day, "9:06:", "next minute");
    setEntry(m_day, "Note", "no time");
    start();
    std::vector<std::string> alerted;
    onSound = [&] {
        alerted.push_back(Form2->Label3.Caption());
        postClick(Form2->SpeedButton1);
    };
    for (int check = 0; check < 4; ++check)
        Form1->Timer1Timer();
    EXPECT_EQ(Form1->Tray.Tip(), "Last checked 9:05:");
    std::sort(alerted.begin(), alerted.end());
    EXPECT_EQ(alerted,
              (std::vector<std::string>{"four characters", "the format's name", "the system's name"}));
    EXPECT_EQ(entryNames(m_day), (std::vector<std::string>{"9:06:", "Note"}));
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

// "&Later" after 23:55:40.8 moves the entry past midnight: it goes under the next day with that day's early
// name, and is alerted there.
TEST_F(EventCheckTest, LaterBeforeMidnightMovesTheEntryToTheNextDay)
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
        EXPECT_EQ(entryNames(m_day), std::vector<std::string>{"23:59"});
        EXPECT_EQ(entry(m_day + 1, c.newSlot), kEntry);
        EXPECT_FALSE(HasPassedEntriesToday(Form1->Reg, Form1->EntryDates));
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, m_qornex.pathTo(daySub(m_day + 1)).c_str(), c.newSlot);
    }
    // The moved entry is alerted in its minute of the next day (after the redraw of the new day).
    CreateDirectoryA("C:\\Tollivandrian", nullptr);
    setEntry(m_day + 1, "00:01", kEntry);
    setNow(m_day + 1 + core::encodeTime(0, 1, 5));
    onSound = [&] { postClick(Form2->SpeedButton1); };
    Form1->Timer1Timer();
    EXPECT_EQ(m_sounds.size(), 3u);
    EXPECT_FALSE(entry(m_day + 1, "00:01"));
}

// "&Later" writes the entry at its new time, under the day of that time, and deletes the old one before the
// message waits for the user: a session that ends while the message is open loses nothing.
TEST_F(EventCheckTest, LaterMovesTheEntryBeforeTheMessageWaits)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setNow(m_day + core::encodeTime(23, 59, 30));
    setEntry(m_day, "23:59", kEntry);
    start();
    onSound = [&] { postClick(Form2->SpeedButton2); };
    std::optional<std::string> movedWhileOpen, oldWhileOpen;
    MessageBoxAnswerer box([&] {
        movedWhileOpen = entry(m_day + 1, "00:03");
        oldWhileOpen = entry(m_day, "23:59");
    });
    Form1->Timer1Timer();
    EXPECT_EQ(box.text(), "You will be notified again at aprox: 00:03");
    EXPECT_EQ(movedWhileOpen, kEntry);
    EXPECT_FALSE(oldWhileOpen);
    EXPECT_EQ(entry(m_day + 1, "00:03"), kEntry);
}

// A logoff while the alert is open, long after the entry's minute, with "CleanUP" on: the close handling
// moves the entry on before it cleans up and before the session can end the process; the alert's own answer
// then shows no message.
TEST_F(EventCheckTest, LogoffWhileTheAlertIsOpenMovesTheEntryFirst)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setCalendarFlag("CleanUP", 1);
    setNow(m_day + core::encodeTime(14, 5, 10));
    setEntry(m_day, "14:05", kEntry);
    start();
    std::vector<std::string> namesAtLogoff;
    onSound = [&] {
        setNow(m_day + core::encodeTime(14, 30, 0));
        EXPECT_TRUE(SendMessageA(Form1->Handle(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF));
        namesAtLogoff = entryNames(m_day);
        PostMessageA(Form2->Handle(), WM_CLOSE, 0, 0);
    };
    MessageBoxAnswerer box(nullptr, 1000);
    Form1->Timer1Timer();
    EXPECT_EQ(namesAtLogoff, std::vector<std::string>{"14:34"});
    EXPECT_EQ(entry(m_day, "14:34"), kEntry);
    EXPECT_EQ(box.text(), "(no box)");
}

// An entry of the current minute at start is not passed: the warning does not list it, the clean-up keeps
// it, and it is alerted even when the first check comes after its minute.
TEST_F(EventCheckTest, EntryOfTheCurrentMinuteAtStartIsAlertedNotCleaned)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setCalendarFlag("CleanUP", 1);
    setEntry(m_day, "08:00", "passed");
    setEntry(m_day, "14:05", kEntry);
    setNow(m_day + core::encodeTime(14, 5, 55));
    start();
    std::vector<std::string> listed;
    onSound = [&] {
        for (int row = 0; row < Form3->ListView1.RowCount(); ++row)
            listed.push_back(Form3->ListView1.Cell(row, 1));
        postClick(Form3->SpeedButton2);
    };
    Form1->ShowObsoleteEvents();
    EXPECT_EQ(listed, std::vector<std::string>{"08:00"});
    EXPECT_EQ(entryNames(m_day), std::vector<std::string>{"14:05"});

    setNow(m_day + core::encodeTime(14, 6, 5));
    std::string alerted;
    onSound = [&] {
        alerted = Form2->Label3.Caption();
        postClick(Form2->SpeedButton1);
    };
    Form1->Timer1Timer();
    EXPECT_EQ(alerted, kEntry);
    EXPECT_TRUE(entryNames(m_day).empty());
}

// With the 12-hour format of a fresh system: the "14:05" that the system writes survives a clean-up at 09:00
// and is alerted at 14:05; a stored "2:05:" (2:05 or 14:05) is kept at 09:00 too, and is due at both times.
TEST_F(EventCheckTest, TwelveHourFormatKeepsAfternoonEntriesAndAlertsThem)
{
    qxtest::RegionalScope formats("M/d/yyyy", "h:mm:ss tt");
    setCalendarFlag("CleanUP", 1);
    setEntry(m_day, "14:05", "written by the system");
    setEntry(m_day, "2:05:", "stored without AM or PM");
    setNow(m_day + core::encodeTime(9, 0, 0));
    start();
    Form1->CleanUpEntries();
    EXPECT_EQ(entryNames(m_day), (std::vector<std::string>{"14:05", "2:05:"}));

    setNow(m_day + core::encodeTime(14, 5, 10));
    std::vector<std::string> alerted;
    onSound = [&] {
        alerted.push_back(Form2->Label3.Caption());
        postClick(Form2->SpeedButton1);
    };
    Form1->Timer1Timer();
    Form1->Timer1Timer();
    EXPECT_EQ(alerted, (std::vector<std::string>{"written by the system", "stored without AM or PM"}));
    EXPECT_EQ(Form1->Tray.Tip(), "Last checked 2:05:");
}

// "&Disable" chosen while the alert is open: the check mark decides, so the checks stay off after the answer
// and come back with the next "&Disable".
TEST_F(EventCheckTest, DisableWhileTheAlertIsOpenKeepsTheChecksOff)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setNow(m_day + core::encodeTime(14, 5, 10));
    setEntry(m_day, "14:05", kEntry);
    start();
    bool enabledWhileOpen = true;
    onSound = [&] {
        Form1->Disable1Click();
        Form1->Disable1Click();
        Form1->Disable1Click();
        enabledWhileOpen = Form1->Timer1.Enabled();
        postClick(Form2->SpeedButton1);
    };
    Form1->Timer1Timer();
    EXPECT_FALSE(enabledWhileOpen) << "no check may start while the alert is open";
    EXPECT_TRUE(Form1->Disable1.Checked());
    EXPECT_FALSE(Form1->Timer1.Enabled());
    Form1->Disable1Click();
    EXPECT_TRUE(Form1->Timer1.Enabled());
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

// A settings read that fails at the new day is reported once: the checks that fall due while its box is open
// (the timer goes on ticking in the box's loop) neither run the check again nor add a box, and the day counts
// as drawn once the box is answered.
TEST_F(EventCheckTest, FailedSettingsReadAtTheNewDayIsReportedOnce)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    CreateDirectoryA("C:\\Tollivandrian", nullptr);
    setNow(m_day + core::encodeTime(23, 59, 50));
    start();
    m_qornex.setValue("Settings\\Calendar", "Enabled", ScratchKey::sz("1"));
    setNow(m_day + 1 + core::encodeTime(0, 0, 5));

    platform::Timer witness;
    std::atomic<int> witnessTicks{0}, seenAt{0};
    witness.OnTimer = [&] { ++witnessTicks; };
    witness.SetInterval(10);
    qxtest::BoxWatcher boxes([&] { return witnessTicks >= seenAt + 5; },
                             [&](int count) {
                                 seenAt = witnessTicks.load();
                                 // A second box is the fault; the day of the start again ends the pile.
                                 if (count >= 2)
                                     setNow(m_day + core::encodeTime(23, 59, 55));
                             });
    Form1->Timer1.SetInterval(10);
    Form1->Timer1.SetEnabled(true);
    EXPECT_TRUE(pumpUntil([&] { return Form1->Timer1.Interval() == 15000u && boxes.open() == 0; }, 20s));
    Form1->Timer1.SetEnabled(false);
    boxes.stop();
    EXPECT_EQ(boxes.texts(), std::vector<std::string>{"Invalid data type for 'Enabled'."});
    EXPECT_EQ(Form1->WallpaperDay, (core::DateParts{2026, 12, 17}));
}

// Settings written while calendar runs (the configuration program's Apply, a settings import) are taken
// up at the next day's redraw: the new day's picture is the one a start with those settings draws, not the
// look of the start.
TEST_F(EventCheckTest, NewDayRedrawShowsTheSettingsWrittenSinceTheStart)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    CreateDirectoryA("C:\\Tollivandrian", nullptr);
    const char* kOther = "C:\\Tollivandrian\\qx-expected.bmp";
    setCalendarFlag("Enabled", 0);
    setNow(m_day + core::encodeTime(23, 59, 50));
    start();
    const TCalendarSettings atStart = Form1->CalendarSettings;

    setCalendarFlag("Enabled", 1);
    setCalendarFlag("Backgroundcolor", 0x0000FF);
    setNow(m_day + 1 + core::encodeTime(0, 0, 5));
    Form1->Timer1Timer();
    EXPECT_TRUE(Form1->CalendarSettings.Enabled);
    EXPECT_EQ(Form1->CalendarSettings.Backgroundcolor, 0x0000FF);
    std::string drawn, expected, old;
    ASSERT_TRUE(readFile(core::kDesktopBitmapPath, drawn));

    TRegistryEnhanced Reg;
    TCalendarSettings now;
    core::DateParts day{};
    core::StringList dates;
    LoadCalendarSettings(Reg, now, day, dates);
    ComposeWallpaper(Reg, now, now.DefaultImage, kOther);
    ASSERT_TRUE(readFile(kOther, expected));
    ComposeWallpaper(Reg, atStart, atStart.DefaultImage, kOther);
    ASSERT_TRUE(readFile(kOther, old));
    DeleteFileA(kOther);
    EXPECT_TRUE(drawn == expected) << "the new day's picture is the one the current settings draw";
    EXPECT_FALSE(drawn == old) << "the look of the start differs";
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

// A postponed entry that the registry refuses (here: the new time falls on the next day, whose key may not be
// written): the error box says so, no message promises a new time, the entry stays where it was, and the
// checks go on.
TEST_F(EventCheckTest, RefusedPostponementIsReportedKeepsTheEntryAndChecksGoOn)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setNow(m_day + core::encodeTime(23, 59, 30));
    setEntry(m_day, "23:59", kEntry);
    m_qornex.create(daySub(m_day + 1));
    const std::string tomorrow = m_qornex.pathTo(daySub(m_day + 1));
    setKeyAccess(tomorrow, "D:(D;;0x0002;;;WD)(A;;KA;;;WD)");
    start();
    onSound = [&] { postClick(Form2->SpeedButton2); };
    MessageBoxAnswerer boxes(nullptr, 5000, 2);
    Form1->Timer1Timer();
    setKeyAccess(tomorrow, "D:(A;;KA;;;WD)");
    EXPECT_EQ(boxes.text(), "Failed to set data for '00:03'. | (no box)");
    EXPECT_TRUE(Form1->Timer1.Enabled()) << "one refused write must not end every later reminder";
    EXPECT_EQ(Form1->Timer1.Interval(), 10u);
    EXPECT_FALSE(entry(m_day + 1, "00:03"));
    EXPECT_EQ(entry(m_day, "23:59"), kEntry);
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

// A clean-up that cannot list a day keeps it and says so in one box; the clean-ups that follow in the same
// run (after each "Event warning!", at the close) keep it too, without a word.
TEST_F(EventCheckTest, CleanUpThatCannotListADayKeepsItAndReportsOnceARun)
{
    qxtest::RegionalScope formats("M/d/yyyy", "HH:mm:ss");
    setCalendarFlag("CleanUP", 1);
    setEntry(m_day - 1, "09:00", kEntry);
    setNow(m_day + core::encodeTime(12, 0, 0));
    start();
    const std::string yesterday = m_qornex.pathTo(daySub(m_day - 1));
    // Read-only for everyone: the clean-up's listing, made with all access, is refused.
    setKeyAccess(yesterday, "D:(D;;0x0002;;;WD)(A;;KA;;;WD)");
    qxtest::BoxWatcher boxes([] { return true; });
    Form1->CleanUpEntries();
    Form1->CleanUpEntries();
    boxes.stop();
    setKeyAccess(yesterday, "D:(A;;KA;;;WD)");
    EXPECT_EQ(boxes.texts(),
              std::vector<std::string>{"Cannot list the entries of 12/15/2026: Access denied."});
    EXPECT_EQ(entry(m_day - 1, "09:00"), kEntry);
}

} // namespace
