#!/usr/bin/env bash
# The main job: builds the programs and shows them at work under Wine, as a
# user meets them. Does all set-up on a fresh Debian 12 machine (as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

say() { printf '\n== %s\n' "$*"; }

bash scripts/setup.sh
bash scripts/build.sh win

source scripts/wine-session.sh
qx_session_start "$root/build/demo-run"
bin=$root/build/win
out=$root/build/demo
rm -rf "$out"
mkdir -p "$out"

# --- Orvwake: restarts the monitor program after a resume -------------------
say "Orvwake: waiting for a resume, then starting the monitor program"
folder="$WINEPREFIX/drive_c/Program Files/Orv Monitor"
mkdir -p "$folder"
cp "$bin/resume/Orvwake.exe" "$folder/"
# A stand-in monitor program that records how it was started.
cp "$bin/tests/e2e/record_start.exe" "$folder/orv4.exe"
rm -f "$folder/orv4.exe.log"
wine 'C:\Program Files\Orv Monitor\Orvwake.exe' </dev/null >/dev/null 2>&1 &
orvwake=$!
echo "started Orvwake from 'C:\\Program Files\\Orv Monitor' (a folder with blanks)"
wine "$bin/tools/qxpost.exe" Orv_Hibernation "Orv Hibernation" WM_POWERBROADCAST 4 </dev/null 2>/dev/null
sleep 0.5
if kill -0 "$orvwake" 2>/dev/null; then
    echo "sent a suspend notice (PBT_APMSUSPEND, 4): Orvwake keeps waiting"
fi
wine "$bin/tools/qxpost.exe" Orv_Hibernation "Orv Hibernation" WM_POWERBROADCAST 7 </dev/null 2>/dev/null
echo "sent a resume notice (PBT_APMRESUMESUSPEND, 7)"
status=0
wait "$orvwake" || status=$?
echo "Orvwake ended with exit code $status"
for _ in $(seq 1 100); do [ -s "$folder/orv4.exe.log" ] && break; sleep 0.05; done
if [ -s "$folder/orv4.exe.log" ]; then
    echo "the monitor program was started with this command line (and show mode):"
    tr -d '\r' <"$folder/orv4.exe.log" | sed 's/\t/    show mode /; s/^/    /'
else
    echo "the monitor program was NOT started" >&2
    exit 1
fi

say "Done. Outputs are in build/demo."
