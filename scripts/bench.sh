#!/usr/bin/env bash
# Builds and runs the CRC-32 benchmark twice: natively, and as the Windows program under
# Wine in a throwaway session (the i686 build, or the x86_64 one where the kernel runs no
# 32-bit code; see scripts/wine-session.sh). Prints GB/s (10^9 bytes per second) per path and buffer
# size, best and median of the repetitions, and the fast path against zlib's crc32. "Read" is
# no checksum: it only reads the buffer, the ceiling that the cache or memory puts on every path.
#
# Google Benchmark for mingw is built here from Debian's source package of the same version
# as the installed libbenchmark-dev (adding a source index for the archives the machine
# already uses, if it has none); everything else comes from scripts/setup.sh. Run as root on
# Debian 12.
#
# Options (environment): QX_BENCH_REPS (repetitions, default 5), QX_BENCH_ONLY (native|win).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

log() { printf '[bench] %s\n' "$*"; }

reps=${QX_BENCH_REPS:-5}
only=${QX_BENCH_ONLY:-}
deps=$root/build/bench-deps
native=$root/build/bench-native
results=$root/build/bench-results
jobs=$(($(nproc) < 2 ? $(nproc) : 2))

bash scripts/setup.sh
source scripts/wine-session.sh
qx_wine_mode
if [ "$QX_WINE_ARCH" = win64 ]; then
    toolchain=mingw-x86_64.cmake
else
    toolchain=mingw-i686.cmake
fi
win=$root/build/bench-$QX_WINE_ARCH

source scripts/bench-deps.sh

mkdir -p "$results"

if [ "$only" != win ]; then
    log "building the native benchmark"
    cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DQX_SANITIZE=OFF -DQX_BENCH=ON >/dev/null
    cmake --build "$native" -j"$jobs" --target crc_bench >/dev/null
    log "running natively ($reps repetitions)"
    "$native/bench/crc_bench" --benchmark_repetitions="$reps" \
        --benchmark_out="$results/native.json" --benchmark_out_format=json >"$results/native.txt" 2>&1
fi

if [ "$only" != native ]; then
    build_mingw_benchmark
    log "building the Windows benchmark"
    cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DQX_BENCH=ON -Dbenchmark_DIR="$deps/$QX_WINE_ARCH/lib/cmake/benchmark" --no-warn-unused-cli >/dev/null
    cmake --build "$win" -j"$jobs" --target crc_bench >/dev/null

    qx_session_start "$root/build/bench-run"
    log "running under Wine, $QX_WINE_ARCH ($reps repetitions)"
    (cd "$results" && wine "$win/bench/crc_bench.exe" --benchmark_repetitions="$reps" \
        --benchmark_out=win.json --benchmark_out_format=json </dev/null >"$results/win.txt" 2>/dev/null)
    qx_session_stop
fi

python3 - "$results" <<'PY'
import json, os, statistics, sys

results = sys.argv[1]
paths = ["Reference", "SliceBy16", "Clmul", "Fastest", "Zlib", "Read"]
sizes = {65536: "64 KiB", 268435456: "256 MiB"}

arch = os.environ.get("QX_WINE_ARCH", "win32")
for build, title in (("native", "native x86-64"), ("win", ("i686" if arch == "win32" else "x86_64") + " Windows under Wine")):
    file = os.path.join(results, build + ".json")
    if not os.path.exists(file):
        continue
    data = json.load(open(file))
    rates = {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration" or "bytes_per_second" not in b:
            continue
        name, size = b["run_name"].split("/")
        rates.setdefault((name[3:], int(size)), []).append(b["bytes_per_second"] / 1e9)
    load = data.get("context", {}).get("load_avg", [])
    load = f", load average {load[0]:.1f} on {data['context'].get('num_cpus')} CPUs" if load else ""
    print(f"\n{title}: GB/s, best / median of {max(len(v) for v in rates.values())} repetitions{load}")
    print(f"  {'path':<10}" + "".join(f"{label:>20}" for label in sizes.values()))
    for path in paths:
        cells = []
        for size in sizes:
            v = rates.get((path, size))
            cells.append(f"{max(v):9.2f} / {statistics.median(v):6.2f}" if v else f"{'-':>20}")
        print(f"  {path:<10}" + "".join(f"{c:>20}" for c in cells))
    for size, label in sizes.items():
        fast, zlib = rates.get(("Fastest", size)), rates.get(("Zlib", size))
        if fast and zlib:
            print(f"  fast path / zlib on {label}: {statistics.median(fast) / statistics.median(zlib):.1f}x (medians)")
PY
