#pragma once

#include "core/BackupListing.h"
#include "core/StringList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The decisions of getting files back out of a backup set that need no file system: where a file of a
// set made before sets carried a listing came from, how a copy compares with the file on disk, where a
// restored file goes, which files a person's names choose, and how the result of a check reads.
namespace core {

// The original full path of a file of a set without a listing, from the layout the collectors give a
// set: Registry\X, INI\X and PWL\X come from the Windows folder SystemRoot, INI\System\X from its
// System folder, DOS\X from the root of C:, and Alternate\X from the alternate file of that name in
// Alternates (the list the backup copies, with its clashes mended as the backup mends them). Stored is
// relative to the set folder. Empty when the layout does not tell (an alternate file no longer
// listed, or a place no collector writes).
std::string legacyOriginalPath(const std::string& Stored, const std::string& SystemRoot,
                               const StringList& Alternates);

// How the file on disk compares with the copy in a set that would replace it.
enum class RestoreCompare {
    absent,      // nothing on disk: the copy only adds a file
    same,        // same size and last-write time (within the 2 seconds of the coarsest file systems)
    newerOnDisk, // the file on disk was written after the copy was made
    olderOnDisk, // the file on disk is older than the copy
    differs,     // the same time but another size
};

// Times are 100-nanosecond ticks since 1601 (UTC).
RestoreCompare compareWithDisk(bool OnDisk, std::uint64_t DiskSize, std::uint64_t DiskTime,
                               std::uint64_t CopySize, std::uint64_t CopyTime);

// "not on disk", "same", "newer on disk", "older on disk", "differs".
const char* restoreCompareText(RestoreCompare Compare);

// Whether Stored (a file's place in a set, as a listing gives it) stays inside the set folder: a
// relative path of plain names, without a drive, a leading backslash, an empty name, "." or "..".
// A listing is a file anyone with access to the set can edit; a place outside the set is never read
// from nor restored to.
bool isPlaceInSet(const std::string& Stored);

// Where a file of a set is restored: with an empty Folder its original place; else Folder + "\" + the
// file's place in the set (so that two files of one name stay two files). Empty when the file has no
// known original place and no Folder is given, and when its place in the set is not one
// (isPlaceInSet) or its original path is no full path of a drive or share.
std::string restoreTarget(const BackupListingEntry& File, const std::string& Folder);

// The indexes of the files that Names choose, in set order: a name chooses a file whose place in the
// set, whose original path or whose file name alone it equals (letters compared without regard to
// case). Every file when Names is empty. The names that chose nothing go to Unmatched.
std::vector<std::size_t> chooseFiles(const std::vector<BackupListingEntry>& Files, const StringList& Names,
                                     StringList* Unmatched = nullptr);

// What a check found for one file of a set.
enum class SetFileState {
    ok,              // the copy's checksum is the listing's (and the original, when checked, is the same)
    damaged,         // the copy's checksum differs from the listing's: the set was changed or damaged
    missing,         // the copy is not in the set
    unreadable,      // the copy could not be read
    notCopied,       // the listing says the backup could not copy this file
    unlisted,        // the set has no listing: only the copy's presence could be checked
    originalChanged, // the copy is sound, the original on disk differs from it
    originalMissing, // the copy is sound, the original is gone from disk
};

// "OK", "Damaged", "Missing", "Unreadable", "Not copied", "No checksum", "Changed since", "Gone from disk".
const char* setFileStateText(SetFileState State);

// Whether a state is a fault of the set itself (damaged, missing, unreadable, not copied), as against
// a sound copy whose original has changed since.
bool isSetFault(SetFileState State);

// The totals a set list shows: files the set holds a copy of, and their bytes.
struct SetTotals {
    std::size_t Files = 0;
    std::uint64_t Bytes = 0;
};
SetTotals setTotals(const std::vector<BackupListingEntry>& Files);

// A byte count as a person reads it: "812 bytes", "12.4 KB", "3.1 MB", "2.0 GB".
std::string byteCountText(std::uint64_t Bytes);

} // namespace core
