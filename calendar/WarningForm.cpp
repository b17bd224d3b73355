#include "calendar/WarningForm.h"

TForm3* Form3 = nullptr;

// Placeholder until the warning window is built: only its frame.
TForm3::TForm3()
{
    SetCaption("Event warning!");
    SetBorderStyle(platform::FormBorder::bsDialog);
    SetClientWidth(409);
    SetClientHeight(280);
}
