#pragma once

#include "logon/CRCCheck.h"
#include "logon/LogonRecorder.h"
#include "platform/Form.h"
#include "shared/RegistryEnhanced.h"

// The runner window: does the whole logon sequence from its show event and
// doubles as the checksum warning ("File CRC Check"), which becomes visible only
// when the check found changed files.
class TForm1 : public platform::Form {
public:
    TForm1();

    platform::Bevel& Bevel2;
    platform::Bevel& Bevel4;
    platform::Bevel& Bevel1;
    platform::Label& Label4;
    platform::Label& Label1;
    platform::Label& Label2;
    platform::Label& Label3;
    platform::Bevel& Bevel3;
    platform::SpeedButton& SpeedButton1;
    platform::Label& Label5;
    platform::ListBox& ListBox1;
    TRegistryEnhanced Reg;
    TCRCCheck VondrelCRC;

    // Where the logon recorder asks for the logged-on user; tests replace it.
    UserNameQuery UserName = systemUserName;

    void FormCreate();
    void FormShow();
    void FormDestroy();
    void SpeedButton1Click();

    void LoadSettings();
    void CleanPrivacyHistory();
    void CheckCRCList();
    void RecordLogon();
    // Gives the window back its whole rectangle as its shape.
    void RestoreWindowShape();
};
