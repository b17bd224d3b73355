/*
 * Builds the warning window and runs the logon work from its show event. The constructor lays out
 * the controls and hooks up the handlers, FormCreate shrinks the window to nothing, and FormShow
 * loads the settings, cleans, backs up, checks the checksums and records the logon. The paths that
 * CheckCRCList puts in ListBox1 then decide whether the window gets its real size or closes. The
 * steps share Reg and the global RunnerSettings, so the settings have to be loaded first.
 */
#include "runner/RunnerForm.h"

#include "logon/ActivityLog.h"
#include "logon/AutoBackup.h"
#include "logon/CrcListCheck.h"
#include "logon/PrivacyCleaner.h"
#include "logon/Settings.h"
#include "platform/Application.h"
#include "platform/Process.h"
#include "shared/ShapeToControls.h"

namespace {

using platform::fontOf;

void placeBevel(platform::Bevel& b, int left, int top, int width, int height, platform::BevelShape shape,
                platform::BevelStyle style)
{
    b.SetBounds(left, top, width, height);
    b.SetShape(shape);
    b.SetStyle(style);
}

// Sizing, as designed: a fixed box, or one that fits the text (a right-aligned
// label keeps its right edge).
enum class LabelSize { fixed, fitsText };

void placeLabel(platform::Label& l, int left, int top, int width, int height, const char* caption,
                platform::TextAlignment alignment, const platform::Font& font, LabelSize size)
{
    // The designed box first; a label that fits its text is sized once
    // everything that decides its size (alignment, font, caption) is in place.
    l.SetAutoSize(false);
    l.SetBounds(left, top, width, height);
    l.SetAlignment(alignment);
    l.SetFont(font);
    l.SetTransparent(true);
    l.SetCaption(caption);
    l.SetAutoSize(size == LabelSize::fitsText);
}

} // namespace

// Members are initialised in the order the header declares them, so that order is also the one in
// which the controls are added. The shadows Label4 and Label1 come before their twins Label3 and
// Label2; keep this when moving fields.
TForm1::TForm1()
    : Bevel2(AddControl<platform::Bevel>()), Bevel4(AddControl<platform::Bevel>()),
      Bevel1(AddControl<platform::Bevel>()), Label4(AddControl<platform::Label>()),
      Label1(AddControl<platform::Label>()), Label2(AddControl<platform::Label>()),
      Label3(AddControl<platform::Label>()), Bevel3(AddControl<platform::Bevel>()),
      SpeedButton1(AddControl<platform::SpeedButton>()), Label5(AddControl<platform::Label>()),
      ListBox1(AddControl<platform::ListBox>())
{
    using platform::BevelShape;
    using platform::BevelStyle;
    using platform::TextAlignment;

    SetCaption("File CRC Check");
    SetBorderStyle(platform::FormBorder::bsDialog);
    SetFormStyle(platform::FormKind::fsStayOnTop);
    SetPosition(platform::FormPosition::poScreenCenter);
    SetClientWidth(339);
    SetClientHeight(378);

    placeBevel(Bevel2, 8, 8, 321, 345, BevelShape::bsBox, BevelStyle::bsLowered);
    placeBevel(Bevel4, 8, 356, 321, 17, BevelShape::bsBox, BevelStyle::bsLowered);
    Bevel1.SetAlign(platform::ControlAlign::alClient);
    Bevel1.SetShape(BevelShape::bsFrame);
    Bevel1.SetStyle(BevelStyle::bsLowered);

    // Each grey label lies 2 pixels right of and below its twin, under it: a drop shadow.
    const auto grey13 = fontOf(13, true, platform::kColorGray);
    const auto grey32 = fontOf(32, true, platform::kColorGray);
    placeLabel(Label4, 215, 32, 108, 16, "CRC WARNING", TextAlignment::taRightJustify, grey13,
               LabelSize::fitsText);
    placeLabel(Label1, 6, 10, 319, 37, "Tollivandrian", TextAlignment::taCenter, grey32, LabelSize::fixed);
    placeLabel(Label2, 4, 8, 319, 37, "Tollivandrian", TextAlignment::taCenter,
               fontOf(32, true, platform::kColorBlack), LabelSize::fixed);
    // Both right-aligned labels keep their right edges, 215 + 108 = 323 for the shadow and 213 +
    // 108 = 321 here, so the offset stays 2 pixels however wide the text turns out.
    placeLabel(Label3, 213, 30, 108, 16, "CRC WARNING", TextAlignment::taRightJustify,
               fontOf(13, true, platform::kColorRed), LabelSize::fitsText);

    // Encloses the list and the button: the list ends at 52 + 277 = 329, the button runs from 330
    // to 348, and this frame ends at 48 + 302 = 350.
    placeBevel(Bevel3, 12, 48, 313, 302, BevelShape::bsBox, BevelStyle::bsRaised);

    SpeedButton1.SetBounds(16, 330, 306, 18);
    SpeedButton1.SetFlat(true);
    SpeedButton1.SetFont(fontOf(11, true, platform::kColorRed));
    SpeedButton1.SetCaption("File CRC changes detected!");
    SpeedButton1.OnClick = [this] { SpeedButton1Click(); };

    Label5.SetBounds(16, 358, 32, 13);
    Label5.SetAutoSize(true);
    // CheckCRCList replaces this text before the window is given its real size.
    Label5.SetCaption("Label5");

    ListBox1.SetBounds(16, 52, 305, 277);
    ListBox1.SetItemHeight(13);

    OnCreate = [this] { FormCreate(); };
    OnShow = [this] { FormShow(); };
    OnDestroy = [this] { FormDestroy(); };
}

void TForm1::FormCreate()
{
    // With no size the window shows nothing of itself while FormShow is still working.
    SetHeight(0);
    SetWidth(0);
}

void TForm1::FormShow()
{
    // Alters the window's shape; RestoreWindowShape undoes this if there is something to show.
    ShapeToControls(*this);
    LoadSettings();
    CleanPrivacyHistory();
    // An Interval of 0 means no automatic backup. The callback handles waiting window messages
    // during the backup, so handlers of this form can run before RunAutoBackup returns.
    if (RunnerSettings.Interval != 0)
        RunAutoBackup(Reg, RunnerSettings, [] {
            if (auto* app = platform::Application::Current())
                app->ProcessMessages();
        });
    CheckCRCList();
    RecordLogon();

    // An empty list covers both cases without a warning: no check took place, or it found nothing
    // to report.
    if (ListBox1.Items.Count() > 0) {
        // The outer size for the client area of 339 by 378 set in the constructor, 8 more across
        // and 27 more down. It has to be set before RestoreWindowShape, which reads it.
        SetHeight(405);
        SetWidth(347);
        RestoreWindowShape();
    } else {
        Close();
    }

    // Reached on both paths, since Close does not leave this method. One of the three flags is
    // enough, and the file name is appended as it is, so the folder must end with its separator.
    if (RunnerSettings.Background == 1 || RunnerSettings.PopUP == 1 || RunnerSettings.Enabled == 1) {
        std::string folder = platform::programFolder();
        if (!folder.empty())
            platform::startProgram(folder + "calendar.exe", {}, SW_HIDE);
    }
}

void TForm1::FormDestroy()
{
    // The global record outlives the form, and clear alone would keep the vector's capacity.
    RunnerSettings.AlternateFiles.clear();
    RunnerSettings.AlternateFiles.shrink_to_fit();
}

void TForm1::SpeedButton1Click()
{
    Close();
}

// The leading :: selects the free function; without it the name would find this method, which
// takes no arguments.
void TForm1::LoadSettings()
{
    ::LoadSettings(Reg, RunnerSettings);
}

void TForm1::CleanPrivacyHistory()
{
    ::CleanPrivacyHistory(Reg, RunnerSettings);
}

void TForm1::CheckCRCList()
{
    auto changed = ::CheckCRCList(Reg, VondrelCRC);
    if (!changed)
        return;
    // Sorting is off while the paths are added and is turned back on once for the whole list.
    ListBox1.SetSorted(false);
    for (const std::string& path : *changed)
        ListBox1.Items.Add(path);
    ListBox1.SetSorted(true);
    Label5.SetCaption(std::to_string(ListBox1.Items.Count()) + " Corrupted file(s) found!");
}

void TForm1::RecordLogon()
{
    ::RecordLogon(Reg, RunnerSettings, UserName);
}

// The region is built from the current size, so calling this before FormShow has enlarged the
// window would leave an empty shape.
void TForm1::RestoreWindowShape()
{
    SetWindowShape(platform::GdiObject(CreateRectRgn(0, 0, Width(), Height())));
}
