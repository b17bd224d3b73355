#!/usr/bin/env bash
# Screenshots of the configuration program's "Desktop calendar" page under Wine, and of the
# desktop after its Apply: docs/config-desktop.png and docs/config-desktop-applied.png.
# The page is shown by tests/win/config/show/ShowDesktopPage.cpp in the program's sheet; the
# settings are seeded first (calendar over a picture, two entries for today), then the
# keyboard turns on "Frame every day" (Alt+F) and presses Apply (Alt+A).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/wine-session.sh
qx_wine_mode
if [ "$QX_WINE_ARCH" = win64 ]; then bash scripts/build.sh win64; else bash scripts/build.sh win; fi
bin=$QX_WIN_BUILD
out=$root/build/config-shots
mkdir -p "$out"
qx_session_start "$out/wine-run" "$bin/tests/e2e/keeper.exe"
drive=$WINEPREFIX/drive_c
mkdir -p "$drive/Tollivandrian" "$drive/Pictures"
convert -size 800x500 -seed 3 plasma:steelblue-navy -type truecolor "bmp3:$drive/Pictures/Evening.bmp"
settings='HKLM\Software\Vondrel\Qornex\Settings\Calendar'
add() { wine reg add "$settings" /v "$1" /t "$2" /d "$3" /f </dev/null >/dev/null 2>&1; }
add Enabled REG_DWORD 1
add Background REG_DWORD 1
add DefaultImage REG_SZ 'C:\Pictures\Evening.bmp'
add ImagePos REG_DWORD 2
add Left REG_DWORD 60
add Top REG_DWORD 60
add Size REG_DWORD 40
add Bordercolor REG_DWORD $((0x996633))
add HighLightcolor REG_DWORD $((0x00FFFF))
today_key=$(python3 -c '
import datetime
d = datetime.date.today()
n = (((d.year - 1980) << 9 | d.month << 5 | d.day) << 16) | 0x6880
print(n - (1 << 32) if n >= 1 << 31 else n)')
for entry in "14:00=Dentist" "09:30=Stand-up meeting"; do
    wine reg add "$settings\\Entries\\$today_key" /v "${entry%%=*}" /d "${entry#*=}" /f </dev/null >/dev/null 2>&1
done

wine "$bin/tests/win/show_desktop_page.exe" </dev/null >/dev/null 2>&1 &
window=
for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --name '^Tollivandrian$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || { echo "the sheet did not show" >&2; exit 1; }
xdotool windowmove "$window" 20 20
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 1
import -window "$window" "$root/docs/config-desktop.png"
echo "page: docs/config-desktop.png"

xdotool key --window "$window" alt+f
sleep 0.5
xdotool key --window "$window" alt+a
for _ in $(seq 1 100); do [ -s "$drive/Tollivandrian/Desktop.Bmp" ] && break; sleep 0.1; done
[ -s "$drive/Tollivandrian/Desktop.Bmp" ] || { echo "Apply wrote no desktop picture" >&2; exit 1; }
# The sheet out of the way: Cancel after Apply closes it and changes nothing more.
xdotool key --window "$window" Escape
sleep 1.5
import -window root "$root/docs/config-desktop-applied.png"
echo "desktop after Apply: docs/config-desktop-applied.png"
wine reg query "$settings" /v FrameIT </dev/null 2>/dev/null | tr -d '\r' | grep FrameIT
