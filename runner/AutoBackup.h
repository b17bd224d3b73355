#pragma once

#include "runner/BackupSets.h"
#include "runner/RunnerSettings.h"

class TRegistryEnhanced;

// The due test and, when due, the whole backup: "LastBackup" is rewritten
// first (the local time now, MS-DOS packed, as REG_DWORD), the log line
// written, the oldest sets removed, then the collectors whose switches are 1
// fill the new set. A refused write of "LastBackup" raises the registry
// exception before any set is touched; file failures are silent.
void RunAutoBackup(TRegistryEnhanced& Reg, const TRunnerSettings& Settings,
                   const TProcessMessages& ProcessMessages);

// The backup itself, due or not, exactly as RunAutoBackup makes it when it is due: "LastBackup", the
// log line, the rotation, the collectors. Gives the path of the new set (no folder of it exists when no
// file was handed over). With a Monitor, the copies are counted into its Planned before the first one,
// the old sets are rotated only once the new set is complete, and a Monitor that stops it leaves the
// new set as far as it got and every old set as it was.
std::string RunBackup(TRegistryEnhanced& Reg, const TRunnerSettings& Settings,
                      const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor = nullptr);
