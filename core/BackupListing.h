#pragma once

#include "core/SharedFiles.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The listing that every backup set carries in its own folder: which files the set holds, where each
// came from, and whether the set is complete. It is how two files of one name are both kept (the
// listing gives each copy its original path), how a set can be checked and restored, and how a set
// that was left incomplete is told from a complete one.
//
// The file is plain 8-bit text in lines ended by CR LF, fields separated by one TAB (no Windows
// name holds a TAB):
//
//   Qornex backup listing 1
//   state<TAB>complete                    or incomplete
//   file<TAB>ok<TAB>SIZE<TAB>TIME<TAB>CRC<TAB>STORED<TAB>ORIGINAL
//
// SIZE is the size in bytes in decimal; TIME the last-write time of the original in UTC as
// 2026-12-18T02:14:22.1234567Z; CRC the usual CRC-32 of the content (preset and final inversion, the
// checksum of zip and PNG) as 8 hex digits; STORED the path of the copy relative to the set folder;
// ORIGINAL the full path of the file that was copied, the rest of the line. A file that could not be
// copied is listed with "failed" in place of "ok" (its size and time as they were before the copy,
// its CRC 00000000), and the set is then incomplete. Lines of a kind a reader does not know are
// passed over, so that later versions can add some.
//
//   attributes<TAB>HEX
//
// follows the "file" line of an original that was read-only, hidden or a system file: its attributes
// of those three (Windows' own bits 1, 2 and 4) as 8 hex digits, for a restore to give back. The copy
// inside the set carries none of them, so that the set can be read, checked and removed as it is.
// Listings written before this line existed read as files without those attributes.
namespace core {

// The first line of a listing, before its version number.
inline constexpr std::string_view kBackupListingMagic = "Qornex backup listing ";
inline constexpr int kBackupListingVersion = 1;
// The attributes a listing keeps of an original: read-only, hidden and system, as Windows numbers them.
inline constexpr std::uint32_t kListingAttributes = 0x1 | 0x2 | 0x4;

struct BackupListingEntry {
    bool Copied = false;
    std::uint64_t Size = 0;
    // The original's last-write time: 100-nanosecond ticks since 1601-01-01 UTC.
    std::uint64_t Time = 0;
    std::uint32_t Crc = 0;
    std::string Stored;
    std::string Original;
    // The original's read-only, hidden and system attributes (kListingAttributes of Windows' bits).
    std::uint32_t Attributes = 0;

    bool operator==(const BackupListingEntry&) const = default;
};

struct BackupListing {
    bool Complete = false;
    std::vector<BackupListingEntry> Files;

    bool operator==(const BackupListing&) const = default;
};

// The listing as its file holds it.
std::string formatBackupListing(const BackupListing& Listing);

// The listing of a file's text; nullopt when the text is no listing (no version line, a version this
// reader does not know, or a "file" or "state" line it cannot read). A listing without a "state"
// line counts as incomplete: it was cut off before it was finished.
std::optional<BackupListing> parseBackupListing(std::string_view Text);

// Whether the listing that begins with Head (its first few hundred bytes are enough) marks its set
// complete; nullopt when Head does not begin a listing this reader knows.
std::optional<bool> backupListingComplete(std::string_view Head);

// A time as the listing writes it, and back; nullopt for a text that is no such time.
std::string listingTimeText(std::uint64_t Ticks);
std::optional<std::uint64_t> parseListingTime(std::string_view Text);

} // namespace core
