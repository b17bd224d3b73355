#include "calendar/AlertForm.h"
#include "calendar/CalendarForm.h"
#include "calendar/EntryStore.h"
#include "platform/Application.h"
#include "platform/Regional.h"

#include <string>

namespace {

// "Later" moves an entry this far on: 0.003 day, 4 minutes 19.2 seconds.
constexpr core::TDateTime kSnoozeDelay = 0.003;

constexpr const char* kDesktopCalendar = "C:\\Tollivandrian\\desktop.bmp";

// The name of the entry due at `time`: the first five characters of its time of day in the user's long
// time format ("14:05" with HH:mm:ss, "9:05:" with h:mm:ss before ten o'clock).
std::string SlotName(core::TDateTime time)
{
    return platform::timeText(time).substr(0, 5);
}

} // namespace

void TForm1::Timer1Timer()
{
    Tray.SetIcon(ImageList1.GetIcon(TrayFrame));
    ++TrayFrame;
    if (TrayFrame > 3)
        TrayFrame = 0;

    const core::TDateTime checked = platform::now();
    const core::DateParts day = core::decodeDate(checked);
    if (day != WallpaperDay) {
        WallpaperDay = day;
        InstallWallpaper(kDesktopCalendar);
    }

    std::string slotName = SlotName(core::timeOf(checked));
    Tray.SetTip("Last checked " + slotName);
    Timer1.SetInterval(15000);

    std::string entryText;
    try {
        Reg.RootKey = hkLocalMachine;
        Reg.Key = EntryValueKey(core::dateOf(checked));
        core::Variant value;
        Reg.ReadValue(slotName, value);
        if (value.isString()) {
            core::Variant again;
            Reg.ReadValue(slotName, again);
            if (again.isString())
                entryText = again.asString();
        }
    } catch (const std::exception&) {
        entryText.clear();
    }
    if (entryText.empty())
        return;

    const std::string shown = platform::dateTimeText(checked);
    Form2->Label1.SetCaption(shown);
    Form2->Label2.SetCaption(shown);
    Form2->Label3.SetCaption(entryText);
    Form2->SetPosition(platform::FormPosition::poScreenCenter);
    Timer1.SetEnabled(false);
    Timer1.SetInterval(10);
    Form2->ShowModal();

    try {
        Reg.DeleteValue(slotName);
    } catch (const std::exception&) {
        // The next checks of this minute find the entry again and raise the alert again.
    }
    if (!Form2->Dismissed) {
        slotName = SlotName(core::timeOf(platform::now()) + kSnoozeDelay);
        platform::Application* app = platform::Application::Current();
        if (app)
            app->MessageBox("You will be notified again at aprox: " + slotName, app->Title(), MB_OK);
        // A refused write is reported, and the checks still go on: one failure must not silence every later
        // reminder.
        platform::runGuarded([&] {
            Reg.RootKey = hkLocalMachine;
            Reg.Key = EntryValueKey(platform::today());
            Reg.WriteValue(slotName, core::Variant::string(entryText));
        });
    }

    if (platform::Application* app = platform::Application::Current())
        app->ProcessMessages();
    Timer1.SetEnabled(true);
}
