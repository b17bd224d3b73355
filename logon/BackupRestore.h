#pragma once

#include "core/BackupListing.h"
#include "core/BackupRestore.h"
#include "core/StringList.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Getting files back out of the backup sets: the list of the sets, their check, a restore with its
// preview, and the removal of a set. A set without a listing (made before sets carried one) is read
// from the collectors' layout.

// Told of the bytes done so far (a running total); false stops the work there.
using TSetProgress = std::function<bool(std::uint64_t Done)>;

// One set under the backup root, as the list of sets shows it.
struct TBackupSetInfo {
    std::string Name; // "QXBCK_01"
    std::string Path; // the backup root + Name
    // When it was made: the last-write time of its listing (written as the backup ends), else the
    // folder's; 100-nanosecond ticks since 1601, UTC.
    std::uint64_t Made = 0;
    bool Listed = false;
    // A listed set: what its listing says. A set without a listing counts as complete, as the rotation
    // counts it.
    bool Complete = true;
    // The files it holds a copy of, and their bytes.
    std::size_t Files = 0;
    std::uint64_t Bytes = 0;
};

// The sets under Root (empty: the default root), oldest first, as the rotation orders them.
std::vector<TBackupSetInfo> ListBackupSets(const std::string& Root);

// The set of Root whose name is Name, or "QXBCK_" + Name (letters in any case); nullopt when Root
// holds no such set.
std::optional<TBackupSetInfo> FindBackupSet(const std::string& Root, const std::string& Name);

// What a set holds: its listing, or for a set without one, every file found in it (not entering
// links) with its size and time and the original path the layout gives (empty where it does not tell).
struct TBackupSetContents {
    bool Listed = false;
    bool Complete = true;
    std::vector<core::BackupListingEntry> Files;
};

// Reads the set folder Set; SystemRoot and Alternates (the Windows folder and the alternate files of
// today's settings) give the original paths of a set without a listing. nullopt when the folder is
// missing or its listing cannot be read as one.
std::optional<TBackupSetContents> ReadBackupSet(const std::string& Set, const std::string& SystemRoot,
                                                const core::StringList& Alternates);

// What the check of a set found for one of its files.
struct TVerifyResult {
    std::size_t File = 0; // index into the contents' files
    core::SetFileState State = core::SetFileState::ok;
    std::string Detail;
};

struct TVerifyReport {
    std::vector<TVerifyResult> Files;
    std::uint64_t Bytes = 0;
    bool Stopped = false;
    // Files whose state is a fault of the set (core::isSetFault), and sound copies whose original
    // differs or is gone.
    std::size_t Faults = 0;
    std::size_t Changed = 0;
};

// Checks every copy of a set against its listing's CRC-32 and size, reading with the file check's
// read-ahead reader; with Originals, each sound copy against its original on disk too. Progress hears
// the bytes read so far and may stop the check.
TVerifyReport VerifyBackupSet(const std::string& Set, const TBackupSetContents& Contents, bool Originals,
                              const TSetProgress& Progress = {});

// One file of a restore, as its preview shows it.
struct TRestoreItem {
    std::size_t File = 0;
    std::string Source; // the copy in the set
    std::string Target; // where it goes
    std::uint64_t CopySize = 0, CopyTime = 0;
    bool OnDisk = false;
    std::uint64_t DiskSize = 0, DiskTime = 0;
    core::RestoreCompare Compare = core::RestoreCompare::absent;
    // Why this file cannot be restored (empty when it can): the backup could not copy it, its copy is
    // missing, no original place is known, or the target or its folder is a link or a folder.
    std::string Problem;
    // A listed set's checksum of the copy, checked while it is restored.
    std::optional<std::uint32_t> Crc;
    // The original's read-only, hidden and system attributes, given back to the restored file.
    std::uint32_t Attributes = 0;
};

// The preview of restoring the files Chosen (indexes into Contents.Files) of the set folder Set: to
// their original places (Folder empty) or below Folder, each at its place in the set. Nothing is written.
std::vector<TRestoreItem> PreviewRestore(const std::string& Set, const TBackupSetContents& Contents,
                                         const std::vector<std::size_t>& Chosen, const std::string& Folder);

struct TRestoreFailure {
    std::string Target;
    std::string Reason;
};

struct TRestoreReport {
    std::size_t Restored = 0;
    std::size_t Skipped = 0; // items with a Problem
    std::vector<TRestoreFailure> Failures;
    std::uint64_t Bytes = 0;
    // A stop ends the restore between two pieces of a file: that file and every later one stay as
    // they were on disk.
    bool Stopped = false;
};

// Restores the items of a preview that have no Problem, in order. Each file is written into a
// temporary file in its target's folder (the folders made first), checked against the listing's
// checksum and size, given the copy's time, and then moved over the target with one replacing move,
// so that the target is either as it was or the whole copy. A target that is a link, in a folder that
// is a link, is never written through. Only a file that the preview found on disk is replaced: one that
// appeared at a target since is named among the failures and left as it is.
TRestoreReport RestoreFiles(const std::vector<TRestoreItem>& Items, const TSetProgress& Progress = {});

// Removes the set Name of Root (a name FindBackupSet finds) as the rotation removes a set; true when
// it is gone afterwards.
bool DeleteBackupSet(const std::string& Root, const std::string& Name);
