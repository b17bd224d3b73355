#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// What CalculateCRC sums: a file less its first 150 bytes, the text in Filename, or a file less
// its first byte. Stored as one byte.
enum TCRCType : std::uint8_t { crcExefile, crcString, crcAnyfile };

// Called after every chunk of a file that is summed, with the bytes read from the file so far;
// returning false stops the sum.
using CRCChunkObserver = std::function<bool(std::uint64_t bytesRead)>;

// The checksum component: the bit-reflected CRC-32 of the IEEE 802.3 polynomial with the
// register preset to all ones and Identifier XORed in at the end in place of the usual
// inversion. The owner sets the four properties, calls CalculateCRC and reads FileCRC.
//
// The properties are plain fields, as on the designed component.
class TCRCCheck {
public:
    TCRCCheck() = default;

    // The 32 bits of the last result as a signed number; 0 when the file could not be read.
    std::int32_t FileCRC = 0;
    // The file to sum; in mode crcString the text that is summed.
    std::string Filename;
    std::int32_t Identifier = 0;
    TCRCType CRCType = crcAnyfile;

    // Sets FileCRC to the sum that CRCType selects. A file that cannot be opened or read gives 0,
    // whatever Identifier holds; a mode outside the three leaves FileCRC at 0.
    void CalculateCRC();
    // CalculateCRC, with `onChunk` told of each chunk of a file mode. True when the sum is complete;
    // false when the file could not be opened or read or `onChunk` stopped the sum, FileCRC then 0.
    bool CalculateCRC(const CRCChunkObserver& onChunk);

    // Empties Filename, sets FileCRC to 0 and the mode to crcAnyfile; Identifier is kept.
    void Clear();

    static std::uint32_t UpdateCRC(std::uint8_t value, std::uint32_t reg);

    // Files are read in steps of this many bytes through one buffer, so that memory does not grow
    // with the file and files beyond 4 GiB are summed like any other.
    static constexpr std::size_t kChunkSize = 1u << 20;
};

// The size in the file's directory entry (a search for `name` with all attributes), all 64 bits;
// 0 when the search finds nothing.
std::uint64_t directoryFileSize(const std::string& name);

// Reads `file` from its current position (the start, for a file just opened) and sums its bytes
// from offset `skip` up to offset `size` into `reg`. A file shorter than `size` (it shrank after
// its size was taken) contributes only the bytes there are; bytes beyond `size` (it grew) are left
// out. Returns nullopt when a read fails, for example on a region locked against reading, or when
// `onChunk` stops the sum.
std::optional<std::uint32_t> sumFileRange(HANDLE file, std::uint64_t size, std::uint64_t skip,
                                          std::uint32_t reg, const CRCChunkObserver& onChunk = {});
