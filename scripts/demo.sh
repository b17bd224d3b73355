#!/usr/bin/env bash
# The main job: builds the programs and shows them at work under Wine, as a
# user meets them. Does all set-up on a fresh Debian 12 machine (as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

say() { printf '\n== %s\n' "$*"; }

bash scripts/setup.sh
# The demonstration's clock starts once the machine is set up.
started=$(date +%s)
source scripts/wine-session.sh
# The i686 programs where 32-bit Wine runs; the x86_64 build of the same tree
# where the kernel runs no 32-bit code.
qx_wine_mode
# QX_DEMO_BIN names an already built Windows tree to show instead of building one.
bin=${QX_DEMO_BIN:-$QX_WIN_BUILD}
# Only the programs shown and the helpers that drive them: the tests' binaries are
# test.sh's to build. The configuration program and the tool come last in the show, so they
# build while the others are shown.
later_build=
if [ -z "${QX_DEMO_BIN:-}" ]; then
    say "building the programs (only those the demonstration runs)"
    bash scripts/build.sh targets Orvwake qxpost record_start keeper Velmar calendar notify_wav
    echo "building Tollivandrian, qxtool and the demonstration's driver meanwhile (build/demo-build.log)"
    bash scripts/build.sh targets Tollivandrian qxtool sheet_drive >"$root/build/demo-build.log" 2>&1 &
    later_build=$!
fi
built=$(date +%s)
# The pictures taken, with what each shows, for the summary at the end.
pictures=()
picture() { pictures+=("build/demo/$1.png  $2"); }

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
# The real calendar beside Velmar, which starts it from its own folder, and the
# folder of its desktop calendar bitmap, which the configuration program makes.
cp "$bin/calendar/calendar.exe" "$demo/Velmar/"
mkdir -p "$drive/Tollivandrian"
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
    first_window=$(date +%s)
    picture velmar-warning "Velmar's warning about the changed and missing files, at logon"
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

# --- calendar: started by Velmar, stays in the tray ("PopUP" is on) ----------
say "calendar: started by Velmar, in the tray"
# Whether the taskbar's notification area shows the clock's dark rim.
tray_shows_icon() {
    import -window root "$1" 2>/dev/null &&
        [ "$(convert "$1" -crop 40x20+984+748 +repage -fill black +opaque '#000080' \
            -format '%[fx:maxima.b>0.4]' info: 2>/dev/null)" = 1 ]
}
if wine "$bin/tools/qxpost.exe" QxApplication "Qornex Popup" 0 </dev/null 2>/dev/null; then
    echo "calendar runs: its application window \"Qornex Popup\" is there (no taskbar button)"
    shown=
    for _ in $(seq 1 50); do
        if tray_shows_icon "$out/calendar-tray.png"; then shown=1; break; fi
        sleep 0.1
    done
    if [ -n "$shown" ]; then
        convert "$out/calendar-tray.png" -crop 240x60+784+708 +repage -scale 300% "$out/calendar-tray-zoom.png"
        echo "the tray shows the clock icon; screenshots: build/demo/calendar-tray.png, calendar-tray-zoom.png"
        picture calendar-tray-zoom "calendar's clock icon in the tray (whole screen: calendar-tray.png)"
    else
        echo "the tray shows no calendar icon" >&2
        exit 1
    fi
    # A right-button release on the icon, as the shell reports it: the menu opens at the cursor.
    xdotool mousemove 760 600 2>/dev/null || true
    wine "$bin/tools/qxpost.exe" QxTrayIcon "" 0x8051 1 0x205 </dev/null 2>/dev/null
    sleep 1
    import -window root "$out/calendar-menu.png" 2>/dev/null &&
        echo "the tray menu after a right-button release; screenshot: build/demo/calendar-menu.png" &&
        picture calendar-menu "calendar's tray menu"
    wine "$bin/tools/qxpost.exe" "#32768" "" 0x100 0x1B </dev/null 2>/dev/null || true
    # The logoff: the system asks the main window, then tells the application that the session ends.
    wine "$bin/tools/qxpost.exe" QxForm "Tollivandrian Calendar" WM_QUERYENDSESSION 0 0x80000000 \
        </dev/null 2>/dev/null
    wine "$bin/tools/qxpost.exe" QxApplication "Qornex Popup" WM_ENDSESSION 1 0x80000000 </dev/null 2>/dev/null
    for _ in $(seq 1 50); do
        tray_shows_icon "$out/calendar-after-logoff.png" || break
        sleep 0.1
    done
    if tray_shows_icon "$out/calendar-after-logoff.png"; then
        echo "after the logoff the icon is still in the tray" >&2
        exit 1
    fi
    echo "logoff: calendar ran its close handling and left the tray"
else
    echo "calendar was NOT started" >&2
    exit 1
fi

# --- calendar: the desktop calendar over a background picture ----------------
say "calendar: the month calendar drawn over a background picture and installed as the wallpaper"
cal="$drive/Qornex Calendar"
mkdir -p "$cal" "$drive/Tollivandrian"
cp "$bin/calendar/calendar.exe" "$cal/"
# A generated background picture, a 24-bit BMP, centred on a dark blue margin.
convert -size 800x600 -seed 11 plasma:steelblue-midnightblue -blur 0x2 -type truecolor "bmp3:$cal/background.bmp"
settings='HKLM\Software\Vondrel\Qornex\Settings\Calendar'
# "PopUP" off: calendar installs the wallpaper and ends instead of staying in the tray.
for v in Enabled:1 Background:1 ImagePos:3 Backgroundcolor:0x401800 Left:40 Top:40 Size:36 \
    NoteFontcolor:0x00E0FF HighLightcolor:0x00C0FF PopUP:0; do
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
# The desktop, and the wallpaper on it, stay on the screen only while some program runs:
# a hidden one keeps it there for the screenshot after calendar has ended.
wine "$bin/tests/e2e/keeper.exe" </dev/null >/dev/null 2>&1 &
status=0
timeout 60 wine 'C:\Qornex Calendar\calendar.exe' </dev/null >/dev/null 2>&1 || status=$?
echo "calendar ended with exit code $status"
if [ -s "$drive/Tollivandrian/Desktop.Bmp" ]; then
    echo "wrote C:\\Tollivandrian\\Desktop.Bmp: $(identify -format '%wx%h, %z bits per channel, %[type]' "$drive/Tollivandrian/Desktop.Bmp" 2>/dev/null)"
    echo "desktop value Wallpaper: $(wine reg query 'HKCU\Control Panel\desktop' /v Wallpaper </dev/null 2>/dev/null | tr -d '\r' | awk '/Wallpaper/ {print $3}')"
    sleep 1
    import -window root "$out/calendar-desktop.png" 2>/dev/null &&
        echo "screenshot of the desktop: build/demo/calendar-desktop.png" &&
        picture calendar-desktop "the month calendar drawn into the wallpaper"
else
    echo "calendar wrote no wallpaper bitmap" >&2
    exit 1
fi

# --- calendar: the reminder's two windows -----------------------------------
say "calendar: obsolete events at start, then the alert for the current minute"
cal="$WINEPREFIX/drive_c/Qornex Reminder"
mkdir -p "$cal" "$WINEPREFIX/drive_c/Tollivandrian"
cp "$bin/calendar/calendar.exe" "$bin/calendar/notify.wav" "$cal/"
# Only the entries below: those of the piece before go.
wine reg delete 'HKLM\Software\Vondrel\Qornex\Settings\Calendar\Entries' /f </dev/null >/dev/null 2>&1 || true
# Entries in the form the configuration program writes: one subkey per day, named
# by the day's packed MS-DOS date and time at 13:04:00; values named by the time
# of the entry. The system writes "HH:MM"; older writers stored the first five
# characters of the time in the user's long time format, which is the same text
# for a user with the 24-hour clock, as here.
wine reg add 'HKCU\Control Panel\International' /v sTimeFormat /d 'HH:mm:ss' /f </dev/null >/dev/null 2>&1
time_format=$(wine reg query 'HKCU\Control Panel\International' /v sTimeFormat </dev/null 2>/dev/null |
    tr -d '\r' | awk '/sTimeFormat/{print $NF}')
python3 - "$WINEPREFIX/drive_c" "${time_format:-h:mm:ss tt}" <<'PY'
import datetime, sys
def key(day):
    n = (((day.year - 1980) * 512 + day.month * 32 + day.day) << 16) + 26752
    return str(n - (1 << 32) if n >= 1 << 31 else n)
def slot(t):
    # The hour as the user's format writes it (h, hh, H or HH), then minutes and seconds.
    fmt = sys.argv[2]
    hour = t.hour if "H" in fmt else (t.hour % 12) or 12
    wide = "hh" in fmt or "HH" in fmt
    return (("%02d" if wide else "%d") % hour + ":%02d:%02d" % (t.minute, t.second))[:5]
def write(name, entries, head=()):
    lines = ["REGEDIT4", ""] + list(head)
    for day, values in entries.items():
        lines.append(r"[HKEY_LOCAL_MACHINE\Software\Vondrel\Qornex\Settings\Calendar\Entries" + "\\" + key(day) + "]")
        lines += ['"%s"="%s"' % kv for kv in values.items()]
        lines.append("")
    open(sys.argv[1] + "/" + name, "w", newline="\r\n").write("\n".join(lines) + "\n")
now = datetime.datetime.now()
today, yesterday = now.date(), now.date() - datetime.timedelta(days=1)
passed = {yesterday: {"09:00": "Dentist, Dr. Varga"}, today: {}}
earlier = now - datetime.timedelta(minutes=30)
if earlier.date() == today:
    passed[today][slot(earlier)] = "Call the bank about the transfer"
write("qornex-calendar.reg", passed,
      [r"[HKEY_LOCAL_MACHINE\Software\Vondrel\Qornex\Settings\Calendar]", '"PopUP"=dword:00000001', ""])
# Written once the warning is closed, before the first check 10 s after the start:
# an entry for the minute of that check and for the next one.
due = {}
for ahead in (0, 1):
    t = now + datetime.timedelta(seconds=15, minutes=ahead)
    due.setdefault(t.date(), {})[slot(t)] = "Team meeting in room 4 - bring the budget figures"
write("qornex-due.reg", due)
PY
wine regedit /S 'C:\qornex-calendar.reg' </dev/null >/dev/null 2>&1
echo "seeded entries (C:\\qornex-calendar.reg):"
tr -d '\r' <"$WINEPREFIX/drive_c/qornex-calendar.reg" | grep '^"' | sed 's/^/    /'
rm -f "$WINEPREFIX/drive_c/qornex-calendar.reg"

# Waits up to $2 tenths of a second for a shown window titled $1 (hidden ones
# exist from the start); prints its geometry as WxH+X+Y for a crop.
window_geometry() {
    local i id
    for i in $(seq 1 "$2"); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
        if [ -n "$id" ]; then
            xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
                /Width:/{w=$NF} /Height:/{h=$NF} END{printf "%dx%d+%d+%d\n", w, h, x, y}'
            return 0
        fi
        sleep 0.1
    done
    return 1
}
# Screenshot of the screen, and of one window cut out of it.
shoot() {
    local name=$1 geometry=$2
    import -window root "$out/$name-screen.png" 2>/dev/null
    convert "$out/$name-screen.png" -crop "$geometry" +repage "$out/$name.png"
    echo "screenshot: build/demo/$name.png (the whole screen: build/demo/$name-screen.png)"
}

wine 'C:\Qornex Reminder\calendar.exe' </dev/null >/dev/null 2>&1 &
calendar=$!
if geometry=$(window_geometry "Event warning!" 100); then
    sleep 0.5
    echo "\"Event warning!\" lists the entries whose time has passed"
    shoot calendar-warning "$geometry"
    picture calendar-warning "\"Event warning!\": the entries whose time passed"
    wine "$bin/tools/qxpost.exe" QxForm "Event warning!" WM_CLOSE </dev/null 2>/dev/null
    echo "closed it"
fi
wine regedit /S 'C:\qornex-due.reg' </dev/null >/dev/null 2>&1
echo "added entries for the minute of the first check (C:\\qornex-due.reg):"
tr -d '\r' <"$WINEPREFIX/drive_c/qornex-due.reg" | grep '^"' | sed 's/^/    /'
rm -f "$WINEPREFIX/drive_c/qornex-due.reg"
if geometry=$(window_geometry "Event alert!" 300); then
    sleep 0.5
    echo "\"Event alert!\" shows the entry of this minute"
    shoot calendar-alert "$geometry"
    picture calendar-alert "\"Event alert!\": the entry of this minute"
    # The close box answers as "&Later" does.
    wine "$bin/tools/qxpost.exe" QxForm "Event alert!" WM_CLOSE </dev/null 2>/dev/null
    if geometry=$(window_geometry "Qornex Popup" 50); then
        sleep 0.3
        shoot calendar-later "$geometry"
        picture calendar-later "the note after \"Later\""
        wine "$bin/tools/qxpost.exe" '#32770' "Qornex Popup" WM_CLOSE </dev/null 2>/dev/null || true
    fi
fi
sleep 1
echo "the entries afterwards:"
wine reg query 'HKLM\Software\Vondrel\Qornex\Settings\Calendar\Entries' /s </dev/null 2>/dev/null |
    tr -d '\r' | grep -v '^$' | sed 's/^/    /'
wine "$bin/tools/qxpost.exe" QxForm "Tollivandrian Calendar" WM_CLOSE </dev/null 2>/dev/null
status=0
wait "$calendar" || status=$?
echo "calendar ended with exit code $status"

# --- Tollivandrian: the configuration program, from calendar's tray menu -----
say "Tollivandrian: started from calendar's tray menu, its six pages"
if [ -n "$later_build" ]; then
    if ! wait "$later_build"; then
        tail -n 20 "$root/build/demo-build.log" >&2
        echo "building Tollivandrian, qxtool and the driver failed (build/demo-build.log)" >&2
        exit 1
    fi
    echo "Tollivandrian, qxtool and the driver are built ($(($(date +%s) - started)) s after the start)"
fi
# One step of a user at the sheet (tests/e2e/helpers/sheet_drive.cpp says which); fails the demo
# when the step does not come about within its bound.
drive() { wine "$bin/tests/e2e/sheet_drive.exe" "$@" </dev/null 2>&1 | tr -d '\r'; }

# calendar again, in the tray, without the entries of the alerts above (one of them is still due).
wine reg delete 'HKLM\Software\Vondrel\Qornex\Settings\Calendar\Entries' /f </dev/null >/dev/null 2>&1 || true
wine 'C:\Qornex Reminder\calendar.exe' </dev/null >/dev/null 2>&1 &
calendar=$!
drive tray-wait
echo "started calendar again: it is in the tray"
# The configuration program that "&Execute Tollivandrian" starts: "Exe" names it (demo/logon.reg),
# and the checksum list lies beside it.
cp "$bin/config/Tollivandrian.exe" "$demo/Config/"
day=$(date +%F)
later=$(date -d '+3 days' +%F)
wine "$bin/tools/qxtool.exe" entry add "$day" 23:30 "Pay the rent" </dev/null >/dev/null 2>&1 || true
wine "$bin/tools/qxtool.exe" entry add "$day" 16:45 "Call the garage about the car" </dev/null >/dev/null 2>&1 || true
wine "$bin/tools/qxtool.exe" entry add "$day" 18:10 \
    "Pick up the parcel at the post office on Linden Street before it closes at half past six" \
    </dev/null >/dev/null 2>&1 || true
wine "$bin/tools/qxtool.exe" entry add "$later" 10:00 "Dentist" </dev/null >/dev/null 2>&1 || true
# An entry written by an older writer under the 12-hour format: its name stands for two times.
wine reg add 'HKCU\Control Panel\International' /v sTimeFormat /d 'h:mm:ss tt' /f </dev/null >/dev/null 2>&1
# The day's key: its MS-DOS date with the time 13:04:00, as a signed 32-bit number.
read -r y m d <<<"$(date +'%Y %-m %-d')"
key=$(( ((y - 1980) << 25) | (m << 21) | (d << 16) | 26752 ))
[ "$key" -lt 2147483648 ] || key=$((key - 4294967296))
wine reg add "HKLM\\Software\\Vondrel\\Qornex\\Settings\\Calendar\\Entries\\$key" /v '2:05:' \
    /d 'Water the plants' /f </dev/null >/dev/null 2>&1
echo "added reminders for today and in three days with qxtool"
# What the next logon would clear again since Velmar's: histories and old temporary files.
cat >"$drive/qornex-history.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Microsoft\Telnet]
"Machine1"="host.example"
"Machine2"="other.example"
"Machine3"="mail.example"

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\RunMRU]
"a"="notepad\\1"
"b"="calc\\1"
"c"="regedit\\1"
"MRUList"="cba"
REG
wine regedit /S 'C:\qornex-history.reg' </dev/null >/dev/null 2>&1
rm -f "$drive/qornex-history.reg"
temp="$drive/windows/temp"
mkdir -p "$temp"
for n in 1 2 3 4 5 6 7 8 9 10; do
    printf 'scratch %s\r\n' "$n" >"$temp/~qx$n.tmp"
    touch -d "$((7 + n)) days ago" "$temp/~qx$n.tmp"
done
echo "seeded histories again and 10 temporary files older than the 7 days of TEMPWin_Age"
# Pictures to back up with the configuration files: big enough that the backup is seen at work.
mkdir -p "$demo/Documents/Photos"
{
    echo REGEDIT4
    echo
    echo '[HKEY_LOCAL_MACHINE\Software\Vondrel\Qornex\Settings\Backup\Alternate Files]'
    for n in $(seq 2 49); do
        truncate -s 32M "$demo/Documents/Photos/photo-$n.raw"
        printf '"%d"="C:\\\\Qornex Demo\\\\Documents\\\\Photos\\\\photo-%d.raw"\n' "$n" "$n"
    done
} >"$drive/qornex-photos.reg"
wine regedit /S 'C:\qornex-photos.reg' </dev/null >/dev/null 2>&1
rm -f "$drive/qornex-photos.reg"
echo "listed 48 pictures of 32 MB each among the backup's other files"

geometry=$(drive tray-menu)
sleep 0.5
shoot config-tray-menu "$geometry"
picture config-tray-menu "calendar's tray menu, about to start the configuration program"
drive tray-pick E
echo "picked \"&Execute Tollivandrian\" in calendar's tray menu"
sheet=$(drive sheet)
# The third of today's entries, the long one: its whole text stands below the list.
drive keys 1003 home down down
drive wait 1010 '=Pick up' 10 | sed 's/^/Reminders, the chosen entry: /'
sleep 0.5
shoot config-reminders "$sheet"
picture config-reminders "Reminders: today's entries, the long one chosen and shown whole"

drive page 1
sleep 1
shoot config-desktop "$sheet"
picture config-desktop "Desktop calendar: the settings and the preview of the picture"

drive page 2
drive click 3050
drive wait 3052 '!Looking' 120 | sed 's/^/Logon preview: /'
drive wait 3050 enabled 30 >/dev/null
sleep 0.5
shoot config-logon "$sheet"
picture config-logon "Logon: the preview of what the next logon clears"

drive page 3
drive click 4031
drive wait 4034 '=Copying' 60 | sed 's/^/Back up now: /'
shoot config-backup "$sheet"
picture config-backup "Backup: Back up now at work"
progress=$(drive progress 4032)
if drive wait 4033 enabled 1 >/dev/null 2>&1; then
    echo "the backup was still running after the screenshot (files handed on by then: $progress)"
else
    echo "the backup had ended before the screenshot was finished"
fi
drive wait 4031 enabled 300 >/dev/null
drive text 4034 | sed 's/^/Back up now: /'
sleep 0.5
shoot config-backup-done "$sheet"
picture config-backup-done "Backup: the set made"

drive page 4
drive click 5015
drive wait 5004 '!Checking' 60 >/dev/null
drive wait 5015 enabled 30 >/dev/null
drive text 5004 | sed 's/^/File check: /'
sleep 0.5
shoot config-filecheck "$sheet"
picture config-filecheck "File check: a changed and a missing file"

drive page 5
sleep 1
shoot config-log "$sheet"
picture config-log "Activity log: the logon recorded"

drive click 2
for _ in $(seq 1 100); do
    xdotool search --onlyvisible --name '^Tollivandrian$' >/dev/null 2>&1 || break
    sleep 0.1
done
echo "closed the configuration program with Cancel"
wine reg add 'HKCU\Control Panel\International' /v sTimeFormat /d 'HH:mm:ss' /f </dev/null >/dev/null 2>&1

wine "$bin/tools/qxpost.exe" QxForm "Tollivandrian Calendar" WM_CLOSE </dev/null 2>/dev/null
status=0
wait "$calendar" || status=$?
echo "calendar ended with exit code $status"

finished=$(date +%s)
say "Summary"
echo "Shown: Orvwake starting the monitor program after a resume; Velmar's logon (its warning about"
echo "changed files, the activity log, the backup); calendar in the tray, its desktop calendar and its"
echo "reminder windows; the configuration program started from calendar's tray menu, with each of"
echo "its six pages: Reminders, Desktop calendar, Logon (Preview), Backup (Back up now), File check, Log."
echo
echo "Pictures:"
for p in "${pictures[@]}"; do
    echo "    $p"
done
echo
echo "Time, set-up excluded: $((built - started)) s to build the first programs, first window after $((${first_window:-$finished} - started)) s," \
    "all done after $((finished - started)) s."
