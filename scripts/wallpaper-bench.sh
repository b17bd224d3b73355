#!/usr/bin/env bash
# The wallpaper's speed, measured in one run:
#  1. each native pixel pass (fill, centred copy, tiling, keyed overlay, 8-to-24-bit
#     expansion) against a memcpy of the same 24-bit frame, at 1920x1080 and 3840x2160;
#  2. InstallWallpaper under Wine in a virtual desktop of 1920x1080 and of 3840x2160 (a
#     background centred on a colour, the calendar laid over it, the BMP written, the desktop
#     values and the wallpaper call) against ImageMagick composing the same picture from the
#     same background and the same calendar image and writing a BMP.
# Prints milliseconds (best of the repetitions; median for Wine too) and the ratios.
#
#   scripts/wallpaper-bench.sh            QX_BENCH_REPS=9 by default
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
reps=${QX_BENCH_REPS:-9}
out=$root/build/wallpaper-bench
mkdir -p "$out"
log() { printf '[wallpaper-bench] %s\n' "$*"; }

# Both programs are targets of their trees (bench/CMakeLists.txt), which link them as the tests
# build them: an optimised native tree without sanitizers, and the Windows tree of the Wine mode.
log "native pixel passes"
native=$root/build/bench-native
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DQX_SANITIZE=OFF >"$out/build.log" 2>&1 &&
    cmake --build "$native" -j2 --target wallpaper_bench >>"$out/build.log" 2>&1 || { tail -20 "$out/build.log"; exit 1; }
"$native/bench/wallpaper_bench" | tee "$out/pixels.txt"

source scripts/wine-session.sh
qx_wine_mode || exit 1
b=$QX_WIN_BUILD
cmake --build "$b" -j2 --target wallpaper_install_bench keeper >>"$out/build.log" 2>&1 || { tail -20 "$out/build.log"; exit 1; }
cp "$b/bench/wallpaper_install_bench.exe" "$out/wallpaper_install_bench.exe"

qx_session_start "$out/wine-run" "$b/tests/e2e/keeper.exe" || exit 1
drive=$WINEPREFIX/drive_c
summary=()
for size in 1920x1080 3840x2160; do
    w=${size%x*}
    h=${size#*x}
    # A background two thirds of the screen, centred with a margin on every side.
    bw=$((w * 2 / 3)) bh=$((h * 2 / 3))
    convert -size "${bw}x${bh}" -seed 7 plasma:steelblue-navy -type truecolor "bmp3:$drive/bg-$size.bmp"
    rm -f "$drive/result-$size.txt"
    cp "$out/wallpaper_install_bench.exe" "$drive/"
    # The program runs in a virtual desktop of its own of that size.
    wine explorer "/desktop=Bench$size,$size" "C:\\wallpaper_install_bench.exe" "C:\\bg-$size.bmp" "$reps" \
        "C:\\result-$size.txt" "C:\\calendar-$size.bmp" </dev/null >/dev/null 2>&1 &
    for _ in $(seq 1 600); do [ -s "$drive/result-$size.txt" ] && break; sleep 0.2; done
    if [ ! -s "$drive/result-$size.txt" ]; then
        log "$size: no result from the Wine run"
        continue
    fi
    read -r sw sh best median compose <"$drive/result-$size.txt"
    # ImageMagick: the same composition from the same inputs, best of the repetitions.
    im_best=
    for _ in $(seq 1 "$reps"); do
        t0=$(date +%s%N)
        convert -size "${w}x${h}" xc:'#000040' "$drive/bg-$size.bmp" -gravity center -composite \
            \( "$drive/calendar-$size.bmp" -transparent black \) -gravity northwest -composite \
            -type truecolor "bmp3:$out/im-$size.bmp"
        t1=$(date +%s%N)
        ms=$(((t1 - t0) / 1000000))
        if [ -z "$im_best" ] || [ "$ms" -lt "$im_best" ]; then im_best=$ms; fi
    done
    cp "$drive/Tollivandrian/Desktop.Bmp" "$out/ours-$size.bmp" 2>/dev/null
    line=$(awk -v s="$size" -v sw="$sw" -v sh="$sh" -v b="$best" -v m="$median" -v im="$im_best" -v c="$compose" \
        'BEGIN { printf "%s (desktop %sx%s): InstallWallpaper best %.1f ms, median %.1f ms (composition and file alone %.1f ms); ImageMagick %d ms; %.1fx faster (composition %.1fx)", s, sw, sh, b, m, c, im, im / b, im / c }')
    log "$line"
    summary+=("$line")
done
printf '%s\n' "${summary[@]}" >"$out/install.txt"
log "results in $out (pixels.txt, install.txt)"
