#include "runner/PrivacyCleaner.h"

#include "core/PrefsFilter.h"
#include "core/Variant.h"
#include "platform/FileIO.h"
#include "platform/Files.h"
#include "runner/ActivityLog.h"
#include "shared/RegistryEnhanced.h"

#include <windows.h>

#include <string>
#include <string_view>

// What the clean-up may delete: the folders that the settings name (the Recent
// folder, the Windows temp folder, the Netscape user folder and its Cache) are
// taken as given, even when they are links or junctions themselves, as the
// profile's Recent folder often is today. Only what lies inside them is
// guarded: every file goes through platform::deleteFile, which never deletes
// through a link, and folders inside (links included) are never entered.

namespace cleaner {

namespace {

constexpr const char* kNetscapeUsersKey = "Software\\Netscape\\Netscape Navigator\\Users";
constexpr const char* kExplorerKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
constexpr std::uint64_t kTicksPerSecond = 10000000;
constexpr double kTicksPerDay = 86400.0 * kTicksPerSecond;
// The attributes a rewritten preferences file takes over from the old one.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

void logEvent(std::string_view text)
{
    WriteActivityLog(DateTimeText() + " : " + std::string(text));
}

std::uint64_t ticksOf(const FILETIME& time)
{
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

std::uint64_t localTicks(const FILETIME& utc)
{
    FILETIME local{};
    if (!FileTimeToLocalFileTime(&utc, &local))
        return ticksOf(utc);
    return ticksOf(local);
}

std::uint64_t localNowTicks()
{
    FILETIME utc{};
    GetSystemTimeAsFileTime(&utc);
    return localTicks(utc);
}

// Deletes the old files directly inside folder (subfolders are neither entered
// nor removed) and returns how many deletes succeeded. Files that cannot be
// deleted are skipped silently.
int deleteOldFiles(const std::string& folder, std::int32_t ageDays)
{
    const std::string prefix = folder + "\\";
    platform::FileSearch search(prefix + "*.*", platform::kFaAnyFile);
    const std::uint64_t now = localNowTicks();
    int deleted = 0;
    while (auto entry = search.next()) {
        // Folders of any attribute combination stay: deleting one as a file
        // could only fail, or, through a link, reach outside this folder.
        if (entry->attributes & platform::kFaDirectory)
            continue;
        if (isOlderThan(localTicks(entry->lastWriteTime), ageDays, now) &&
            platform::deleteFile(prefix + entry->name))
            ++deleted;
    }
    return deleted;
}

void cleanNetscapeHistory(TRegistryEnhanced& Reg)
{
    const std::string folder = netscapeUserFolder(Reg);
    if (folder.empty())
        return;

    const std::string historyFile = folder + "\\netscape.hst";
    if (platform::fileExists(historyFile)) {
        if (platform::deleteFile(historyFile))
            logEvent("Netscape global history cleared");
        else
            logEvent("Unable to clear Netscape global history");
    }

    const std::string prefsFile = folder + "\\prefs.js";
    if (platform::fileExists(prefsFile)) {
        logEvent("Netscape local history cleared");
        rewritePrefsWithoutHistory(prefsFile);
    }
}

// Without a Windows folder nothing is deleted: "\Temp" alone would name a
// folder of whatever drive is current, which holds no system temp files.
void cleanWindowsTemp(const TRunnerSettings& Settings)
{
    if (!Settings.SystemRoot.empty())
        deleteOldFiles(Settings.SystemRoot + "\\Temp", Settings.TEMPWin_Age);
    logEvent("Windows temp directory cleaned!");
}

void cleanNetscapeCookies(TRegistryEnhanced& Reg)
{
    const std::string folder = netscapeUserFolder(Reg);
    bool deleted = !folder.empty() && platform::deleteFile(folder + "\\Cookies.txt");
    logEvent(deleted ? "Netscape cookies cleared" : "Unable to clear Netscape cookies");
}

void cleanNetscapeCache(TRegistryEnhanced& Reg, TRunnerSettings& Settings)
{
    const std::string folder = netscapeUserFolder(Reg);
    if (Settings.TEMPNS_Age == 0)
        Settings.TEMPNS_Age = 1;
    int count = 0;
    if (!folder.empty())
        count = deleteOldFiles(folder + "\\Cache", Settings.TEMPNS_Age);
    logEvent(std::to_string(count) + " Netscape Cache files deleted!");
}

void deleteCurrentUserKey(TRegistryEnhanced& Reg, const char* key, const char* subkey)
{
    Reg.RootKey = hkCurrentUser;
    Reg.Key = key;
    Reg.DeleteKey(subkey);
}

} // namespace

std::string netscapeUserFolder(TRegistryEnhanced& Reg)
{
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kNetscapeUsersKey;
    core::Variant user;
    Reg.ReadValue("CurrentUser", user);
    // An empty user names no subkey; reading "\DirRoot" would look in the
    // Users key itself.
    if (!user.isString() || user.asString().empty())
        return {};
    core::Variant folder;
    Reg.ReadValue(user.asString() + "\\DirRoot", folder);
    return folder.isString() ? folder.asString() : std::string();
}

bool isOlderThan(std::uint64_t fileLocalTicks, std::int32_t ageDays, std::uint64_t nowLocalTicks)
{
    const std::uint64_t fileTime = fileLocalTicks - fileLocalTicks % (2 * kTicksPerSecond);
    if (fileTime > nowLocalTicks)
        return false;
    return static_cast<double>(fileTime) / kTicksPerDay + ageDays <
           static_cast<double>(nowLocalTicks) / kTicksPerDay;
}

bool rewritePrefsWithoutHistory(const std::string& path)
{
    const auto attributes = platform::fileAttributes(path);
    if (!attributes || (*attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
        return false;
    const auto text = platform::readAll(path);
    if (!text)
        return false;
    return platform::writeAll(path, core::removeAddressHistory(*text),
                              (*attributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE);
}

} // namespace cleaner

void CleanPrivacyHistory(TRegistryEnhanced& Reg, TRunnerSettings& Settings)
{
    using namespace cleaner;

    if (Settings.Telnet_History == 1) {
        Reg.RootKey = hkCurrentUser;
        Reg.Key = "Software\\Microsoft\\Telnet";
        for (int n = 1; n <= 20; ++n) {
            const std::string number = std::to_string(n);
            Reg.DeleteValue("Machine" + number);
            Reg.DeleteValue("Service" + number);
            Reg.DeleteValue("TermType" + number);
        }
        logEvent("Telnet history cleared!");
    }
    if (Settings.Clear_Doc == 1) {
        DeleteFilesWithLog(Settings.RecentFolder, "*.lnk");
        logEvent("Document history cleared!");
    }
    if (Settings.Find_Computer == 1) {
        deleteCurrentUserKey(Reg, kExplorerKey, "FindComputerMRU");
        logEvent("Find computers history cleared!");
    }
    if (Settings.Find_Files == 1) {
        deleteCurrentUserKey(Reg, kExplorerKey, "Doc Find Spec MRU");
        logEvent("Find files & folders history cleared!");
    }
    if (Settings.IE_History == 1) {
        deleteCurrentUserKey(Reg, "Software\\Microsoft\\Internet Explorer", "TypedURLs");
        logEvent("Internet Explorer history cleared!");
    }
    if (Settings.Network_Conn == 1) {
        deleteCurrentUserKey(Reg, "Network", "Recent");
        logEvent("Network connection history cleared!");
    }
    if (Settings.Run_History == 1) {
        deleteCurrentUserKey(Reg, kExplorerKey, "RunMRU");
        logEvent("Windows Run history cleared!");
    }
    if (Settings.NetScape_History == 1)
        cleanNetscapeHistory(Reg);
    if (Settings.TEMPWin == 1)
        cleanWindowsTemp(Settings);
    if (Settings.NetScape_Cookies == 1)
        cleanNetscapeCookies(Reg);
    if (Settings.NSCache == 1)
        cleanNetscapeCache(Reg, Settings);
}
