/*
 * Writes, refreshes and verifies the checksum list whose path resolveListPath finds. Writing and
 * refreshing work alike: listedCrc tests and sums each file and collects problems instead of
 * stopping, and writeList runs only when none were collected. Verifying calls the logon check
 * itself and prints what it reports.
 */
#include "tools/ListCommands.h"

#include "core/CrcList.h"
#include "core/SettingsKeys.h"
#include "logon/CRCCheck.h"
#include "logon/CrcListCheck.h"
#include "platform/FileIO.h"
#include "platform/Files.h"
#include "platform/Handles.h"
#include "platform/SystemError.h"
#include "shared/RegistryEnhanced.h"
#include "tools/ToolErrors.h"

#include <cstdio>
#include <cstring>

namespace qxtool {

namespace {

// Why a file cannot go into the list, or nothing when it can.
std::optional<std::string> unlistableReason(const std::string& path)
{
    if (auto problem = core::crcListPathProblem(path))
        return problem;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return platform::systemErrorText(GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return "it is a folder";
    // Opening the file for reading proves more than its attributes do. Sharing read and write lets
    // the test pass on a file another program is writing, if that program shares it; the handle
    // closes on return, before the file is summed.
    platform::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file)
        return platform::systemErrorText(GetLastError());
    return std::nullopt;
}

// The checksum of a file that must be listable, as the check computes it; adds a problem line
// otherwise.
std::uint32_t listedCrc(const std::string& path, std::vector<std::string>& problems)
{
    // The 0 returned for an unlistable file is only a filler: both callers refuse to write once
    // `problems` holds a line, so it never reaches a list.
    if (auto reason = unlistableReason(path)) {
        problems.push_back(path + ": " + *reason);
        return 0;
    }
    TCRCCheck crc;
    if (!sumListedFile(crc, path))
        problems.push_back(path + ": could not be read");
    return static_cast<std::uint32_t>(crc.FileCRC);
}

[[noreturn]] void failWith(const std::string& headline, const std::vector<std::string>& problems)
{
    std::string message = headline;
    for (const std::string& p : problems)
        message += "\n  " + p;
    throw Failure(message);
}

Failure noList(const std::string& listPath)
{
    return Failure("there is no checksum list at " + listPath +
                   " (write one with: qxtool list write FILE...)");
}

std::string readList(const std::string& listPath)
{
    // Tested apart from the reading, so that a missing list, or a folder in its place, gets the
    // hint on how to write one, and a failed read shows the system's reason.
    const DWORD attributes = GetFileAttributesA(listPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        throw noList(listPath);
    auto text = platform::readAll(listPath);
    if (!text)
        throw Failure("cannot read " + listPath + ": " + platform::systemErrorText(GetLastError()));
    return *text;
}

void writeList(const std::string& listPath, const std::vector<core::CrcListEntry>& entries)
{
    if (!writeCrcList(listPath, entries))
        throw Failure("cannot write " + listPath + ": " + platform::systemErrorText(GetLastError()) +
                      "; the list was not changed");
}

} // namespace

std::string resolveListPath(const std::optional<std::string>& explicitPath)
{
    // A given path is returned before the registry is opened, so --list works without a registered
    // configuration program.
    if (explicitPath)
        return *explicitPath;
    TRegistryEnhanced reg;
    const std::optional<std::string> registered = registeredCrcListPath(reg);
    if (!registered)
        throw Failure(std::string("no configuration program is registered (HKEY_LOCAL_MACHINE\\") +
                      kQornexKey + " value \"" + valueName::kExe +
                      "\"), so the list's place is unknown; name it with --list PATH");
    return *registered;
}

void listWrite(const std::string& listPath, const std::vector<std::string>& files)
{
    std::vector<std::string> paths;
    for (const std::string& file : files) {
        std::string path = platform::fullPath(file);
        bool seen = false;
        // Compared as full paths and without regard to case, so "a.txt" and "A.TXT" in one folder
        // make one entry, spelled as first given. The order of the arguments is kept.
        for (const std::string& p : paths)
            seen = seen || _stricmp(p.c_str(), path.c_str()) == 0;
        if (!seen)
            paths.push_back(std::move(path));
    }
    std::vector<std::string> problems;
    std::vector<core::CrcListEntry> entries;
    // Every file is summed before the problems are looked at, so one run names them all.
    for (const std::string& path : paths)
        entries.push_back({path, core::formatCrcText(listedCrc(path, problems))});
    if (!problems.empty())
        failWith("the list was not written; these files cannot be listed:", problems);
    writeList(listPath, entries);
    std::printf("wrote %s: %zu file(s)\n", listPath.c_str(), paths.size());
}

void listRefresh(const std::string& listPath)
{
    const core::StringList lines = core::splitTextLines(readList(listPath));
    std::vector<std::string> problems;
    std::vector<core::CrcListEntry> refreshed;
    int changed = 0, blank = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Blank lines are skipped but still advance `i`, so that i + 1 in the message below is the
        // line's place in the whole list.
        if (line.find_first_not_of(" \t") == std::string::npos) {
            ++blank;
            continue;
        }
        if (line.find(core::kCrcSeparator) == std::string::npos) {
            problems.push_back("line " + std::to_string(i + 1) + " has no separator: " + line);
            continue;
        }
        const core::CrcListEntry entry = core::splitCrcEntry(line);
        const std::string text = core::formatCrcText(listedCrc(entry.path, problems));
        // Compares texts, not numbers, so a stored text that differs in form alone also counts as
        // updated.
        if (text != entry.storedText)
            ++changed;
        refreshed.push_back({entry.path, text});
    }
    if (!problems.empty())
        failWith("the list was not refreshed; fix or remove these entries (or write a new list):", problems);
    writeList(listPath, refreshed);
    std::printf("refreshed %s: %zu file(s), %d checksum(s) updated", listPath.c_str(), refreshed.size(),
                changed);
    if (blank > 0)
        std::printf(", %d blank line(s) dropped", blank);
    std::printf("\n");
}

int listVerify(const std::string& listPath)
{
    TCRCCheck crc;
    const CrcListCheck check = checkCrcList(listPath, crc);
    if (check.list == CrcListState::missing)
        throw noList(listPath);
    // Does not end the check: the totals line still follows and the result is 0, as for an
    // unchanged list, so only this message tells the two apart.
    if (check.list == CrcListState::unreadable)
        std::printf("%s cannot be opened now (another program may hold it open), so Velmar would check "
                    "no file either\n",
                    listPath.c_str());
    int changed = 0;
    for (std::size_t i = 0; i < check.entries.size(); ++i) {
        const CrcEntryCheck& entry = check.entries[i];
        if (!entry.reported())
            continue;
        ++changed;
        if (entry.path.empty())
            std::printf("changed: (line %zu names no file)\n", i + 1);
        else
            std::printf("changed: %s\n", entry.path.c_str());
    }
    std::printf("%d of %zu listed file(s) changed\n", changed, check.entries.size());
    return changed;
}

} // namespace qxtool
