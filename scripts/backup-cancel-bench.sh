#!/usr/bin/env bash
# Measures how long Cancel of a backup takes to land in the middle of a large file under Wine: a
# backup of one file (default 1 GB) is stopped once half of it is copied, and the time until the
# copy notices, until the backup returns (and then until its unfinished set is removed) is printed
# for each repetition. Then the whole file is backed up, beside cp of it, for the copy's speed.
#
# Options (environment): QX_BENCH_MB (file size in MB, default 1024), QX_BENCH_REPS (default 5).
# Uses the Windows tree of the Wine mode that runs here; run scripts/build.sh first. Run as root.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

log() { printf '[backup-cancel-bench] %s\n' "$*"; }

megabytes=${QX_BENCH_MB:-1024}
reps=${QX_BENCH_REPS:-5}

source scripts/wine-session.sh
qx_wine_mode
if [ "$QX_WINE_ARCH" = win64 ]; then
    compiler=x86_64-w64-mingw32-g++-posix
else
    compiler=i686-w64-mingw32-g++-posix
fi
win=$QX_WIN_BUILD
build=$root/build/backup-cancel-bench
mkdir -p "$build"
log "building against $win"
[ -f "$win/logon/liblogon.a" ] || cmake --build "$win" -j "${QX_JOBS:-1}" --target logon >/dev/null
"$compiler" -std=c++20 -O2 -Wall -Wextra -static -static-libgcc -static-libstdc++ \
    -DWINVER=0x0601 -D_WIN32_WINNT=0x0601 -DNOMINMAX -DWIN32_LEAN_AND_MEAN -I"$root" \
    bench/backup_cancel_bench.cpp \
    "$win/logon/liblogon.a" "$win/shared/libshared.a" "$win/shared/libshared_portable.a" \
    "$win/platform/libplatform.a" "$win/core/libcore.a" \
    -luser32 -lgdi32 -ladvapi32 -lshell32 -lcomctl32 -lwinmm -lole32 -lwindowscodecs -luuid -lntdll \
    -o "$build/backup_cancel_bench.exe"

qx_session_start "$build/run"
bench=$WINEPREFIX/drive_c/bk-cancel
rm -rf "$bench"
mkdir -p "$bench/sets"
log "writing a $megabytes MB file"
head -c "$((megabytes * 1024 * 1024))" /dev/urandom >"$bench/big.bin"
log "stopped half-way through the file"
wine "$build/backup_cancel_bench.exe" 'C:\bk-cancel\big.bin' 'C:\bk-cancel\sets' "$((megabytes / 2))" "$reps" \
    </dev/null 2>/dev/null | tr -d '\r'
log "the whole file, against cp of it on the Unix side"
for ((r = 1; r <= reps; r++)); do
    sync
    t0=$(date +%s%3N)
    cp "$bench/big.bin" "$bench/copy.bin"
    t1=$(date +%s%3N)
    rm -f "$bench/copy.bin"
    echo "cp_ms=$((t1 - t0))"
    sync
    wine "$build/backup_cancel_bench.exe" 'C:\bk-cancel\big.bin' 'C:\bk-cancel\sets' "$((megabytes * 2))" 1 \
        </dev/null 2>/dev/null | tr -d '\r'
done
rm -rf "$bench"
