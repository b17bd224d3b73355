#pragma once

#include "logon/BackupSets.h"
#include "logon/RunnerSettings.h"

#include <string>

// The collectors that fill one backup set. Each takes the set path (no
// trailing backslash), reads its sources from Settings and hands every
// selected entry to CopyToSet (with Monitor, when given); nothing is reported.

// Settings.SystemRoot + "\System.Dat" and "\User.Dat" into Set\Registry.
void BackupRegistryFiles(const std::string& Set, const TRunnerSettings& Settings,
                         const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor = nullptr);

// ".INI", ".CFG" and ".INF" entries of the Windows folder into Set\INI, and of
// its "System" folder into Set\INI\System.
void BackupConfigFiles(const std::string& Set, const TRunnerSettings& Settings,
                       const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor = nullptr);

// The entries of the Windows folder that the search mask "*.PWL" finds, into Set\PWL.
void BackupPasswordLists(const std::string& Set, const TRunnerSettings& Settings,
                         const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor = nullptr);

// The entries of "C:\" whose extension is not one of the excluded ones, into Set\DOS.
void BackupRootFiles(const std::string& Set, const TRunnerSettings& Settings,
                     const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor = nullptr);

// Every path of Settings.AlternateFiles, in list order, into Set\Alternate
// under its file name alone; of several paths with one name the first keeps
// it and each later one takes a numbered name beside it ("same (2).dat"), so
// that no copy replaces another.
void BackupAlternateFiles(const std::string& Set, const TRunnerSettings& Settings,
                          const TProcessMessages& ProcessMessages, TBackupMonitor* Monitor = nullptr);
