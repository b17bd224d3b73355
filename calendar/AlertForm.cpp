/*
 * Builds the alert window and keeps the answer given to it. The constructor places the controls
 * and ties the show event and both buttons to their handlers. FormShow starts a showing with the
 * sound and a cleared answer; a button then closes the window, and Dismissed holds the answer
 * afterwards. WinMain creates one form for the whole run, so an answer must not carry over from
 * one showing to the next.
 */
#include "calendar/AlertForm.h"

#include "platform/Process.h"
#include "platform/Sound.h"

// Null until WinMain has created the form. Form1 is created earlier, so code that its creation can
// reach has to allow for null.
TForm2* Form2 = nullptr;

namespace {

using platform::fontOf;

void placeBevel(platform::Bevel& b, int left, int top, int width, int height, platform::BevelShape shape)
{
    b.SetBounds(left, top, width, height);
    b.SetShape(shape);
}

void placeLabel(platform::Label& l, int left, int top, int width, int height,
                platform::TextAlignment alignment, const platform::Font& font, bool transparent)
{
    l.SetAutoSize(false);
    l.SetBounds(left, top, width, height);
    l.SetAlignment(alignment);
    l.SetFont(font);
    l.SetTransparent(transparent);
}

void placeButton(platform::SpeedButton& b, int left, int top, const char* caption)
{
    b.SetBounds(left, top, 73, 25);
    b.SetFlat(true);
    b.SetCaption(caption);
}

} // namespace

std::string NotifySoundPath()
{
    return platform::programFolder() + "notify.wav";
}

// The references are bound in the order the header declares them, which is also the stacking
// order: moving a member there changes what covers what.
TForm2::TForm2()
    : Bevel3(AddControl<platform::Bevel>()), Bevel1(AddControl<platform::Bevel>()),
      Label1(AddControl<platform::Label>()), Label2(AddControl<platform::Label>()),
      Bevel2(AddControl<platform::Bevel>()), SpeedButton1(AddControl<platform::SpeedButton>()),
      Label3(AddControl<platform::WrapLabel>()), SpeedButton2(AddControl<platform::SpeedButton>())
{
    using platform::BevelShape;
    using platform::TextAlignment;

    SetCaption("Event alert!");
    SetBorderStyle(platform::FormBorder::bsDialog);
    SetFormStyle(platform::FormKind::fsStayOnTop);
    SetClientWidth(272);
    SetClientHeight(171);

    placeBevel(Bevel3, 7, 136, 257, 27, BevelShape::bsBox);
    Bevel1.SetAlign(platform::ControlAlign::alClient);
    Bevel1.SetShape(BevelShape::bsFrame);

    // The white text lies 2 pixels right of and below its dark twin, above it: a shadow up and to the left.
    placeLabel(Label1, 8, 8, 249, 33, TextAlignment::taCenter,
               fontOf(24, false, GetSysColor(COLOR_WINDOWTEXT)), true);
    placeLabel(Label2, 10, 10, 247, 33, TextAlignment::taCenter, fontOf(24, false, platform::kColorWhite),
               true);

    placeBevel(Bevel2, 8, 48, 257, 81, BevelShape::bsBox);
    placeButton(SpeedButton1, 192, 137, "&Dismiss");
    SpeedButton1.OnClick = [this] { SpeedButton1Click(); };
    // The text box keeps 8 pixels from Bevel2 on each side: 16 - 8 on the left, 265 - 257 on the
    // right.
    placeLabel(Label3, 16, 56, 241, 65, TextAlignment::taLeftJustify,
               fontOf(11, true, GetSysColor(COLOR_WINDOWTEXT)), false);
    // Ends at 119 + 73 = 192, exactly where "&Dismiss" begins.
    placeButton(SpeedButton2, 119, 137, "&Later");
    SpeedButton2.OnClick = [this] { SpeedButton2Click(); };

    OnShow = [this] { FormShow(); };
}

void TForm2::FormShow()
{
    platform::playSound(NotifySoundPath());
    // Only "&Dismiss" sets this, so clearing it here makes every other way of closing count as not
    // dismissed.
    Dismissed = false;
}

void TForm2::SpeedButton1Click()
{
    // Set before Close, so that the answer already stands when the window goes away.
    Dismissed = true;
    Close();
}

void TForm2::SpeedButton2Click()
{
    Close();
}
