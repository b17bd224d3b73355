#pragma once

#include "logon/RunnerSettings.h"
#include "platform/Files.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TRegistryEnhanced;

// Erases the histories switched on in Settings, in a fixed order, and logs each
// item: the Telnet connection list, the Recent shortcuts, the shell's find and
// Run lists, the typed addresses, the network connection list, the Netscape
// history, the old Windows temporary files, the Netscape cookies and the old
// Netscape cache files. Registry items leave Reg's RootKey and Key as their last
// call set them. A missing key, value, file or folder is not an error. Sets
// Settings.TEMPNS_Age to 1 when the cache item runs with an age of 0.
void CleanPrivacyHistory(TRegistryEnhanced& Reg, TRunnerSettings& Settings);

// Deletes every entry of Folder that matches Mask (folders included in the search)
// and logs "Error deleting " + folder + name for each one that cannot be deleted.
// An empty Folder deletes nothing.
void DeleteFilesWithLog(std::string Folder, const std::string& Mask);

namespace cleaner {

// The removals of the clean-up, one call each, in the order it makes them, and its log lines.
// The logon run removes and logs; the configuration program's preview lists what would go,
// through the same walk, and changes nothing.
class Removals {
public:
    virtual ~Removals() = default;
    // One file; true when it is (or would be) gone.
    virtual bool file(const std::string& path) = 0;
    // The files that one search of `folder` (with its trailing backslash) has reported, in its order:
    // for each, whether it is (or would be) gone. By default file(folder + name) for each in turn.
    virtual std::vector<bool> foundFiles(const std::string& folder,
                                         const std::vector<platform::FoundFile>& found)
    {
        std::vector<bool> gone;
        gone.reserve(found.size());
        for (const platform::FoundFile& entry : found)
            gone.push_back(file(folder + entry.name));
        return gone;
    }
    // The value `name` of Reg's current key.
    virtual void value(TRegistryEnhanced& Reg, const std::string& name) = 0;
    // The subkey `name` of Reg's current key with everything below it.
    virtual void key(TRegistryEnhanced& Reg, const std::string& name) = 0;
    // The address-history lines of a preferences file.
    virtual void addressHistory(const std::string& path) = 0;
    // One line of the activity log.
    virtual void log(const std::string& line) = 0;
};

// The clean-up of CleanPrivacyHistory with its removals and log lines going to `removals`.
void CleanPrivacyHistory(TRegistryEnhanced& Reg, TRunnerSettings& Settings, Removals& removals);

// One thing the clean-up would remove: a file, a registry value (path "HKEY_CURRENT_USER\key\name"),
// or the address-history lines of a preferences file; bytes is its size (data size for a value,
// the removed lines for the preferences).
struct Removal {
    enum class Kind { file, registryKey, registryValue, addressHistory };
    Kind kind;
    std::string path;
    std::uint64_t bytes = 0;
};

// What the clean-up would remove with these settings now, found by its own walk in a mode that
// removes nothing and writes no log. Settings is taken by value: the walk's correction of
// TEMPNS_Age stays with the copy.
std::vector<Removal> PreviewPrivacyHistory(TRegistryEnhanced& Reg, TRunnerSettings Settings);

// Told, after each thing the preview's walk has looked at as a removal (listed or skipped), how many
// it has listed so far; false stops the walk there.
using PreviewProgress = std::function<bool(std::size_t listed)>;

// PreviewPrivacyHistory telling `progress` as it goes; nullopt when `progress` stopped it.
std::optional<std::vector<Removal>> PreviewPrivacyHistory(TRegistryEnhanced& Reg, TRunnerSettings Settings,
                                                          const PreviewProgress& progress);

// The Netscape user's folder, looked up afresh on every call: the "DirRoot" text
// of the subkey named by "CurrentUser" of HKLM "Software\Netscape\Netscape
// Navigator\Users". Empty when any of them is missing or not text. Leaves Reg at
// hkLocalMachine and that key.
std::string netscapeUserFolder(TRegistryEnhanced& Reg);

// The age test of the temporary and cache files. Both times are local FILETIME
// ticks (100 ns since 1601); the file's time counts to the even second below,
// the resolution the folder search has always reported. A file is old when its
// time plus ageDays is earlier than now. A file dated after now is never old,
// whatever the age, and a file dated before 1980 is as old as its date says:
// times outside the packed-date range are compared as they are, not refused.
bool isOlderThan(std::uint64_t fileLocalTicks, std::int32_t ageDays, std::uint64_t nowLocalTicks);

// Rewrites the preferences file at path without its address-history lines.
// The new text goes to a temporary file in the same folder, which replaces the
// original only once it is completely written, so a crash or a full disk
// leaves either the old or the new file. Returns false, with the original
// untouched and no temporary left behind, when the file cannot be read, is
// read-only, or the new one cannot be written or moved into place.
bool rewritePrefsWithoutHistory(const std::string& path);

} // namespace cleaner
