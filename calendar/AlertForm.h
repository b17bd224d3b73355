#pragma once

#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/WrapLabel.h"

// "Event alert!": the entry of the current minute with "&Dismiss" and "&Later". Always on top; the event
// check centres it for each showing.
class TForm2 : public platform::Form {
public:
    TForm2();

    // Back to front.
    platform::Bevel& Bevel3;
    platform::Bevel& Bevel1;
    platform::Label& Label1;
    platform::Label& Label2;
    platform::Bevel& Bevel2;
    platform::SpeedButton& SpeedButton1;
    platform::WrapLabel& Label3;
    platform::SpeedButton& SpeedButton2;

    // True when "&Dismiss" closed the window; false after any other close.
    bool Dismissed = false;

    // Plays "notify.wav" to its end before the window is displayed.
    void FormShow();
    // "&Dismiss"
    void SpeedButton1Click();
    // "&Later"
    void SpeedButton2Click();
};

extern TForm2* Form2;

// The alert and warning sound: "notify.wav" in the folder of the program.
std::string NotifySoundPath();
