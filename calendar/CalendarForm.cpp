#include "calendar/CalendarForm.h"

#include "calendar/AlertForm.h"
#include "calendar/Icons.h"
#include "calendar/WarningForm.h"
#include "desktop/Wallpaper.h"
#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Regional.h"
#include "reminders/Repeats.h"
#include "shared/ShapeToControls.h"

TForm1* Form1 = nullptr;

namespace {

constexpr const char* kStartTip = "Tollivandrian Calendar PopUP is starting";
constexpr const char* kRunningTip = "Qornex Calendar PopUP is running!";
constexpr const char* kDisabledTip = "Qornex Calendar PopUP is disabled!";
// Posted by FormResize: the window is minimised once the change of size that restored it is over (a
// minimise nested in that change can be undone by its end).
constexpr UINT kMinimiseRequest = WM_APP + 0x40;

HWND applicationWindow()
{
    platform::Application* app = platform::Application::Current();
    return app ? app->Handle() : nullptr;
}

// Minimises a shown window to a place off the screen, where a minimised window without a taskbar
// button would otherwise leave its small title bar on the desktop.
void minimise(HWND wnd)
{
    if (IsIconic(wnd)) {
        SetWindowPos(wnd, nullptr, -32000, -32000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(wnd, &placement))
        return;
    placement.flags = WPF_SETMINPOSITION;
    placement.ptMinPosition = POINT{-32000, -32000};
    placement.showCmd = SW_SHOWMINNOACTIVE;
    SetWindowPlacement(wnd, &placement);
}

// Whether a shown window is not yet minimised off the screen.
bool outOfPlace(HWND wnd)
{
    if (!wnd || !IsWindowVisible(wnd))
        return false;
    RECT r{};
    GetWindowRect(wnd, &r);
    return !IsIconic(wnd) || (r.right > 0 && r.bottom > 0);
}

void bringToFront(platform::Form* form)
{
    if (form && form->Handle() && form->Visible())
        BringWindowToTop(form->Handle());
}

} // namespace

TForm1::TForm1()
    : ExecuteZembrowick1(PopupMenu1.Add("&Execute Tollivandrian")), N1(PopupMenu1.Add("-")),
      Disable1(PopupMenu1.Add("&Disable")), Exit2(PopupMenu1.Add("&Exit")), PBJustOne1(applicationWindow())
{
    Form1 = this;

    SetCaption("Tollivandrian Calendar");
    SetBorderStyle(platform::FormBorder::bsNone);
    SetBounds(370, 166, 688, 453);
    SetClientWidth(688);
    SetClientHeight(453);

    Tray.SetIcon(CalendarStartIcon());
    Tray.SetTip(kStartTip);
    Tray.LeftMenu = &PopupMenu1;
    Tray.RightMenu = &PopupMenu1;

    Timer1.SetInterval(10000);
    Timer1.OnTimer = [this] { Timer1Timer(); };

    PopupMenu1.OnPopup = [this] { PopupMenu1Popup(); };
    ExecuteZembrowick1.SetEnabled(false);
    ExecuteZembrowick1.OnClick = [this] { ExecuteZembrowick1Click(); };
    Disable1.SetChecked(false);
    Disable1.OnClick = [this] { Disable1Click(); };
    Exit2.OnClick = [this] { Exit2Click(); };

    AddCalendarImages(ImageList1);

    OnCreate = [this] { FormCreate(); };
    OnShow = [this] { FormShow(); };
    OnResize = [this] { FormResize(); };
    OnCloseQuery = [this](bool& canClose) { FormCloseQuery(canClose); };
}

void TForm1::FormCreate()
{
    TrayFrame = 0;
    CheckedUntil = platform::now();
    ShapeToControls(*this);
    // The repeat rules' occurrences of the days ahead become entries before anything reads the entries.
    FillRepeatHorizon(Reg, CheckedUntil);
    LoadCalendarSettings();
}

void TForm1::FormShow()
{
    if (Handle())
        minimise(Handle());
    SetWidth(0);
    SetHeight(0);
    // A wallpaper that cannot be written (the folder missing, a read-only file) is reported, and the
    // start goes on: the program must still reach the tray, or end when "PopUP" is off.
    try {
        InstallWallpaper(core::kWallpaperNameAtStart);
    } catch (const std::exception& error) {
        platform::reportException(error);
    }
    if (!CalendarSettings.PopUP) {
        Close();
        return;
    }
    Tray.SetVisible(true);
    ShowObsoleteEvents();
}

void TForm1::FormResize()
{
    // A hidden window (while it is created) stays hidden; the show step minimises it.
    if (outOfPlace(Handle()))
        PostMessageA(Handle(), kMinimiseRequest, 0, 0);
}

LRESULT TForm1::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kMinimiseRequest) {
        if (outOfPlace(Handle()))
            minimise(Handle());
        return 0;
    }
    const LRESULT result = Form::handleMessage(message, wParam, lParam);
    // A restore keeps the size the window had before it was minimised, and the system may then send no
    // size message; a minimised window can be moved onto the screen: the window is minimised off the
    // screen again after any change of its placement.
    if (message == WM_WINDOWPOSCHANGED)
        FormResize();
    return result;
}

void TForm1::PopupMenu1Popup()
{
    bringToFront(Form3);
    bringToFront(Form2);
    ExePath.clear();
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kQornexKey;
    core::Variant value;
    Reg.ReadValue(valueName::kExe, value);
    if (value.isString())
        ExePath = value.asString();
    ExecuteZembrowick1.SetEnabled(!ExePath.empty() && platform::fileExists(ExePath));
}

void TForm1::ExecuteZembrowick1Click()
{
    // The path comes from the registry and often holds blanks: it is passed as the program to start,
    // quoted, so that no program at a shorter prefix of it ("C:\Program.exe") can run instead.
    platform::startProgram(ExePath, {}, SW_SHOWNORMAL);
}

void TForm1::Disable1Click()
{
    Disable1.SetChecked(!Disable1.Checked());
    // Switched on again, the checks look from now on: what passed while they were off is listed, not
    // alerted. While an alert is open the checks resume once it is answered.
    if (!Disable1.Checked())
        CheckedUntil = platform::now();
    Timer1.SetEnabled(!Disable1.Checked() && !AlertedEntry);
    if (!Disable1.Checked()) {
        Tray.SetTip(kRunningTip);
        Tray.SetIcon(ImageList1.GetIcon(1));
    } else {
        Tray.SetIcon(ImageList1.GetIcon(4));
        Tray.SetTip(kDisabledTip);
        ShowObsoleteEvents();
    }
}

void TForm1::Exit2Click()
{
    Close();
}

void TForm1::FormCloseQuery(bool& canClose)
{
    canClose = true;
    if (CloseHandled)
        return;
    CloseHandled = true;
    Timer1.SetEnabled(false);
    // An alert still open at a logoff or "&Exit" is answered as "&Later" now: the session may end the
    // process as soon as this handler returns, before the alert's own loop could move the entry.
    if (AlertedEntry) {
        std::string newName;
        PostponeAlertedEntry(newName);
    }
    CleanUpEntries();
    if (auto* app = platform::Application::Current())
        app->ProcessMessages();
    Tray.SetVisible(false);
    EntryDates.clear();
    EntryDates.shrink_to_fit();
    Tray.LeftMenu = nullptr;
    Tray.RightMenu = nullptr;
}

void TForm1::LoadCalendarSettings()
{
    ::LoadCalendarSettings(Reg, CalendarSettings, WallpaperDay, EntryDates);
}

void TForm1::CleanUpEntries()
{
    ::CleanUpEntries(Reg, EntryDates, CalendarSettings.CleanUP, [this](const std::exception& error) {
        if (!CleanUpFailureReported)
            platform::reportException(error);
        CleanUpFailureReported = true;
    });
}

void TForm1::InstallWallpaper(const std::string& fileName)
{
    ::InstallWallpaper(Reg, CalendarSettings, fileName);
}

void TForm1::ShowObsoleteEvents()
{
    if (!EntryDates.empty() && HasPassedEntriesToday(Reg, EntryDates)) {
        Form3->ListEntriesOf(Reg, EntryDates);
        Form3->ShowModal();
        // Centred on its first showing only; later showings keep the place where the user left it.
        Form3->SetPosition(platform::FormPosition::poDesigned);
    }
    if (Form3->WarningClosed)
        CleanUpEntries();
}
