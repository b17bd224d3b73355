#include "calendar/AlertForm.h"
#include "calendar/CalendarForm.h"
#include "calendar/EntryStore.h"
#include "calendar/WarningForm.h"
#include "core/EntryNames.h"
#include "platform/Regional.h"
#include "platform/Sound.h"


namespace {

// The data of a value as the list shows it: a text as it is, a number in decimal, anything else empty.
std::string EntryDataText(TRegistryEnhanced& Reg, const std::string& name)
{
    try {
        core::Variant value;
        Reg.ReadValue(name, value);
        if (value.isString())
            return value.asString();
        if (value.isInteger())
            return std::to_string(value.asInteger());
    } catch (const std::exception&) {
    }
    return {};
}

} // namespace

void TForm1::ShowObsoleteEvents()
{
    if (!EntryDates.empty() && HasPassedEntriesToday(Reg, EntryDates)) {
        Form3->ShowModal();
        // Centred on its first showing only; later showings keep the place where the user left it.
        Form3->SetPosition(platform::FormPosition::poDesigned);
    }
    if (Form3->WarningClosed)
        CleanUpEntries();
}

void TForm3::FormShow()
{
    WarningClosed = false;
    const core::TDateTime current = platform::now();
    const core::TDateTime today = core::dateOf(current);
    TRegistryEnhanced& Reg = Form1->Reg;
    for (const std::string& dateText : Form1->EntryDates) {
        const core::TDateTime day = platform::strToDate(dateText);
        core::StringList names;
        Reg.RootKey = hkLocalMachine;
        Reg.Key = EntryValueKey(day);
        try {
            Reg.GetValueNames("", names);
        } catch (const std::exception&) {
            names.clear();
        }
        platform::sortTextIgnoringCase(names);
        for (const std::string& name : names) {
            if (day == today) {
                // Listed from its own minute on, to the millisecond; a name that is not a time has no minute.
                const auto slot = EntrySlotTime(name);
                if (!slot || core::millisecondOfDay(*slot) > core::millisecondOfDay(current))
                    continue;
            }
            ListView1.AddRow({dateText, name, EntryDataText(Reg, name)});
        }
    }
    ListView1.SetColumnWidth(0, 60);
    ListView1.SetColumnWidth(1, 60);
    ListView1.SetColumnWidth(2, ListView1.ClientWidth() - 120);
    platform::playSound(NotifySoundPath());
}

void TForm3::FormClose(platform::CloseAction&)
{
    WarningClosed = true;
}
