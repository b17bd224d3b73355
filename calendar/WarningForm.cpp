/*
 * Builds and runs the window that lists passed entries. ListEntriesOf has to hand over the store
 * before a showing, otherwise that showing adds no rows. Each showing clears WarningClosed,
 * appends the entries found at that moment and plays the sound; closing sets the flag, which tells
 * the rest of the program that the user has been through the list.
 */
#include "calendar/WarningForm.h"

#include "calendar/AlertForm.h"
#include "platform/Regional.h"
#include "platform/Sound.h"
#include "reminders/EntryStore.h"
#include "shared/RegistryEnhanced.h"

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

void TForm3::ListEntriesOf(TRegistryEnhanced& reg, const core::StringList& entryDates)
{
    // Just the addresses are kept, so days added to or taken from the list later count at the next
    // showing.
    m_reg = &reg;
    m_entryDates = &entryDates;
}

void TForm3::FormShow()
{
    WarningClosed = false;
    if (m_reg && m_entryDates) {
        for (const PassedEntry& entry :
             PassedEntries(*m_reg, *m_entryDates, platform::now(), platform::userSlotFormat()))
            ListView1.AddRow({entry.dateText, entry.name, entry.text});
    }
    ListView1.SetColumnWidth(0, 60);
    ListView1.SetColumnWidth(1, 60);
    // Measured after the rows are in, because a vertical scroll bar narrows the client area. The
    // text column takes what the two columns of 60 leave.
    ListView1.SetColumnWidth(2, ListView1.ClientWidth() - 120);
    platform::playSound(NotifySoundPath());
}

void TForm3::FormClose(platform::CloseAction&)
{
    WarningClosed = true;
}
