#include "calendar/WarningForm.h"

TForm3* Form3 = nullptr;

TForm3::TForm3()
    : Bevel3(AddControl<platform::Bevel>()), Bevel1(AddControl<platform::Bevel>()),
      Bevel2(AddControl<platform::Bevel>()), Label1(AddControl<platform::Label>()),
      SpeedButton2(AddControl<platform::SpeedButton>()), ListView1(AddControl<platform::ListView>())
{
    SetCaption("Event warning!");
    SetBorderStyle(platform::FormBorder::bsDialog);
    SetPosition(platform::FormPosition::poScreenCenter);
    SetClientWidth(409);
    SetClientHeight(280);

    Bevel3.SetBounds(8, 247, 393, 27);
    Bevel1.SetAlign(platform::ControlAlign::alClient);
    Bevel1.SetShape(platform::BevelShape::bsFrame);
    Bevel2.SetBounds(8, 8, 393, 25);

    platform::Font bold = Font();
    bold.Bold = true;
    Label1.SetAutoSize(false);
    Label1.SetBounds(11, 11, 387, 19);
    Label1.SetAlignment(platform::TextAlignment::taCenter);
    Label1.SetFont(bold);
    Label1.SetCaption("Obsolete event's found");

    SpeedButton2.SetBounds(327, 248, 73, 25);
    SpeedButton2.SetFlat(true);
    SpeedButton2.SetCaption("&Dismiss");
    SpeedButton2.OnClick = [this] { SpeedButton2Click(); };

    ListView1.SetBounds(8, 40, 393, 201);
    ListView1.SetBorder(false);
    ListView1.SetShowColumnHeaders(false);
    ListView1.SetGridLines(true);
    ListView1.SetRowSelect(true);
    ListView1.SetReadOnly(true);
    ListView1.SetColumnClick(false);
    ListView1.AddColumn("Date", 60);
    ListView1.AddColumn("Time", 60);
    ListView1.AddColumn("Event", 273);

    OnShow = [this] { FormShow(); };
    OnClose = [this](platform::CloseAction& action) { FormClose(action); };
}

void TForm3::SpeedButton2Click()
{
    Close();
}
