#!/usr/bin/env bash
# Measures under Wine how long filling the horizon of the repeat rules takes, as calendar does it at its
# start: 1,000 rules (QX_BENCH_RULES) written 40 days ahead, then a fill with nothing to do and one a day
# later; QX_BENCH_RUNS runs (default 5), each in a fresh store, and the median of each. The goal is under
# 1 s for the first fill. Then imports generated calendar files of 1,000, 5,000 and 10,000 events
# (QX_BENCH_EVENTS) and prints each one's MB/s: a rate that holds as the file grows is a linear import.
# Run as root on Debian 12.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

log() { printf '[repeat-bench] %s\n' "$*"; }

rules=${QX_BENCH_RULES:-1000}
runs=${QX_BENCH_RUNS:-5}
read -r -a events <<<"${QX_BENCH_EVENTS:-1000 5000 10000}"
build=$root/build/repeat-bench

bash scripts/setup.sh
source scripts/wine-session.sh
qx_wine_mode
if [ "$QX_WINE_ARCH" = win64 ]; then toolchain=mingw-x86_64.cmake processor=x86_64; else toolchain=mingw-i686.cmake processor=i686; fi
win=$build/$QX_WINE_ARCH

bash scripts/ical-deps.sh "$processor"
log "building the benchmarks ($QX_WINE_ARCH) in ${win#"$root"/}"
cmake -S "$root" -B "$win" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" >/dev/null
cmake --build "$win" -j "${QX_JOBS:-2}" --target repeat_fill_bench ical_import_bench >/dev/null
cp "$win/bench/repeat_fill_bench.exe" "$win/bench/ical_import_bench.exe" "$build/"

qx_session_start "$build/run"
log "filling the horizon of $rules rules, $runs runs"
out=$build/fill.txt
: >"$out"
for _ in $(seq "$runs"); do
    wine "$build/repeat_fill_bench.exe" "$rules" </dev/null 2>/dev/null | tr -d '\r' | tee -a "$out"
done
# The median of each line's seconds over the runs.
for what in "reading" "first fill" "same day" "next day"; do
    grep "^$what" "$out" | sed 's/.*: \([0-9.]*\) s.*/\1/' | sort -n |
        awk -v what="$what" '{ t[NR] = $1 } END { if (NR) printf "median %s: %.3f s (%d runs)\n", what, t[int((NR + 1) / 2)], NR }'
done
log "importing generated calendar files of ${events[*]} events, $runs runs"
out=$build/import.txt
: >"$out"
for _ in $(seq "$runs"); do
    wine "$build/ical_import_bench.exe" "${events[@]}" </dev/null 2>/dev/null | tr -d '\r' | tee -a "$out"
done
# The median time of each size over the runs, and its rate. Wine's server writes its registry out now and
# then, which stalls a run now and then: the median leaves those out.
for n in "${events[@]}"; do
    grep "^ *$n events" "$out" | sed 's/.*, \([0-9.]*\) MB: .*), \([0-9.]*\) s, .*/\1 \2/' | sort -k2 -n |
        awk -v n="$n" '{ mb = $1; t[NR] = $2 } END { if (NR) { m = t[int((NR + 1) / 2)]; printf "median %d events (%.2f MB): %.3f s, %.2f MB/s (%d runs)\n", n, mb, m, mb / m, NR } }'
done
