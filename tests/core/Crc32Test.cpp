#include "core/Crc32.h"

#include <gtest/gtest.h>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#define QX_TEST_CPUID 1
#endif

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

using core::CrcPath;

static_assert(core::CRCTable[0] == 0);
static_assert(core::CRCTable[1] == 0x77073096u);
static_assert(core::CRCTable[255] == 0x2D02EF8Du);

const CrcPath kAllPaths[] = {CrcPath::Reference, CrcPath::SliceBy16, CrcPath::Clmul, CrcPath::WideClmul};
const CrcPath kFastPaths[] = {CrcPath::SliceBy16, CrcPath::Clmul, CrcPath::WideClmul};

const char* pathName(CrcPath path)
{
    switch (path) {
    case CrcPath::Reference:
        return "Reference";
    case CrcPath::SliceBy16:
        return "SliceBy16";
    case CrcPath::Clmul:
        return "Clmul";
    case CrcPath::WideClmul:
        return "WideClmul";
    }
    return "?";
}

std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(gen());
    return bytes;
}

// The register driven one bit at a time straight from the polynomial, without any table.
std::uint32_t bitwiseCrc(std::uint32_t reg, const std::uint8_t* p, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        reg ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1) ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
    }
    return reg;
}

// A heap block holding exactly `offset` filler bytes and then `bytes`, so that a path reading
// past the end runs into the sanitizer's red zone.
struct ExactBlock {
    std::vector<std::uint8_t> storage;
    const std::uint8_t* data;
    ExactBlock(const std::uint8_t* bytes, std::size_t size, std::size_t offset)
        : storage(offset + size, 0xA5), data(storage.data() + offset)
    {
        if (size)
            std::memcpy(storage.data() + offset, bytes, size);
    }
};

TEST(Crc32_Table, MatchesThePolynomialBitByBit)
{
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint8_t byte = static_cast<std::uint8_t>(n);
        EXPECT_EQ(core::CRCTable[n], bitwiseCrc(0, &byte, 1)) << "entry " << n;
    }
    auto bytes = randomBytes(4096, 7);
    EXPECT_EQ(core::crcUpdateReference(0xFFFFFFFFu, bytes.data(), bytes.size()),
              bitwiseCrc(0xFFFFFFFFu, bytes.data(), bytes.size()));
}

TEST(Crc32_UpdateCRC, ShiftsTheRegisterLogically)
{
    // A register with its top bit set must not drag ones in from the left.
    EXPECT_EQ(core::UpdateCRC(0x00, 0x80000000u), core::CRCTable[0] ^ 0x00800000u);
    EXPECT_EQ(core::UpdateCRC(0x01, 0xFFFFFF00u), core::CRCTable[1] ^ 0x00FFFFFFu);
    EXPECT_EQ(core::UpdateCRC(0xFF, 0x00000000u), core::CRCTable[255]);
}

TEST(Crc32_CheckValue, EveryPathGivesTheKnownSums)
{
    const char text[] = "123456789";
    for (CrcPath path : kAllPaths) {
        SCOPED_TRACE(pathName(path));
        std::uint32_t reg = core::crcUpdate(path, 0xFFFFFFFFu, text, 9);
        EXPECT_EQ(reg, 0x340BC6D9u);
        EXPECT_EQ(reg ^ 0xFFFFFFFFu, 0xCBF43926u);
    }
    EXPECT_EQ(core::crcUpdate(0xFFFFFFFFu, text, 9), 0x340BC6D9u);
    EXPECT_EQ(core::crcUpdate(0x12345678u, nullptr, 0), 0x12345678u);
}

// Every length up to 1 KiB at every offset within 16 bytes, with a different register each
// time: catches a wrong head or tail split, a lost or doubled block, a register folded in at
// the wrong place, and (under ASan) any read past the end.
TEST(Crc32_Paths, AgreeWithTheReferenceOnEveryShortLengthAndOffset)
{
    auto bytes = randomBytes(1024 + 16, 1);
    std::mt19937 gen(2);
    for (std::size_t offset = 0; offset < 16; ++offset)
        for (std::size_t size = 0; size <= 1024; ++size) {
            ExactBlock block(bytes.data() + offset, size, offset);
            std::uint32_t seed = gen();
            std::uint32_t expected = core::crcUpdateReference(seed, block.data, size);
            for (CrcPath path : kFastPaths) {
                std::uint32_t got = core::crcUpdate(path, seed, block.data, size);
                if (got != expected) {
                    FAIL() << pathName(path) << " offset " << offset << " size " << size << " seed " << seed
                           << ": " << got << " != " << expected;
                }
            }
        }
}

TEST(Crc32_Paths, AgreeWithTheReferenceOnLargeBuffers)
{
    const std::size_t sizes[] = {4096, 65536 + 15, (1u << 20) + 13};
    auto bytes = randomBytes((1u << 20) + 13, 3);
    for (std::size_t size : sizes) {
        std::uint32_t expected = core::crcUpdateReference(0xFFFFFFFFu, bytes.data(), size);
        for (std::size_t offset : {0u, 1u, 15u}) {
            SCOPED_TRACE(testing::Message() << "size " << size << " offset " << offset);
            ExactBlock block(bytes.data(), size, offset);
            for (CrcPath path : kFastPaths)
                EXPECT_EQ(core::crcUpdate(path, 0xFFFFFFFFu, block.data, size), expected) << pathName(path);
        }
    }
}

// The register goes in and comes out raw, so summing in pieces equals summing at once.
TEST(Crc32_Paths, PiecesChainThroughTheRegister)
{
    auto bytes = randomBytes(200000, 4);
    std::uint32_t whole = core::crcUpdateReference(0xFFFFFFFFu, bytes.data(), bytes.size());
    const std::size_t cuts[] = {1, 17, 150, 4096, 65536 + 3, 100001};
    for (CrcPath path : kAllPaths) {
        SCOPED_TRACE(pathName(path));
        std::uint32_t reg = 0xFFFFFFFFu;
        std::size_t at = 0;
        for (std::size_t cut : cuts) {
            reg = core::crcUpdate(path, reg, bytes.data() + at, cut - at);
            at = cut;
        }
        reg = core::crcUpdate(path, reg, bytes.data() + at, bytes.size() - at);
        EXPECT_EQ(reg, whole);
    }
}

// Runs of equal bytes give products with long zero stretches, which a wrongly placed
// fold constant can survive on random data but not here.
TEST(Crc32_Paths, AgreeOnUniformBuffers)
{
    for (std::uint8_t fill : {std::uint8_t(0x00), std::uint8_t(0xFF), std::uint8_t(0x80)})
        for (std::size_t size : {127u, 128u, 4097u}) {
            std::vector<std::uint8_t> bytes(size, fill);
            for (std::uint32_t seed : {0u, 0xFFFFFFFFu}) {
                std::uint32_t expected = core::crcUpdateReference(seed, bytes.data(), size);
                for (CrcPath path : kAllPaths)
                    EXPECT_EQ(core::crcUpdate(path, seed, bytes.data(), size), expected)
                        << pathName(path) << " fill " << int(fill) << " size " << size;
            }
        }
}

TEST(Crc32_Dispatch, ReferenceAndSliceAreAlwaysAvailable)
{
    EXPECT_TRUE(core::crcPathSupported(CrcPath::Reference));
    EXPECT_TRUE(core::crcPathSupported(CrcPath::SliceBy16));
    EXPECT_TRUE(core::crcPathSupported(core::crcFastestPath()));
    if (core::crcPathSupported(CrcPath::WideClmul)) {
        EXPECT_TRUE(core::crcPathSupported(CrcPath::Clmul));
        EXPECT_EQ(core::crcFastestPath(), CrcPath::WideClmul);
    } else if (core::crcPathSupported(CrcPath::Clmul)) {
        EXPECT_EQ(core::crcFastestPath(), CrcPath::Clmul);
    }
}

#ifdef QX_TEST_CPUID
// On x86 the fast path must be taken exactly when the CPU has the instructions; otherwise the
// path tests above would quietly compare the table path with itself.
TEST(Crc32_Dispatch, ClmulPathFollowsTheCpu)
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    ASSERT_TRUE(__get_cpuid(1, &eax, &ebx, &ecx, &edx));
    const bool cpuHasIt = (ecx & bit_PCLMUL) && (edx & bit_SSE2);
    EXPECT_EQ(core::crcPathSupported(CrcPath::Clmul), cpuHasIt);
}

// The 256-bit path needs AVX2 and VPCLMULQDQ, and a system that saves the 256-bit registers
// (OSXSAVE, and XCR0 with the SSE and AVX state bits); taken where one of them is missing, the
// program dies of an invalid instruction.
TEST(Crc32_Dispatch, WideClmulPathFollowsTheCpuAndTheSystem)
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    ASSERT_TRUE(__get_cpuid(1, &eax, &ebx, &ecx, &edx));
    const bool clmul = (ecx & bit_PCLMUL) && (edx & bit_SSE2);
    bool systemSavesYmm = false;
    if (ecx & bit_OSXSAVE) {
        unsigned xcr0Low = 0, xcr0High = 0;
        __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
        systemSavesYmm = (xcr0Low & 6) == 6;
    }
    bool wide = false;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
        wide = (ebx & bit_AVX2) && (ecx & bit_VPCLMULQDQ);
    EXPECT_EQ(core::crcPathSupported(CrcPath::WideClmul), clmul && systemSavesYmm && wide);
}
#endif

} // namespace
