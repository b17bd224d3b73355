#!/usr/bin/env bash
# Measures the logon backup under Wine against the Unix tools on the same tree:
# a backup of a few hundred files (default 300 files in 10 folders, about 20 MB)
# against `cp -r`, the restore of that set to a folder against `cp -r` too, the
# check of the set against a plain read of the tree (`cat` of every file), and
# the rotation that removes the set again against `rm -rf`.
# Each is repeated; the medians and their ratios are printed.
#
# Options (environment): QX_BENCH_REPS (repetitions, default 5), QX_BENCH_FILES
# (files, default 300), QX_BENCH_FOLDERS (folders, default 10), QX_BENCH_MB (total
# size in MB, default 20). Run as root on Debian 12.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

log() { printf '[backup-bench] %s\n' "$*"; }

reps=${QX_BENCH_REPS:-5}
files=${QX_BENCH_FILES:-300}
folders=${QX_BENCH_FOLDERS:-10}
megabytes=${QX_BENCH_MB:-20}
build=$root/build/backup-bench

bash scripts/setup.sh
source scripts/wine-session.sh
qx_wine_mode
if [ "$QX_WINE_ARCH" = win64 ]; then toolchain=mingw-x86_64.cmake; else toolchain=mingw-i686.cmake; fi
win=$build/$QX_WINE_ARCH

# The benchmark is a target of the tree (bench/CMakeLists.txt), linked as the tests build it.
log "building the benchmark ($QX_WINE_ARCH) in $win"
cmake -S "$root" -B "$win" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" >/dev/null
cmake --build "$win" -j "${QX_JOBS:-2}" --target backup_bench >/dev/null
cp "$win/bench/backup_bench.exe" "$build/backup_bench.exe"

qx_session_start "$build/run"

drive=$WINEPREFIX/drive_c
bench=$drive/bk-bench
rm -rf "$bench"
mkdir -p "$bench/src" "$bench/sets"

# The tree: sizes from 1/2 to 3/2 of the mean, random bytes (nothing compresses or dedups).
mean=$((megabytes * 1024 * 1024 / files))
log "seeding $files files in $folders folders, about $megabytes MB"
for ((i = 0; i < files; i++)); do
    folder=$(printf 'dir%02d' $((i % folders)))
    mkdir -p "$bench/src/$folder"
    size=$((mean / 2 + (i * 7919 % files) * mean / files))
    head -c "$size" /dev/urandom >"$bench/src/$folder/$(printf 'f%03d_%s.bin' "$i" "$folder")"
done
total=$(du -sb "$bench/src" | cut -f1)
log "tree: $(find "$bench/src" -type f | wc -l) files, $total bytes"

now_ms() { date +%s%3N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

floor_times=() cp_times=() rm_times=() backup_times=() rotate_times=() process_times=() read_times=() verify_times=() restore_times=()
for ((r = 1; r <= reps; r++)); do
    sync
    t0=$(now_ms)
    cp -r "$bench/src" "$bench/copy"
    t1=$(now_ms)
    rm -rf "$bench/copy"
    t2=$(now_ms)
    cp_times+=($((t1 - t0)))
    rm_times+=($((t2 - t1)))
    t0=$(now_ms)
    find "$bench/src" -type f -exec cat {} + >/dev/null
    t1=$(now_ms)
    read_times+=($((t1 - t0)))

    sync
    t0=$(now_ms)
    line=$(wine "$build/backup_bench.exe" 'C:\bk-bench\src' 'C:\bk-bench\sets' 'C:\bk-bench\restored' </dev/null 2>/dev/null | tr -d '\r')
    rm -rf "$bench/restored"
    t1=$(now_ms)
    process_times+=($((t1 - t0)))
    case $line in
    files=$files\ *) ;;
    *)
        log "unexpected output from the benchmark: '$line'"
        exit 1
        ;;
    esac
    backup=$(sed -n 's/.*backup_ms=\([0-9.]*\).*/\1/p' <<<"$line")
    rotate=$(sed -n 's/.*rotate_ms=\([0-9.]*\).*/\1/p' <<<"$line")
    verify=$(sed -n 's/.*verify_ms=\([0-9.]*\).*/\1/p' <<<"$line")
    restore=$(sed -n 's/.*restore_ms=\([0-9.]*\).*/\1/p' <<<"$line")
    floor=$(sed -n 's/.*floor_ms=\([0-9.]*\).*/\1/p' <<<"$line")
    floor_times+=("$floor")
    backup_times+=("$backup")
    rotate_times+=("$rotate")
    verify_times+=("$verify")
    restore_times+=("$restore")
    log "run $r: cp -r ${cp_times[-1]} ms, backup $backup ms (process $((t1 - t0)) ms), restore $restore ms; read ${read_times[-1]} ms, check $verify ms; rm -rf ${rm_times[-1]} ms, rotation $rotate ms"
    if [ -n "$(ls -A "$bench/sets")" ]; then
        log "the rotation left something behind in the backup root"
        exit 1
    fi
done

cp_med=$(printf '%s\n' "${cp_times[@]}" | median)
rm_med=$(printf '%s\n' "${rm_times[@]}" | median)
backup_med=$(printf '%s\n' "${backup_times[@]}" | median)
rotate_med=$(printf '%s\n' "${rotate_times[@]}" | median)
process_med=$(printf '%s\n' "${process_times[@]}" | median)
read_med=$(printf '%s\n' "${read_times[@]}" | median)
verify_med=$(printf '%s\n' "${verify_times[@]}" | median)
restore_med=$(printf '%s\n' "${restore_times[@]}" | median)
floor_med=$(printf '%s\n' "${floor_times[@]}" | median)
percent() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.0f", 100 * a / b; else print "n/a" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "n/a" }'; }

echo
echo "backup of $files files ($total bytes) in $folders folders, median of $reps runs"
printf '  cp -r          %8s ms\n' "$cp_med"
printf '  backup (Wine)  %8s ms   ratio %sx   (whole process with Wine start: %s ms, %sx)\n' \
    "$backup_med" "$(ratio "$backup_med" "$cp_med")" "$process_med" "$(ratio "$process_med" "$cp_med")"
printf '  CopyFileA (Wine)%8s ms   ratio %sx   (the system'"'"'s own copy of the same files, nothing checked: the floor under Wine)\n' \
    "$floor_med" "$(ratio "$floor_med" "$cp_med")"
printf '  backup against that floor: %s%%   restore against it: %s%%\n' \
    "$(percent "$floor_med" "$backup_med")" "$(percent "$floor_med" "$restore_med")"
printf '  rm -rf         %8s ms\n' "$rm_med"
printf '  rotation (Wine)%8s ms   ratio %sx\n' "$rotate_med" "$(ratio "$rotate_med" "$rm_med")"
printf '  restore (Wine) %8s ms   ratio %sx   (speed %s%% of cp -r)\n' \
    "$restore_med" "$(ratio "$restore_med" "$cp_med")" "$(awk -v a="$cp_med" -v b="$restore_med" 'BEGIN { printf "%.0f", 100 * a / b }')"
printf '  plain read     %8s ms\n' "$read_med"
printf '  check (Wine)   %8s ms   ratio %sx   (speed %s%% of the plain read)\n' \
    "$verify_med" "$(ratio "$verify_med" "$read_med")" "$(awk -v a="$read_med" -v b="$verify_med" 'BEGIN { printf "%.0f", 100 * a / b }')"
