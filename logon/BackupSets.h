#pragma once

#include "core/StringList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The backup sets under the backup root: their rotation, their removal and the
// one copy operation that every collector uses.

// Lets the application handle its waiting window messages; the backup calls it
// before every copy so that the program keeps answering the system.
using TProcessMessages = std::function<void()>;

// One copy of a backup as the collectors hand it over, noted before anything is copied.
struct TBackupItem {
    std::string Source;
    std::string Destination;
    // Whether the source was a file when the backup looked (a missing source or a folder entry is
    // handed over all the same, as the collectors always have, but there is nothing to copy).
    bool IsFile = false;
    std::uint64_t Size = 0;
};

// What became of one file handed to CopyToSet.
enum class TCopyResult {
    copied,   // the whole content, checked against the source's size
    notAFile, // the source is missing or a folder: nothing to copy
    failed,   // no copy, or an incomplete one, which was removed again
    stopped,  // the backup was stopped in the middle of it; what was copied was removed
};

struct TCopyOutcome {
    TCopyResult Result = TCopyResult::failed;
    // The system's error code of a failure, and its reason as a person reads it.
    unsigned long Error = 0;
    std::string Reason;
    // Of a copy: the bytes copied, their CRC-32 (the usual checksum) and the source's last-write time
    // (100-nanosecond ticks since 1601, UTC), which the copy carries too.
    std::uint64_t Size = 0;
    std::uint32_t Crc = 0;
    std::uint64_t Time = 0;
    // The source's read-only, hidden and system attributes, which the listing keeps for a restore (the
    // copy itself carries none of them).
    unsigned long Attributes = 0;
};

// A copy that failed, for the page and the activity log.
struct TBackupFailure {
    std::string Source;
    std::string Reason;
};

// What one backup did, filled in by RunBackup and RunAutoBackup.
struct TBackupReport {
    std::string Set;
    // Files found to copy, how many of them were copied, and those that were not.
    std::size_t Files = 0;
    std::size_t Copied = 0;
    std::vector<TBackupFailure> Failures;
    // Every file copied and the set's listing written; only such a set is recorded and rotates.
    bool Complete = false;
    // "LastBackup" and the line "Autobackup executed!" were written.
    bool Recorded = false;
    // A backup by hand that did not start because the set would not fit: the bytes it needed and the
    // bytes free in the backup folder.
    bool NoRoom = false;
    std::uint64_t Needed = 0;
    std::uint64_t Free = 0;
};

// Follows a backup that a person started by hand (the configuration program's "Back up now"); a logon
// uses one of its own. Counting: every copy is only noted in Items (Planned and PlannedBytes count the
// files and their bytes), nothing on disk is touched; a BeforeCopy that gives false stops the count.
// Otherwise BeforeCopy hears of every copy once its folders are made and the messages went through, just
// before the file is copied, and OnBytes of every piece copied; false from either stops the backup there: the
// copy under way is removed, every later one is skipped, and no further folder is made.
struct TBackupMonitor {
    bool Counting = false;
    std::size_t Planned = 0;
    std::uint64_t PlannedBytes = 0;
    std::vector<TBackupItem> Items;
    std::function<bool(const std::string& Source, const std::string& Destination)> BeforeCopy;
    std::function<bool(std::uint64_t Bytes)> OnBytes;
    bool Stopped = false;
    // A backup by hand first compares the bytes it will copy with the free space of the backup folder
    // and does not start when they do not fit.
    bool CheckFreeSpace = false;
    // The set's folder that the last copy made sure of: copies into it make it again only when the
    // folder changes (most files of a set share theirs).
    std::string FolderMade;
    TBackupReport Report;
};

// Removes the oldest "QXBCK_??" entries under Root so that Sets of them remain
// (a negative Sets keeps none) and returns Root + the name of the new set,
// without a trailing backslash. The new folder itself is not created. An
// empty Root stands for the default root. A set whose listing marks it
// incomplete is never one of the Sets kept: it goes too.
std::string PrepareBackupSet(std::string Root, std::int32_t Sets);

// The two halves of PrepareBackupSet, for a backup that rotates only once its set is complete.
// RotateBackupSets removes the oldest sets so that Sets of them remain, the set Spare (a full path as
// NextBackupSet gives it) neither counted nor removed. NextBackupSet gives Root + the lowest free set
// name without creating it.
// Incomplete sets never count as kept ones and are removed with the others; with KeepNewestComplete (a
// rotation before the copying) the newest complete set stays even when Sets asks for none.
void RotateBackupSets(std::string Root, std::int32_t Sets, const std::string& Spare = {},
                      bool KeepNewestComplete = false);
std::string NextBackupSet(std::string Root);

// Removes the set folder Set and everything below it as the rotation removes an old set: every file
// deleted, then the folders from the deepest up; what resists stays, silently.
void RemoveBackupSet(const std::string& Set);

// Deletes every file under Folder at any depth and appends Folder and each of
// its sub-folders to List. A link or junction found inside is never entered:
// a folder link is removed as a link, a file link goes through the link-safe
// deletion (removed as a link where the system can, left where it cannot), so
// nothing outside Folder is touched.
void EmptyFolderTree(const std::string& Folder, core::StringList& List);

// Copies one file into a set: creates the destination's folders, lets waiting messages through,
// replaces an existing destination even when it is read-only, copies (never over a destination that
// resisted deletion) and leaves the copy without attributes, with the source's last-write time. The copy
// is checked: every read and write, and the bytes copied against the source's size before and after.
// A copy that fails part-way is removed, so a set never holds a part of a file.
TCopyOutcome CopyToSet(const std::string& Source, const std::string& Destination,
                       const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor = nullptr);

// The state that the listing in a set folder gives: nullopt for a folder without a listing this reader
// knows (a set made before sets carried one), else whether the set is complete.
std::optional<bool> BackupSetComplete(const std::string& Set);

// Writes the listing of a set folder through a temporary file and a replace, making the folder (and the
// folders above it) first when it is missing. False when it could not.
bool WriteBackupListing(const std::string& Set, const std::string& Text);
