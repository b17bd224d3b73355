#include "runner/AutoBackup.h"

#include "core/BackupPlan.h"
#include "core/DateTime.h"
#include "core/Path.h"
#include "platform/Regional.h"
#include "runner/ActivityLog.h"
#include "runner/BackupCollectors.h"
#include "runner/Settings.h"
#include "shared/RegistryEnhanced.h"

namespace {

void runCollectors(const std::string& set, const TRunnerSettings& Settings,
                   const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor)
{
    if (Settings.Reg == 1)
        BackupRegistryFiles(set, Settings, ProcessMessages, Monitor);
    if (Settings.Cfg == 1)
        BackupConfigFiles(set, Settings, ProcessMessages, Monitor);
    if (Settings.Pwl == 1)
        BackupPasswordLists(set, Settings, ProcessMessages, Monitor);
    if (Settings.Dos == 1)
        BackupRootFiles(set, Settings, ProcessMessages, Monitor);
    if (Settings.Alt == 1)
        BackupAlternateFiles(set, Settings, ProcessMessages, Monitor);
}

std::string backupAt(core::TDateTime now, TRegistryEnhanced& Reg, const TRunnerSettings& Settings,
                     const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor)
{
    // Written before anything is copied: a backup that breaks off part-way
    // still counts as made.
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kBackupKey;
    Reg.WriteValue(valueName::kLastBackup,
                   core::Variant::integer(static_cast<std::int32_t>(core::packDosDateTime(now))));

    // The same instant as "LastBackup", not a second reading of the clock.
    WriteActivityLog(platform::dateTimeText(now) + " : Tollivandrian Autobackup executed!");

    if (!Monitor) {
        const std::string set = PrepareBackupSet(Settings.Dir, Settings.Sets);
        runCollectors(set, Settings, ProcessMessages, nullptr);
        return set;
    }

    // A backup started by hand may be stopped: the old sets stay until the new one is complete, so
    // that a stop costs only the unfinished set. Counted once the log line is written: it changes
    // what the collectors find.
    std::string set = NextBackupSet(Settings.Dir);
    // With every two-digit name taken, the new name would be one the rotation never finds: the old
    // sets go first then, as at a logon.
    const bool rotateFirst = core::nameOf(set).size() > std::string_view(core::kBackupSetMask).size();
    if (rotateFirst)
        set = PrepareBackupSet(Settings.Dir, Settings.Sets);
    TBackupMonitor counter;
    counter.Counting = true;
    runCollectors(set, Settings, nullptr, &counter);
    Monitor->Planned = counter.Planned;
    runCollectors(set, Settings, ProcessMessages, Monitor);
    if (!Monitor->Stopped && !rotateFirst)
        RotateBackupSets(Settings.Dir, Settings.Sets, set);
    return set;
}

} // namespace

void RunAutoBackup(TRegistryEnhanced& Reg, const TRunnerSettings& Settings,
                   const TProcessMessages& ProcessMessages)
{
    const core::TDateTime now = platform::now();
    if (!core::isBackupDue(Settings.Interval, now, Settings.LastBackup))
        return;
    backupAt(now, Reg, Settings, ProcessMessages, nullptr);
}

std::string RunBackup(TRegistryEnhanced& Reg, const TRunnerSettings& Settings,
                      const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor)
{
    return backupAt(platform::now(), Reg, Settings, ProcessMessages, Monitor);
}
