#include "logon/PrivacyCleaner.h"

#include "core/PrefsFilter.h"
#include "core/Variant.h"
#include "logon/ActivityLog.h"
#include "platform/FileIO.h"
#include "platform/Files.h"
#include "platform/RegistryKey.h"
#include "shared/RegistryEnhanced.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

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

void logEvent(Removals& removals, std::string_view text)
{
    removals.log(DateTimeText() + " : " + std::string(text));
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
// deleted are skipped silently. The search ends before the first deletion.
int deleteOldFiles(Removals& removals, const std::string& folder, std::int32_t ageDays)
{
    const std::string prefix = folder + "\\";
    platform::FileSearch search(prefix + "*.*", platform::kFaAnyFile);
    const std::uint64_t now = localNowTicks();
    std::vector<platform::FoundFile> old;
    while (auto entry = search.next()) {
        // Folders of any attribute combination stay: deleting one as a file
        // could only fail, or, through a link, reach outside this folder.
        if (entry->attributes & platform::kFaDirectory)
            continue;
        if (isOlderThan(localTicks(entry->lastWriteTime), ageDays, now))
            old.push_back(std::move(*entry));
    }
    const std::vector<bool> gone = removals.foundFiles(prefix, old);
    return static_cast<int>(std::count(gone.begin(), gone.end(), true));
}

void cleanNetscapeHistory(TRegistryEnhanced& Reg, Removals& removals)
{
    const std::string folder = netscapeUserFolder(Reg);
    if (folder.empty())
        return;

    const std::string historyFile = folder + "\\netscape.hst";
    if (platform::fileExists(historyFile)) {
        if (removals.file(historyFile))
            logEvent(removals, "Netscape global history cleared");
        else
            logEvent(removals, "Unable to clear Netscape global history");
    }

    const std::string prefsFile = folder + "\\prefs.js";
    if (platform::fileExists(prefsFile)) {
        logEvent(removals, "Netscape local history cleared");
        removals.addressHistory(prefsFile);
    }
}

// Without a Windows folder nothing is deleted: "\Temp" alone would name a
// folder of whatever drive is current, which holds no system temp files.
void cleanWindowsTemp(const TRunnerSettings& Settings, Removals& removals)
{
    if (!Settings.SystemRoot.empty())
        deleteOldFiles(removals, Settings.SystemRoot + "\\Temp", Settings.TEMPWin_Age);
    logEvent(removals, "Windows temp directory cleaned!");
}

void cleanNetscapeCookies(TRegistryEnhanced& Reg, Removals& removals)
{
    const std::string folder = netscapeUserFolder(Reg);
    bool deleted = !folder.empty() && removals.file(folder + "\\Cookies.txt");
    logEvent(removals, deleted ? "Netscape cookies cleared" : "Unable to clear Netscape cookies");
}

void cleanNetscapeCache(TRegistryEnhanced& Reg, TRunnerSettings& Settings, Removals& removals)
{
    const std::string folder = netscapeUserFolder(Reg);
    if (Settings.TEMPNS_Age == 0)
        Settings.TEMPNS_Age = 1;
    int count = 0;
    if (!folder.empty())
        count = deleteOldFiles(removals, folder + "\\Cache", Settings.TEMPNS_Age);
    logEvent(removals, std::to_string(count) + " Netscape Cache files deleted!");
}

void deleteCurrentUserKey(TRegistryEnhanced& Reg, Removals& removals, const char* key, const char* subkey)
{
    Reg.RootKey = hkCurrentUser;
    Reg.Key = key;
    removals.key(Reg, subkey);
}

void deleteFilesWithLog(Removals& removals, std::string Folder, const std::string& Mask)
{
    // An empty folder would turn the search into one of the current drive's root.
    if (Folder.empty())
        return;
    Folder = platform::includeTrailingBackslash(std::move(Folder));
    platform::FileSearch search(Folder + Mask, platform::kFaAnyFile);
    std::vector<platform::FoundFile> found;
    while (auto entry = search.next()) {
        // The folder itself and its parent can never be deleted as files.
        if (!platform::isDotEntry(entry->name))
            found.push_back(std::move(*entry));
    }
    const std::vector<bool> gone = removals.foundFiles(Folder, found);
    for (std::size_t i = 0; i < found.size(); ++i)
        if (!gone[i])
            removals.log("Error deleting " + Folder + found[i].name);
}

// What the logon run does: removes, and logs to the activity log.
class Deleting : public Removals {
public:
    bool file(const std::string& path) override { return platform::deleteFile(path); }
    void value(TRegistryEnhanced& Reg, const std::string& name) override { Reg.DeleteValue(name); }
    void key(TRegistryEnhanced& Reg, const std::string& name) override { Reg.DeleteKey(name); }
    void addressHistory(const std::string& path) override { rewritePrefsWithoutHistory(path); }
    void log(const std::string& line) override { WriteActivityLog(line); }
};

std::string withoutLeadingBackslash(const std::string& path)
{
    return !path.empty() && path.front() == '\\' ? path.substr(1) : path;
}

constexpr const char* rootName(TRootKey root)
{
    switch (root) {
    case hkClassesRoot:
        return "HKEY_CLASSES_ROOT";
    case hkLocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case hkUsers:
        return "HKEY_USERS";
    case hkCurrentConfig:
        return "HKEY_CURRENT_CONFIG";
    case hkDynData:
        return "HKEY_DYN_DATA";
    default:
        return "HKEY_CURRENT_USER";
    }
}

// Thrown through the walk when the preview's progress asks it to stop.
struct PreviewStopped {};

// What the preview does: lists, as the removals would find things now, and changes nothing.
class Listing : public Removals {
public:
    Listing(std::vector<Removal>& found, const PreviewProgress& progress)
        : m_found(found), m_progress(progress)
    {}

    bool file(const std::string& path) override { return listFile(path, platform::deletableFileSize(path)); }
    // The walks over the temporary and cache folders may meet tens of thousands of files: the
    // search's own answer saves most of the checks per file, and the files are opened two at a time.
    std::vector<bool> foundFiles(const std::string& folder,
                                 const std::vector<platform::FoundFile>& found) override
    {
        std::vector<bool> gone;
        gone.reserve(found.size());
        platform::DeletableEntries entries(folder);
        // A few hundred at a time, so that a stop is seen within a fraction of a second.
        constexpr std::ptrdiff_t kChunk = 256;
        for (auto first = found.begin(); first != found.end();) {
            const auto last = found.end() - first > kChunk ? first + kChunk : found.end();
            const auto sizes = entries.sizes(first, last);
            for (std::size_t i = 0; i < sizes.size(); ++i)
                gone.push_back(listFile(folder + first[static_cast<std::ptrdiff_t>(i)].name, sizes[i]));
            first = last;
        }
        return gone;
    }
    // As TRegistryEnhanced::DeleteValue: a name "sub\\value" names a value of a subkey.
    void value(TRegistryEnhanced& Reg, const std::string& name) override
    {
        if (Reg.Key.empty())
            return;
        const std::string keyPath = withoutLeadingBackslash(Reg.Key);
        const platform::RegistryKey key = platform::RegistryKey::Open(rootKeyHandle(Reg.RootKey), keyPath);
        if (const auto data = key.Read(name))
            m_found.push_back({Removal::Kind::registryValue,
                               std::string(rootName(Reg.RootKey)) + "\\" + keyPath + "\\" + name,
                               data->data.size()});
        tell();
    }
    // As TRegistryEnhanced::DeleteKey: the subkey of the current key (of the root for "\\name").
    void key(TRegistryEnhanced& Reg, const std::string& name) override
    {
        if (Reg.Key.empty() || name.empty())
            return;
        const bool fromRoot = name.front() == '\\';
        const std::string path =
            fromRoot ? withoutLeadingBackslash(name) : withoutLeadingBackslash(Reg.Key) + "\\" + name;
        if (!platform::RegistryKey::Open(rootKeyHandle(Reg.RootKey), withoutLeadingBackslash(Reg.Key)))
            return;
        listTree(Reg.RootKey, path);
        tell();
    }
    void addressHistory(const std::string& path) override
    {
        const auto attributes = platform::fileAttributes(path);
        if (!attributes || (*attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)))
            return;
        const auto text = platform::readAll(path);
        if (!text)
            return;
        const std::string kept = core::removeAddressHistory(*text);
        if (kept != *text)
            m_found.push_back({Removal::Kind::addressHistory, path,
                               text->size() > kept.size() ? text->size() - kept.size() : 0});
        tell();
    }
    void log(const std::string&) override {}

private:
    bool listFile(const std::string& path, std::optional<std::uint64_t> size)
    {
        if (size)
            m_found.push_back({Removal::Kind::file, path, *size});
        tell();
        return size.has_value();
    }
    void tell()
    {
        if (m_progress && !m_progress(m_found.size()))
            throw PreviewStopped{};
    }

    void listTree(TRootKey root, const std::string& path)
    {
        const platform::RegistryKey key = platform::RegistryKey::Open(rootKeyHandle(root), path);
        if (!key)
            return;
        const std::string where = std::string(rootName(root)) + "\\" + path;
        m_found.push_back({Removal::Kind::registryKey, where, 0});
        for (const std::string& name : key.ValueNames()) {
            const auto data = key.Read(name);
            m_found.push_back(
                {Removal::Kind::registryValue, where + "\\" + name, data ? data->data.size() : 0});
        }
        for (const std::string& sub : key.SubkeyNames())
            listTree(root, path + "\\" + sub);
    }

    std::vector<Removal>& m_found;
    const PreviewProgress& m_progress;
};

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

void DeleteFilesWithLog(std::string Folder, const std::string& Mask)
{
    cleaner::Deleting deleting;
    cleaner::deleteFilesWithLog(deleting, std::move(Folder), Mask);
}

void CleanPrivacyHistory(TRegistryEnhanced& Reg, TRunnerSettings& Settings)
{
    cleaner::Deleting deleting;
    cleaner::CleanPrivacyHistory(Reg, Settings, deleting);
}

namespace cleaner {

std::vector<Removal> PreviewPrivacyHistory(TRegistryEnhanced& Reg, TRunnerSettings Settings)
{
    // Without a progress the walk is never stopped.
    return *PreviewPrivacyHistory(Reg, std::move(Settings), PreviewProgress{});
}

std::optional<std::vector<Removal>> PreviewPrivacyHistory(TRegistryEnhanced& Reg, TRunnerSettings Settings,
                                                          const PreviewProgress& progress)
{
    std::vector<Removal> found;
    Listing listing(found, progress);
    try {
        CleanPrivacyHistory(Reg, Settings, listing);
    } catch (const PreviewStopped&) {
        return std::nullopt;
    }
    return found;
}

void CleanPrivacyHistory(TRegistryEnhanced& Reg, TRunnerSettings& Settings, Removals& removals)
{
    if (Settings.Telnet_History == 1) {
        Reg.RootKey = hkCurrentUser;
        Reg.Key = "Software\\Microsoft\\Telnet";
        for (int n = 1; n <= 20; ++n) {
            const std::string number = std::to_string(n);
            removals.value(Reg, "Machine" + number);
            removals.value(Reg, "Service" + number);
            removals.value(Reg, "TermType" + number);
        }
        logEvent(removals, "Telnet history cleared!");
    }
    if (Settings.Clear_Doc == 1) {
        deleteFilesWithLog(removals, Settings.RecentFolder, "*.lnk");
        logEvent(removals, "Document history cleared!");
    }
    if (Settings.Find_Computer == 1) {
        deleteCurrentUserKey(Reg, removals, kExplorerKey, "FindComputerMRU");
        logEvent(removals, "Find computers history cleared!");
    }
    if (Settings.Find_Files == 1) {
        deleteCurrentUserKey(Reg, removals, kExplorerKey, "Doc Find Spec MRU");
        logEvent(removals, "Find files & folders history cleared!");
    }
    if (Settings.IE_History == 1) {
        deleteCurrentUserKey(Reg, removals, "Software\\Microsoft\\Internet Explorer", "TypedURLs");
        logEvent(removals, "Internet Explorer history cleared!");
    }
    if (Settings.Network_Conn == 1) {
        deleteCurrentUserKey(Reg, removals, "Network", "Recent");
        logEvent(removals, "Network connection history cleared!");
    }
    if (Settings.Run_History == 1) {
        deleteCurrentUserKey(Reg, removals, kExplorerKey, "RunMRU");
        logEvent(removals, "Windows Run history cleared!");
    }
    if (Settings.NetScape_History == 1)
        cleanNetscapeHistory(Reg, removals);
    if (Settings.TEMPWin == 1)
        cleanWindowsTemp(Settings, removals);
    if (Settings.NetScape_Cookies == 1)
        cleanNetscapeCookies(Reg, removals);
    if (Settings.NSCache == 1)
        cleanNetscapeCache(Reg, Settings, removals);
}

} // namespace cleaner
