#pragma once

#include "core/BackupPlan.h"
#include "core/StringList.h"

#include <cstdint>
#include <string>

// Everything the logon run reads from the configuration program's settings and
// from the system, filled once by TForm1::LoadSettings and only read afterwards
// (apart from the clean-up's correction of TEMPNS_Age). Flags are exactly 0 or 1.
struct TRunnerSettings {
    std::uint8_t ClearUserName = 0, LogUsers = 0, DefaultUser = 0;
    std::string UserName; // at most 100 characters

    std::uint8_t Clear_Doc = 0, Find_Computer = 0, Find_Files = 0, IE_History = 0, Network_Conn = 0,
                 Run_History = 0, Telnet_History = 0, NetScape_History = 0, NetScape_Cookies = 0, TEMPWin = 0;
    std::int32_t TEMPWin_Age = 0;
    std::uint8_t NSCache = 0;
    std::int32_t TEMPNS_Age = 0;

    std::string RecentFolder; // at most 255 characters
    std::string SystemRoot;   // at most 255 characters

    std::uint8_t Background = 0, PopUP = 0, Enabled = 0;

    std::int32_t Interval = 0;
    double LastBackup = 0.0; // date-time: days since 1899-12-30
    std::int32_t Sets = 1;
    std::string Dir = core::kDefaultBackupRoot; // at most 255 characters
    std::uint8_t Reg = 0, Cfg = 0, Pwl = 0, Dos = 0, Alt = 0;

    core::StringList AlternateFiles; // sorted case-insensitively by the locale
};

extern TRunnerSettings RunnerSettings;
