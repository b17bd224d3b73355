#pragma once

#include "core/SharedFiles.h"
#include "core/StringList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The decisions of the logon backup that need no file system: when a backup is
// due, how the sets are named, which old sets go, and which files a collector
// takes. The Win32 side (logon/AutoBackup.cpp, logon/BackupCollectors.cpp)
// only walks folders and copies.
namespace core {

// Whether a backup is due for the schedule code Interval, with Now and
// LastBackup as date-times (days since 1899-12-30, local time):
//   1 always; 2 when the day of the month differs (the day number alone);
//   3 when Now is more than 7 days after LastBackup; 4 when the month number
//   differs (the month alone); any other code never by itself.
// On top of that it is due whenever Now lies before LastBackup (clock set back,
// or the "tomorrow" that stands for a missing value). Code 0 means "no
// backup" and is never due. Times are compared to the millisecond, so that a
// date-time that is exactly 7 days later does not count as later through
// rounding noise.
bool isBackupDue(std::int32_t Interval, double Now, double LastBackup);

// "QXBCK_" and Number in decimal, with a leading zero below 10.
std::string backupSetName(int Number);

// The name of the new set: the lowest-numbered set name for which Taken gives
// false. Taken is asked about set names only, in increasing order.
std::string firstFreeSetName(const std::function<bool(const std::string&)>& Taken);

// The backup root with one trailing backslash; an empty root gives the
// default root.
std::string backupRootWithSlash(const std::string& Root);

// An existing set as the directory search reports it. Stamp is the last-write
// time stamp in any unit that grows with time.
struct BackupSetEntry {
    std::string Name;
    std::uint64_t Stamp = 0;
    // The set's listing marks it incomplete: some copy failed, or the backup that made it never
    // finished. A set without a listing (made before sets carried one) counts as complete.
    bool Incomplete = false;
};

// Sorts the sets oldest first; equal stamps by name without regard to case.
void sortOldestFirst(std::vector<BackupSetEntry>& Entries);

// How many of Count existing sets must go so that Sets old sets remain beside
// the new one. A negative Sets keeps none.
std::size_t setsToRemove(std::size_t Count, std::int32_t Sets);

// The sets a rotation removes, in the order it removes them: every incomplete set (it never counts as
// one of the sets kept), then the oldest complete sets beyond the newest Keep of them (a negative Keep
// keeps none). With KeepNewestComplete the newest complete set stays whatever Keep says: a backup that
// rotates before it copies never gives up its last complete set before the new one is complete.
std::vector<BackupSetEntry> setsToRotateAway(std::vector<BackupSetEntry> Sets, std::int32_t Keep,
                                             bool KeepNewestComplete);

// The destinations of one backup with every clash mended: a destination that an earlier one already
// took (compared without regard to case) gets "name (2).ext", "name (3).ext" and so on in the same
// folder, the first number whose name no destination takes as it is. The first of each name keeps
// it, and so does every destination that clashes with none.
std::vector<std::string> distinctDestinations(const std::vector<std::string>& Destinations);

// The order in which the folders gathered from one set are removed: sorted by
// path without regard to case, then last to first, so that each sub-folder
// comes before the folder that holds it.
StringList folderRemovalOrder(StringList Folders);

// Case-insensitive ordering of 8-bit texts that folds the letters a to z only.
int compareTextAscii(const std::string& A, const std::string& B);

// The part of a name from its last dot on, dot included, with the letters a to
// z in upper case; empty when the name has no dot after its last backslash or
// colon.
std::string upperExtension(const std::string& Name);

// ".INI", ".CFG" or ".INF" in any case, as whole extensions.
bool isConfigFileName(const std::string& Name);

// Whether an entry of the root of C: goes into the set: every extension but
// ".EXE", ".BAK", ".BIN", ".LOG", ".TXT", ".$$$", ".OLD", ".1ST" and ".COM".
// A name without extension is kept. The files Windows holds open there while
// it runs (paging, hibernation and swap files, the dump stack log) are not.
bool isRootFileKept(const std::string& Name);

} // namespace core
