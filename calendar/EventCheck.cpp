#include "calendar/AlertForm.h"
#include "calendar/CalendarForm.h"
#include "core/SharedFiles.h"
#include "platform/Application.h"
#include "platform/Regional.h"
#include "reminders/EntryStore.h"
#include "reminders/Repeats.h"

#include <string>
#include <utility>

namespace {

// "Later" moves an entry this far on: 0.003 day, 4 minutes 19.2 seconds.
constexpr core::TDateTime kSnoozeDelay = 0.003;

} // namespace

void TForm1::Timer1Timer()
{
    AnimateTrayIcon();
    const core::TDateTime checked = platform::now();
    RedrawOnNewDay(checked);
    Tray.SetTip("Last checked " + core::formattedSlotName(checked, platform::userSlotFormat()));
    Timer1.SetInterval(15000);

    const std::optional<DueEntry> due = LookForDueEntry(checked);
    CheckedUntil = checked;
    if (!due)
        return;
    ShowAlert(*due, checked);
    AnswerAlert();
    ResumeChecks();
}

void TForm1::AnimateTrayIcon()
{
    Tray.SetIcon(ImageList1.GetIcon(TrayFrame));
    ++TrayFrame;
    if (TrayFrame > 3)
        TrayFrame = 0;
}

void TForm1::RedrawOnNewDay(core::TDateTime checked)
{
    const core::DateParts day = core::decodeDate(checked);
    if (day == WallpaperDay)
        return;
    // The settings are read again first: the configuration program or qxtool may have changed them
    // since the start, and the new day's picture must show them, not the look of the start.
    // The day counts as drawn before anything can open a box: the checks that tick while a box is open
    // must not start this redraw, and its report, again.
    WallpaperDay = day;
    // A new day moves the horizon of the repeat rules on by a day.
    FillRepeatHorizon(Reg, checked);
    TCalendarSettings current;
    core::DateParts loadedOn{};
    core::StringList entryDates;
    try {
        ::LoadCalendarSettings(Reg, current, loadedOn, entryDates);
    } catch (const std::exception& error) {
        // Every setting has its value by now, its default where it could not be read.
        platform::reportException(error);
    }
    CalendarSettings = current;
    InstallWallpaper(core::kWallpaperNameAtNewDay);
}

std::optional<DueEntry> TForm1::LookForDueEntry(core::TDateTime checked)
{
    try {
        std::optional<DueEntry> due = FindDueEntry(Reg, CheckedUntil, checked);
        CheckFailureReported = false;
        return due;
    } catch (const std::exception& error) {
        // A registry that refuses the look would otherwise miss every reminder without a word; the checks
        // every 15 seconds report it once, until a look succeeds again.
        if (!CheckFailureReported) {
            CheckFailureReported = true;
            platform::reportException(error);
        }
        return std::nullopt;
    }
}

void TForm1::ShowAlert(const DueEntry& entry, core::TDateTime checked)
{
    const std::string shown = platform::dateTimeText(checked);
    Form2->Label1.SetCaption(shown);
    Form2->Label2.SetCaption(shown);
    Form2->Label3.SetCaption(entry.text);
    Form2->SetPosition(platform::FormPosition::poScreenCenter);
    Timer1.SetEnabled(false);
    Timer1.SetInterval(10);
    AlertedEntry = entry;
    Form2->ShowModal();
}

void TForm1::AnswerAlert()
{
    // The close handling of a logoff or "&Exit" has moved the entry on already.
    if (!AlertedEntry)
        return;
    if (Form2->Dismissed) {
        DeleteEntry(Reg, *std::exchange(AlertedEntry, std::nullopt));
        return;
    }
    // The entry is in the store at its new time before the message waits for the user: a session that
    // ends while the message is open loses nothing.
    std::string newName;
    if (!PostponeAlertedEntry(newName))
        return;
    if (platform::Application* app = platform::Application::Current())
        app->MessageBox("You will be notified again at aprox: " + newName, app->Title(), MB_OK);
}

bool TForm1::PostponeAlertedEntry(std::string& newName)
{
    const DueEntry entry = *std::exchange(AlertedEntry, std::nullopt);
    bool written = false;
    // A refused write is reported and the old entry stays, to be alerted again or listed as passed.
    platform::runGuarded([&] {
        newName = PostponeEntry(Reg, entry, platform::now() + kSnoozeDelay);
        written = true;
    });
    return written;
}

void TForm1::ResumeChecks()
{
    if (platform::Application* app = platform::Application::Current())
        app->ProcessMessages();
    // The menu's check mark decides: "&Disable" chosen while the alert was open keeps the checks off.
    Timer1.SetEnabled(!Disable1.Checked());
}
