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

# A source index for the archives that the machine's binary entries already name: the same
# URIs, suites, components and keys, as deb-src.
add_source_index() {
    python3 - >/etc/apt/sources.list.d/qx-deb-src.sources <<'PY'
import glob, re
entries = []
for name in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
    if name.endswith("qx-deb-src.sources"):
        continue
    for block in open(name).read().split("\n\n"):
        fields = {}
        for line in block.splitlines():
            if line and not line[0].isspace() and not line.startswith("#") and ":" in line:
                key, value = line.split(":", 1)
                fields[key.strip()] = value.strip()
        if "deb" in fields.get("Types", "").split():
            fields["Types"] = "deb-src"
            entries.append(fields)
for name in ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
    try:
        lines = open(name).read().splitlines()
    except OSError:
        continue
    for line in lines:
        m = re.match(r"\s*deb\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s*(.*)", line)
        if not m:
            continue
        fields = {"Types": "deb-src", "URIs": m.group(2), "Suites": m.group(3), "Components": m.group(4).strip()}
        for option in (m.group(1) or "").split():
            key, _, value = option.partition("=")
            if key == "signed-by":
                fields["Signed-By"] = value
        entries.append(fields)
print("\n\n".join("\n".join(f"{k}: {v}" for k, v in e.items() if v) for e in entries))
PY
}

# Google Benchmark built with the mingw toolchain, installed into build/bench-deps/<mode>.
build_mingw_benchmark() {
    local prefix=$deps/$QX_WINE_ARCH
    if [ -f "$prefix/lib/libbenchmark.a" ]; then
        return
    fi
    local version
    version=$(dpkg-query -W -f='${source:Version}' libbenchmark-dev)
    if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        log "adding a source index for the machine's own archives (for Google Benchmark's sources)"
        add_source_index
        if [ ! -s /etc/apt/sources.list.d/qx-deb-src.sources ]; then
            log "no binary archive entry to derive a source index from"
            exit 1
        fi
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
    log "building Google Benchmark for Windows ($QX_WINE_ARCH)"
    # Debian's build passes the version, which the source otherwise reads from git.
    rm -rf "$deps/src/build"
    cmake -S "$deps/src/tree" -B "$deps/src/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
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
