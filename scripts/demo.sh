#!/usr/bin/env bash
# The main job: builds the programs and shows them at work under Wine, as a
# user meets them. Does all set-up on a fresh Debian 12 machine (as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

say() { printf '\n== %s\n' "$*"; }

bash scripts/setup.sh
source scripts/wine-session.sh
# The i686 programs where 32-bit Wine runs; the x86_64 build of the same tree
# where the kernel runs no 32-bit code.
qx_wine_mode
# QX_DEMO_BIN names an already built Windows tree to show instead of building one.
bin=${QX_DEMO_BIN:-$QX_WIN_BUILD}
[ -n "${QX_DEMO_BIN:-}" ] || bash scripts/build.sh win

qx_session_start "$root/build/demo-run"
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

# --- Velmar: one logon ------------------------------------------------------
say "Velmar: a logon with the demonstration configuration (demo/logon.reg)"
drive=$WINEPREFIX/drive_c
demo="$drive/Qornex Demo"
mkdir -p "$demo/Config" "$demo/Documents" "$demo/Velmar"
cp "$bin/runner/Velmar.exe" "$demo/Velmar/"
# A stand-in calendar that records its start (calendar.exe is built later).
cp "$bin/tests/e2e/record_start.exe" "$demo/Velmar/calendar.exe"
cp demo/logon.reg "$drive/qornex-demo.reg"
wine regedit /S 'C:\qornex-demo.reg' </dev/null >/dev/null 2>&1
rm -f "$drive/qornex-demo.reg"
echo "imported demo/logon.reg with Wine's regedit"

# Files to watch, and the checksum list the configuration program would write:
# two files as listed, two changed since.
printf 'Meeting at ten.\r\n' >"$demo/Documents/notes.txt"
printf 'budget 2026\r\n' >"$demo/Documents/budget.txt"
printf 'contacts\r\n' >"$demo/Documents/contacts.txt"
printf 'hosts file\r\n' >"$demo/Documents/hosts.txt"
python3 - "$demo" <<'PY'
import sys, zlib
demo = sys.argv[1]
def crc_text(data):
    # Register preset to all ones, no final inversion, first byte left out.
    return "%010X" % (zlib.crc32(data[1:]) ^ 0xFFFFFFFF)
entries = []
for name, listed in [("notes.txt", None), ("Zeta plan.txt", b"old plan"), ("budget.txt", b"budget 2025\r\n"),
                     ("contacts.txt", None), ("hosts.txt", b"hosts file (old)\r\n")]:
    path = demo + "/Documents/" + name
    try:
        data = open(path, "rb").read()
    except FileNotFoundError:
        data = b""
    text = crc_text(listed if listed is not None else data)
    entries.append(b"C:\\Qornex Demo\\Documents\\" + name.encode() + b"\xa7" + text.encode() + b"\r\n")
open(demo + "/Config/CrcList.Dat", "wb").write(b"".join(entries))
PY
echo "wrote C:\\Qornex Demo\\Config\\CrcList.Dat: 5 files, 3 of them changed or gone since"

wine 'C:\Qornex Demo\Velmar\Velmar.exe' </dev/null >/dev/null 2>&1 &
velmar=$!
shown=
for _ in $(seq 1 200); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"File CRC Check"'; then shown=1; break; fi
    kill -0 "$velmar" 2>/dev/null || break
    sleep 0.1
done
if [ -n "$shown" ]; then
    sleep 1
    import -window root "$out/velmar-warning.png" 2>/dev/null &&
        echo "the warning window is shown; screenshot: build/demo/velmar-warning.png"
    wine "$bin/tools/qxpost.exe" QxForm "File CRC Check" WM_CLOSE </dev/null 2>/dev/null
    echo "closed the warning window"
fi
wait "$velmar" || true

echo
echo "activity log C:\\Tollivandrian.dat:"
tr -d '\r' <"$drive/Tollivandrian.dat" | sed 's/^/    /'
echo
echo "backup sets in C:\\Qornex Demo\\Backups:"
(cd "$demo/Backups" 2>/dev/null && find . -type f | sort | sed 's/^\.\//    /') || echo "    (none)"
echo
if [ -s "$demo/Velmar/calendar.exe.log" ]; then
    echo "calendar was started: $(tr -d '\r' <"$demo/Velmar/calendar.exe.log" | sed 's/\t/    show mode /')"
fi

# --- calendar: the desktop calendar over a background picture ----------------
say "calendar: the month calendar drawn over a background picture and installed as the wallpaper"
cal="$drive/Qornex Calendar"
mkdir -p "$cal" "$drive/Tollivandrian"
cp "$bin/calendar/calendar.exe" "$cal/"
# A generated background picture, a 24-bit BMP, centred on a dark blue margin.
convert -size 800x600 -seed 11 plasma:steelblue-midnightblue -blur 0x2 -type truecolor "bmp3:$cal/background.bmp"
settings='HKLM\Software\Vondrel\Qornex\Settings\Calendar'
for v in Enabled:1 Background:1 ImagePos:3 Backgroundcolor:0x401800 Left:40 Top:40 Size:36 \
    NoteFontcolor:0x00E0FF HighLightcolor:0x00C0FF; do
    wine reg add "$settings" /v "${v%%:*}" /t REG_DWORD /d "$((${v#*:}))" /f </dev/null >/dev/null 2>&1
done
wine reg add "$settings" /v DefaultImage /d 'C:\Qornex Calendar\background.bmp' /f </dev/null >/dev/null 2>&1
# Two entries for today, under the day's key: its MS-DOS date at 13:04:00 as a signed number.
today_key=$(python3 -c '
import datetime
d = datetime.date.today()
n = (((d.year - 1980) << 9 | d.month << 5 | d.day) << 16) | 0x6880
print(n - (1 << 32) if n >= 1 << 31 else n)')
for entry in "14:00=Dentist" "09:30=Stand-up meeting"; do
    wine reg add "$settings\\Entries\\$today_key" /v "${entry%%=*}" /d "${entry#*=}" /f </dev/null >/dev/null 2>&1
done
echo "settings: calendar over the background, centred; two entries for today (key $today_key)"
status=0
timeout 60 wine 'C:\Qornex Calendar\calendar.exe' </dev/null >/dev/null 2>&1 || status=$?
echo "calendar ended with exit code $status"
if [ -s "$drive/Tollivandrian/Desktop.Bmp" ]; then
    echo "wrote C:\\Tollivandrian\\Desktop.Bmp: $(identify -format '%wx%h, %z bits per channel, %[type]' "$drive/Tollivandrian/Desktop.Bmp" 2>/dev/null)"
    echo "desktop value Wallpaper: $(wine reg query 'HKCU\Control Panel\desktop' /v Wallpaper </dev/null 2>/dev/null | tr -d '\r' | awk '/Wallpaper/ {print $3}')"
    sleep 1
    import -window root "$out/calendar-desktop.png" 2>/dev/null &&
        echo "screenshot of the desktop: build/demo/calendar-desktop.png"
else
    echo "calendar wrote no wallpaper bitmap" >&2
    exit 1
fi

say "Done. Outputs are in build/demo."
