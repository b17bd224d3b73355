#pragma once

// Every registry key and value name of the system's own settings, named once. All keys lie below
// HKEY_LOCAL_MACHINE. The programs, the tool and the configuration program read and write them through
// these names only; the system keys that the programs read (shell folders, Windows version, Telnet,
// logon) belong to the code that reads them.

// The settings tree. Its value "Exe" is the configuration program's path; the checksum list lies beside it.
inline constexpr const char* kQornexKey = "Software\\Vondrel\\Qornex";
inline constexpr const char* kSettingsKey = "Software\\Vondrel\\Qornex\\Settings";
inline constexpr const char* kCalendarKey = "Software\\Vondrel\\Qornex\\Settings\\Calendar";
// One subkey per day of entries (named by EntryKeyName), one string value per entry.
inline constexpr const char* kEntriesKey = "Software\\Vondrel\\Qornex\\Settings\\Calendar\\Entries";
// The repeat rules, beside the entries: one subkey per rule, named by a number, with the values of
// core::repeatRuleValues. Programs that know no rules leave the key alone.
inline constexpr const char* kRepeatsKey = "Software\\Vondrel\\Qornex\\Settings\\Calendar\\Repeats";
inline constexpr const char* kBackupKey = "Software\\Vondrel\\Qornex\\Settings\\Backup";
// Every string value of this key names one file that the backup copies; the value names do not count.
inline constexpr const char* kAlternateFilesKey =
    "Software\\Vondrel\\Qornex\\Settings\\Backup\\Alternate Files";

namespace valueName {

// Of kQornexKey. Read as "exe" by Velmar and the tool: value names ignore case.
inline constexpr const char* kExe = "Exe";

// Of kSettingsKey: the logon record.
inline constexpr const char* kClearUserName = "ClearUserName";
inline constexpr const char* kLogUsers = "LogUsers";
inline constexpr const char* kDefaultUser = "DefaultUser";
inline constexpr const char* kUserName = "UserName";
// Of kSettingsKey: the privacy cleaner's flags and the two ages in days (text).
inline constexpr const char* kClear_Doc = "Clear_Doc";
inline constexpr const char* kFind_Computer = "Find_Computer";
inline constexpr const char* kFind_Files = "Find_Files";
inline constexpr const char* kIE_History = "IE_History";
inline constexpr const char* kNetwork_Conn = "Network_Conn";
inline constexpr const char* kRun_History = "Run_History";
inline constexpr const char* kTelnet_History = "Telnet_History";
inline constexpr const char* kNetScape_History = "NetScape_History";
inline constexpr const char* kNetScape_Cookies = "NetScape_Cookies";
inline constexpr const char* kTEMPWin = "TEMPWin";
inline constexpr const char* kTEMPWin_Age = "TEMPWin_Age";
inline constexpr const char* kNSCache = "NSCache";
inline constexpr const char* kTEMPNS_Age = "TEMPNS_Age";

// Of kCalendarKey: the desktop calendar. Flags, then numbers, texts and colours.
inline constexpr const char* kEnabled = "Enabled";
inline constexpr const char* kBackground = "Background";
inline constexpr const char* kPopUP = "PopUP";
inline constexpr const char* kWallpaper = "Wallpaper";
inline constexpr const char* kImageShift = "ImageShift";
inline constexpr const char* kFrameIT = "FrameIT";
inline constexpr const char* kCleanUP = "CleanUP";
inline constexpr const char* kDays = "Days";
inline constexpr const char* kOrder = "Order";
inline constexpr const char* kDefaultImage = "DefaultImage";
inline constexpr const char* kImagePos = "ImagePos";
inline constexpr const char* kSize = "Size";
inline constexpr const char* kLeft = "Left";
inline constexpr const char* kTop = "Top";
inline constexpr const char* kBackgroundcolor = "Backgroundcolor";
inline constexpr const char* kBordercolor = "Bordercolor";
inline constexpr const char* kFontcolor = "Fontcolor";
inline constexpr const char* kNoteFontcolor = "NoteFontcolor";
inline constexpr const char* kHighLightcolor = "HighLightcolor";
inline constexpr const char* kHighLightFont = "HighLightFont";
// With "ImageShift" on, the month's picture: this prefix and the month in two digits
// ("Image_01".."Image_12").
inline constexpr const char* kImagePrefix = "Image_";

// Of kBackupKey.
inline constexpr const char* kInterval = "Interval";
inline constexpr const char* kLastBackup = "LastBackup";
inline constexpr const char* kSets = "Sets";
inline constexpr const char* kDir = "Dir";
inline constexpr const char* kReg = "Reg";
inline constexpr const char* kCfg = "Cfg";
inline constexpr const char* kPwl = "Pwl";
inline constexpr const char* kDos = "Dos";
inline constexpr const char* kAlt = "Alt";

} // namespace valueName
