# Sourced by the test and demo scripts: a throwaway 32-bit Wine prefix, an Xvfb
# display and a warm Wine server for one run, all torn down at exit (on failure
# too), with no process left behind.
#
#   source scripts/wine-session.sh
#   qx_session_start <run-folder> [keeper.exe]   # exports WINEPREFIX, DISPLAY, ...
#   ... wine programs ...
#   (teardown runs from the EXIT trap, or call qx_session_stop)

QX_ROOT=${QX_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
QX_TEMPLATE=${QX_TEMPLATE:-$QX_ROOT/build/wine-template}

export WINEARCH=win32
export WINEDEBUG=-all
# A change of the Unix locale makes Wine rewrite the user's regional settings.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

qx_log() { printf '[wine] %s\n' "$*" >&2; }

# The first display number from 90 up with no X server and no lock file.
qx_free_display() {
    local n
    for n in $(seq 90 199); do
        if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
            echo "$n"
            return 0
        fi
    done
    return 1
}

qx_start_xvfb() {
    local n
    n=$(qx_free_display) || { qx_log "no free X display"; return 1; }
    Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    QX_XVFB_PID=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 1 100); do
        [ -e "/tmp/.X11-unix/X$n" ] && return 0
        kill -0 "$QX_XVFB_PID" 2>/dev/null || break
        sleep 0.05
    done
    qx_log "Xvfb did not start on :$n"
    return 1
}

# The template prefix is made once per build folder (wineboot takes seconds),
# then copied for each run.
# Bump when the template's contents change, so that older templates are remade.
QX_TEMPLATE_VERSION=2

qx_make_template() {
    if [ "$(cat "$QX_TEMPLATE/.complete" 2>/dev/null)" = "$QX_TEMPLATE_VERSION" ]; then
        return 0
    fi
    qx_log "creating the Wine prefix template in $QX_TEMPLATE"
    rm -rf "$QX_TEMPLATE"
    mkdir -p "$(dirname "$QX_TEMPLATE")"
    WINEPREFIX=$QX_TEMPLATE wineboot -i </dev/null >/dev/null 2>&1
    # The bitmap face "MS Sans Serif" and friends, so rendering is identical
    # on every machine.
    cp /usr/share/wine/fonts/* "$QX_TEMPLATE/drive_c/windows/Fonts/" 2>/dev/null || true
    cat >"$QX_TEMPLATE/drive_c/qx-template.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Audio"=""

; A virtual desktop: Wine then manages the windows itself (without a window
; manager, hiding a shown window stalls about 2 s) and shows the wallpaper.
[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="1024x768"

[HKEY_CURRENT_USER\Control Panel\International]
"sShortDate"="M/d/yyyy"
"sTimeFormat"="h:mm:ss tt"
"sDate"="/"
"sTime"=":"
REG
    WINEPREFIX=$QX_TEMPLATE wine regedit /S 'C:\qx-template.reg' </dev/null >/dev/null 2>&1
    rm -f "$QX_TEMPLATE/drive_c/qx-template.reg"
    # The registry reaches disk only when the server exits.
    WINEPREFIX=$QX_TEMPLATE wineserver -w
    echo "$QX_TEMPLATE_VERSION" >"$QX_TEMPLATE/.complete"
}

qx_session_start() {
    local run=$1 keeper=${2:-}
    QX_RUN_DIR=$run
    mkdir -p "$run"
    trap qx_session_stop EXIT
    trap 'exit 130' INT TERM
    qx_start_xvfb || return 1
    qx_make_template || return 1
    export WINEPREFIX=$run/prefix
    rm -rf "$WINEPREFIX"
    cp -a "$QX_TEMPLATE" "$WINEPREFIX"
    # The server and Wine's own services inherit stdio: keep them off our pipes.
    wineserver -p </dev/null >/dev/null 2>&1
    if [ -n "$keeper" ] && [ -f "$keeper" ]; then
        wine "$keeper" </dev/null >/dev/null 2>&1 &
        QX_KEEPER_PID=$!
    fi
    # Wait until the session answers (the first program start boots it).
    wine cmd /c exit </dev/null >/dev/null 2>&1 || true
    qx_log "session up: WINEPREFIX=$WINEPREFIX DISPLAY=$DISPLAY"
}

qx_session_stop() {
    local rc=$?
    if [ -n "${WINEPREFIX:-}" ]; then
        wineserver -k </dev/null >/dev/null 2>&1 || true
        wineserver -w </dev/null >/dev/null 2>&1 || true
    fi
    [ -n "${QX_KEEPER_PID:-}" ] && kill "$QX_KEEPER_PID" 2>/dev/null
    if [ -n "${QX_XVFB_PID:-}" ]; then
        kill "$QX_XVFB_PID" 2>/dev/null
        wait "$QX_XVFB_PID" 2>/dev/null
    fi
    if [ -n "${QX_RUN_DIR:-}" ] && [ -z "${QX_KEEP_RUN:-}" ]; then
        rm -rf "$QX_RUN_DIR/prefix"
    fi
    QX_XVFB_PID= QX_KEEPER_PID=
    trap - EXIT
    return $rc
}
