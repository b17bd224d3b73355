/*
 * Works out a logon backup's schedule, names, rotation and file choice from values passed in, and
 * keeps no state between calls. A rotation sorts the sets by age, sets the incomplete ones apart
 * and then counts the surplus among the complete ones. Names, paths and extensions are matched
 * after folding a to z alone, so the result does not depend on a locale.
 */
#include "core/BackupPlan.h"

#include "core/DateTime.h"
#include "core/Path.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <iterator>
#include <unordered_set>
#include <string_view>

namespace core {

namespace {

constexpr long long kWeekMs = 7 * kMSecsPerDay;

char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

template <std::size_t N> bool isOneOf(const std::string& Ext, const std::array<std::string_view, N>& List)
{
    return std::find(List.begin(), List.end(), Ext) != List.end();
}

} // namespace

bool isBackupDue(std::int32_t Interval, double Now, double LastBackup)
{
    // Tested ahead of the clock check below, so that a clock set back cannot make code 0 due.
    if (Interval == 0)
        return false;

    // Whole milliseconds between the two stamps; the stamps themselves are
    // doubles whose sums carry rounding noise far below that.
    const long long elapsedMs = std::llround((Now - LastBackup) * static_cast<double>(kMSecsPerDay));
    // Less than half a millisecond backwards has already been rounded to 0 and does not count as a
    // clock set back.
    if (elapsedMs < 0)
        return true;

    switch (Interval) {
    case 1:
        return true;
    case 2:
        return decodeDate(Now).day != decodeDate(LastBackup).day;
    case 3:
        // Exactly 604,800,000 ms is not yet due; one millisecond more is.
        return elapsedMs > kWeekMs;
    case 4:
        return decodeDate(Now).month != decodeDate(LastBackup).month;
    default:
        return false;
    }
}

std::string backupSetName(int Number)
{
    std::string digits = std::to_string(Number);
    if (digits.size() == 1)
        digits.insert(digits.begin(), '0');
    return kBackupSetPrefix + digits;
}

std::string firstFreeSetName(const std::function<bool(const std::string&)>& Taken)
{
    int n = 0;
    // The lowest gap is filled: with 00 and 02 present the new set is 01. A set's number therefore
    // says nothing about its age. The INT_MAX bound keeps ++n from overflowing.
    while (n < INT_MAX && Taken(backupSetName(n)))
        ++n;
    return backupSetName(n);
}

std::string backupRootWithSlash(const std::string& Root)
{
    return withTrailingBackslash(Root.empty() ? std::string_view(kDefaultBackupRoot)
                                              : std::string_view(Root));
}

int compareTextAscii(const std::string& A, const std::string& B)
{
    const std::size_t n = std::min(A.size(), B.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so that bytes above 0x7F sort after the ASCII ones even where char
        // is signed.
        const auto a = static_cast<unsigned char>(upperAscii(A[i]));
        const auto b = static_cast<unsigned char>(upperAscii(B[i]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    if (A.size() == B.size())
        return 0;
    // A text that begins another sorts before it, which folderRemovalOrder relies on to tell a
    // folder from its sub-folders.
    return A.size() < B.size() ? -1 : 1;
}

void sortOldestFirst(std::vector<BackupSetEntry>& Entries)
{
    std::stable_sort(Entries.begin(), Entries.end(), [](const BackupSetEntry& a, const BackupSetEntry& b) {
        if (a.Stamp != b.Stamp)
            return a.Stamp < b.Stamp;
        return compareTextAscii(a.Name, b.Name) < 0;
    });
}

std::size_t setsToRemove(std::size_t Count, std::int32_t Sets)
{
    // Clamped before the cast: -1 as an unsigned count would be huge and keep every set.
    const std::size_t keep = Sets < 0 ? 0 : static_cast<std::size_t>(Sets);
    // Comparing first keeps the unsigned subtraction from wrapping. 5 sets with 3 to keep give 2
    // to remove.
    return keep < Count ? Count - keep : 0;
}

std::vector<BackupSetEntry> setsToRotateAway(std::vector<BackupSetEntry> Sets, std::int32_t Keep,
                                             bool KeepNewestComplete)
{
    sortOldestFirst(Sets);
    std::vector<BackupSetEntry> removed;
    std::vector<BackupSetEntry> complete;
    // Splitting after the sort leaves both lists oldest first, so the surplus is simply the front
    // of the complete list.
    for (BackupSetEntry& set : Sets)
        (set.Incomplete ? removed : complete).push_back(std::move(set));
    std::size_t surplus = setsToRemove(complete.size(), Keep);
    // With 3 complete sets and Keep 0 the surplus falls from 3 to 2 and the newest stays. The test
    // for more than 0 keeps an empty list from wrapping.
    if (KeepNewestComplete && surplus == complete.size() && surplus > 0)
        --surplus;
    removed.insert(removed.end(), std::make_move_iterator(complete.begin()),
                   std::make_move_iterator(complete.begin() + static_cast<std::ptrdiff_t>(surplus)));
    return removed;
}

std::vector<std::string> distinctDestinations(const std::vector<std::string>& Destinations)
{
    auto folded = [](std::string name) {
        for (char& c : name)
            c = upperAscii(c);
        return name;
    };
    // All names are gathered before any is changed, so that a new name cannot take one that a
    // later destination brings along. From x.ini, x.ini and x (2).ini the second becomes x (3).ini
    // and the third keeps its name.
    std::unordered_set<std::string> wanted;
    for (const std::string& destination : Destinations)
        wanted.insert(folded(destination));
    std::unordered_set<std::string> taken;
    std::vector<std::string> result;
    result.reserve(Destinations.size());
    for (const std::string& destination : Destinations) {
        if (taken.insert(folded(destination)).second) {
            result.push_back(destination);
            continue;
        }
        const std::string folder = folderOf(destination);
        const std::string name = nameOf(destination);
        // upperExtension only tells whether there is an extension; the text itself is cut from the
        // name, which keeps its case.
        const std::string ext = upperExtension(name).empty() ? std::string() : name.substr(name.rfind('.'));
        const std::string stem = name.substr(0, name.size() - ext.size());
        for (int n = 2;; ++n) {
            std::string candidate = folder + stem + " (" + std::to_string(n) + ")" + ext;
            const std::string key = folded(candidate);
            if (!wanted.contains(key) && taken.insert(key).second) {
                result.push_back(std::move(candidate));
                break;
            }
        }
    }
    return result;
}

StringList folderRemovalOrder(StringList Folders)
{
    std::stable_sort(Folders.begin(), Folders.end(),
                     [](const std::string& a, const std::string& b) { return compareTextAscii(a, b) < 0; });
    // Ascending order puts C:\S before C:\S\A; reversed, the sub-folder comes first and its parent
    // can be empty by its turn.
    std::reverse(Folders.begin(), Folders.end());
    return Folders;
}

std::string upperExtension(const std::string& Name)
{
    // Whichever of the three comes last decides: in C:\A.B\README it is the backslash, so the dot
    // in the folder name is not taken for an extension.
    const std::size_t dot = Name.find_last_of(".\\:");
    if (dot == std::string::npos || Name[dot] != '.')
        return {};
    std::string ext = Name.substr(dot);
    for (char& c : ext)
        c = upperAscii(c);
    return ext;
}

bool isConfigFileName(const std::string& Name)
{
    static constexpr std::array<std::string_view, 3> kConfig = {".INI", ".CFG", ".INF"};
    return isOneOf(upperExtension(Name), kConfig);
}

bool isRootFileKept(const std::string& Name)
{
    static constexpr std::array<std::string_view, 9> kExcluded = {".EXE", ".BAK", ".BIN", ".LOG", ".TXT",
                                                                  ".$$$", ".OLD", ".1ST", ".COM"};
    // The files that Windows itself holds open in the root of its drive while it runs: no program can
    // read them, and what they hold is made anew at each start. Copied, each would fail at every logon
    // and leave every set incomplete, so that no set would ever count and none would ever be rotated.
    static constexpr std::array<std::string_view, 4> kHeldBySystem = {"PAGEFILE.SYS", "HIBERFIL.SYS",
                                                                      "SWAPFILE.SYS", "DUMPSTACK.LOG.TMP"};
    std::string upper = Name;
    for (char& c : upper)
        c = upperAscii(c);
    // The held files need the test by full name because their extensions, .SYS and .TMP, are not
    // excluded: CONFIG.SYS is kept.
    return !isOneOf(upperExtension(Name), kExcluded) && !isOneOf(upper, kHeldBySystem);
}

} // namespace core
