#include "runner/AutoBackup.h"

#include "core/BackupPlan.h"
#include "core/DateTime.h"
#include "platform/Regional.h"
#include "runner/ActivityLog.h"
#include "runner/BackupCollectors.h"
#include "runner/Settings.h"
#include "shared/RegistryEnhanced.h"

void RunAutoBackup(TRegistryEnhanced& Reg, const TRunnerSettings& Settings,
                   const TProcessMessages& ProcessMessages)
{
    const core::TDateTime now = platform::now();
    if (!core::isBackupDue(Settings.Interval, now, Settings.LastBackup))
        return;

    // Written before anything is copied: a backup that breaks off part-way
    // still counts as made.
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kBackupKey;
    Reg.WriteValue(valueName::kLastBackup,
                   core::Variant::integer(static_cast<std::int32_t>(core::packDosDateTime(now))));

    // The same instant as "LastBackup", not a second reading of the clock.
    WriteActivityLog(platform::dateTimeText(now) + " : Tollivandrian Autobackup executed!");

    const std::string set = PrepareBackupSet(Settings.Dir, Settings.Sets);
    if (Settings.Reg == 1)
        BackupRegistryFiles(set, Settings, ProcessMessages);
    if (Settings.Cfg == 1)
        BackupConfigFiles(set, Settings, ProcessMessages);
    if (Settings.Pwl == 1)
        BackupPasswordLists(set, Settings, ProcessMessages);
    if (Settings.Dos == 1)
        BackupRootFiles(set, Settings, ProcessMessages);
    if (Settings.Alt == 1)
        BackupAlternateFiles(set, Settings, ProcessMessages);
}
