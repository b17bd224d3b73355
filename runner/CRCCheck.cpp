#include "runner/CRCCheck.h"

#include "core/Crc32.h"
#include "platform/Handles.h"

#include <algorithm>
#include <memory>

namespace {

constexpr std::uint32_t kPreset = 0xFFFFFFFFu;

// Leading bytes that the file modes leave out.
constexpr std::uint64_t kAnyfileSkip = 1;
constexpr std::uint64_t kExefileSkip = 150;

// The register of a file mode, or nullopt when the file cannot be opened or read.
std::optional<std::uint32_t> sumFile(const std::string& name, std::uint64_t skip,
                                     const CRCChunkObserver& onChunk)
{
    platform::FileHandle file(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        return std::nullopt;
    return sumFileRange(file.get(), directoryFileSize(name), skip, kPreset, onChunk);
}

} // namespace

std::uint64_t directoryFileSize(const std::string& name)
{
    WIN32_FIND_DATAA entry{};
    platform::FindHandle search(FindFirstFileA(name.c_str(), &entry));
    if (!search)
        return 0;
    return std::uint64_t(entry.nFileSizeHigh) << 32 | entry.nFileSizeLow;
}

std::optional<std::uint32_t> sumFileRange(HANDLE file, std::uint64_t size, std::uint64_t skip,
                                          std::uint32_t reg, const CRCChunkObserver& onChunk)
{
    if (size <= skip)
        return reg;
    // One buffer per thread, kept for the thread's life: under Wine a fresh 1 MiB block for every
    // file costs several times the read itself (every page of it faults in again), and a check runs
    // through many files.
    thread_local const std::unique_ptr<std::uint8_t[]> buffer =
        std::make_unique_for_overwrite<std::uint8_t[]>(TCRCCheck::kChunkSize);
    const std::size_t bufferSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, TCRCCheck::kChunkSize));

    std::uint64_t offset = 0;
    while (offset < size) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::uint64_t>(size - offset, bufferSize));
        DWORD got = 0;
        if (!ReadFile(file, buffer.get(), wanted, &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break;
        const std::uint64_t end = offset + got;
        if (end > skip) {
            const std::size_t from = static_cast<std::size_t>(std::max(skip, offset) - offset);
            reg = core::crcUpdate(reg, buffer.get() + from, got - from);
        }
        offset = end;
        if (onChunk && !onChunk(offset))
            return std::nullopt;
    }
    return reg;
}

void TCRCCheck::CalculateCRC()
{
    CalculateCRC(CRCChunkObserver());
}

bool TCRCCheck::CalculateCRC(const CRCChunkObserver& onChunk)
{
    FileCRC = 0;
    std::optional<std::uint32_t> reg;
    switch (CRCType) {
    case crcString:
        reg = core::crcUpdate(kPreset, Filename.data(), Filename.size());
        break;
    case crcAnyfile:
        reg = sumFile(Filename, kAnyfileSkip, onChunk);
        break;
    case crcExefile:
        reg = sumFile(Filename, kExefileSkip, onChunk);
        break;
    }
    if (reg)
        FileCRC = static_cast<std::int32_t>(*reg ^ static_cast<std::uint32_t>(Identifier));
    return reg.has_value();
}

void TCRCCheck::Clear()
{
    Filename.clear();
    FileCRC = 0;
    CRCType = crcAnyfile;
}

std::uint32_t TCRCCheck::UpdateCRC(std::uint8_t value, std::uint32_t reg)
{
    return core::UpdateCRC(value, reg);
}
