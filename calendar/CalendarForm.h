#pragma once

#include "core/DateTime.h"
#include "core/StringList.h"
#include "platform/Form.h"
#include "platform/ImageList.h"
#include "platform/Menu.h"
#include "platform/SingleInstance.h"
#include "platform/Timer.h"
#include "platform/TrayIcon.h"
#include "reminders/CalendarSettings.h"
#include "reminders/EntryStore.h"
#include "shared/RegistryEnhanced.h"

#include <cstdint>
#include <optional>
#include <string>

// The calendar's main window: never visible, it owns the tray icon, the timer
// and the registry component, and runs the start, the checks and the close.
class TForm1 : public platform::Form {
public:
    TForm1();

    // Components, in creation order.
    TRegistryEnhanced Reg;
    platform::TrayIcon Tray;
    platform::Timer Timer1;
    platform::PopupMenu PopupMenu1;
    platform::MenuItem& ExecuteZembrowick1;
    platform::MenuItem& N1;
    platform::MenuItem& Disable1;
    platform::MenuItem& Exit2;
    // Ends this process at once when another instance runs (before FormCreate).
    platform::SingleInstance PBJustOne1;
    platform::ImageList ImageList1{32, 32};

    // Program state.
    TCalendarSettings CalendarSettings; // the desktop calendar settings, read at start and again on a new day
    std::uint8_t TrayFrame = 0;         // the animation image the next check shows, 0..3
    std::string ExePath;                // the configuration program, as last read
    core::StringList EntryDates;        // short-date texts of the entry days up to today
    core::DateParts WallpaperDay;       // the day the desktop calendar was last drawn for
    // The previous check, or the start: an entry whose minute ended after it is still due.
    core::TDateTime CheckedUntil = 0;
    // The entry whose alert is open; the close handling moves it on if the session ends first.
    std::optional<DueEntry> AlertedEntry;
    // A failed look for the due entry has been reported; reset by the next look that succeeds.
    bool CheckFailureReported = false;
    // A clean-up found a day it could not list (and kept it); the clean-ups that follow in this run say
    // nothing more of it.
    bool CleanUpFailureReported = false;
    // Set once the close handling has run: a second close request (a logoff cancelled by another
    // program after this one agreed) must not release anything again.
    bool CloseHandled = false;

    void FormCreate();
    void FormShow();
    void FormResize();
    void FormCloseQuery(bool& canClose);
    void PopupMenu1Popup();
    void ExecuteZembrowick1Click();
    void Disable1Click();
    void Exit2Click();
    // One event check: animation, date-change redraw, tip, the alert for the due entry.
    void Timer1Timer();

    // The desktop calendar settings into CalendarSettings, with WallpaperDay and EntryDates.
    void LoadCalendarSettings();
    // Deletes past entries when "CleanUP" is on; never raises. A day it cannot list is reported once a run.
    void CleanUpEntries();
    void InstallWallpaper(const std::string& fileName);
    // Raises "Event warning!" when today has a passed entry, then cleans up once it has been closed.
    void ShowObsoleteEvents();

private:
    // The steps of a check.
    void AnimateTrayIcon();
    void RedrawOnNewDay(core::TDateTime checked);
    std::optional<DueEntry> LookForDueEntry(core::TDateTime checked);
    void ShowAlert(const DueEntry& entry, core::TDateTime checked);
    void AnswerAlert();
    void ResumeChecks();
    // Moves the entry of the open alert on by the snooze delay; false when the registry refused it
    // (reported).
    bool PostponeAlertedEntry(std::string& newName);

protected:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};

extern TForm1* Form1;
