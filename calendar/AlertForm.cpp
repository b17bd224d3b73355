#include "calendar/AlertForm.h"

TForm2* Form2 = nullptr;

// Placeholder until the alert window is built: only its frame.
TForm2::TForm2()
{
    SetCaption("Event alert!");
    SetBorderStyle(platform::FormBorder::bsDialog);
    SetFormStyle(platform::FormKind::fsStayOnTop);
    SetClientWidth(272);
    SetClientHeight(171);
}
