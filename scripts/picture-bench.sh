#!/usr/bin/env bash
# The Desktop calendar page converting a 20000x20000 JPEG (7 MB, written by
# tests/win/config/make-pictures.py) typed into its Picture field, as its Apply does: the
# picture is scaled to the screen as it is decoded, on a thread of its own. Reports the time
# the test gives for the Apply, the whole run's wall time and the peak memory (VmHWM) of the
# test's Wine process, polled every 100 ms.
#
# Runs the i686 build, or the x86_64 one where the kernel runs no 32-bit code (see
# scripts/wine-session.sh); the output says which.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
log() { printf '[picture-bench] %s\n' "$*"; }

source scripts/wine-session.sh
qx_wine_mode
if [ -z "${QX_NO_BUILD:-}" ]; then
    if [ "$QX_WINE_ARCH" = win64 ]; then bash scripts/build.sh win64; else bash scripts/build.sh win; fi
fi
bin=$QX_WIN_BUILD
exe=$bin/tests/win/config_win_tests.exe
[ -f "$exe" ] || { log "no $exe: build the tree first"; exit 1; }
results=$root/build/picture-bench
mkdir -p "$results"
qx_session_start "$results/wine-run" "$bin/tests/e2e/keeper.exe"

log "converting Huge.jpg (20000x20000) under Wine, $QX_WINE_ARCH"
start=$(date +%s.%N)
wine "$exe" --gtest_also_run_disabled_tests --gtest_filter='*AHugePictureIsConvertedToTheScreensSize' \
    </dev/null >"$results/run.txt" 2>&1 &
runner=$!
peak=0
while kill -0 "$runner" 2>/dev/null; do
    for pid in $(pgrep -f 'config_win_tests\.exe' || true); do
        hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
        if [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ]; then peak=$hwm; fi
    done
    sleep 0.1
done
status=0
wait "$runner" || status=$?
end=$(date +%s.%N)
qx_session_stop
grep -E 'converted in|OK \]|FAILED' "$results/run.txt" || true
python3 - "$start" "$end" "$peak" <<'PY'
import os, sys
start, end, peak = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
load = os.getloadavg()[0]
print(f"20000x20000 JPEG: whole run {end - start:.1f} s, peak memory (VmHWM) {peak / 1024:.0f} MiB, "
      f"load average {load:.1f} on {os.cpu_count()} CPUs")
PY
[ "$status" -eq 0 ] || { log "the conversion failed (see $results/run.txt)"; exit 1; }
