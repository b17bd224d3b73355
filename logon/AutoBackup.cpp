#include "logon/AutoBackup.h"

#include "core/BackupListing.h"
#include "core/BackupPlan.h"
#include "core/DateTime.h"
#include "core/Path.h"
#include "logon/ActivityLog.h"
#include "logon/BackupCollectors.h"
#include "logon/Settings.h"
#include "platform/Files.h"
#include "platform/Regional.h"
#include "platform/SystemError.h"
#include "shared/RegistryEnhanced.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// The collectors in the order a backup runs them, each with its switch and its name for a person.
struct Collector {
    const char* name;
    std::uint8_t TRunnerSettings::*enabled;
    void (*run)(const std::string&, const TRunnerSettings&, const TProcessMessages&, TBackupMonitor*);
};

constexpr Collector kCollectors[] = {
    {"Registry files", &TRunnerSettings::Reg, &BackupRegistryFiles},
    {"Configuration files", &TRunnerSettings::Cfg, &BackupConfigFiles},
    {"Password lists", &TRunnerSettings::Pwl, &BackupPasswordLists},
    {"Files of the root of C:", &TRunnerSettings::Dos, &BackupRootFiles},
    {"Alternate files", &TRunnerSettings::Alt, &BackupAlternateFiles},
};

void runCollectors(const std::string& set, const TRunnerSettings& Settings,
                   const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor)
{
    for (const Collector& collector : kCollectors)
        if (Settings.*collector.enabled == 1)
            collector.run(set, Settings, ProcessMessages, Monitor);
}

// Every copy the collectors would hand over for Set, noted without touching the disk, with the
// destinations that clash mended: two files of one name both keep a place in the set.
void planBackup(const std::string& set, const TRunnerSettings& Settings, TBackupMonitor& monitor)
{
    TBackupMonitor counter;
    counter.Counting = true;
    runCollectors(set, Settings, nullptr, &counter);
    std::vector<std::string> destinations;
    destinations.reserve(counter.Items.size());
    for (const TBackupItem& item : counter.Items)
        destinations.push_back(item.Destination);
    destinations = core::distinctDestinations(destinations);
    for (std::size_t i = 0; i < counter.Items.size(); ++i)
        counter.Items[i].Destination = std::move(destinations[i]);
    monitor.Planned = counter.Planned;
    monitor.PlannedBytes = counter.PlannedBytes;
    monitor.Items = std::move(counter.Items);
}

// The free bytes of the drive that holds Folder, or of the nearest folder above it that exists.
std::optional<std::uint64_t> freeSpaceOf(std::string folder)
{
    for (;;) {
        ULARGE_INTEGER free{};
        if (GetDiskFreeSpaceExA(platform::includeTrailingBackslash(folder).c_str(), &free, nullptr, nullptr))
            return free.QuadPart;
        while (!folder.empty() && folder.back() == '\\')
            folder.pop_back();
        const std::string parent = core::folderOf(folder);
        if (parent.empty() || parent.size() >= folder.size())
            return std::nullopt;
        folder = parent;
    }
}

// What the set will take on the disk: each file rounded up to a 4 KB cluster, and its listing.
std::uint64_t bytesNeeded(const std::vector<TBackupItem>& items)
{
    constexpr std::uint64_t kCluster = 4096;
    std::uint64_t needed = kCluster;
    for (const TBackupItem& item : items)
        if (item.IsFile)
            needed += (item.Size + kCluster - 1) / kCluster * kCluster + 256;
    return needed;
}

// Copies the planned files into Set, each checked, and writes the set's listing: marked incomplete as
// soon as the set's folder is made, so that a backup cut off by a crash or a kill is never taken for a
// complete set, and written whole at the end.
void copyInto(const std::string& set, const TProcessMessages& ProcessMessages, TBackupMonitor& monitor)
{
    TBackupReport& report = monitor.Report;
    report.Set = set;
    report.Files = monitor.Planned;
    core::BackupListing listing;
    bool started = false;
    bool marked = false;
    for (const TBackupItem& item : monitor.Items) {
        if (monitor.Stopped)
            break;
        if (!started) {
            started = true;
            marked = WriteBackupListing(set, core::formatBackupListing(listing));
        }
        const TCopyOutcome outcome = CopyToSet(item.Source, item.Destination, ProcessMessages, &monitor);
        if (outcome.Result == TCopyResult::stopped)
            break;
        if (outcome.Result == TCopyResult::notAFile && !item.IsFile)
            continue;
        if (!item.IsFile)
            ++report.Files; // a file that appeared since the backup looked
        core::BackupListingEntry entry;
        entry.Stored = item.Destination.substr(std::min(set.size() + 1, item.Destination.size()));
        entry.Original = item.Source;
        if (outcome.Result == TCopyResult::copied) {
            ++report.Copied;
            entry.Copied = true;
            entry.Size = outcome.Size;
            entry.Crc = outcome.Crc;
            entry.Time = outcome.Time;
            entry.Attributes = outcome.Attributes;
        } else {
            entry.Size = item.Size;
            report.Failures.push_back({item.Source, outcome.Reason});
        }
        listing.Files.push_back(std::move(entry));
    }
    if (!started) {
        // Nothing was handed over: no set, and nothing that failed.
        report.Complete = !monitor.Stopped;
        return;
    }
    if (monitor.Stopped)
        return;
    listing.Complete = report.Failures.empty();
    const bool listed = WriteBackupListing(set, core::formatBackupListing(listing));
    if (!listed) {
        report.Failures.push_back(
            {set + "\\" + core::kBackupListingName,
             "the set's listing could not be written: " + platform::systemErrorText(GetLastError())});
        // A set without any listing would pass for one made before sets carried one, and so for a
        // complete set: what cannot be marked goes.
        if (!marked)
            RemoveBackupSet(set);
    }
    report.Complete = listed && listing.Complete;
}

// Records a backup that ended: each failed copy on a line of its own in the activity log, and only for
// a complete set "LastBackup", the line "executed" and the rotation that the new set allows.
void record(core::TDateTime now, TRegistryEnhanced& Reg, const TRunnerSettings& Settings,
            TBackupReport& report)
{
    const std::string stamp = platform::dateTimeText(now);
    for (const TBackupFailure& failure : report.Failures)
        WriteActivityLog(stamp + " : Tollivandrian Autobackup could not copy " + failure.Source + " (" +
                         failure.Reason + ")");
    if (!report.Complete) {
        WriteActivityLog(stamp +
                         " : Tollivandrian Autobackup incomplete: " + std::to_string(report.Failures.size()) +
                         " file(s) not copied, " + std::to_string(report.Copied) + " copied into " +
                         report.Set + "; no older set was removed");
        return;
    }
    Reg.RootKey = hkLocalMachine;
    Reg.Key = kBackupKey;
    Reg.WriteValue(valueName::kLastBackup,
                   core::Variant::integer(static_cast<std::int32_t>(core::packDosDateTime(now))));
    // The same instant as "LastBackup", not a second reading of the clock.
    WriteActivityLog(stamp + " : Tollivandrian Autobackup executed!");
    report.Recorded = true;
    RotateBackupSets(Settings.Dir, Settings.Sets, report.Set);
}

std::string backupAt(core::TDateTime now, TRegistryEnhanced& Reg, const TRunnerSettings& Settings,
                     const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor)
{
    TBackupMonitor own;
    TBackupMonitor& monitor = Monitor ? *Monitor : own;
    monitor.Report = TBackupReport{};
    monitor.FolderMade.clear();

    std::string set;
    if (!Monitor) {
        // A logon rotates before it copies, but never gives up its last complete set before the new
        // one is complete: that one goes after it, when Sets asks for none.
        RotateBackupSets(Settings.Dir, Settings.Sets, {}, true);
        set = NextBackupSet(Settings.Dir);
    } else {
        // A backup started by hand rotates only once its set is complete, so that a stop or a failure
        // costs only the new set.
        set = NextBackupSet(Settings.Dir);
        // With every two-digit name taken, the new name would be one the rotation never finds: the old
        // sets go first then, as at a logon.
        if (core::nameOf(set).size() > std::string_view(core::kBackupSetMask).size()) {
            RotateBackupSets(Settings.Dir, Settings.Sets, {}, true);
            set = NextBackupSet(Settings.Dir);
        }
    }
    planBackup(set, Settings, monitor);
    monitor.Report.Set = set;
    if (Monitor && monitor.CheckFreeSpace) {
        const std::uint64_t needed = bytesNeeded(monitor.Items);
        const std::optional<std::uint64_t> free = freeSpaceOf(core::backupRootWithSlash(Settings.Dir));
        if (free && *free < needed) {
            monitor.Report.NoRoom = true;
            monitor.Report.Needed = needed;
            monitor.Report.Free = *free;
            return set;
        }
    }
    copyInto(set, ProcessMessages, monitor);
    if (monitor.Stopped)
        return set;
    record(now, Reg, Settings, monitor.Report);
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

TBackupPlan PlanNextBackup(const TRunnerSettings& Settings, const std::function<bool()>& KeepGoing)
{
    TBackupPlan plan;
    plan.Set = NextBackupSet(Settings.Dir);
    TBackupMonitor counter;
    counter.Counting = true;
    if (KeepGoing)
        counter.BeforeCopy = [&](const std::string&, const std::string&) { return KeepGoing(); };
    for (const Collector& collector : kCollectors) {
        if (Settings.*collector.enabled != 1)
            continue;
        const std::size_t before = counter.Planned;
        collector.run(plan.Set, Settings, nullptr, &counter);
        if (counter.Stopped)
            break;
        if (counter.Planned == before)
            plan.EmptyCollectors.push_back(collector.name);
    }
    plan.Stopped = counter.Stopped;
    std::vector<std::string> destinations;
    destinations.reserve(counter.Items.size());
    for (const TBackupItem& item : counter.Items)
        destinations.push_back(item.Destination);
    destinations = core::distinctDestinations(destinations);
    for (std::size_t i = 0; i < counter.Items.size(); ++i) {
        TBackupItem& item = counter.Items[i];
        item.Destination = std::move(destinations[i]);
        if (!item.IsFile)
            continue;
        plan.Bytes += item.Size;
        if (core::compareTextAscii(core::nameOf(item.Destination), core::nameOf(item.Source)) != 0)
            plan.Renamed.push_back(item);
        plan.Files.push_back(std::move(item));
    }
    plan.Needed = bytesNeeded(plan.Files);
    plan.Free = freeSpaceOf(core::backupRootWithSlash(Settings.Dir));
    return plan;
}
