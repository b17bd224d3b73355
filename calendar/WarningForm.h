#pragma once

#include "platform/Form.h"

// "Event warning!": the entries whose time has passed.
class TForm3 : public platform::Form {
public:
    TForm3();

    // False at start and while shown; true once the window has been closed.
    bool WarningClosed = false;
};

extern TForm3* Form3;
