#!/usr/bin/env bash
# Screenshots of every window of the programs at a higher DPI under Wine: "LogPixels" (what the display
# settings' scaling writes) is set to each DPI given (default 144 and 192) before the programs start.
# Shows Velmar's warning, calendar's "Event warning!" and "Event alert!", and the configuration program's
# sheet with each of its six pages and its dialogs (an entry, the import preview, what the next backup
# copies, the backup sets). The display is 2048x1536 (QX_SCREEN), so that the sheet fits at 192 DPI.
# Output: build/dpi-shots/DPI/NAME.png. Uses the built tree as it is (QX_NO_BUILD=1 skips the build).
#   bash scripts/dpi-shots.sh [DPI...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/wine-session.sh
qx_wine_mode
if [ -z "${QX_NO_BUILD:-}" ]; then
    bash scripts/build.sh targets calendar Velmar Tollivandrian qxpost keeper config_win_tests
fi
bin=$QX_WIN_BUILD
out=$root/build/dpi-shots
mkdir -p "$out"
export QX_SCREEN=${QX_SCREEN:-2048x1536}
qx_session_start "$out/wine-run" "$bin/tests/e2e/keeper.exe"
drive=$WINEPREFIX/drive_c
qornex='HKLM\Software\Vondrel\Qornex'
settings="$qornex\\Settings\\Calendar"
reg_add() { wine reg add "$@" /f </dev/null >/dev/null 2>&1; }

# The top-level window titled $1 once it is shown (up to $2 tenths of a second), as an X window id.
shown_window() {
    local i id
    for i in $(seq 1 "$2"); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    # Some windows Wine draws into its desktop with no X window shown: then any of that title.
    id=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    return 1
}
shoot() { # name, X window id
    sleep 0.8
    # A window Wine draws into its desktop without an X window of its own is taken with the whole screen.
    if import -window "$2" "$out/$dpi/$1.png" 2>/dev/null; then
        echo "  $dpi/$1.png"
    elif import -window root "$out/$dpi/$1.png" 2>/dev/null; then
        echo "  $dpi/$1.png (the whole screen)"
    fi
}

# Velmar's warning: a checksum list with one changed and one missing file.
# calendar writes the desktop picture into the system folder, which the installer makes.
mkdir -p "$drive/QxShots/Config" "$drive/QxShots/Velmar" "$drive/Tollivandrian"
cp "$bin/runner/Velmar.exe" "$drive/QxShots/Velmar/"
printf 'the text of today\r\n' >"$drive/QxShots/Config/budget.txt"
python3 - "$drive/QxShots/Config/CrcList.Dat" <<'PY'
import sys, zlib
def crc_text(data):
    return "%010X" % (zlib.crc32(data[1:]) ^ 0xFFFFFFFF)
lines = [b"C:\\QxShots\\Config\\budget.txt\xa7" + crc_text(b"the text of yesterday").encode(),
         b"C:\\QxShots\\Config\\A rather long folder name\\and a long file name that fills the line.txt\xa7" +
         crc_text(b"gone").encode()]
open(sys.argv[1], "wb").write(b"\r\n".join(lines) + b"\r\n")
PY
reg_add "$qornex" /v Exe /d 'C:\QxShots\Config\Qornex.exe'

dpis=("$@")
[ "${#dpis[@]}" -gt 0 ] || dpis=(144 192)
for dpi in "${dpis[@]}"; do
    echo "at $dpi DPI:"
    mkdir -p "$out/$dpi"
    reg_add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi"

    wine 'C:\QxShots\Velmar\Velmar.exe' </dev/null >/dev/null 2>&1 &
    program=$!
    if id=$(shown_window 'File CRC Check' 200); then
        shoot velmar-warning "$id"
        wine "$bin/tools/qxpost.exe" QxForm "File CRC Check" WM_CLOSE </dev/null >/dev/null 2>&1 || true
    else
        echo "  Velmar showed no warning" >&2
    fi
    wait "$program" || true

    # calendar: passed entries (the warning at its start), then one for the coming minutes (the alert).
    wine reg delete "$settings\\Entries" /f </dev/null >/dev/null 2>&1 || true
    python3 - "$drive" <<'PY'
import datetime, sys
def key(day):
    n = (((day.year - 1980) * 512 + day.month * 32 + day.day) << 16) + 26752
    return str(n - (1 << 32) if n >= 1 << 31 else n)
now = datetime.datetime.now()
# The warning is for today's passed entries: two from earlier today (just after midnight, a minute ago).
earlier = [now.replace(hour=0, minute=1), now - datetime.timedelta(minutes=1)]
entries = {now.date(): {t.strftime("%H:%M"): text for t, text in
                        zip(earlier, ["Dentist, Dr. Varga", "Call the bank about the transfer"])}}
for ahead in range(0, 3):
    t = now + datetime.timedelta(seconds=15, minutes=ahead)
    entries.setdefault(t.date(), {})[t.strftime("%H:%M")] = "Team meeting in room 4 - bring the budget figures"
lines = ["REGEDIT4", "", r"[HKEY_LOCAL_MACHINE\Software\Vondrel\Qornex\Settings\Calendar]",
         '"PopUP"=dword:00000001', '"Enabled"=dword:00000000', ""]
for day, values in entries.items():
    lines.append(r"[HKEY_LOCAL_MACHINE\Software\Vondrel\Qornex\Settings\Calendar\Entries" + "\\" + key(day) + "]")
    lines += ['"%s"="%s"' % kv for kv in values.items()]
    lines.append("")
open(sys.argv[1] + "/qxshots.reg", "w", newline="\r\n").write("\n".join(lines) + "\n")
PY
    wine regedit /S 'C:\qxshots.reg' </dev/null >/dev/null 2>&1
    wine "$bin/calendar/calendar.exe" </dev/null >/dev/null 2>&1 &
    program=$!
    if id=$(shown_window 'Event warning!' 300); then
        shoot calendar-warning "$id"
        wine "$bin/tools/qxpost.exe" QxForm "Event warning!" WM_CLOSE </dev/null >/dev/null 2>&1 || true
    else
        echo "  calendar showed no warning" >&2
    fi
    if id=$(shown_window 'Event alert!' 900); then
        sleep 1
        shoot calendar-alert "$id"
        wine "$bin/tools/qxpost.exe" QxForm "Event alert!" WM_CLOSE </dev/null >/dev/null 2>&1 || true
    else
        echo "  calendar showed no alert" >&2
    fi
    wine "$bin/tools/qxpost.exe" QxApplication "Qornex Popup" WM_CLOSE </dev/null >/dev/null 2>&1 || true
    sleep 1
    kill "$program" 2>/dev/null || true
    wait "$program" 2>/dev/null || true

    # The configuration program: each page.
    wine "$bin/config/Tollivandrian.exe" </dev/null >/dev/null 2>&1 &
    program=$!
    if id=$(shown_window 'Tollivandrian' 300); then
        xdotool windowmove "$id" 0 0 2>/dev/null || true
        index=0
        for page in reminders desktop logon backup filecheck log; do
            # PSM_SETCURSEL: the sheet shows the page of that index.
            wine "$bin/tools/qxpost.exe" '#32770' Tollivandrian 0x465 "$index" </dev/null >/dev/null 2>&1 || true
            shoot "config-$page" "$id"
            index=$((index + 1))
        done
        wine "$bin/tools/qxpost.exe" '#32770' Tollivandrian WM_CLOSE </dev/null >/dev/null 2>&1 || true
    else
        echo "  the configuration program showed no sheet" >&2
    fi
    wait "$program" || true

    # The sheet's dialogs (an entry with its repeat, the import preview, what the next backup copies, the
    # backup sets), as the page tests open and shoot them; those tests must pass at this DPI too.
    mkdir -p "$out/$dpi/dialogs"
    dialogs="Z:$out/$dpi/dialogs"
    if QX_SCREENSHOT_DIR=${dialogs//\//\\} wine "$bin/tests/win/config_win_tests.exe" \
        --gtest_filter='BackupDialogsTest.*:RemindersRepeatTest.*' </dev/null >"$out/$dpi/dialogs.log" 2>&1; then
        echo "  the dialog tests pass at $dpi DPI"
    else
        echo "  the dialog tests failed at $dpi DPI: $out/$dpi/dialogs.log" >&2
    fi
    for bmp in "$out/$dpi/dialogs"/*.bmp; do
        if [ -f "$bmp" ] && convert "$bmp" "$out/$dpi/$(basename "${bmp%.bmp}").png"; then
            rm "$bmp"
            echo "  $dpi/$(basename "${bmp%.bmp}").png"
        fi
    done
done
reg_add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96
