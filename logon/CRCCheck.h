#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class FileReadAhead;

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
    // CalculateCRC of the next file that `files` reads, which must be Filename in this mode: the same
    // result, with the file read ahead on another thread. A string mode takes nothing from `files`.
    bool CalculateCRC(FileReadAhead& files, const CRCChunkObserver& onChunk);

    // Empties Filename, sets FileCRC to 0 and the mode to crcAnyfile; Identifier is kept.
    void Clear();

    static std::uint32_t UpdateCRC(std::uint8_t value, std::uint32_t reg);

    // Files are read in steps of this many bytes through one buffer, so that memory does not grow
    // with the file and files beyond 4 GiB are summed like any other.
    static constexpr std::size_t kChunkSize = 1u << 20;

private:
    // Sets FileCRC from the mode; `sumOfFile` gives a file mode's register for the bytes it leaves out.
    bool calculate(const std::function<std::optional<std::uint32_t>(std::uint64_t skip)>& sumOfFile);
};

// The leading bytes that a file mode leaves out: 150 for crcExefile, 1 for crcAnyfile (0 otherwise).
std::uint64_t fileModeSkip(TCRCType mode);

// Reads a list of files, one after another, on a thread of its own while the caller sums what was
// read, so that reading and summing overlap. Each file is opened and read exactly as CalculateCRC
// reads it for a file mode that leaves out `skip` leading bytes: the same open, the size from its
// directory entry taken after the open, the same steps, the same outcome where the open or a read
// fails. The chunks pass through a ring of a few buffers of TCRCCheck::kChunkSize bytes, so memory
// stays fixed whatever the files. Where no thread can be started, the caller's thread reads each
// chunk when it is wanted.
//
// A stop (`stop`, or destroying the object) ends every wait of the caller at once. The threads end at
// their next step; one that is still inside a call to the system a moment later (a path on a server
// that answers slowly) is left to end on its own, holding only what it shares with no one, so that
// a stop never waits for a slow path.
class FileReadAhead {
public:
    // With `lookUpSizes`, a second thread looks up each file's size in its directory entry, in list
    // order, for the caller's totals, and the reader takes each file's size from there in place of its
    // own look after the open. Where that thread cannot start, the sizes are looked up at once.
    FileReadAhead(std::vector<std::string> paths, std::uint64_t skip, bool lookUpSizes = false,
                  std::stop_token stop = {});
    // With the size of each file already known to the caller (one for each path, in order), which the
    // reader takes in place of its own look; sizesKnown() holds from the start.
    FileReadAhead(std::vector<std::string> paths, std::uint64_t skip, std::vector<std::uint64_t> sizes,
                  std::stop_token stop = {});
    ~FileReadAhead();
    FileReadAhead(const FileReadAhead&) = delete;
    FileReadAhead& operator=(const FileReadAhead&) = delete;

    // The register of the next file summed from `reg`, as sumFileRange gives it, `onChunk` told of
    // each chunk; nullopt when it could not be opened or read, or `onChunk` stopped the sum. After a
    // stop, or past the last file, nothing more is read and every call gives nullopt.
    std::optional<std::uint32_t> sumNext(std::uint32_t reg, const CRCChunkObserver& onChunk = {});

    // With `lookUpSizes`: whether every size is known; sizeOf and totalSize answer only then.
    bool sizesKnown() const;
    // Waits until every size is known; false when the reading is stopped first.
    bool waitForSizes();
    std::uint64_t sizeOf(std::size_t file) const;
    std::uint64_t totalSize() const;

private:
    struct State;
    // Starts the reader and ties the reading to `stop`.
    void startReading(std::stop_token stop);

    std::shared_ptr<State> m_state;
    std::optional<std::stop_callback<std::function<void()>>> m_onStop;
};

// How a read-ahead looks up the sizes for its caller's totals: directoryFileSize, unless a test puts
// a slower lookup in its place (as a path on a server that answers slowly would be). Empty:
// directoryFileSize. Velmar's own check takes no totals and never calls it.
using FileSizeLookup = std::function<std::uint64_t(const std::string& name)>;
void setAheadSizeLookup(FileSizeLookup lookUp);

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
