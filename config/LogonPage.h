#pragma once

#include "config/ConfigPage.h"
#include "runner/PrivacyCleaner.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace config {

// The values of the page "Logon", as Velmar reads them at a logon: the cleaner's flags and its two
// ages in days, the logon record's options, and the calendar flags that make Velmar start calendar.
struct LogonValues {
    bool Telnet_History = false, Clear_Doc = false, Find_Computer = false, Find_Files = false,
         IE_History = false, Network_Conn = false, Run_History = false, NetScape_History = false,
         TEMPWin = false, NetScape_Cookies = false, NSCache = false;
    std::int32_t TEMPWin_Age = 0, TEMPNS_Age = 0;
    bool LogUsers = false, DefaultUser = false, ClearUserName = false;
    std::string UserName;
    bool Enabled = false, Background = false, PopUP = false;
};

// Reads the values as stored, each by Velmar's own reader for its type (a flag is on when it is
// not 0, an age is the number at the start of its text). A flag stored with a type Velmar cannot
// read shows as off and its error is kept in `problem`. Unlike Velmar's run, "Clear_Doc" shows as
// stored even where the system has no Recent folder.
LogonValues ReadLogonValues(std::string& problem);

// Writes the values in the registry types Velmar reads: flags as REG_DWORD 0 or 1, the ages as
// decimal texts, "UserName" as a text. The calendar flags are written only where `calendarShown`
// differs from `values` (they are the Desktop calendar page's too, and the last writer wins).
// Raises the registry's exception when a value is refused.
void WriteLogonValues(const LogonValues& values, const LogonValues* calendarShown = nullptr);

// What the cleaner would remove at the next logon with these values (the system's folders as Velmar
// reads them), by the cleaner's own walk in its mode that removes nothing. Raises what Velmar's
// settings reader raises, as the logon would then clean nothing.
std::vector<cleaner::Removal> PreviewLogonClean(const LogonValues& values);

// The page "Logon". Preview lists what the next logon would remove with the values shown, applied
// or not.
class LogonPage : public Page {
public:
    LogonPage();

    int TemplateId() const override;
    std::string Title() const override;
    void Load(HWND page) override;
    bool Apply(HWND page) override;
    INT_PTR Handle(HWND page, UINT message, WPARAM wParam, LPARAM lParam) override;

    // Shows a message to the user; replaceable by tests.
    std::function<void(HWND owner, const std::string& message)> report;

    // What the last Preview listed, in the cleaner's order.
    const std::vector<cleaner::Removal>& Previewed() const { return m_previewed; }

    // The values as the controls show them now; false (and the user told, the control focused when
    // `complain`) for an age that is no whole number of days.
    bool ReadControls(HWND page, LogonValues& values, bool complain) const;

private:
    void fillControls(HWND page, const LogonValues& values);
    void enableControls(HWND page);
    void preview(HWND page);

    // The calendar flags as loaded or last applied.
    LogonValues m_stored;
    bool m_filling = false;
    std::vector<cleaner::Removal> m_previewed;
};

} // namespace config
