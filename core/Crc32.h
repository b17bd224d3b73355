#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The bit-reflected CRC-32 of the IEEE 802.3 polynomial. Every function here works on the
// raw register: it neither presets nor inverts it. A caller that wants the usual checksum
// starts with 0xFFFFFFFF and XORs its final value in at the end.
namespace core {

// The reflected form of x^32 + x^26 + ... + 1 (the bit reversal of 0x04C11DB7).
inline constexpr std::uint32_t kCrcPolynomial = 0xEDB88320u;

namespace detail {

constexpr std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t value = n;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? (value >> 1) ^ kCrcPolynomial : value >> 1;
        table[n] = value;
    }
    return table;
}

} // namespace detail

// Entry n is n shifted right eight times, each shift XORed with the polynomial when the bit
// shifted out is 1. Built by the compiler, so it is never computed at run time.
inline constexpr std::array<std::uint32_t, 256> CRCTable = detail::makeCrcTable();

// One byte through the register: the table entry picked by the low byte of register XOR
// byte, XORed with the register shifted right (logically) by eight bits.
constexpr std::uint32_t UpdateCRC(std::uint8_t value, std::uint32_t reg)
{
    return CRCTable[(reg ^ value) & 0xFFu] ^ (reg >> 8);
}

// The ways of summing a buffer. All give identical results; they differ only in speed.
enum class CrcPath {
    // One table lookup per byte: the definition the others are checked against.
    Reference,
    // Sixteen bytes per step through sixteen derived tables; portable.
    SliceBy16,
    // Carry-less multiplication (x86 PCLMULQDQ) folding 16-byte blocks in parallel lanes.
    Clmul,
    // The same folding on 32-byte vectors (VPCLMULQDQ with AVX2): two blocks per instruction.
    WideClmul,
};

// Sums `size` bytes at `data` into `reg` by the given path and returns the new register.
// `data` may be null when `size` is 0. Asking for a path the CPU lacks falls back to the
// fastest one it has (see crcPathSupported).
std::uint32_t crcUpdate(CrcPath path, std::uint32_t reg, const void* data, std::size_t size);

// Sums by the fastest path this CPU supports.
std::uint32_t crcUpdate(std::uint32_t reg, const void* data, std::size_t size);

// The byte-at-a-time loop over UpdateCRC.
std::uint32_t crcUpdateReference(std::uint32_t reg, const void* data, std::size_t size);

// Whether the CPU running this program can take the path (checked once, at first use).
bool crcPathSupported(CrcPath path);

// The path crcUpdate without a path argument takes.
CrcPath crcFastestPath();

} // namespace core
