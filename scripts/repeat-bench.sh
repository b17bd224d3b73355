#!/usr/bin/env bash
# Measures how long filling the horizon of the repeat rules takes under Wine, as calendar does it at its
# start: 1,000 rules (QX_BENCH_RULES) written 40 days ahead, then a fill with nothing to do and one a day
# later. The goal is under 1 s for the first fill. Run as root on Debian 12.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

log() { printf '[repeat-bench] %s\n' "$*"; }

rules=${QX_BENCH_RULES:-1000}
build=$root/build/repeat-bench

bash scripts/setup.sh
source scripts/wine-session.sh
qx_wine_mode
if [ "$QX_WINE_ARCH" = win64 ]; then toolchain=mingw-x86_64.cmake processor=x86_64; else toolchain=mingw-i686.cmake processor=i686; fi
win=$build/$QX_WINE_ARCH

bash scripts/ical-deps.sh "$processor"
log "building the benchmark ($QX_WINE_ARCH) in ${win#"$root"/}"
cmake -S "$root" -B "$win" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" >/dev/null
cmake --build "$win" -j "${QX_JOBS:-2}" --target repeat_fill_bench >/dev/null
cp "$win/bench/repeat_fill_bench.exe" "$build/repeat_fill_bench.exe"

qx_session_start "$build/run"
log "filling the horizon of $rules rules"
wine "$build/repeat_fill_bench.exe" "$rules" </dev/null 2>/dev/null | tr -d '\r'
