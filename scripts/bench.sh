#!/usr/bin/env bash
# Builds and runs the CRC-32 benchmark twice: natively, and as the 32-bit Windows program
# under Wine in a throwaway prefix. Prints GB/s (10^9 bytes per second) per path and buffer
# size, best and median of the repetitions, and the fast path against zlib's crc32. "Read" is
# no checksum: it only reads the buffer, the ceiling that the cache or memory puts on every path.
#
# Google Benchmark for mingw is built here from Debian's source package of the same version
# as the installed libbenchmark-dev (enabling Debian's source index if needed); everything
# else comes from scripts/setup.sh. Run as root on Debian 12.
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
win=$root/build/bench-win
results=$root/build/bench-results
jobs=$(($(nproc) < 2 ? $(nproc) : 2))

bash scripts/setup.sh

# Google Benchmark built with the mingw toolchain, installed into build/bench-deps/mingw.
build_mingw_benchmark() {
    local prefix=$deps/mingw
    if [ -f "$prefix/lib/libbenchmark.a" ]; then
        return
    fi
    local version
    version=$(dpkg-query -W -f='${source:Version}' libbenchmark-dev)
    if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        log "enabling Debian's source index (for Google Benchmark's sources)"
        cat >/etc/apt/sources.list.d/qx-deb-src.sources <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
        apt-get update -qq
    fi
    log "fetching Debian's source package benchmark $version"
    rm -rf "$deps/src"
    mkdir -p "$deps/src"
    if ! (cd "$deps/src" && apt-get source -qq --download-only "benchmark=$version" >/dev/null 2>&1); then
        apt-get update -qq
        (cd "$deps/src" && apt-get source -qq --download-only "benchmark=$version" >/dev/null 2>&1)
    fi
    # apt checked the files against the signed release index; dpkg-source's own check of the
    # uploader's signature needs debian-keyring and only warns without it.
    (cd "$deps/src" && dpkg-source -x ./*.dsc tree >"$deps/unpack.log" 2>&1)
    log "building Google Benchmark for i686 Windows"
    # Debian's build passes the version, which the source otherwise reads from git.
    cmake -S "$deps/src/tree" -B "$deps/src/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DGIT_VERSION="${version%%-*}" -DBUILD_SHARED_LIBS=OFF \
        -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
        -DBENCHMARK_ENABLE_INSTALL=ON -DCMAKE_INSTALL_PREFIX="$prefix" >"$deps/configure.log" 2>&1
    cmake --build "$deps/src/build" -j"$jobs" >"$deps/build.log" 2>&1
    cmake --install "$deps/src/build" >/dev/null
}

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
    cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
        -DQX_BENCH=ON -Dbenchmark_DIR="$deps/mingw/lib/cmake/benchmark" --no-warn-unused-cli >/dev/null
    cmake --build "$win" -j"$jobs" --target crc_bench >/dev/null

    prefix=$(mktemp -d /tmp/qx-bench-wine.XXXXXX)
    cleanup() {
        WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
        rm -rf "$prefix"
    }
    trap cleanup EXIT
    export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all
    log "creating a Wine prefix in $prefix"
    wineboot -i >/dev/null 2>&1 </dev/null
    wineserver -w
    log "running under Wine ($reps repetitions)"
    (cd "$results" && wine "$win/bench/crc_bench.exe" --benchmark_repetitions="$reps" \
        --benchmark_out=win.json --benchmark_out_format=json </dev/null >"$results/win.txt" 2>/dev/null)
    cleanup
    trap - EXIT
fi

python3 - "$results" <<'PY'
import json, os, statistics, sys

results = sys.argv[1]
paths = ["Reference", "SliceBy16", "Clmul", "Fastest", "Zlib", "Read"]
sizes = {65536: "64 KiB", 268435456: "256 MiB"}

for build, title in (("native", "native x86-64"), ("win", "i686 Windows under Wine")):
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
