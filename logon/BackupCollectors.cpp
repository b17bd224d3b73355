/*
 * Picks the files that go into one backup set and leaves the copying of each to CopyToSet. Two
 * collectors name their sources outright, from fixed names or the configured list; the others walk
 * a folder through forEachEntry and build source and destination from each bare name found. They
 * share no state and need no order among themselves, since each writes below its own sub-folder of
 * the set. No result comes back from CopyToSet here, so a collector goes on to its next entry
 * whatever became of the last.
 */
#include "logon/BackupCollectors.h"

#include "core/BackupPlan.h"
#include "core/Path.h"
#include "platform/Files.h"

#include <functional>
#include <vector>

namespace {

// Every entry that the directory search finds for Mask, whatever its
// attributes (folders included), in the order the search returns them. The
// "." and ".." entries are passed over: the root of a drive has neither.
void forEachEntry(const std::string& Mask, const std::function<void(const std::string&)>& Visit)
{
    platform::FileSearch search(Mask, platform::kFaAnyFile);
    while (auto found = search.next())
        if (!platform::isDotEntry(found->name))
            Visit(found->name);
}

// The configuration files of one folder into one sub-folder of the set.
void copyConfigFiles(const std::string& Folder, const std::string& Target,
                     const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor)
{
    forEachEntry(Folder + "\\*.*", [&](const std::string& name) {
        // Only the name is tested, so a folder called "Old.ini" is handed over as well.
        if (core::isConfigFileName(name))
            CopyToSet(Folder + "\\" + name, Target + "\\" + name, ProcessMessages, Monitor);
    });
}

} // namespace

void BackupRegistryFiles(const std::string& Set, const TRunnerSettings& Settings,
                         const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor)
{
    // No search comes first, so both names reach CopyToSet even when the file is absent.
    CopyToSet(Settings.SystemRoot + "\\System.Dat", Set + "\\Registry\\System.Dat", ProcessMessages, Monitor);
    CopyToSet(Settings.SystemRoot + "\\User.Dat", Set + "\\Registry\\User.Dat", ProcessMessages, Monitor);
}

void BackupConfigFiles(const std::string& Set, const TRunnerSettings& Settings,
                       const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor)
{
    copyConfigFiles(Settings.SystemRoot, Set + "\\INI", ProcessMessages, Monitor);
    // The search does not descend, so this folder needs its own call; its own target keeps an
    // "a.ini" in both folders apart.
    copyConfigFiles(Settings.SystemRoot + "\\System", Set + "\\INI\\System", ProcessMessages, Monitor);
}

void BackupPasswordLists(const std::string& Set, const TRunnerSettings& Settings,
                         const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor)
{
    forEachEntry(Settings.SystemRoot + "\\*.PWL", [&](const std::string& name) {
        CopyToSet(Settings.SystemRoot + "\\" + name, Set + "\\PWL\\" + name, ProcessMessages, Monitor);
    });
}

void BackupRootFiles(const std::string& Set, const TRunnerSettings&, const TProcessMessages& ProcessMessages,
                     TBackupMonitor* Monitor)
{
    forEachEntry("C:\\*.*", [&](const std::string& name) {
        if (core::isRootFileKept(name))
            CopyToSet("C:\\" + name, Set + "\\DOS\\" + name, ProcessMessages, Monitor);
    });
}

void BackupAlternateFiles(const std::string& Set, const TRunnerSettings& Settings,
                          const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor)
{
    std::vector<std::string> destinations;
    destinations.reserve(Settings.AlternateFiles.size());
    for (const std::string& path : Settings.AlternateFiles)
        destinations.push_back(Set + "\\Alternate\\" + core::nameOf(path));
    // All destinations must be known before the first copy, because a clash shows only against the
    // whole list: "C:\A\same.dat" and "D:\B\same.dat" both start as "Alternate\same.dat", and the
    // second becomes "same (2).dat".
    destinations = core::distinctDestinations(destinations);
    // The index pairs each source with its destination, which relies on the mended list keeping
    // its order and length.
    for (std::size_t i = 0; i < destinations.size(); ++i)
        CopyToSet(Settings.AlternateFiles[i], destinations[i], ProcessMessages, Monitor);
}
