#!/usr/bin/env bash
# The configuration program's desktop preview: one redraw (the desktop composed at 1920x1080 by
# calendar's own composition, scaled to the page's preview by averaging), timed with Google
# Benchmark under Wine, for the calendar over a picture (centred and stretched), the calendar
# alone and the picture alone. The goal is one frame, 16 ms. Prints best and median in ms.
#
# Runs the i686 build, or the x86_64 one where the kernel runs no 32-bit code (see
# scripts/wine-session.sh); the output says which. Google Benchmark for mingw comes from
# scripts/bench-deps.sh. Options (environment): QX_BENCH_REPS (repetitions, default 9).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
log() { printf '[preview-bench] %s\n' "$*"; }

reps=${QX_BENCH_REPS:-9}
deps=$root/build/bench-deps
results=$root/build/preview-bench
jobs=$(($(nproc) < 2 ? $(nproc) : 2))

bash scripts/setup.sh
source scripts/wine-session.sh
qx_wine_mode
if [ "$QX_WINE_ARCH" = win64 ]; then toolchain=mingw-x86_64.cmake; else toolchain=mingw-i686.cmake; fi
win=$root/build/bench-$QX_WINE_ARCH
source scripts/bench-deps.sh
build_mingw_benchmark

log "building the preview benchmark ($QX_WINE_ARCH)"
cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DQX_BENCH=ON -Dbenchmark_DIR="$deps/$QX_WINE_ARCH/lib/cmake/benchmark" --no-warn-unused-cli >/dev/null
cmake --build "$win" -j"$jobs" --target preview_bench >/dev/null

mkdir -p "$results"
qx_session_start "$results/wine-run"
drive=$WINEPREFIX/drive_c
# A background two thirds of the screen, as scripts/wallpaper-bench.sh uses.
convert -size 1280x720 -seed 7 plasma:steelblue-navy -type truecolor "bmp3:$drive/preview-bg.bmp"
log "running under Wine, $QX_WINE_ARCH ($reps repetitions)"
(cd "$results" && wine "$win/bench/preview_bench.exe" '--picture=C:\preview-bg.bmp' \
    --benchmark_repetitions="$reps" --benchmark_out=preview.json --benchmark_out_format=json \
    </dev/null >"$results/preview.txt" 2>/dev/null)
qx_session_stop

python3 - "$results/preview.json" "$QX_WINE_ARCH" <<'PY'
import json, statistics, sys
data = json.load(open(sys.argv[1]))
arch = "i686" if sys.argv[2] == "win32" else "x86_64"
layouts = {"0": "calendar over the picture", "1": "calendar alone (8 bits)", "2": "picture alone"}
places = {"1": "tiled", "2": "stretched", "3": "centred"}
runs = {}
for b in data["benchmarks"]:
    if b.get("run_type") == "iteration":
        runs.setdefault(b["run_name"], []).append(b)
load = data.get("context", {}).get("load_avg", [])
load = f", load average {load[0]:.1f} on {data['context'].get('num_cpus')} CPUs" if load else ""
print(f"preview redraw, {arch} Windows build under Wine: ms, best / median of the repetitions{load}")
print("  (wall clock, and the thread's CPU time, which a loaded machine does not inflate)")
for name, bs in runs.items():
    real = [b["real_time"] for b in bs]
    cpu = [b["cpu_time"] for b in bs]
    parts = name.split("/")
    if parts[0] == "previewRedraw":
        args = dict(part.split(":") for part in parts[1:])
        what = f"{layouts[args['layout']]}, picture {places[args['pos']]}"
        what += ", picture kept" if args.get("kept") == "1" else ", picture placed anew"
    else:
        what = name
    verdict = "within" if statistics.median(cpu) <= 16 else "OVER"
    print(f"  {what:<66} wall {min(real):6.2f} / {statistics.median(real):6.2f}   CPU {min(cpu):6.2f} / "
          f"{statistics.median(cpu):6.2f}  ({verdict} 16 ms CPU)")
PY
