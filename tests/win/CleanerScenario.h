#pragma once

// A seeded logon for the privacy clean-up: the histories in the current user's
// registry, a Recent folder, a Netscape user with history, preferences, cookies
// and cache, and a Windows folder with a Temp folder, all below C:\cleaner-test
// and the registry keys the clean-up knows. The files carry chosen ages so that
// the age tests have something on each side of their limit.
//
// The functions use only Win32 and throw nothing, so the in-process tests and
// the end-to-end tests (which run Velmar.exe on the same seed) share them:
// removeScenario(); seedScenario(); [seedRunnerSettings(scenarioSettings());]
// run the clean-up; then scenarioProblems() and readLogEvents().

#include "logon/RunnerSettings.h"
#include "TestFiles.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace cleanertest {

inline const std::string kRoot = "C:\\cleaner-test";
inline const std::string kRecent = kRoot + "\\Recent";
inline const std::string kNetscapeUser = kRoot + "\\Netscape\\Users\\tester";
inline const std::string kOtherNetscapeUser = kRoot + "\\Netscape\\Users\\other";
inline const std::string kCache = kNetscapeUser + "\\Cache";
inline const std::string kWindows = kRoot + "\\Windows";
inline const std::string kTemp = kWindows + "\\Temp";
inline const std::string kLogPath = "C:\\Tollivandrian.dat";

inline const std::string kNetscapeUsersKey = "Software\\Netscape\\Netscape Navigator\\Users";
inline const std::string kTelnetKey = "Software\\Microsoft\\Telnet";
inline const std::string kExplorerKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
inline const std::string kInternetExplorerKey = "Software\\Microsoft\\Internet Explorer";
inline const std::string kNetworkKey = "Network";
inline const std::string kSettingsKey = "Software\\Vondrel\\Qornex\\Settings";

// The history keys below HKEY_CURRENT_USER that the clean-up removes whole.
inline const std::vector<std::string> kHistoryKeys = {
    kExplorerKey + "\\FindComputerMRU",
    kExplorerKey + "\\Doc Find Spec MRU",
    kInternetExplorerKey + "\\TypedURLs",
    kNetworkKey + "\\Recent",
    kExplorerKey + "\\RunMRU",
};
// Neighbours of the history keys and values that must survive.
inline const std::vector<std::string> kNeighbourKeys = {
    kExplorerKey + "\\CleanerTest RunMRU",
    kExplorerKey + "\\CleanerTest\\RunMRU",
    kInternetExplorerKey + "\\CleanerTest",
    kNetworkKey + "\\Persistent",
    kTelnetKey + "\\Machine1",
};
inline const std::vector<std::string> kTelnetValuesKept = {"Machine21", "Machine0", "Service", "TermType21",
                                                           "LastMachine"};

inline const std::string kPrefsText =
    "// Netscape User Preferences\r\n"
    "user_pref(\"browser.url_history.URL_1\", \"http://one.example/\");\r\n"
    "user_pref(\"browser.startup.homepage\", \"http://home.example/\");\r\n"
    "USER_PREF(\"BROWSER.URL_HISTORY.URL_2\", \"http://two.example/\");\n"
    "user_pref(\"mail.identity.username\", \"J\xF6rg  \");\r\n"
    "user_pref(\"Browser.Url_History.Url_3\", \"http://three.example/\");\r\n"
    "\r\n"
    "user_pref(\"browser.url_history.size\", 20);";
inline const std::string kPrefsCleaned =
    "// Netscape User Preferences\r\n"
    "user_pref(\"browser.startup.homepage\", \"http://home.example/\");\r\n"
    "user_pref(\"mail.identity.username\", \"J\xF6rg  \");\r\n"
    "\r\n"
    "user_pref(\"browser.url_history.size\", 20);\r\n";

// ---- small Win32 helpers ----------------------------------------------------

using qxtest::daysFromNow;
using qxtest::fileTimeFromTicks;
using qxtest::folderNames;
using qxtest::kTicksPerDay;
using qxtest::makeFolders;
using qxtest::nowUtcTicks;
using qxtest::pathExists;
using qxtest::plantUnixLink;
using qxtest::readFile;
using qxtest::removeTree;
using qxtest::removeTreeFromUnix;
using qxtest::setLastWriteTime;
using qxtest::setRegDword;
using qxtest::setRegString;
using qxtest::writeFile;

inline std::uint64_t utcTicksOf(int year, int month, int day)
{
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = 12;
    FILETIME ft{};
    SystemTimeToFileTime(&st, &ft);
    return (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// A file with its content, last-write time (UTC ticks) and then its attributes,
// in that order: a read-only file refuses a new time.
inline bool plantFile(const std::string& path, const std::string& bytes, std::uint64_t utcTicks,
                      DWORD attributes = FILE_ATTRIBUTE_NORMAL)
{
    return writeFile(path, bytes) && setLastWriteTime(path, utcTicks) &&
           SetFileAttributesA(path.c_str(), attributes);
}

inline bool plantFile(const std::string& path, const std::string& bytes)
{
    return plantFile(path, bytes, daysFromNow(-1.0 / 24));
}

inline bool keyExists(HKEY root, const std::string& key)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

inline bool valueExists(HKEY root, const std::string& key, const std::string& name)
{
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    bool ok = RegQueryValueExA(h, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(h);
    return ok;
}

inline std::vector<std::string> telnetValueNames()
{
    std::vector<std::string> names;
    for (int n = 1; n <= 20; ++n)
        for (const char* stem : {"Machine", "Service", "TermType"})
            names.push_back(stem + std::to_string(n));
    return names;
}

// ---- the scenario -------------------------------------------------------------

// The files the clean-up must delete and the ones it must leave, by full path.
struct FilePlan {
    std::vector<std::string> removed;
    std::vector<std::string> kept;
};

// With the ages of scenarioSettings(): Windows temp 7 days, Netscape cache 0
// (which counts as 1 day).
inline FilePlan scenarioFiles()
{
    FilePlan plan;
    plan.removed = {
        kRecent + "\\Letter.doc.lnk",
        kRecent + "\\Budget.lnk",
        kNetscapeUser + "\\netscape.hst",
        kNetscapeUser + "\\Cookies.txt",
        kCache + "\\M0001.gif",     // 10 days old
        kCache + "\\M0002.htm",     // 2 days old
        kCache + "\\M0003.jpg",     // 1975, before the packed-date range
        kTemp + "\\eight-days.tmp", // 8 days old
        kTemp + "\\hidden.tmp",     // 30 days old, hidden and system
        kTemp + "\\1975.tmp",
    };
    plan.kept = {
        kRecent + "\\readonly.lnk", // cannot be deleted: logged
        kRecent + "\\notes.txt",
        kRecent + "\\lnk.txt",
        kNetscapeUser + "\\prefs.js", // rewritten, not removed
        kNetscapeUser + "\\bookmark.htm",
        kOtherNetscapeUser + "\\Cookies.txt",
        kOtherNetscapeUser + "\\netscape.hst",
        kCache + "\\M0004.gif",      // 1 hour old
        kCache + "\\M0005.gif",      // 30 days in the future
        kCache + "\\M0006.gif",      // 10 days old, read-only: not counted
        kCache + "\\Sub",            // a hidden folder, 10 days old
        kCache + "\\Sub\\M0007.gif", // 10 days old, not searched
        kTemp + "\\six-days.tmp",    // 6 days old
        kTemp + "\\future.tmp",      // 2 days in the future
        kTemp + "\\2110.tmp",        // after the packed-date range
        kTemp + "\\readonly.tmp",    // 30 days old, read-only
        kTemp + "\\Old folder",      // 30 days old
        kTemp + "\\Old folder\\inner.tmp",
        kTemp + "\\Old folder\\Deeper",
        kWindows + "\\win.ini",
    };
    return plan;
}

// Every flag on, Windows temp age 7, Netscape cache age 0, and the scenario's
// folders as the Recent folder and the Windows folder.
inline TRunnerSettings scenarioSettings()
{
    TRunnerSettings s;
    s.Telnet_History = s.Clear_Doc = s.Find_Computer = s.Find_Files = s.IE_History = s.Network_Conn =
        s.Run_History = s.NetScape_History = s.TEMPWin = s.NetScape_Cookies = s.NSCache = 1;
    s.TEMPWin_Age = 7;
    s.TEMPNS_Age = 0;
    s.RecentFolder = kRecent;
    s.SystemRoot = kWindows;
    return s;
}

// The log lines of a full run on the scenario, each without its date-time text;
// the "Error deleting" line has none.
inline std::vector<std::string> scenarioLogEvents()
{
    return {
        " : Telnet history cleared!",
        "Error deleting " + kRecent + "\\readonly.lnk",
        " : Document history cleared!",
        " : Find computers history cleared!",
        " : Find files & folders history cleared!",
        " : Internet Explorer history cleared!",
        " : Network connection history cleared!",
        " : Windows Run history cleared!",
        " : Netscape global history cleared",
        " : Netscape local history cleared",
        " : Windows temp directory cleaned!",
        " : Netscape cookies cleared",
        " : 3 Netscape Cache files deleted!",
    };
}

// Registry values and keys below HKEY_CURRENT_USER, and the Netscape Users key
// below HKEY_LOCAL_MACHINE.
inline bool seedRegistry()
{
    bool ok = true;
    for (const std::string& name : telnetValueNames())
        ok &= setRegString(HKEY_CURRENT_USER, kTelnetKey, name, "host-" + name);
    for (const std::string& name : kTelnetValuesKept)
        ok &= setRegString(HKEY_CURRENT_USER, kTelnetKey, name, "keep");
    for (const std::string& key : kHistoryKeys) {
        ok &= setRegString(HKEY_CURRENT_USER, key, "a", "history a");
        ok &= setRegString(HKEY_CURRENT_USER, key, "MRUList", "a");
        ok &= setRegDword(HKEY_CURRENT_USER, key + "\\Deeper\\Deepest", "Count", 7);
        ok &= setRegString(HKEY_CURRENT_USER, key + "\\Deeper", "b", "history b");
    }
    for (const std::string& key : kNeighbourKeys)
        ok &= setRegString(HKEY_CURRENT_USER, key, "keep", "neighbour");

    ok &= setRegString(HKEY_LOCAL_MACHINE, kNetscapeUsersKey, "CurrentUser", "tester");
    ok &= setRegString(HKEY_LOCAL_MACHINE, kNetscapeUsersKey + "\\tester", "DirRoot", kNetscapeUser);
    ok &= setRegString(HKEY_LOCAL_MACHINE, kNetscapeUsersKey + "\\other", "DirRoot", kOtherNetscapeUser);
    return ok;
}

// The folders and files of scenarioFiles(), with their ages and attributes.
inline bool seedFiles()
{
    const std::uint64_t hourAgo = daysFromNow(-1.0 / 24);
    bool ok = makeFolders(kRecent) && makeFolders(kCache + "\\Sub") && makeFolders(kOtherNetscapeUser) &&
              makeFolders(kTemp + "\\Old folder\\Deeper");

    ok &= plantFile(kRecent + "\\Letter.doc.lnk", "L1");
    ok &= plantFile(kRecent + "\\Budget.lnk", "L2", hourAgo, FILE_ATTRIBUTE_HIDDEN);
    ok &= plantFile(kRecent + "\\readonly.lnk", "L3", hourAgo, FILE_ATTRIBUTE_READONLY);
    ok &= plantFile(kRecent + "\\notes.txt", "N");
    ok &= plantFile(kRecent + "\\lnk.txt", "N");

    ok &= plantFile(kNetscapeUser + "\\netscape.hst", "history");
    ok &= plantFile(kNetscapeUser + "\\prefs.js", kPrefsText);
    ok &= plantFile(kNetscapeUser + "\\Cookies.txt", "cookies");
    ok &= plantFile(kNetscapeUser + "\\bookmark.htm", "bookmarks");
    ok &= plantFile(kOtherNetscapeUser + "\\Cookies.txt", "other cookies");
    ok &= plantFile(kOtherNetscapeUser + "\\netscape.hst", "other history");

    ok &= plantFile(kCache + "\\M0001.gif", "c1", daysFromNow(-10));
    ok &= plantFile(kCache + "\\M0002.htm", "c2", daysFromNow(-2));
    ok &= plantFile(kCache + "\\M0003.jpg", "c3", utcTicksOf(1975, 6, 1));
    ok &= plantFile(kCache + "\\M0004.gif", "c4", hourAgo);
    ok &= plantFile(kCache + "\\M0005.gif", "c5", daysFromNow(30));
    ok &= plantFile(kCache + "\\M0006.gif", "c6", daysFromNow(-10), FILE_ATTRIBUTE_READONLY);
    ok &= plantFile(kCache + "\\Sub\\M0007.gif", "c7", daysFromNow(-10));
    ok &= setLastWriteTime(kCache + "\\Sub", daysFromNow(-10));
    ok &= SetFileAttributesA((kCache + "\\Sub").c_str(), FILE_ATTRIBUTE_HIDDEN);

    ok &= plantFile(kTemp + "\\eight-days.tmp", "t8", daysFromNow(-8));
    ok &= plantFile(kTemp + "\\six-days.tmp", "t6", daysFromNow(-6));
    ok &= plantFile(kTemp + "\\hidden.tmp", "th", daysFromNow(-30),
                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    ok &= plantFile(kTemp + "\\1975.tmp", "t1975", utcTicksOf(1975, 6, 1));
    ok &= plantFile(kTemp + "\\future.tmp", "tf", daysFromNow(2));
    ok &= plantFile(kTemp + "\\2110.tmp", "t2110", utcTicksOf(2110, 6, 1));
    ok &= plantFile(kTemp + "\\readonly.tmp", "tr", daysFromNow(-30), FILE_ATTRIBUTE_READONLY);
    ok &= plantFile(kTemp + "\\Old folder\\inner.tmp", "ti", daysFromNow(-30));
    ok &= setLastWriteTime(kTemp + "\\Old folder\\Deeper", daysFromNow(-30));
    ok &= setLastWriteTime(kTemp + "\\Old folder", daysFromNow(-30));
    ok &= plantFile(kWindows + "\\win.ini", "[windows]\r\n", daysFromNow(-30));
    return ok;
}

inline void removeLog()
{
    SetFileAttributesA(kLogPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(kLogPath.c_str());
}

// Undoes everything seedScenario() and a run may leave: files, keys, values,
// log; links planted in the scenario go as links.
inline void removeScenario()
{
    removeTreeFromUnix(kRoot);
    removeLog();
    for (const std::string& key : kHistoryKeys)
        RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    for (const std::string& key : kNeighbourKeys)
        RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, (kExplorerKey + "\\CleanerTest").c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, kTelnetKey.c_str());
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kNetscapeUsersKey.c_str());
}

inline bool seedScenario()
{
    return seedRegistry() && seedFiles();
}

// For runs of Velmar.exe itself: stores settings as the configuration program
// does (flags as REG_DWORD, ages as text) and points the system's Recent and
// Windows folders at the scenario. This rewrites prefix-wide values: "Recent"
// of the default user's Shell Folders and "SystemRoot" of the machine's
// Windows\CurrentVersion key; use it only in a throwaway prefix.
inline bool seedRunnerSettings(const TRunnerSettings& s)
{
    const std::pair<const char*, std::uint8_t> flags[] = {
        {"Clear_Doc", s.Clear_Doc},
        {"Find_Computer", s.Find_Computer},
        {"Find_Files", s.Find_Files},
        {"IE_History", s.IE_History},
        {"Network_Conn", s.Network_Conn},
        {"Run_History", s.Run_History},
        {"Telnet_History", s.Telnet_History},
        {"NetScape_History", s.NetScape_History},
        {"NetScape_Cookies", s.NetScape_Cookies},
        {"TEMPWin", s.TEMPWin},
        {"NSCache", s.NSCache},
    };
    bool ok = true;
    for (const auto& [name, value] : flags)
        ok &= setRegDword(HKEY_LOCAL_MACHINE, kSettingsKey, name, value);
    ok &= setRegString(HKEY_LOCAL_MACHINE, kSettingsKey, "TEMPWin_Age", std::to_string(s.TEMPWin_Age));
    ok &= setRegString(HKEY_LOCAL_MACHINE, kSettingsKey, "TEMPNS_Age", std::to_string(s.TEMPNS_Age));
    ok &= setRegString(HKEY_USERS,
                       ".Default\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                       "Recent", s.RecentFolder);
    ok &= setRegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "SystemRoot",
                       s.SystemRoot);
    return ok;
}

// What a full run left wrong, one text per fault; empty when everything is as
// it should be. Checks files, the rewritten preferences and the registry.
inline std::vector<std::string> scenarioProblems()
{
    std::vector<std::string> problems;
    const FilePlan plan = scenarioFiles();
    for (const std::string& path : plan.removed)
        if (pathExists(path))
            problems.push_back("still there: " + path);
    for (const std::string& path : plan.kept)
        if (!pathExists(path))
            problems.push_back("gone: " + path);

    std::string prefs;
    if (!readFile(kNetscapeUser + "\\prefs.js", prefs) || prefs != kPrefsCleaned)
        problems.push_back("prefs.js not as expected: " + prefs);
    for (const std::string& name : folderNames(kNetscapeUser))
        if (name != "prefs.js" && name != "bookmark.htm" && name != "Cache")
            problems.push_back("unexpected file in the Netscape folder: " + name);

    for (const std::string& name : telnetValueNames())
        if (valueExists(HKEY_CURRENT_USER, kTelnetKey, name))
            problems.push_back("Telnet value still there: " + name);
    for (const std::string& name : kTelnetValuesKept)
        if (!valueExists(HKEY_CURRENT_USER, kTelnetKey, name))
            problems.push_back("Telnet value gone: " + name);
    for (const std::string& key : kHistoryKeys)
        if (keyExists(HKEY_CURRENT_USER, key))
            problems.push_back("history key still there: " + key);
    for (const std::string& key : kNeighbourKeys)
        if (!valueExists(HKEY_CURRENT_USER, key, "keep"))
            problems.push_back("neighbour key gone: " + key);
    return problems;
}

// The log's lines with the date-time text taken off the front of each dated
// line (everything before the first " : "); "Error deleting" lines stay whole.
// `dated` receives, per line, whether it carried a non-empty date-time text.
inline std::vector<std::string> readLogEvents(std::vector<bool>* dated = nullptr)
{
    std::vector<std::string> events;
    for (std::string& line : qxtest::fileLines(kLogPath)) {
        std::size_t sep = line.find(" : ");
        bool hasDate = line.rfind("Error deleting ", 0) != 0 && sep != std::string::npos && sep > 0;
        if (dated)
            dated->push_back(hasDate);
        events.push_back(hasDate ? line.substr(sep) : std::move(line));
    }
    return events;
}

} // namespace cleanertest
