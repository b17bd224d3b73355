/*
 * Answers the questions of a restore or check from listing entries, sizes and times that the
 * caller supplies. A file's place in the set passes isPlaceInSet before legacyOriginalPath or
 * restoreTarget builds a path from it, and both answer with an empty string when there is no
 * usable path, which callers must test for. Names are compared as the backup compares them,
 * through compareTextAscii.
 */
#include "core/BackupRestore.h"

#include "core/BackupPlan.h"
#include "core/Path.h"

#include <cstdio>

namespace core {

namespace {

// Two seconds in 100-nanosecond ticks: the coarsest last-write time a file system keeps.
constexpr std::uint64_t kTimeSlack = 20'000'000;

bool equalText(const std::string& a, const std::string& b)
{
    return compareTextAscii(a, b) == 0;
}

// The first name of a relative path and the rest after its backslash.
bool splitFirst(const std::string& path, std::string& first, std::string& rest)
{
    const std::size_t slash = path.find('\\');
    if (slash == std::string::npos)
        return false;
    first = path.substr(0, slash);
    rest = path.substr(slash + 1);
    return true;
}

// Takes C:\X and \\server\share forms. A third character of ? or . marks the Windows device
// prefixes and is refused, as is a .. between backslashes or at the end; a name that merely starts
// with two dots passes.
bool isFullPath(const std::string& path)
{
    const bool drive = path.size() >= 3 &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && path[2] == '\\';
    const bool share =
        path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '?' && path[2] != '.';
    return (drive || share) && path.find("\\..\\") == std::string::npos &&
           !(path.size() >= 3 && path.compare(path.size() - 3, 3, "\\..") == 0);
}

} // namespace

std::string legacyOriginalPath(const std::string& Stored, const std::string& SystemRoot,
                               const StringList& Alternates)
{
    std::string first, rest;
    if (!isPlaceInSet(Stored) || !splitFirst(Stored, first, rest))
        return {};
    const bool nested = rest.find('\\') != std::string::npos;
    const std::string windows = SystemRoot.empty() ? std::string() : withTrailingBackslash(SystemRoot);
    if (equalText(first, "Registry") || equalText(first, "PWL")) {
        if (nested || windows.empty())
            return {};
        return windows + rest;
    }
    if (equalText(first, "INI")) {
        if (windows.empty())
            return {};
        // INI\WIN.INI leads to the Windows folder itself and INI\System\X.INI to its System
        // folder; any other or deeper sub-folder gives no answer.
        std::string sub, name;
        if (!splitFirst(rest, sub, name))
            return windows + rest;
        if (!equalText(sub, "System") || name.find('\\') != std::string::npos)
            return {};
        return windows + "System\\" + name;
    }
    if (equalText(first, "DOS"))
        return nested ? std::string() : "C:\\" + rest;
    if (equalText(first, "Alternate") && !nested) {
        // Rebuilds the names the backup gave. With C:\A\x.ini and D:\x.ini listed, the places are
        // Alternate\x.ini and Alternate\x (2).ini, so the latter leads back to D:\x.ini.
        // distinctDestinations returns one name per input in the same order, so index i fits both
        // lists; a changed order of Alternates would change the answer.
        std::vector<std::string> destinations;
        destinations.reserve(Alternates.size());
        for (const std::string& path : Alternates)
            destinations.push_back("Alternate\\" + nameOf(path));
        destinations = distinctDestinations(destinations);
        for (std::size_t i = 0; i < destinations.size(); ++i)
            if (equalText(destinations[i], Stored))
                return Alternates[i];
    }
    return {};
}

RestoreCompare compareWithDisk(bool OnDisk, std::uint64_t DiskSize, std::uint64_t DiskTime,
                               std::uint64_t CopySize, std::uint64_t CopyTime)
{
    if (!OnDisk)
        return RestoreCompare::absent;
    // The slack is added on either side, not subtracted, because an unsigned time near 0 would
    // wrap. For a copy at 100,000,000 ticks, a disk time of 120,000,000 still counts as equal and
    // 120,000,001 as newer.
    if (DiskTime > CopyTime + kTimeSlack)
        return RestoreCompare::newerOnDisk;
    if (DiskTime + kTimeSlack < CopyTime)
        return RestoreCompare::olderOnDisk;
    // Reached only with times that agree; the content itself is not compared.
    return DiskSize == CopySize ? RestoreCompare::same : RestoreCompare::differs;
}

const char* restoreCompareText(RestoreCompare Compare)
{
    switch (Compare) {
    case RestoreCompare::absent:
        return "not on disk";
    case RestoreCompare::same:
        return "same";
    case RestoreCompare::newerOnDisk:
        return "newer on disk";
    case RestoreCompare::olderOnDisk:
        return "older on disk";
    case RestoreCompare::differs:
        return "differs";
    }
    // Reached only by a value outside the enumeration. Leaving out a default lets compilers warn
    // when a new enumerator has no text.
    return "";
}

bool isPlaceInSet(const std::string& Stored)
{
    // The colon rules out drives and also NTFS stream names; the slash is refused because Windows
    // takes it as a separator too, and the loop below splits at backslashes only.
    if (Stored.empty() || Stored.find_first_of(":/") != std::string::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = Stored.find('\\', start);
        const std::string name =
            Stored.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // A leading, doubled or trailing backslash shows up here as an empty name. A\..\B fails at
        // its second name.
        if (name.empty() || name == "." || name == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

std::string restoreTarget(const BackupListingEntry& File, const std::string& Folder)
{
    // Checked ahead of both branches, so a bad place refuses the file even when its original path
    // would do.
    if (!isPlaceInSet(File.Stored))
        return {};
    if (!Folder.empty())
        return withTrailingBackslash(Folder) + File.Stored;
    return isFullPath(File.Original) ? File.Original : std::string();
}

std::vector<std::size_t> chooseFiles(const std::vector<BackupListingEntry>& Files, const StringList& Names,
                                     StringList* Unmatched)
{
    std::vector<std::size_t> chosen;
    std::vector<bool> used(Names.size(), false);
    for (std::size_t i = 0; i < Files.size(); ++i) {
        bool take = Names.empty();
        // Goes on after a match, so that every name that fits is marked as used. Stopping early
        // would report the second of two names for one file as unmatched. One bare file name can
        // also choose several files in different folders of the set.
        for (std::size_t n = 0; n < Names.size(); ++n) {
            const std::string& name = Names[n];
            if (equalText(name, Files[i].Stored) || equalText(name, Files[i].Original) ||
                equalText(name, nameOf(Files[i].Stored))) {
                take = true;
                used[n] = true;
            }
        }
        if (take)
            chosen.push_back(i);
    }
    // Names are appended; whatever Unmatched already holds stays.
    if (Unmatched)
        for (std::size_t n = 0; n < Names.size(); ++n)
            if (!used[n])
                Unmatched->push_back(Names[n]);
    return chosen;
}

const char* setFileStateText(SetFileState State)
{
    switch (State) {
    case SetFileState::ok:
        return "OK";
    case SetFileState::damaged:
        return "Damaged";
    case SetFileState::missing:
        return "Missing";
    case SetFileState::unreadable:
        return "Unreadable";
    case SetFileState::notCopied:
        return "Not copied";
    case SetFileState::unlisted:
        return "No checksum";
    case SetFileState::originalChanged:
        return "Changed since";
    case SetFileState::originalMissing:
        return "Gone from disk";
    }
    return "";
}

bool isSetFault(SetFileState State)
{
    // A file without a checksum is not counted as a fault, since nothing was found against its
    // copy.
    return State == SetFileState::damaged || State == SetFileState::missing ||
           State == SetFileState::unreadable || State == SetFileState::notCopied;
}

SetTotals setTotals(const std::vector<BackupListingEntry>& Files)
{
    SetTotals totals;
    for (const BackupListingEntry& file : Files)
        if (file.Copied) {
            // An entry that failed to copy still carries the size of its original, which would
            // inflate the total.
            ++totals.Files;
            totals.Bytes += file.Size;
        }
    return totals;
}

std::string byteCountText(std::uint64_t Bytes)
{
    if (Bytes < 1024)
        return std::to_string(Bytes) + (Bytes == 1 ? " byte" : " bytes");
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(Bytes) / 1024.0;
    std::size_t unit = 0;
    // Stops at the last unit, so larger values simply grow in TB. 1536 bytes give 1.5 KB after no
    // pass, 3 MB takes one.
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    // The largest 64-bit count prints as 16777216.0 TB, well within the buffer.
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

} // namespace core
