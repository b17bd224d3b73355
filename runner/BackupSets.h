#pragma once

#include "core/StringList.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The backup sets under the backup root: their rotation, their removal and the
// one copy operation that every collector uses.

// Lets the application handle its waiting window messages; the backup calls it
// before every copy so that the program keeps answering the system.
using TProcessMessages = std::function<void()>;

// Follows a backup that a person started by hand (the configuration program's "Back up now"). A logon
// passes none. Counting: every copy is only counted in Planned, nothing on disk is touched. Otherwise
// BeforeCopy hears of every copy once its folders are made and the messages went through, just before
// the file is copied; false stops the backup there: that copy and every later one are skipped, and no
// further folder is made.
struct TBackupMonitor {
    bool Counting = false;
    std::size_t Planned = 0;
    std::function<bool(const std::string& Source, const std::string& Destination)> BeforeCopy;
    bool Stopped = false;
};

// Removes the oldest "QXBCK_??" entries under Root so that Sets of them remain
// (a negative Sets keeps none) and returns Root + the name of the new set,
// without a trailing backslash. The new folder itself is not created. An
// empty Root stands for the default root. The rotation of a logon: the old
// sets go before the new one is made.
std::string PrepareBackupSet(std::string Root, std::int32_t Sets);

// The two halves of PrepareBackupSet, for a backup that rotates only once its set is complete.
// RotateBackupSets removes the oldest sets so that Sets of them remain, the set Spare (a full path as
// NextBackupSet gives it) neither counted nor removed. NextBackupSet gives Root + the lowest free set
// name without creating it.
void RotateBackupSets(std::string Root, std::int32_t Sets, const std::string& Spare = {});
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

// Copies one file into a set: creates the destination's folders, lets waiting
// messages through, replaces an existing destination even when it is
// read-only, copies (never over a destination that resisted deletion) and
// leaves the copy without attributes. Failures are silent.
void CopyToSet(const std::string& Source, const std::string& Destination,
               const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor = nullptr);
