#pragma once

// A seeded machine for the logon backup: a Windows folder (with its System
// folder) holding registry, configuration and password list files in mixed
// case and attributes, files of every kind in the root of C:, alternate files
// with one name in two folders, and a backup root with two old sets of chosen
// ages and a hidden folder that is no set. Everything lives below
// C:\bk-test, apart from the entries in the root of C:, whose names all begin
// with "BKTEST".
//
// The functions use only Win32 and throw nothing, so the in-process tests and
// an end-to-end run of Velmar.exe share them:
//   removeScenario(); seedScenario();
//   [seedBackupRegistry(scenarioSettings()); seedSystemRoot(kWindows);]
//   run the backup once (Interval 1, Sets 1);
//   expect: QXBCK_00 (the older set) removed and made anew, QXBCK_01 kept:
//   scenarioProblems() lists every difference; then removeScenario().

#include "core/BackupListing.h"
#include "logon/RunnerSettings.h"
#include "TestFiles.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace backuptest {

inline const std::string kRoot = "C:\\bk-test";
inline const std::string kWindows = kRoot + "\\WINDOWS";
inline const std::string kSystem = kWindows + "\\System";
inline const std::string kSets = kRoot + "\\Sets";
inline const std::string kAltA = kRoot + "\\AltA";
inline const std::string kAltB = kRoot + "\\AltB";
inline const std::string kOutside = kRoot + "\\Outside";
inline const std::string kLogPath = "C:\\Tollivandrian.dat";
inline const std::string kBackupKey = "Software\\Vondrel\\Qornex\\Settings\\Backup";
inline const std::string kAlternateKey = kBackupKey + "\\Alternate Files";
inline const std::string kLogSuffix = " : Tollivandrian Autobackup executed!";
// The listing every new set carries in its own folder.
inline const std::string kListingName = "QXBCK_LISTING.TXT";

// ---- small Win32 helpers ----------------------------------------------------

using qxtest::attributesOf;
using qxtest::daysFromNow;
using qxtest::folderNames;
using qxtest::isFolder;
using qxtest::kTicksPerDay;
using qxtest::makeFolders;
using qxtest::nowUtcTicks;
using qxtest::pathExists;
using qxtest::plantUnixLink;
using qxtest::readFile;
using qxtest::removeTree;
using qxtest::removeTreeFromUnix;
using qxtest::runUnix;
using qxtest::setLastWriteTime;
using qxtest::setRegDword;
using qxtest::setRegString;
using qxtest::unixPathOf;
using qxtest::writeFile;

// Every file below a folder, as paths relative to it, sorted case-insensitively.
// Folder links are listed like files, never entered.
inline std::vector<std::string> filesBelow(const std::string& folder, const std::string& prefix = "")
{
    std::vector<std::string> files;
    for (const std::string& name : folderNames(folder)) {
        const std::string path = folder + "\\" + name;
        if (isFolder(path) && !(attributesOf(path) & FILE_ATTRIBUTE_REPARSE_POINT)) {
            for (std::string& inner : filesBelow(path, prefix + name + "\\"))
                files.push_back(std::move(inner));
        } else {
            files.push_back(prefix + name);
        }
    }
    std::sort(files.begin(), files.end(),
              [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });
    return files;
}

// The lines of the activity log, without their CR LF; empty when it is missing.
inline std::vector<std::string> logLines()
{
    return qxtest::fileLines(kLogPath);
}

// The MS-DOS packed form of a local time, computed from its fields.
inline std::uint32_t dosPacked(const SYSTEMTIME& t)
{
    return static_cast<std::uint32_t>(t.wYear - 1980) << 25 | static_cast<std::uint32_t>(t.wMonth) << 21 |
           static_cast<std::uint32_t>(t.wDay) << 16 | static_cast<std::uint32_t>(t.wHour) << 11 |
           static_cast<std::uint32_t>(t.wMinute) << 5 | static_cast<std::uint32_t>(t.wSecond / 2);
}

// The usual CRC-32 of a text, bit by bit, as the checksum's definition gives it: the value a set's
// listing must carry for a copy of that text.
inline std::uint32_t crc32Of(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// The listing of a set, parsed; nullopt when it is missing or no listing.
inline std::optional<core::BackupListing> listingOf(const std::string& set)
{
    std::string text;
    if (!readFile(set + "\\" + kListingName, text))
        return std::nullopt;
    return core::parseBackupListing(text);
}

// ---- the scenario -------------------------------------------------------------

// A source file and the place (relative to the new set) where a copy must
// appear; an empty place means "must not be copied anywhere".
struct PlannedFile {
    std::string source;
    std::string content;
    DWORD attributes;
    std::string inSet;
};

inline std::vector<PlannedFile> windowsFiles()
{
    const DWORD ro = FILE_ATTRIBUTE_READONLY, hidden = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
                plain = FILE_ATTRIBUTE_NORMAL;
    return {
        {kWindows + "\\System.Dat", "system hive", hidden | ro, "Registry\\System.Dat"},
        {kWindows + "\\User.Dat", "user hive", hidden, "Registry\\User.Dat"},
        {kWindows + "\\WIN.INI", "[windows]", plain, "INI\\WIN.INI"},
        {kWindows + "\\system.ini", "[boot]", ro, "INI\\system.ini"},
        {kWindows + "\\Setup.Inf", "[setup]", plain, "INI\\Setup.Inf"},
        {kWindows + "\\PROTOCOL.cfg", "protocol", plain, "INI\\PROTOCOL.cfg"},
        {kWindows + "\\HIDDEN.INI", "hidden ini", hidden | ro, "INI\\HIDDEN.INI"},
        {kWindows + "\\notes.INI2", "not config", plain, ""},
        {kWindows + "\\readme.txt", "not config", plain, ""},
        {kWindows + "\\INI.BAK", "not config", plain, ""},
        {kWindows + "\\USER1.PWL", "pwl one", hidden, "PWL\\USER1.PWL"},
        {kWindows + "\\guest.pwl", "pwl two", plain, "PWL\\guest.pwl"},
        {kSystem + "\\DRIVERS.INF", "drivers", plain, "INI\\System\\DRIVERS.INF"},
        {kSystem + "\\sub.cfg", "sub cfg", ro, "INI\\System\\sub.cfg"},
        {kSystem + "\\x.dll", "library", plain, ""},
        {kSystem + "\\Deep\\deep.ini", "not searched", plain, ""},
        {kSystem + "\\Other.pwl", "not searched", plain, ""},
    };
}

// Entries of the root of C: (the DOS collector).
inline std::vector<PlannedFile> rootFiles()
{
    const DWORD plain = FILE_ATTRIBUTE_NORMAL;
    return {
        {"C:\\BKTEST.SYS", "config.sys", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, "DOS\\BKTEST.SYS"},
        {"C:\\bktest.bat", "autoexec", plain, "DOS\\bktest.bat"},
        {"C:\\BKTESTREADME", "no extension", plain, "DOS\\BKTESTREADME"},
        {"C:\\BKTEST.TXTX", "longer extension", plain, "DOS\\BKTEST.TXTX"},
        {"C:\\BKTEST.COM", "command", plain, ""},
        {"C:\\BKTEST.LOG", "scandisk", plain, ""},
        {"C:\\bktest.txt", "bootlog", plain, ""},
        {"C:\\BKTEST.Exe", "program", plain, ""},
        {"C:\\BKTEST.bak", "backup", plain, ""},
        {"C:\\BKTEST.BIN", "binary", plain, ""},
        {"C:\\BKTEST.$$$", "temp", plain, ""},
        {"C:\\BKTEST.OLD", "old", plain, ""},
        {"C:\\BKTEST.1st", "first", plain, ""},
    };
}

// A folder in the root of C: that passes the selection; it is handed over and
// its copy fails, so nothing of that name appears in the set.
inline const std::string kRootFolder = "C:\\BKTESTDIR";

inline std::vector<PlannedFile> alternateFiles()
{
    return {
        // The first of two files of one name keeps it; the later one takes a numbered name beside it.
        {kAltA + "\\same.dat", "from A", FILE_ATTRIBUTE_READONLY, "Alternate\\same.dat"},
        {kAltA + "\\unique.doc", "unique", FILE_ATTRIBUTE_NORMAL, "Alternate\\unique.doc"},
        {kAltB + "\\same.dat", "from B", FILE_ATTRIBUTE_HIDDEN, "Alternate\\same (2).dat"},
    };
}

// The alternate file list as LoadSettings makes it: sorted, with a missing file.
inline std::vector<std::string> alternateList()
{
    return {kAltA + "\\same.dat", kAltA + "\\unique.doc", kAltB + "\\same.dat", kRoot + "\\missing.doc"};
}

// The old sets: QXBCK_00 ten days old (removed by a run with Sets 1), QXBCK_01
// five days old (kept), and a hidden folder that matches the mask but is no set.
inline const std::string kOldestSet = kSets + "\\QXBCK_00";
inline const std::string kKeptSet = kSets + "\\QXBCK_01";
inline const std::string kHiddenSet = kSets + "\\QXBCK_07";
inline const std::string kNotASet = kSets + "\\QXBCK_ABC";

// Files of an old set, relative to it, with read-only and hidden ones at
// several depths.
inline std::vector<std::pair<std::string, DWORD>> oldSetFiles()
{
    return {
        {"Registry\\System.Dat", FILE_ATTRIBUTE_READONLY},
        {"INI\\WIN.INI", FILE_ATTRIBUTE_NORMAL},
        {"INI\\System\\DRIVERS.INF", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY},
        {"DOS\\CONFIG.SYS", FILE_ATTRIBUTE_HIDDEN},
        {"top.txt", FILE_ATTRIBUTE_READONLY},
    };
}

// An old set with its files and an empty folder, last written at utcTicks.
inline bool plantOldSet(const std::string& set, std::uint64_t utcTicks)
{
    bool ok = makeFolders(set + "\\INI\\System") && makeFolders(set + "\\Registry") &&
              makeFolders(set + "\\DOS") && makeFolders(set + "\\Empty\\Deeper");
    for (const auto& [relative, attributes] : oldSetFiles())
        ok &= writeFile(set + "\\" + relative, "old " + relative, attributes);
    return ok && setLastWriteTime(set, utcTicks);
}

inline bool seedFiles(const std::vector<PlannedFile>& files)
{
    bool ok = true;
    for (const PlannedFile& f : files) {
        const std::string folder = f.source.substr(0, f.source.find_last_of('\\'));
        if (folder.size() > 2)
            ok &= makeFolders(folder);
        ok &= writeFile(f.source, f.content, f.attributes);
    }
    return ok;
}

// Removes the whole scenario, the entries in the root of C: included; planted
// links go as links.
inline void removeScenario()
{
    removeTreeFromUnix(kRoot);
    for (const PlannedFile& f : rootFiles())
        removeTree(f.source);
    removeTree(kRootFolder);
}

inline bool seedScenario()
{
    bool ok = makeFolders(kWindows + "\\FOLDER.INI") && makeFolders(kSystem + "\\Deep") &&
              makeFolders(kAltA) && makeFolders(kAltB) && makeFolders(kSets) && makeFolders(kRootFolder);
    ok &= seedFiles(windowsFiles()) && seedFiles(rootFiles()) && seedFiles(alternateFiles());
    ok &= plantOldSet(kOldestSet, daysFromNow(-10)) && plantOldSet(kKeptSet, daysFromNow(-5));
    ok &= plantOldSet(kHiddenSet, daysFromNow(-20)) &&
          SetFileAttributesA(kHiddenSet.c_str(), FILE_ATTRIBUTE_HIDDEN);
    ok &= plantOldSet(kNotASet, daysFromNow(-30));
    return ok;
}

// Interval 1 (every run), one old set kept, every collector on, the scenario's
// folders as the Windows folder and the backup root.
inline TRunnerSettings scenarioSettings()
{
    TRunnerSettings s;
    s.Interval = 1;
    s.LastBackup = 0.0; // 1899-12-30: long ago
    s.Sets = 1;
    s.Dir = kSets;
    s.SystemRoot = kWindows;
    s.Reg = s.Cfg = s.Pwl = s.Dos = s.Alt = 1;
    s.AlternateFiles = alternateList();
    return s;
}

// For a run of the program: the backup settings as the configuration program
// stores them. "LastBackup" is left missing, which reads as tomorrow.
inline bool seedBackupRegistry(const TRunnerSettings& s)
{
    bool ok = setRegDword(HKEY_LOCAL_MACHINE, kBackupKey, "Interval", static_cast<DWORD>(s.Interval)) &&
              setRegDword(HKEY_LOCAL_MACHINE, kBackupKey, "Sets", static_cast<DWORD>(s.Sets)) &&
              setRegString(HKEY_LOCAL_MACHINE, kBackupKey, "Dir", s.Dir);
    ok &= setRegDword(HKEY_LOCAL_MACHINE, kBackupKey, "Reg", s.Reg) &&
          setRegDword(HKEY_LOCAL_MACHINE, kBackupKey, "Cfg", s.Cfg) &&
          setRegDword(HKEY_LOCAL_MACHINE, kBackupKey, "Pwl", s.Pwl) &&
          setRegDword(HKEY_LOCAL_MACHINE, kBackupKey, "Dos", s.Dos) &&
          setRegDword(HKEY_LOCAL_MACHINE, kBackupKey, "Alt", s.Alt);
    for (std::size_t i = 0; i < s.AlternateFiles.size(); ++i)
        ok &=
            setRegString(HKEY_LOCAL_MACHINE, kAlternateKey, "File" + std::to_string(i), s.AlternateFiles[i]);
    return ok;
}

// For a run of the program: points the system's "SystemRoot" value at the
// scenario's Windows folder (a throwaway prefix only).
inline bool seedSystemRoot(const std::string& folder)
{
    return setRegString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "SystemRoot",
                        folder);
}

// Everything that differs from a correct run of scenarioSettings() on the
// seed, as readable lines; empty when the run was right. Set is the new set: QXBCK_00 when the old
// sets go first (a logon), the next free name when they go after it (a backup started by hand).
inline std::vector<std::string> scenarioProblems(const std::string& set = kOldestSet)
{
    std::vector<std::string> problems;
    auto expectFile = [&](const PlannedFile& f) {
        if (f.inSet.empty())
            return;
        const std::string copy = set + "\\" + f.inSet;
        std::string content;
        if (!readFile(copy, content)) {
            problems.push_back("missing copy " + copy);
            return;
        }
        if (content != f.content)
            problems.push_back("wrong content in " + copy + ": " + content);
        const DWORD a = attributesOf(copy);
        if (a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            problems.push_back("attributes left on " + copy + ": " + std::to_string(a));
        if (attributesOf(f.source) != INVALID_FILE_ATTRIBUTES &&
            (attributesOf(f.source) & 0x7) != (f.attributes & 0x7))
            problems.push_back("source attributes changed: " + f.source);
    };
    for (const auto& group : {windowsFiles(), rootFiles(), alternateFiles()})
        for (const PlannedFile& f : group)
            expectFile(f);

    // Nothing else of ours: every file of the set is planned, or lies in the
    // DOS folder (the root of C: holds more than the scenario).
    std::vector<std::string> planned = {kListingName};
    for (const auto& group : {windowsFiles(), rootFiles(), alternateFiles()})
        for (const PlannedFile& f : group)
            if (!f.inSet.empty())
                planned.push_back(f.inSet);
    for (const std::string& relative : filesBelow(set)) {
        const bool known = std::any_of(planned.begin(), planned.end(), [&](const std::string& p) {
            return lstrcmpiA(p.c_str(), relative.c_str()) == 0;
        });
        const bool otherRootFile = relative.rfind("DOS\\", 0) == 0 &&
                                   relative.find("BKTEST") == std::string::npos &&
                                   relative.find("bktest") == std::string::npos;
        if (!known && !otherRootFile)
            problems.push_back("unexpected file in the set: " + relative);
    }
    // The listing: complete, and every planned file with its original path, size and checksum.
    const std::optional<core::BackupListing> listing = listingOf(set);
    if (!listing) {
        problems.push_back("no readable listing in " + set);
    } else {
        if (!listing->Complete)
            problems.push_back("the listing marks the set incomplete");
        for (const auto& group : {windowsFiles(), rootFiles(), alternateFiles()})
            for (const PlannedFile& f : group) {
                if (f.inSet.empty())
                    continue;
                const auto entry =
                    std::find_if(listing->Files.begin(), listing->Files.end(), [&](const auto& e) {
                        return lstrcmpiA(e.Stored.c_str(), f.inSet.c_str()) == 0;
                    });
                if (entry == listing->Files.end())
                    problems.push_back("not in the listing: " + f.inSet);
                else if (!entry->Copied || entry->Original != f.source || entry->Size != f.content.size() ||
                         entry->Crc != crc32Of(f.content))
                    problems.push_back("wrong listing line for " + f.inSet + ": " + entry->Original + " " +
                                       std::to_string(entry->Size));
            }
    }
    if (pathExists(set + "\\DOS\\BKTESTDIR"))
        problems.push_back("the folder entry of C: was copied as something");
    if (pathExists(set + "\\INI\\FOLDER.INI"))
        problems.push_back("the folder entry FOLDER.INI was copied as something");

    // The rotation: the old files are gone from the reused name, the kept
    // set, the hidden folder and the non-set are untouched.
    for (const auto& [relative, attributes] : oldSetFiles()) {
        std::string content;
        if (readFile(set + "\\" + relative, content) && content == "old " + relative)
            problems.push_back("old file survived in the new set: " + relative);
        for (const std::string& kept : {kKeptSet, kHiddenSet, kNotASet})
            if (!readFile(kept + "\\" + relative, content) || content != "old " + relative)
                problems.push_back("old set damaged: " + kept + "\\" + relative);
    }
    if (pathExists(set + "\\Empty"))
        problems.push_back("an old folder survived in the new set");
    // QXBCK_00 is gone or holds the new set.
    std::vector<std::string> expectedSets = {"QXBCK_01", "QXBCK_07", "QXBCK_ABC",
                                             set.substr(set.find_last_of('\\') + 1)};
    std::sort(expectedSets.begin(), expectedSets.end(),
              [](const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) < 0; });
    if (folderNames(kSets) != expectedSets) {
        std::string names;
        for (const std::string& n : folderNames(kSets))
            names += n + " ";
        problems.push_back("backup root holds: " + names);
    }
    return problems;
}

} // namespace backuptest
