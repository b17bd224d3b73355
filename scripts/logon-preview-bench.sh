#!/usr/bin/env bash
# Measures the configuration program's "Logon" page's Preview under Wine: a Windows temporary folder
# of QX_BENCH_FILES files (default 20000), all older than the page's age, previewed with only
# "Windows temporary files older than 7 days" on. Prints the medians of the walk alone and of the
# page's Preview from the press until every row is in its list and the list is painted, and the
# longest time the page took to answer a message meanwhile. The goal is under 1 s for the page.
#
# Runs the i686 build, or the x86_64 one where the kernel runs no 32-bit code (see
# scripts/wine-session.sh); the output says which. Options (environment): QX_BENCH_FILES,
# QX_BENCH_REPS (repetitions, default 7; a first, warming round is not counted). QX_BENCH_PIECES=1 times
# the pieces of the walk one by one instead (the search alone, opening each file as a deletion does,
# each way of learning the name a handle resolves to, relative opens, two threads) and prints the
# median of each with the number of files it accepted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

log() { printf '[logon-preview-bench] %s\n' "$*"; }

files=${QX_BENCH_FILES:-20000}
reps=${QX_BENCH_REPS:-7}

bash scripts/setup.sh
source scripts/wine-session.sh
qx_wine_mode
tree=$QX_WIN_BUILD
log "building logon_preview_bench ($QX_WINE_ARCH) in ${tree#"$root"/}"
qx_build_win_target logon_preview_bench

qx_session_start "$tree/logon-preview-bench-run"
trap 'qx_session_stop' EXIT
temp=$WINEPREFIX/drive_c/qx-bench/Windows/Temp
log "writing $files files of 100 bytes, 30 days old, in C:\\qx-bench\\Windows\\Temp"
python3 - "$temp" "$files" <<'PY'
import os, sys, time
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder, exist_ok=True)
old = time.time() - 30 * 86400
for i in range(count):
    path = os.path.join(folder, f"~tmp{i:05d}.tmp")
    with open(path, "wb") as f:
        f.write(b"x" * 100)
    os.utime(path, (old, old))
PY

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
if [ -n "${QX_BENCH_PIECES:-}" ]; then
    log "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    out=$(wine "$tree/config/logon_preview_bench.exe" 'C:\qx-bench\Windows' 7 $((reps + 1)) pieces </dev/null 2>/dev/null | tr -d '\r')
    for name in $(printf '%s\n' "$out" | awk '!seen[$1]++ {print $1}'); do
        # The first round warms the caches and is not counted.
        ms=$(printf '%s\n' "$out" | awk -v n="$name" '$1 == n {print $2}' | tail -n "$reps" | median)
        accepted=$(printf '%s\n' "$out" | awk -v n="$name" '$1 == n {print $3}' | tail -n 1)
        printf '[logon-preview-bench] %-40s %8.1f ms (median of %d), %s accepted\n' "$name" "$ms" "$reps" "$accepted"
    done
    log "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    exit 0
fi
out=$(wine "$tree/config/logon_preview_bench.exe" 'C:\qx-bench\Windows' 7 $((reps + 1)) </dev/null 2>"$tree/logon-preview-bench-run/stderr.txt" | tr -d '\r' | tail -n "$reps")
printf '%s\n' "$out" | sed 's/^/[logon-preview-bench] run: direct_ms page_ms rows max_answer_ms fill_ms insert_ms = /'
direct=$(printf '%s\n' "$out" | awk '{print $1}' | median)
page=$(printf '%s\n' "$out" | awk '{print $2}' | median)
rows=$(printf '%s\n' "$out" | awk 'NR==1 {print $3}')
answer=$(printf '%s\n' "$out" | awk '{print $4}' | sort -n | tail -1)
fill=$(printf '%s\n' "$out" | awk '{print $5}' | median)
insert=$(printf '%s\n' "$out" | awk '{print $6}' | median)
load=$(cut -d' ' -f1 /proc/loadavg)
awk -v d="$direct" -v p="$page" -v r="$rows" -v a="$answer" -v f="$fill" -v i="$insert" -v arch="$QX_WINE_ARCH" \
    -v reps="$reps" -v load="$load" -v cpus="$(nproc)" 'BEGIN {
    printf "[logon-preview-bench] %s build under Wine, %d rows, median of %d (load average %s on %d CPUs): walk %.0f ms, page Preview to painted list %.0f ms (%s the 1 s goal); the page answered within %.1f ms at worst\n",
        arch, r, reps, load, cpus, d, p, (p < 1000 ? "within" : "OVER"), a
    printf "[logon-preview-bench] the list alone: %.1f ms to show the rows (virtual list), %.0f ms to insert them one by one\n", f, i
}'
