#!/usr/bin/env bash
# Measures the configuration program's "File check" page under Wine: the statuses of a list of
# large files (Velmar's check on the page's worker thread, with the page shown and its messages
# pumped) against a plain read of the same files in 1 MiB steps, both from the page cache (a first
# round warms it and is not counted). Prints the medians, the throughput of each and their ratio,
# and the longest time the page took to answer a message while it checked (and while it was shown and
# made its first check). QX_BENCH_FILES=10000 QX_BENCH_MB=40 measures a list of 10,000 small files.
#
# Options (environment): QX_BENCH_MB (total size in MB, default 1024), QX_BENCH_FILES (files,
# default 64), QX_BENCH_REPS (repetitions, default 5), QX_BENCH_DATA (folder for the files, default
# /tmp/qx-filecheck-bench; removed at the end). QX_BENCH_PIECES=1 times the pieces of a check one by
# one instead (reads at other steps, the checksum alone, opening, the read and sum loop) and prints
# the median of each. Run as root on Debian 12.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

log() { printf '[filecheck-bench] %s\n' "$*"; }

megabytes=${QX_BENCH_MB:-1024}
files=${QX_BENCH_FILES:-64}
reps=${QX_BENCH_REPS:-5}
data=${QX_BENCH_DATA:-/tmp/qx-filecheck-bench}

bash scripts/setup.sh
source scripts/wine-session.sh
qx_wine_mode
tree=$QX_WIN_BUILD
log "building filecheck_bench ($QX_WINE_ARCH) in ${tree#"$root"/}"
qx_build_win_target filecheck_bench

rm -rf "$data"
mkdir -p "$data"
size=$((megabytes * 1024 * 1024 / files))
log "writing $files files of $size bytes in $data"
list=$data/CrcList.Dat
winData="Z:$(printf '%s' "$data" | tr '/' '\\')"
: >"$list"
for ((i = 0; i < files; i++)); do
    name=$(printf 'f%03d.bin' "$i")
    head -c "$size" /dev/urandom >"$data/$name"
    printf '%s\\%s\xa70000000001\r\n' "$winData" "$name" >>"$list"
done

qx_session_start "$tree/filecheck-bench-run"
trap 'qx_session_stop; rm -rf "$data"' EXIT
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
log "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "${QX_BENCH_PIECES:-}" ]; then
    out=$(wine "$tree/config/filecheck_bench.exe" "$winData\\CrcList.Dat" $((reps + 1)) pieces </dev/null 2>/dev/null | tr -d '\r')
    printf '%s\n' "$out" | grep -v ' [0-9.]*$' | sed 's/^/[filecheck-bench] /' || true
    names=$(printf '%s\n' "$out" | grep ' [0-9.]*$' | awk '!seen[$1]++ {print $1}')
    for name in $names; do
        # The first round warms the page cache and is not counted.
        ms=$(printf '%s\n' "$out" | awk -v n="$name" '$1 == n {print $2}' | tail -n "$reps" | median)
        printf '[filecheck-bench] %-18s %8.1f ms (median of %d)\n' "$name" "$ms" "$reps"
    done
    log "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit 0
fi
out=$(wine "$tree/config/filecheck_bench.exe" "$winData\\CrcList.Dat" $((reps + 1)) </dev/null 2>/dev/null | tr -d '\r' | tail -n "$reps")
printf '%s\n' "$out" | sed 's/^/[filecheck-bench] run: plain_ms check_ms bytes max_answer_ms progress_updates direct_ms show_ms start_ms dispatch_ms show_answer_ms = /'
plain=$(printf '%s\n' "$out" | awk '{print $1}' | median)
check=$(printf '%s\n' "$out" | awk '{print $2}' | median)
bytes=$(printf '%s\n' "$out" | awk 'NR==1 {print $3}')
answer=$(printf '%s\n' "$out" | awk '{print $4}' | sort -n | tail -1)
shown=$(printf '%s\n' "$out" | awk '{print $10}' | sort -n | tail -1)
awk -v p="$plain" -v c="$check" -v b="$bytes" -v a="$answer" -v s="$shown" -v n="$files" -v arch="$QX_WINE_ARCH" 'BEGIN {
    printf "[filecheck-bench] %s build, %.0f MB in %d files: plain read %.0f ms (%.0f MB/s), page statuses %.0f ms (%.0f MB/s): %.0f%% of the plain read; the page answered within %.1f ms at worst while it checked, within %.1f ms while it was shown and made its first check\n",
        arch, b / 1048576, n, p, b / 1048576 / (p / 1000), c, b / 1048576 / (c / 1000), 100 * p / c, a, s
}'
