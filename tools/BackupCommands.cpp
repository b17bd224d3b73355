/*
 * Turns the words of a backup subcommand into a console report, a restore or a removal, and an
 * exit code. The options are parsed and the words counted before the stored settings are loaded,
 * so a mistyped command line ends before any set is looked at. A command on one set finds it by
 * name first; checking and restoring then read its contents, and their results point back into
 * that file list by index. Restoring and removing print what they would do and stop there unless
 * --yes was given. Whatever ends a command early is thrown as UsageError or Failure.
 */
#include "tools/BackupCommands.h"

#include "core/BackupRestore.h"
#include "logon/AutoBackup.h"
#include "logon/BackupRestore.h"
#include "logon/Settings.h"
#include "platform/Files.h"
#include "shared/RegistryEnhanced.h"
#include "tools/ToolErrors.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace qxtool {

namespace {

// The words keep their order: for the commands on one set, words[0] is its name and any further
// words are files in it.
struct Options {
    std::vector<std::string> words;
    std::optional<std::string> to;
    bool yes = false;
    bool originals = false;
};

// An option missing from `allowed` falls through to the unknown-option branch, so "list --yes" is
// refused instead of ignored. For example, SET --to D:\Out -- --odd gives the words SET and --odd,
// with `to` set to D:\Out.
Options parseOptions(const std::vector<std::string>& args, const std::vector<std::string>& allowed)
{
    auto allows = [&](const std::string& option) {
        for (const std::string& a : allowed)
            if (a == option)
                return true;
        return false;
    };
    Options o;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& w = args[i];
        if (options && w == "--") {
            // From here on each argument is a plain word, which lets a file whose name begins with
            // two dashes be named.
            options = false;
        } else if (options && w == "--to" && allows(w)) {
            // The increment steps over the folder, so the loop does not also take it as a word. A
            // repeated --to keeps the last folder.
            if (++i >= args.size())
                throw UsageError("--to needs a folder");
            o.to = args[i];
        } else if (options && w == "--yes" && allows(w)) {
            o.yes = true;
        } else if (options && w == "--originals" && allows(w)) {
            o.originals = true;
        } else if (options && w.size() > 1 && w[0] == '-' && w[1] == '-') {
            // Only a double dash marks an option; a word such as -x is kept as a name.
            throw UsageError("unknown option " + w);
        } else {
            o.words.push_back(w);
        }
    }
    return o;
}

TRunnerSettings storedSettings()
{
    TRunnerSettings settings;
    TRegistryEnhanced Reg;
    LoadSettings(Reg, settings);
    return settings;
}

// Ticks are a FILETIME value in one number, split here into its low and high 32 bits. Zero or a
// failed conversion gives "-", so callers can print the result without a check.
std::string localTimeText(std::uint64_t ticks)
{
    FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}, local{};
    SYSTEMTIME t{};
    if (ticks == 0 || !FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t))
        return "-";
    // A four-digit year makes 19 characters, the width of the "Made" column in the list.
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

std::string sizeText(std::uint64_t bytes)
{
    return std::to_string(bytes) + " bytes";
}

// Throws instead of giving back nothing, so callers can use the set at once, and the message names
// the folder that was searched.
TBackupSetInfo setNamed(const TRunnerSettings& settings, const std::string& name)
{
    std::optional<TBackupSetInfo> set = FindBackupSet(settings.Dir, name);
    if (!set)
        throw Failure("there is no backup set \"" + name + "\" in " +
                      core::backupRootWithSlash(settings.Dir));
    return std::move(*set);
}

// A set without a listing can still be read, with Listed false in the result; verify relies on
// that for its closing remark.
TBackupSetContents contentsOf(const TRunnerSettings& settings, const TBackupSetInfo& set)
{
    std::optional<TBackupSetContents> contents =
        ReadBackupSet(set.Path, settings.SystemRoot, settings.AlternateFiles);
    if (!contents)
        throw Failure("the set " + set.Name + " cannot be read: its listing is damaged");
    return std::move(*contents);
}

// The verdict on the space is only in the text: the exit code is 0 even when the set does not fit.
int plan(const TRunnerSettings& settings)
{
    const TBackupPlan p = PlanNextBackup(settings);
    std::printf("The next backup copies into %s:\n", p.Set.c_str());
    for (const TBackupItem& item : p.Files)
        std::printf("%14llu  %s\n", static_cast<unsigned long long>(item.Size), item.Source.c_str());
    std::printf("%zu file(s), %s (%s)\n", p.Files.size(), sizeText(p.Bytes).c_str(),
                core::byteCountText(p.Bytes).c_str());
    // Free is empty when the free space could not be read, and then no verdict is printed. An
    // exact match counts as fitting.
    if (p.Free)
        std::printf("The set needs %s on disk; %s are free: %s.\n", core::byteCountText(p.Needed).c_str(),
                    core::byteCountText(*p.Free).c_str(),
                    *p.Free >= p.Needed ? "it fits" : "IT DOES NOT FIT");
    else
        std::printf("The set needs %s on disk; the free space of the backup folder cannot be read.\n",
                    core::byteCountText(p.Needed).c_str());
    for (const std::string& name : p.EmptyCollectors)
        std::printf("Finds nothing: %s\n", name.c_str());
    // Cuts the set's folder and the separator off the destination: with the set D:\B\1 (6
    // characters), D:\B\1\a.txt is cut at 7 and leaves a.txt. The std::min keeps the position
    // within the string, because substr throws beyond its end.
    for (const TBackupItem& item : p.Renamed)
        std::printf("Name clash mended: %s goes in as %s\n", item.Source.c_str(),
                    item.Destination.substr(std::min(p.Set.size() + 1, item.Destination.size())).c_str());
    return 0;
}

int list(const TRunnerSettings& settings)
{
    const std::vector<TBackupSetInfo> sets = ListBackupSets(settings.Dir);
    // Having no sets is an answer and not a failure, hence exit code 0.
    if (sets.empty()) {
        std::printf("No backup sets in %s\n", core::backupRootWithSlash(settings.Dir).c_str());
        return 0;
    }
    std::printf("%-10s %-19s  %-10s %7s  %s\n", "Set", "Made", "State", "Files", "Size");
    // Complete is looked at only for a listed set; without a listing the state is "no listing"
    // whatever Complete holds.
    for (const TBackupSetInfo& set : sets)
        std::printf("%-10s %-19s  %-10s %7zu  %s\n", set.Name.c_str(), localTimeText(set.Made).c_str(),
                    !set.Listed    ? "no listing"
                    : set.Complete ? "complete"
                                   : "incomplete",
                    set.Files, core::byteCountText(set.Bytes).c_str());
    return 0;
}

// Prints a line only for files that are not sound, then the totals. Reading words[0] relies on
// expectWords having run first.
int verify(const TRunnerSettings& settings, const Options& o)
{
    const TBackupSetInfo set = setNamed(settings, o.words[0]);
    const TBackupSetContents contents = contentsOf(settings, set);
    const TVerifyReport report = VerifyBackupSet(set.Path, contents, o.originals);
    std::size_t sound = 0;
    for (const TVerifyResult& result : report.Files) {
        if (result.State == core::SetFileState::ok) {
            ++sound;
            continue;
        }
        // result.File is an index into contents.Files, so the report must be read against the same
        // contents it was made from.
        const core::BackupListingEntry& file = contents.Files[result.File];
        std::printf("%-14s %s%s%s\n", core::setFileStateText(result.State), file.Stored.c_str(),
                    result.Detail.empty() ? "" : "  ", result.Detail.c_str());
    }
    std::printf("%s: %zu file(s) checked, %zu sound, %zu fault(s) in the set", set.Name.c_str(),
                report.Files.size(), sound, report.Faults);
    if (o.originals)
        std::printf(", %zu changed or gone since", report.Changed);
    std::printf("%s\n",
                contents.Listed ? "" : " (a set without a listing: only the presence of each file is known)");
    return report.Faults > 0 || report.Changed > 0 ? 1 : 0;
}

// The preview always comes first, and the write then works on the very items it showed.
int restore(const TRunnerSettings& settings, const Options& o)
{
    const TBackupSetInfo set = setNamed(settings, o.words[0]);
    const TBackupSetContents contents = contentsOf(settings, set);
    const core::StringList names(o.words.begin() + 1, o.words.end());
    core::StringList unmatched;
    const std::vector<std::size_t> chosen = core::chooseFiles(contents.Files, names, &unmatched);
    // One unknown name stops the whole restore before the preview, and the message lists all of
    // the unknown names together.
    if (!unmatched.empty()) {
        std::string message = "not in the set " + set.Name + ":";
        for (const std::string& name : unmatched)
            message += "\n  " + name;
        throw Failure(message);
    }
    // An empty folder stands for the original places; a given one is made a full path, so the
    // preview shows where the files would really go.
    const std::string folder = o.to ? platform::fullPath(*o.to) : std::string();
    const std::vector<TRestoreItem> items = PreviewRestore(set.Path, contents, chosen, folder);
    std::size_t restorable = 0;
    std::printf("Restore of %s %s:\n", set.Name.c_str(),
                folder.empty() ? "to the original places" : ("to " + folder).c_str());
    for (const TRestoreItem& item : items) {
        // An item may have no target, so its stored name is shown instead.
        const std::string target = item.Target.empty() ? contents.Files[item.File].Stored : item.Target;
        if (!item.Problem.empty()) {
            std::printf("  cannot      %s: %s\n", target.c_str(), item.Problem.c_str());
            continue;
        }
        ++restorable;
        std::printf("  %-13s %s  (copy %llu bytes, %s", core::restoreCompareText(item.Compare),
                    target.c_str(), static_cast<unsigned long long>(item.CopySize),
                    localTimeText(item.CopyTime).c_str());
        if (item.OnDisk)
            std::printf("; on disk %llu bytes, %s", static_cast<unsigned long long>(item.DiskSize),
                        localTimeText(item.DiskTime).c_str());
        std::printf(")\n");
    }
    if (!o.yes) {
        std::printf("Nothing was written. Run again with --yes to restore %zu file(s).\n", restorable);
        // The preview already signals trouble: with 5 items of which 1 has a problem, it offers to
        // restore 4 and returns 1.
        return restorable == items.size() ? 0 : 1;
    }
    // The items with a problem are passed along too; the report counts what was left out as
    // Skipped, and that alone makes the exit code 1.
    const TRestoreReport report = RestoreFiles(items);
    for (const TRestoreFailure& failure : report.Failures)
        std::printf("  failed      %s: %s\n", failure.Target.c_str(), failure.Reason.c_str());
    std::printf("%zu file(s) restored, %zu failed, %zu could not be restored.\n", report.Restored,
                report.Failures.size(), report.Skipped);
    return report.Failures.empty() && report.Skipped == 0 ? 0 : 1;
}

int remove(const TRunnerSettings& settings, const Options& o)
{
    const TBackupSetInfo set = setNamed(settings, o.words[0]);
    std::printf("%s (%s, %zu file(s), %s)\n", set.Path.c_str(), localTimeText(set.Made).c_str(), set.Files,
                core::byteCountText(set.Bytes).c_str());
    if (!o.yes) {
        std::printf("Nothing was removed. Run again with --yes to remove this set.\n");
        return 0;
    }
    // The set is deleted by root folder and name, not by its path. On failure part of it may
    // already be gone, hence "entirely" in the message.
    if (!DeleteBackupSet(settings.Dir, set.Name))
        throw Failure("the set " + set.Name + " could not be removed entirely");
    std::printf("Removed.\n");
    return 0;
}

// Both bounds are inclusive. `form` is the rest of the usage line after "qxtool backup".
void expectWords(const Options& o, std::size_t least, std::size_t most, const char* form)
{
    if (o.words.size() < least || o.words.size() > most)
        throw UsageError(std::string("usage: qxtool backup ") + form);
}

} // namespace

int backupCommand(const std::string& Sub, const std::vector<std::string>& Args)
{
    if (Sub == "plan") {
        // With no option allowed, anything that starts with two dashes is refused, apart from the
        // bare "--".
        expectWords(parseOptions(Args, {}), 0, 0, "plan");
        return plan(storedSettings());
    }
    if (Sub == "list") {
        expectWords(parseOptions(Args, {}), 0, 0, "list");
        return list(storedSettings());
    }
    if (Sub == "verify") {
        const Options o = parseOptions(Args, {"--originals"});
        expectWords(o, 1, 1, "verify SET [--originals]");
        return verify(storedSettings(), o);
    }
    if (Sub == "restore") {
        const Options o = parseOptions(Args, {"--to", "--yes"});
        // SIZE_MAX leaves the number of file names open; only the set is required.
        expectWords(o, 1, SIZE_MAX, "restore SET [--to FOLDER] [--yes] [FILE...]");
        return restore(storedSettings(), o);
    }
    if (Sub == "delete") {
        const Options o = parseOptions(Args, {"--yes"});
        expectWords(o, 1, 1, "delete SET [--yes]");
        return remove(storedSettings(), o);
    }
    throw UsageError("unknown subcommand \"backup " + Sub + "\"");
}

} // namespace qxtool
