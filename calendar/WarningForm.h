#pragma once

#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/ListView.h"

#include "core/StringList.h"

class TRegistryEnhanced;

// "Event warning!": the entries whose time has passed, one row each (day, time, text). Rows are only
// appended, so a later showing lists its rows below those of the earlier ones. Centred on its first
// showing; later showings keep the place where it was.
class TForm3 : public platform::Form {
public:
    TForm3();

    // Back to front.
    platform::Bevel& Bevel3;
    platform::Bevel& Bevel1;
    platform::Bevel& Bevel2;
    platform::Label& Label1;
    platform::SpeedButton& SpeedButton2;
    platform::ListView& ListView1;

    // False at start and while shown; true once the window has been closed.
    bool WarningClosed = false;

    // The store whose passed entries the window lists when it is shown: the registry component and the
    // entry days (short-date texts) of the main window, which outlive this window's showings.
    void ListEntriesOf(TRegistryEnhanced& reg, const core::StringList& entryDates);

    // Lists the passed entries of the entry days, then plays "notify.wav" before the window is displayed.
    void FormShow();
    void FormClose(platform::CloseAction& action);
    // "&Dismiss"
    void SpeedButton2Click();

private:
    TRegistryEnhanced* m_reg = nullptr;
    const core::StringList* m_entryDates = nullptr;
};

extern TForm3* Form3;
