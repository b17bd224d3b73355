/*
 * Measures how many bytes per second each CRC path in core gets through, next to the dispatching
 * entry, zlib and a plain read of the same memory. The four path benchmarks share one timing loop,
 * while the others carry their own loop of the same shape. Each takes its buffer before timing
 * starts, so filling it is never part of a figure. Only speed is measured: the sums are not
 * compared with each other.
 */
#include "core/Crc32.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace {

// 65,536 and 268,435,456 bytes, both multiples of 64, so the 64-byte steps of BM_Read leave no
// tail unread.
constexpr std::int64_t kSmall = 64 << 10;
constexpr std::int64_t kLarge = 256 << 20;

// One buffer per size, filled once with pseudo-random bytes and shared by every benchmark.
const std::vector<std::uint8_t>& bufferOf(std::int64_t size)
{
    // A map keeps its elements in place when another size is added, so references handed out
    // earlier stay valid. Nothing locks it, so benchmarks must not call this from several threads
    // at once.
    static std::map<std::int64_t, std::vector<std::uint8_t>> buffers;
    auto& buffer = buffers[size];
    if (buffer.empty()) {
        buffer.resize(static_cast<std::size_t>(size));
        // The state must start nonzero, since shifts and XORs would keep zero at zero. The fixed
        // seed gives every run the same bytes.
        std::uint32_t x = 0x9E3779B9u;
        for (auto& b : buffer) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<std::uint8_t>(x);
        }
    }
    return buffer;
}

void crcPath(benchmark::State& state, core::CrcPath path)
{
    // Must come before the first call, as running instructions the CPU lacks would end the whole
    // program; this way only the one benchmark is reported as skipped.
    if (!core::crcPathSupported(path)) {
        state.SkipWithError("this CPU lacks the instructions of this path");
        return;
    }
    const auto& buffer = bufferOf(state.range(0));
    std::uint32_t reg = 0xFFFFFFFFu;
    for (auto _ : state) {
        // Each pass continues from the last register, so no call can be dropped or moved out of
        // the loop.
        reg = core::crcUpdate(path, reg, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(reg);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Reference(benchmark::State& state)
{
    crcPath(state, core::CrcPath::Reference);
}

void BM_SliceBy16(benchmark::State& state)
{
    crcPath(state, core::CrcPath::SliceBy16);
}

void BM_Clmul(benchmark::State& state)
{
    crcPath(state, core::CrcPath::Clmul);
}

void BM_WideClmul(benchmark::State& state)
{
    crcPath(state, core::CrcPath::WideClmul);
}

// What callers get: the dispatching entry, including its path choice.
void BM_Fastest(benchmark::State& state)
{
    const auto& buffer = bufferOf(state.range(0));
    std::uint32_t reg = 0xFFFFFFFFu;
    for (auto _ : state) {
        reg = core::crcUpdate(reg, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(reg);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_Zlib(benchmark::State& state)
{
    const auto& buffer = bufferOf(state.range(0));
    // zlib inverts the register itself, so its running value starts at 0 rather than 0xFFFFFFFF.
    uLong crc = crc32_z(0, nullptr, 0);
    for (auto _ : state) {
        crc = crc32_z(crc, buffer.data(), buffer.size());
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// Not a checksum: XORs the buffer together, 64 bytes a step, the ceiling that the cache (small
// buffer) or memory (large buffer) puts on any path.
#if defined(__i386__) || defined(__x86_64__)
__attribute__((target("sse2"))) void BM_Read(benchmark::State& state)
{
    const auto& buffer = bufferOf(state.range(0));
    for (auto _ : state) {
        const auto* p = reinterpret_cast<const __m128i*>(buffer.data());
        __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
        // Here i counts 16-byte vectors: 64 KiB is 4,096 of them, or 1,024 steps. Four separate
        // accumulators keep one XOR from waiting for the previous one.
        for (std::size_t i = 0; i + 4 <= buffer.size() / 16; i += 4) {
            a = _mm_xor_si128(a, _mm_loadu_si128(p + i));
            b = _mm_xor_si128(b, _mm_loadu_si128(p + i + 1));
            c = _mm_xor_si128(c, _mm_loadu_si128(p + i + 2));
            d = _mm_xor_si128(d, _mm_loadu_si128(p + i + 3));
        }
        int sum = _mm_cvtsi128_si32(_mm_xor_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)));
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
#else
void BM_Read(benchmark::State& state)
{
    const auto& buffer = bufferOf(state.range(0));
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i + 8 <= buffer.size(); i += 8) {
            std::uint64_t word;
            // Copying avoids an unaligned or wrongly typed access to the byte buffer.
            std::memcpy(&word, buffer.data() + i, 8);
            sum ^= word;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
#endif

// Each Arg reaches its benchmark as state.range(0), giving one run per size.
BENCHMARK(BM_Reference)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SliceBy16)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Clmul)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WideClmul)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Fastest)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Zlib)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
