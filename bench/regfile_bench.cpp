// Throughput of the registry export file reader and writer on large values: a binary value
// written as a wrapped hex list, and a long text. Bytes per second count the file's text.
// Run: scripts/bench.sh builds the native benchmarks; or build with -DQX_BENCH=ON and run
// regfile_bench directly.

#include "core/RegFile.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

core::RegFile binaryFile(std::size_t bytes)
{
    core::RegFileValue value{"Picture", false, core::kRegBinary, std::vector<unsigned char>(bytes)};
    for (std::size_t i = 0; i < bytes; ++i)
        value.bytes[i] = static_cast<unsigned char>(i * 131 + 7);
    core::RegFile file;
    file.keys.push_back({"HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex", false, {value}});
    return file;
}

core::RegFile textFile(std::size_t bytes)
{
    core::RegFileValue value{"Text", false, core::kRegSz, std::vector<unsigned char>(bytes)};
    for (std::size_t i = 0; i < bytes; ++i)
        value.bytes[i] = static_cast<unsigned char>('a' + i % 26);
    value.bytes.push_back(0);
    core::RegFile file;
    file.keys.push_back({"HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex", false, {value}});
    return file;
}

void parseBench(benchmark::State& state, const core::RegFile& file)
{
    const std::string text = core::formatRegFile(file);
    for (auto _ : state)
        benchmark::DoNotOptimize(core::parseRegFile(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void formatBench(benchmark::State& state, const core::RegFile& file)
{
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string text = core::formatRegFile(file);
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_ParseHex(benchmark::State& state)
{
    parseBench(state, binaryFile(static_cast<std::size_t>(state.range(0))));
}
void BM_FormatHex(benchmark::State& state)
{
    formatBench(state, binaryFile(static_cast<std::size_t>(state.range(0))));
}
void BM_ParseText(benchmark::State& state)
{
    parseBench(state, textFile(static_cast<std::size_t>(state.range(0))));
}
void BM_FormatText(benchmark::State& state)
{
    formatBench(state, textFile(static_cast<std::size_t>(state.range(0))));
}

// Sizes in bytes of the value: 1, 2 and 8 MB of binary data; 64 MB of text.
BENCHMARK(BM_ParseHex)->Arg(1 << 20)->Arg(2 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatHex)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseText)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatText)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
