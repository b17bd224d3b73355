#include "core/Crc32.h"

#if defined(QX_X86) && defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define QX_CRC_CLMUL 1
#include <immintrin.h>
#endif

namespace core {
namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 16>;

// Entry [k][n]: the register after byte n followed by k zero bytes, starting from 0. A byte
// that has k more bytes of its 16-byte step behind it is looked up in table k.
constexpr Tables makeSliceTables()
{
    Tables tables{};
    tables[0] = CRCTable;
    for (int k = 1; k < 16; ++k)
        for (int n = 0; n < 256; ++n) {
            std::uint32_t prev = tables[k - 1][n];
            tables[k][n] = (prev >> 8) ^ CRCTable[prev & 0xFFu];
        }
    return tables;
}

constexpr Tables kSlice = makeSliceTables();

// Little-endian load from any alignment; compilers turn it into one load on x86.
inline std::uint32_t loadLe32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline std::uint32_t referenceBytes(std::uint32_t reg, const std::uint8_t* p, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
        reg = UpdateCRC(p[i], reg);
    return reg;
}

// One 16-byte step: the register is XORed into the first four bytes, then every byte
// contributes the table entry for the number of bytes that follow it.
inline std::uint32_t sliceStep(std::uint32_t reg, const std::uint8_t* p)
{
    std::uint32_t w0 = loadLe32(p) ^ reg;
    std::uint32_t w1 = loadLe32(p + 4);
    std::uint32_t w2 = loadLe32(p + 8);
    std::uint32_t w3 = loadLe32(p + 12);
    return kSlice[15][w0 & 0xFF] ^ kSlice[14][(w0 >> 8) & 0xFF] ^ kSlice[13][(w0 >> 16) & 0xFF] ^
           kSlice[12][w0 >> 24] ^ kSlice[11][w1 & 0xFF] ^ kSlice[10][(w1 >> 8) & 0xFF] ^
           kSlice[9][(w1 >> 16) & 0xFF] ^ kSlice[8][w1 >> 24] ^ kSlice[7][w2 & 0xFF] ^
           kSlice[6][(w2 >> 8) & 0xFF] ^ kSlice[5][(w2 >> 16) & 0xFF] ^ kSlice[4][w2 >> 24] ^
           kSlice[3][w3 & 0xFF] ^ kSlice[2][(w3 >> 8) & 0xFF] ^ kSlice[1][(w3 >> 16) & 0xFF] ^
           kSlice[0][w3 >> 24];
}

std::uint32_t sliceBy16(std::uint32_t reg, const std::uint8_t* p, std::size_t size)
{
    while (size >= 16) {
        reg = sliceStep(reg, p);
        p += 16;
        size -= 16;
    }
    return referenceBytes(reg, p, size);
}

#ifdef QX_CRC_CLMUL

// x^n mod P as the carry-less multiplier for a 64-bit half of a reflected 128-bit block: the
// 32 remainder bits reflected and moved up one place, so that the product, which comes out
// one place too low in reflected order, lands on the block's own bit positions.
constexpr std::uint64_t xPowerModP(unsigned n)
{
    std::uint32_t r = 0x80000000u; // x^0 in reflected order
    for (unsigned i = 0; i < n; ++i)
        r = (r & 1) ? (r >> 1) ^ kCrcPolynomial : r >> 1;
    return std::uint64_t(r) << 1;
}

// Moving a 128-bit block forward by `bits` bits: the low half (the earlier 64 message bits,
// of higher degree) is multiplied by x^(bits+32), the high half by x^(bits-32).
struct alignas(16) FoldKeys {
    std::uint64_t low, high;
};

constexpr FoldKeys foldKeys(unsigned bits)
{
    return {xPowerModP(bits + 32), xPowerModP(bits - 32)};
}

// kFold[n]: keys that move a block forward by n blocks of 128 bits.
constexpr int kMaxLanes = 8;
alignas(16) constexpr FoldKeys kFold[kMaxLanes + 1] = {
    {0, 0},
    foldKeys(128),
    foldKeys(2 * 128),
    foldKeys(3 * 128),
    foldKeys(4 * 128),
    foldKeys(5 * 128),
    foldKeys(6 * 128),
    foldKeys(7 * 128),
    foldKeys(8 * 128),
};

#define QX_CLMUL_TARGET __attribute__((target("pclmul,sse2")))

QX_CLMUL_TARGET inline __m128i loadKeys(int blocks)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(&kFold[blocks]));
}

// The block moved forward by the keys' distance, XORed with what lies there.
QX_CLMUL_TARGET inline __m128i fold(__m128i block, __m128i keys, __m128i there)
{
    __m128i low = _mm_clmulepi64_si128(block, keys, 0x00);
    __m128i high = _mm_clmulepi64_si128(block, keys, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, there), high);
}

QX_CLMUL_TARGET inline __m128i loadBlock(const std::uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The last whole blocks folded into `x` one by one, then the 128-bit remainder through the
// table, which reduces it modulo P, and the bytes after the last whole block.
QX_CLMUL_TARGET inline std::uint32_t finishBlocks(__m128i x, const std::uint8_t* p, std::size_t size)
{
    const __m128i keys1 = loadKeys(1);
    while (size >= 16) {
        x = fold(x, keys1, loadBlock(p));
        p += 16;
        size -= 16;
    }

    std::uint8_t last[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), x);
    return sliceBy16(sliceStep(0, last), p, size);
}

// Sums `size` bytes (at least 16 * Lanes) that start on a 16-byte boundary. Each lane carries
// every Lanes-th block; at the end the lanes are moved onto the last one and the last 128-bit
// remainder goes through finishBlocks.
template <int Lanes>
QX_CLMUL_TARGET std::uint32_t clmulLanes(std::uint32_t reg, const std::uint8_t* p, std::size_t size)
{
    constexpr std::size_t kStride = 16 * Lanes;
    __m128i acc[Lanes];
#pragma GCC unroll 8
    for (int i = 0; i < Lanes; ++i)
        acc[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    acc[0] = _mm_xor_si128(acc[0], _mm_cvtsi32_si128(int(reg)));
    p += kStride;
    size -= kStride;

    const __m128i keys = loadKeys(Lanes);
    while (size >= kStride) {
#pragma GCC unroll 8
        for (int i = 0; i < Lanes; ++i)
            acc[i] = fold(acc[i], keys, _mm_load_si128(reinterpret_cast<const __m128i*>(p + 16 * i)));
        p += kStride;
        size -= kStride;
    }

    __m128i x = acc[Lanes - 1];
#pragma GCC unroll 8
    for (int i = 0; i < Lanes - 1; ++i)
        x = fold(acc[i], loadKeys(Lanes - 1 - i), x);

    return finishBlocks(x, p, size);
}

// One PCLMULQDQ issues per cycle and its result comes 6-7 cycles later; a lane needs two
// per block plus two XORs, so at least five lanes keep the multiplier busy. The loop then
// runs at the multiplier's rate, 8 bytes per cycle; work added beside it (a table lane)
// competes for the same issue slots and was measured to slow it down.
#if defined(__x86_64__)
constexpr int kLanes = 8;
#else
// 32-bit code has eight vector registers: six lanes, the keys and one product. Four lanes
// leave the multiplier idle while each lane waits for its previous product.
constexpr int kLanes = 6;
#endif

std::uint32_t clmulUpdate(std::uint32_t reg, const std::uint8_t* p, std::size_t size)
{
    std::size_t head = (16 - (reinterpret_cast<std::uintptr_t>(p) & 15)) & 15;
    if (size < head + 16 * kLanes)
        return sliceBy16(reg, p, size);
    reg = referenceBytes(reg, p, head);
    return clmulLanes<kLanes>(reg, p + head, size - head);
}

bool detectClmul()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
}

// The 256-bit path: each vector holds two consecutive blocks, and both halves fold with the same
// keys. The compiler's "avx2" answer includes the system's saving of the 256-bit registers.
#define QX_WIDE_CLMUL_TARGET __attribute__((target("avx2,vpclmulqdq,pclmul,sse2")))

// Four lanes keep the multiplier busy (two were measured a quarter slower, three alike), and they
// fit the eight vector registers of 32-bit code with the keys and the two products of a fold, so
// nothing is spilt to the stack, whose 32-byte alignment Windows does not promise.
constexpr int kWideLanes = 4;

// kWideFold[n]: keys that move both blocks of a vector forward by n vectors of 256 bits.
struct alignas(32) WideKeys {
    FoldKeys half[2];
};

constexpr WideKeys wideKeys(unsigned vectors)
{
    return {{foldKeys(256 * vectors), foldKeys(256 * vectors)}};
}

alignas(32) constexpr WideKeys kWideFold[kWideLanes + 1] = {
    {}, wideKeys(1), wideKeys(2), wideKeys(3), wideKeys(4),
};

QX_WIDE_CLMUL_TARGET inline __m256i loadWideKeys(int vectors)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(&kWideFold[vectors]));
}

QX_WIDE_CLMUL_TARGET inline __m256i foldWide(__m256i vector, __m256i keys, __m256i there)
{
    __m256i low = _mm256_clmulepi64_epi128(vector, keys, 0x00);
    __m256i high = _mm256_clmulepi64_epi128(vector, keys, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(low, there), high);
}

QX_WIDE_CLMUL_TARGET inline __m256i loadWide(const std::uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// As clmulLanes, on vectors of two blocks: at the end the lanes are moved onto the last one, and
// its first block onto its second.
QX_WIDE_CLMUL_TARGET std::uint32_t wideClmulLanes(std::uint32_t reg, const std::uint8_t* p, std::size_t size)
{
    constexpr std::size_t kStride = 32 * kWideLanes;
    __m256i acc[kWideLanes];
#pragma GCC unroll 8
    for (int i = 0; i < kWideLanes; ++i)
        acc[i] = loadWide(p + 32 * i);
    acc[0] = _mm256_xor_si256(acc[0], _mm256_set_epi32(0, 0, 0, 0, 0, 0, 0, int(reg)));
    p += kStride;
    size -= kStride;

    const __m256i keys = loadWideKeys(kWideLanes);
    while (size >= kStride) {
#pragma GCC unroll 8
        for (int i = 0; i < kWideLanes; ++i)
            acc[i] = foldWide(acc[i], keys, loadWide(p + 32 * i));
        p += kStride;
        size -= kStride;
    }

    __m256i x = acc[kWideLanes - 1];
#pragma GCC unroll 8
    for (int i = 0; i < kWideLanes - 1; ++i)
        x = foldWide(acc[i], loadWideKeys(kWideLanes - 1 - i), x);
    const __m128i last = fold(_mm256_castsi256_si128(x), loadKeys(1), _mm256_extracti128_si256(x, 1));
    return finishBlocks(last, p, size);
}

std::uint32_t wideClmulUpdate(std::uint32_t reg, const std::uint8_t* p, std::size_t size)
{
    std::size_t head = (32 - (reinterpret_cast<std::uintptr_t>(p) & 31)) & 31;
    if (size < head + 32 * kWideLanes)
        return clmulUpdate(reg, p, size);
    reg = referenceBytes(reg, p, head);
    return wideClmulLanes(reg, p + head, size - head);
}

bool detectWideClmul()
{
    __builtin_cpu_init();
    return detectClmul() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
}

#endif // QX_CRC_CLMUL

} // namespace

bool crcPathSupported(CrcPath path)
{
    switch (path) {
    case CrcPath::Reference:
    case CrcPath::SliceBy16:
        return true;
    case CrcPath::Clmul:
#ifdef QX_CRC_CLMUL
    {
        static const bool supported = detectClmul();
        return supported;
    }
#else
        return false;
#endif
    case CrcPath::WideClmul:
#ifdef QX_CRC_CLMUL
    {
        static const bool supported = detectWideClmul();
        return supported;
    }
#else
        return false;
#endif
    }
    return false;
}

CrcPath crcFastestPath()
{
    if (crcPathSupported(CrcPath::WideClmul))
        return CrcPath::WideClmul;
    return crcPathSupported(CrcPath::Clmul) ? CrcPath::Clmul : CrcPath::SliceBy16;
}

std::uint32_t crcUpdateReference(std::uint32_t reg, const void* data, std::size_t size)
{
    return referenceBytes(reg, static_cast<const std::uint8_t*>(data), size);
}

std::uint32_t crcUpdate(CrcPath path, std::uint32_t reg, const void* data, std::size_t size)
{
    auto p = static_cast<const std::uint8_t*>(data);
    if (size == 0)
        return reg;
    if (!crcPathSupported(path))
        path = crcFastestPath();
    switch (path) {
    case CrcPath::Reference:
        return referenceBytes(reg, p, size);
    case CrcPath::SliceBy16:
        return sliceBy16(reg, p, size);
    case CrcPath::Clmul:
#ifdef QX_CRC_CLMUL
        return clmulUpdate(reg, p, size);
#else
        break;
#endif
    case CrcPath::WideClmul:
#ifdef QX_CRC_CLMUL
        return wideClmulUpdate(reg, p, size);
#else
        break;
#endif
    }
    return sliceBy16(reg, p, size);
}

std::uint32_t crcUpdate(std::uint32_t reg, const void* data, std::size_t size)
{
    static const CrcPath fastest = crcFastestPath();
    return crcUpdate(fastest, reg, data, size);
}

} // namespace core
