#pragma once

#include "platform/Form.h"

// "Event alert!": the entry of the current minute with "&Dismiss" and "&Later".
class TForm2 : public platform::Form {
public:
    TForm2();

    // True when "&Dismiss" closed the window; false after any other close.
    bool Dismissed = false;
};

extern TForm2* Form2;
