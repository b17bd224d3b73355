#!/usr/bin/env bash
# The installer's silent install and uninstall under Wine, inside a running test session
# (WINEPREFIX and "wine" set up by scripts/wine-session.sh; ctest runs it so).
#   scripts/installer-test.sh TREE
# Builds the installer from TREE and checks: the files in place, the data folder (and the backup folder
# that "Dir" names) closed to other users' reading, the quoted
# logon value, the installed tool runs, the configuration program with its Start-menu entry and
# calendar's "Exe" value naming it unless it named an existing program already; the uninstaller
# removes exactly that ("Exe" only while it names ours) and leaves the settings, the log and the
# backups; with /PURGE it removes those too. Orvwake is started at logon only on request: with
# /ORVWAKE it is copied beside the monitor program orv4.exe and the logon value names that copy,
# which then starts orv4.exe after a resume; a folder without orv4.exe is refused with exit code 2.
# Exit code 77 (reported as skipped) when this machine cannot run the tree's installer.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tree=${1:?usage: installer-test.sh TREE}
say() { printf '[installer-test] %s\n' "$*"; }
failures=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then say "ok: $what"; else say "FAILED: $what"; failures=$((failures + 1)); fi
}

[ -n "${WINEPREFIX:-}" ] || { say "FAILED: no Wine session (WINEPREFIX is not set)"; exit 1; }
if ! file -b "$tree/runner/Velmar.exe" | grep -q 'PE32+'; then
    if ! "${QX_WINE_LIB:-/usr/lib/wine}/wine" --version >/dev/null 2>&1; then
        say "skipped: the installer of the i686 tree is a 32-bit program, and this kernel runs no 32-bit code"
        exit 77
    fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$root/scripts/installer.sh" "$tree" "$work/QornexSetup.exe" || exit 1
say "testing $(file -b "$work/QornexSetup.exe" | cut -d, -f1)"

drive=$WINEPREFIX/drive_c
# The default folder, which has a blank in its name.
dir_win='C:\Program Files\Qornex'
dir=$drive/'Program Files/Qornex'
run_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Run'

# The Run value as the registry holds it (wine's reg prints NAME TYPE DATA).
run_of() { wine reg query "$run_key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_SZ *//p"; }
run_value() { run_of Velmar; }
key_exists() { wine reg query "$1" >/dev/null 2>&1; }
settings_key='HKLM\Software\Vondrel\Qornex'
# calendar's "Exe" value; empty when missing.
exe_value() { wine reg query "$settings_key" /v Exe 2>/dev/null | tr -d '\r' | sed -n 's/^ *Exe *REG_SZ *//p'; }
set_exe() { wine reg add "$settings_key" /v Exe /t REG_SZ /d "$1" /f >/dev/null 2>&1; }
ours="$dir_win\\Tollivandrian.exe"
# The Start-menu entry, wherever this Wine puts the common Start menu.
shortcut() { find "$drive" -path '*Start Menu*' -name Tollivandrian.lnk 2>/dev/null | grep -q .; }
# Waits (bounded) until a condition holds: the uninstaller runs on from a copy of itself.
wait_for() { local i; for i in $(seq 1 100); do "$@" && return 0; sleep 0.2; done; return 1; }
gone() { [ ! -e "$1" ]; }
install() { wine "$work/QornexSetup.exe" /S </dev/null >/dev/null 2>&1; }

rm -rf "$drive/Tollivandrian" "$dir"
wine reg delete "$settings_key" /v Exe /f >/dev/null 2>&1
# No backup folder of its own: the sets go to the data folder.
wine reg delete "$settings_key\\Settings\\Backup" /v Dir /f >/dev/null 2>&1
check "the silent install ends with exit code 0" install
for f in calendar.exe Velmar.exe Orvwake.exe qxtool.exe Tollivandrian.exe uninstall.exe; do
    check "$f installed" test -f "$dir/$f"
done
if [ -f "$tree/calendar/notify.wav" ]; then
    check "notify.wav installed beside calendar.exe" test -f "$dir/notify.wav"
fi
check "C:\\Tollivandrian created" test -d "$drive/Tollivandrian"
check "the logon value names Velmar, quoted" test "$(run_value)" = "\"$dir_win\\Velmar.exe\""
check "no logon value starts Orvwake unless asked" test -z "$(run_of Orvwake)"
check "a missing \"Exe\" is set to the installed configuration program" test "$(exe_value)" = "$ours"
check "the Start menu has an entry for the configuration program" shortcut
check "the installed qxtool runs" sh -c "wine '$dir_win\\qxtool.exe' --help </dev/null 2>/dev/null | grep -q 'qxtool list write'"
# The backup folder's access list, read back entry by entry by the installed tool, which prints the
# list it finds when that is not the one that closes each user's sets to the others.
closed() {
    local out
    out=$(wine "$dir_win\\qxtool.exe" backup-folder check "$@" </dev/null 2>&1) && return 0
    say "  found: $(printf '%s' "$out" | tr -d '\r')"
    return 1
}
# Wine without stored access lists (upstream Wine, 8.0 here) drops any list and answers with one made from
# the Unix mode bits; there the check is reported as skipped, after a scratch folder shows that.
keeps_lists() {
    mkdir -p "$drive/qx-acl-probe"
    wine "$dir_win\\qxtool.exe" backup-folder secure 'C:\qx-acl-probe' </dev/null >/dev/null 2>&1
    wine "$dir_win\\qxtool.exe" backup-folder check 'C:\qx-acl-probe' </dev/null >/dev/null 2>&1
    local rc=$?
    rm -rf "$drive/qx-acl-probe"
    return $rc
}
lists_kept=1
keeps_lists || lists_kept=
if [ -n "$lists_kept" ]; then
    check "C:\\Tollivandrian is closed to other users' reading" closed 'C:\Tollivandrian'
else
    say "skipped: C:\\Tollivandrian's access list (this Wine keeps no access lists of files)"
fi
check "the tool refuses to close a whole drive" sh -c "! wine '$dir_win\\qxtool.exe' backup-folder secure 'C:\\' </dev/null >/dev/null 2>&1"

# What the programs and the user made meanwhile: settings, the log, a backup set.
wine reg add 'HKLM\Software\Vondrel\Qornex\Settings' /v LogUsers /t REG_DWORD /d 1 /f >/dev/null 2>&1
printf 'log line\r\n' >"$drive/Tollivandrian.dat"
mkdir -p "$drive/Tollivandrian/QXBCK_01" && printf 'backup' >"$drive/Tollivandrian/QXBCK_01/file.txt"

wine "$dir_win\\uninstall.exe" /S </dev/null >/dev/null 2>&1
check "the uninstaller removes the folder with its files" wait_for gone "$dir"
check "the logon value is removed" test -z "$(run_value)"
check "\"Exe\", naming ours, is removed" test -z "$(exe_value)"
check "the Start-menu entry is removed" sh -c "! find '$drive' -path '*Start Menu*' -name Tollivandrian.lnk | grep -q ."
check "the uninstall entry is removed" sh -c "! wine reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Qornex' >/dev/null 2>&1"
check "the settings stay" key_exists 'HKLM\Software\Vondrel\Qornex\Settings'
check "the activity log stays" test -f "$drive/Tollivandrian.dat"
check "the backups stay" test -f "$drive/Tollivandrian/QXBCK_01/file.txt"

# "Exe" naming a file that is gone: the install takes it over.
set_exe 'C:\gone\Config.exe'
check "an install over an \"Exe\" that names no file ends with exit code 0" install
check "an \"Exe\" that names no file is set to ours" test "$(exe_value)" = "$ours"
# Another configuration program that exists: installs and uninstalls leave it.
other='C:\Other Config\Config.exe'
mkdir -p "$drive/Other Config" && printf 'MZ' >"$drive/Other Config/Config.exe"
set_exe "$other"
check "an install over an existing \"Exe\" ends with exit code 0" install
check "an \"Exe\" that names an existing program is kept" test "$(exe_value)" = "$other"
wine "$dir_win\\uninstall.exe" /S </dev/null >/dev/null 2>&1
check "the uninstaller removes the folder again" wait_for gone "$dir"
check "the uninstaller keeps an \"Exe\" that names another program" test "$(exe_value)" = "$other"
rm -rf "$drive/Other Config"

# Orvwake on request, beside the monitor program (a stand-in that records how it was started).
orv_win='C:\Orv Monitor'
orv=$drive/'Orv Monitor'
rm -rf "$orv" && mkdir -p "$orv"
install_orvwake() { wine "$work/QornexSetup.exe" /S "/ORVWAKE=$1" </dev/null >/dev/null 2>&1; }
exit_code() { "$@"; echo $?; }
check "/ORVWAKE naming a folder without orv4.exe ends with exit code 2" test "$(exit_code install_orvwake "$orv_win")" = 2
check "... and installs nothing" test ! -e "$dir"
check "... and registers nothing" test -z "$(run_of Orvwake)$(run_value)"
monitor=$tree/tests/e2e/record_start.exe
if [ -f "$monitor" ]; then cp "$monitor" "$orv/orv4.exe"; else printf 'MZ' >"$orv/orv4.exe"; fi
check "/ORVWAKE naming the monitor's folder ends with exit code 0" install_orvwake "$orv_win"
check "Orvwake.exe is copied beside orv4.exe" test -f "$orv/Orvwake.exe"
check "the logon value names that copy, quoted" test "$(run_of Orvwake)" = "\"$orv_win\\Orvwake.exe\""
if [ -f "$monitor" ] && [ -f "$tree/tools/qxpost.exe" ]; then
    # What the logon value starts, then a resume: the copy starts orv4.exe from its folder.
    wine "$orv_win\\Orvwake.exe" </dev/null >/dev/null 2>&1 &
    orvwake=$!
    wine "$tree/tools/qxpost.exe" Orv_Hibernation "Orv Hibernation" WM_POWERBROADCAST 7 </dev/null >/dev/null 2>&1
    check "after a resume the registered Orvwake starts orv4.exe with nosplash" \
        wait_for grep -q nosplash "$orv/orv4.exe.log"
    # It ends after the resume; if it heard none, it is closed.
    if ! wait_for sh -c "! kill -0 $orvwake 2>/dev/null"; then
        wine "$tree/tools/qxpost.exe" Orv_Hibernation "Orv Hibernation" WM_CLOSE </dev/null >/dev/null 2>&1
    fi
    wait "$orvwake"
fi
wine "$dir_win\\uninstall.exe" /S </dev/null >/dev/null 2>&1
check "the uninstaller removes the folder with Orvwake's option" wait_for gone "$dir"
check "the uninstaller removes the copy of Orvwake" wait_for gone "$orv/Orvwake.exe"
check "the uninstaller removes Orvwake's logon value" test -z "$(run_of Orvwake)"
check "the monitor program stays" test -f "$orv/orv4.exe"
rm -rf "$orv"

# A backup folder set elsewhere ("Dir") is the one the install closes.
sets_win='C:\qx other sets'
rm -rf "$drive/qx other sets"
wine reg add 'HKLM\Software\Vondrel\Qornex\Settings\Backup' /v Dir /t REG_SZ /d "$sets_win" /f >/dev/null 2>&1
check "a second install ends with exit code 0" install
check "the configured backup folder is made" test -d "$drive/qx other sets"
[ -n "$lists_kept" ] && check "... and closed to other users' reading" closed
rm -rf "$drive/qx other sets"
wine "$dir_win\\uninstall.exe" /S /PURGE </dev/null >/dev/null 2>&1
check "with /PURGE the folder goes" wait_for gone "$dir"
check "with /PURGE the settings go" wait_for sh -c "! wine reg query 'HKLM\\Software\\Vondrel\\Qornex' >/dev/null 2>&1"
check "with /PURGE the activity log goes" wait_for gone "$drive/Tollivandrian.dat"
check "with /PURGE the data folder and backups go" wait_for gone "$drive/Tollivandrian"

if [ "$failures" -gt 0 ]; then
    say "$failures check(s) failed"
    exit 1
fi
say "all checks passed"
