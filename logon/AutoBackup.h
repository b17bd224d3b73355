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
