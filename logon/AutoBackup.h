#pragma once

#include "logon/BackupSets.h"
#include "logon/RunnerSettings.h"

class TRegistryEnhanced;

// The due test and, when due, the whole backup: the oldest sets removed (never the last complete one,
// and every incomplete one), the collectors whose switches are 1 fill the new set, each copy checked,
// and the set's listing written. Only a complete set is recorded: "LastBackup" (the local time of the
// due test, MS-DOS packed, as REG_DWORD), the log line "executed" and the removal of the one complete
// set that was kept beyond Sets. Each failed copy gets a line of its own in the activity log, and an
// incomplete set a line that says so; it stays, marked incomplete in its listing, and the next logon
// tries again. A refused write of "LastBackup" raises the registry exception.
void RunAutoBackup(TRegistryEnhanced& Reg, const TRunnerSettings& Settings,
                   const TProcessMessages& ProcessMessages);

// The backup itself, due or not. Gives the path of the new set (no folder of it exists when no file
// was handed over). Without a Monitor, exactly as RunAutoBackup makes it when it is due. With a Monitor
// (a backup by hand), the copies are noted in it before the first one (with CheckFreeSpace, a set that
// would not fit is not begun), the old sets are rotated only once the new set is complete, and a
// Monitor that stops it leaves the new set as far as it got (for the caller to remove), every old set
// as it was, and nothing recorded. Monitor->Report tells what it did.
std::string RunBackup(TRegistryEnhanced& Reg, const TRunnerSettings& Settings,
                      const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor = nullptr);

// What the next backup copies, computed by the backup's own collectors in the mode that copies
// nothing (as a Back up now would make it, into the next free set name).
struct TBackupPlan {
    std::string Set;
    // Every file the collectors hand over, its destination with the clashes mended; entries that are
    // no file (a missing source, a folder) are left out, as the backup copies nothing for them.
    std::vector<TBackupItem> Files;
    std::uint64_t Bytes = 0;
    // What the set takes on the disk (files rounded up to clusters, and the listing) and the free
    // bytes of the backup folder's drive, when they could be read.
    std::uint64_t Needed = 0;
    std::optional<std::uint64_t> Free;
    // The names of the collectors switched on that find no file ("Registry files", "Password lists").
    std::vector<std::string> EmptyCollectors;
    // The files whose name in the set is not their own: the clashes of two files of one name, mended.
    std::vector<TBackupItem> Renamed;
    // Stopped by KeepGoing before the plan was whole.
    bool Stopped = false;
};

// The plan of the next backup; KeepGoing is asked before every entry and ends the plan with false.
TBackupPlan PlanNextBackup(const TRunnerSettings& Settings, const std::function<bool()>& KeepGoing = {});
