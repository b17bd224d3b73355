#pragma once

#include "core/CrcList.h"
#include "logon/CRCCheck.h"
#include "shared/RegistryEnhanced.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

// Where the checksum list lies: the folder part of the configuration program's
// path (up to and including its last backslash or colon) and "CrcList.Dat".
std::string crcListPath(const std::string& configProgram);
// The list beside the configuration program that "Exe" names; nothing when that value is missing or no text.
std::optional<std::string> registeredCrcListPath(TRegistryEnhanced& Reg);

// The list file's text, or nothing when it cannot be opened or read. It is
// opened without sharing, so a list another program holds open cannot be read.
std::optional<std::string> loadCrcListText(const std::string& path);

// Sums `path` with `crc` as the check sums a listed file: the file mode that leaves out the first
// byte, Identifier 0. False when the file could not be read or `onChunk` stopped the sum; crc.FileCRC
// is then 0, which is what the check compares for such a file.
bool sumListedFile(TCRCCheck& crc, const std::string& path, const CRCChunkObserver& onChunk = {});

// What the check found for one listed file.
enum class CrcFileStatus {
    unchanged,  // read, and its checksum text is the stored one
    changed,    // read, and its checksum text differs
    unreadable, // missing, a folder, or it could not be opened or read
};

struct CrcEntryCheck {
    std::string path;         // as split from the line, empty for a line without a separator
    std::string storedText;   // the text after the separator
    std::string computedText; // formatCrcText of the component's result: all zeros when unreadable
    CrcFileStatus status = CrcFileStatus::unreadable;

    // Velmar warns about the entry: its computed text differs from the stored one. An
    // unreadable file is reported unless the stored text is that of a checksum of 0.
    bool reported() const { return computedText != storedText; }
};

enum class CrcListState {
    read,       // the entries below are the list's lines
    missing,    // no file at the list's path (or a folder)
    unreadable, // the file is there but cannot be opened unshared or read: no entries
};

struct CrcListCheck {
    CrcListState list = CrcListState::missing;
    // One per line of the list, in file order; when stopped, those finished before the stop.
    std::vector<CrcEntryCheck> entries;
    bool stopped = false;
};

struct CrcCheckProgress {
    std::size_t filesDone = 0;
    std::size_t filesTotal = 0;
    // Bytes read of all listed files, never more than the total: their sizes when the check began.
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
};
// Told after every chunk read and after every file, in that order, each time with the totals; the
// totals are looked up while the first files are read, and reports due before they are known are told
// as soon as they are. Returning false stops the check; the result then keeps the entries finished
// before the report that stopped it.
using CrcCheckObserver = std::function<bool(const CrcCheckProgress&)>;

// The check of the list at `listPath`, as Velmar makes it at a logon: the list read unshared,
// split into lines and entries by core/CrcList, each file summed by `crc` in the file mode that
// leaves out the first byte, with Identifier 0. Touches nothing but `crc` and the files, so a
// caller may run it on a worker thread with a component of its own.
CrcListCheck checkCrcList(const std::string& listPath, TCRCCheck& crc, const CrcCheckObserver& observer = {});

// The same check over entries already split from a list (the configuration program checks the
// entries it shows, edited or not yet written). The result's `list` is CrcListState::read.
// `stop` ends the check at once, at any point, also while a file is opened or the totals are looked
// up on a path that answers slowly (such a call is left to end on its own): the result is then
// stopped and keeps the entries finished before it.
CrcListCheck checkCrcEntries(std::vector<core::CrcListEntry> entries, TCRCCheck& crc,
                             const CrcCheckObserver& observer = {}, std::stop_token stop = {});

// The one writer of the list, for qxtool and the configuration program: each entry formatted by
// core::formatCrcListEntry, in the given order, written through a temporary file and a replace
// (platform::writeAll), so a failure leaves the old list whole. Every path must be one that
// core::crcListPathProblem accepts. False on failure, with the system's error code as the last error.
bool writeCrcList(const std::string& listPath, std::span<const core::CrcListEntry> entries);

// Compares every file of the checksum list beside the configuration program
// (HKEY_LOCAL_MACHINE "Software\Vondrel\Qornex" value "exe") with its stored
// checksum text, logging " crc has changed!" for each one that differs.
// Returns the changed paths in file order, or nothing when no check took place
// (no string value "exe", or no list file). A list that cannot be read has no entries.
std::optional<std::vector<std::string>> CheckCRCList(TRegistryEnhanced& Reg, TCRCCheck& VondrelCRC);
