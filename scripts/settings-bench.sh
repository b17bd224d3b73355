#!/usr/bin/env bash
# Measures `qxtool settings export` and `settings import` under Wine on a large tree: one key
# with a binary value (default 8 MB) and a text value (default 64 MB). Prints the median time
# of each and its rate in MB/s (10^6 bytes per second) of the file's size and of the values'
# size. Then the import of one wrapped hex value of 1, 2 and 4 MB, whose times grow with the
# size (twice the size, about twice the time) when the reader is linear; each of these starts
# from a small tree, so that the undo record of the tree it replaces costs next to nothing.
# An import saves the tree it changes as its undo record first: the import of the large file
# over the large tree reads, writes and replaces it all.
#
# Options (environment): QX_BENCH_REPS (repetitions, default 3), QX_BENCH_BINARY_MB (default
# 8), QX_BENCH_TEXT_MB (default 64), QX_NO_BUILD=1 (use the Windows tree as it is). Run as
# root on Debian 12.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

log() { printf '[settings-bench] %s\n' "$*"; }

reps=${QX_BENCH_REPS:-3}
binary_mb=${QX_BENCH_BINARY_MB:-8}
text_mb=${QX_BENCH_TEXT_MB:-64}

bash scripts/setup.sh
source scripts/wine-session.sh
qx_wine_mode
if [ -z "${QX_NO_BUILD:-}" ]; then
    log "building qxtool in ${QX_WIN_BUILD#"$root"/}"
    if [ "$QX_WINE_ARCH" = win64 ]; then toolchain=mingw-x86_64.cmake; else toolchain=mingw-i686.cmake; fi
    cmake -S "$root" -B "$QX_WIN_BUILD" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" >/dev/null
    cmake --build "$QX_WIN_BUILD" -j 2 --target qxtool >/dev/null
fi
qxtool=$QX_WIN_BUILD/tools/qxtool.exe

qx_session_start "$root/build/settings-bench"
work=$WINEPREFIX/drive_c/qx-settings-bench
mkdir -p "$work"

# REGEDIT4 files written here, independently of the tool.
python3 - "$work" "$binary_mb" "$text_mb" <<'PY'
import sys
work, binary_mb, text_mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
key = "[HKEY_LOCAL_MACHINE\\Software\\Vondrel\\Qornex\\Settings]\r\n"

def hex_value(name, size):
    data = bytes((i * 131 + 7) & 0xFF for i in range(256)) * (size // 256 + 1)
    data = data[:size]
    out, line = [], f'"{name}"=hex:'
    for i, b in enumerate(data):
        line += f"{b:02x}"
        if i + 1 < size:
            line += ","
            if len(line) >= 76:
                out.append(line + "\\\r\n")
                line = "  "
    out.append(line + "\r\n")
    return "".join(out)

with open(f"{work}/large.reg", "w", newline="") as f:
    f.write("REGEDIT4\r\n\r\n" + key)
    f.write(hex_value("Picture", binary_mb * 1000000))
    f.write('"Text"="' + "abcdefghijklmnopqrstuvwxyz" * (text_mb * 1000000 // 26) + '"\r\n')
with open(f"{work}/small.reg", "w", newline="") as f:
    f.write("REGEDIT4\r\n\r\n" + key + '"Size"=dword:0000012c\r\n')
for mb in (1, 2, 4):
    with open(f"{work}/hex{mb}.reg", "w", newline="") as f:
        f.write("REGEDIT4\r\n\r\n" + key + hex_value("Picture", mb * 1000000))
PY

now_ms() { date +%s%3N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
rate() { awk -v b="$1" -v ms="$2" 'BEGIN { if (ms > 0) printf "%.1f", b / 1e6 / (ms / 1000); else print "n/a" }'; }
run_tool() {
    local t0 t1
    t0=$(now_ms)
    if ! wine "$qxtool" "$@" </dev/null >"$work/out.txt" 2>&1; then
        log "qxtool $* failed: $(tr -d '\r' <"$work/out.txt")"
        exit 1
    fi
    t1=$(now_ms)
    echo $((t1 - t0))
}

log "seeding the tree from large.reg ($(stat -c %s "$work/large.reg") bytes)"
seed_ms=$(run_tool settings import 'C:\qx-settings-bench\large.reg')
export_times=() import_times=()
for ((r = 1; r <= reps; r++)); do
    export_times+=("$(run_tool settings export 'C:\qx-settings-bench\exported.reg')")
    import_times+=("$(run_tool settings import 'C:\qx-settings-bench\exported.reg')")
    log "run $r: export ${export_times[-1]} ms, import ${import_times[-1]} ms"
done
size=$(stat -c %s "$work/exported.reg")
values=$(((binary_mb + text_mb) * 1000000))
export_ms=$(printf '%s\n' "${export_times[@]}" | median)
import_ms=$(printf '%s\n' "${import_times[@]}" | median)

echo
echo "settings of ${binary_mb} MB binary + ${text_mb} MB text ($QX_WINE_ARCH under Wine, whole process), median of $reps"
printf '  export  %8s ms  %6s MB/s of the %s-byte file  %6s MB/s of the values\n' \
    "$export_ms" "$(rate "$size" "$export_ms")" "$size" "$(rate "$values" "$export_ms")"
printf '  import  %8s ms  %6s MB/s of the file             %6s MB/s of the values\n' \
    "$import_ms" "$(rate "$size" "$import_ms")" "$(rate "$values" "$import_ms")"
printf '  first import of the generated file: %s ms\n' "$seed_ms"
echo "import of one wrapped hex value:"
for mb in 1 2 4; do
    run_tool settings import 'C:\qx-settings-bench\small.reg' >/dev/null
    ms=$(run_tool settings import "C:\\qx-settings-bench\\hex$mb.reg")
    printf '  %s MB  %8s ms  %6s MB/s of the value\n' "$mb" "$ms" "$(rate $((mb * 1000000)) "$ms")"
done
