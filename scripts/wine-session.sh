# Sourced by the build, test, demo and benchmark scripts: a throwaway Wine
# prefix, an Xvfb display and a warm Wine server for one run, all torn down at
# exit (on failure too), with no process left behind.
#
#   source scripts/wine-session.sh
#   qx_wine_mode                                 # picks the mode once, says which and why
#   qx_session_start <run-folder> [keeper.exe]   # exports WINEPREFIX, DISPLAY, ...
#   ... wine programs ...
#   (teardown runs from the EXIT trap, or call qx_session_stop)
#
# Two modes. win32: the i686 build (the product) under 32-bit Wine. win64: on a
# machine whose kernel runs no 32-bit code, the same tree built for x86_64
# (build/win64) under 64-bit Wine. QX_WINE_ARCH=win32|win64 forces one.
# Either way "wine" and "wineserver" on PATH are the session's own loader and
# server, never /usr/bin/wine's choice.

QX_ROOT=${QX_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
QX_WINE_LIB=${QX_WINE_LIB:-/usr/lib/wine}

export WINEDEBUG=-all
# A change of the Unix locale makes Wine rewrite the user's regional settings.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

qx_log() { printf '[wine] %s\n' "$*" >&2; }

# Whether a 32-bit Windows program can run here: the 32-bit loader must start.
qx_can_run_win32() {
    [ -x "$QX_WINE_LIB/wine" ] && "$QX_WINE_LIB/wine" --version >/dev/null 2>&1
}

# Decides the mode once per shell (QX_WINE_ARCH), and exports WINEARCH, the
# loader and server to use, the Windows build tree (QX_WIN_BUILD) and the
# template prefix. Says in one line which mode and why. Fails when the forced
# or the only possible mode cannot run.
qx_wine_mode() {
    if [ -n "${QX_WINE_MODE_DONE:-}" ]; then
        return 0
    fi
    local why
    case "${QX_WINE_ARCH:-}" in
    win32)
        why="forced by QX_WINE_ARCH"
        if ! qx_can_run_win32; then
            qx_log "mode win32 was asked for, but the 32-bit Wine loader cannot run here"
            return 1
        fi
        ;;
    win64) why="forced by QX_WINE_ARCH" ;;
    "")
        if qx_can_run_win32; then
            QX_WINE_ARCH=win32
            why="32-bit Wine runs here"
        else
            QX_WINE_ARCH=win64
            local said
            said=$( (LC_ALL=C "$QX_WINE_LIB/wine" --version 2>&1 || true) | tr -d '\n' | sed 's/.*: //' | cut -c1-60)
            why="the 32-bit Wine loader cannot run on this kernel: ${said:-it did not start}"
        fi
        ;;
    *)
        qx_log "QX_WINE_ARCH must be win32 or win64, not '$QX_WINE_ARCH'"
        return 1
        ;;
    esac
    export QX_WINE_ARCH WINEARCH=$QX_WINE_ARCH
    if [ "$QX_WINE_ARCH" = win32 ]; then
        QX_WINE_LOADER=$QX_WINE_LIB/wine
        QX_WINE_SERVER=$QX_WINE_LIB/wineserver32
        [ -x "$QX_WINE_SERVER" ] || QX_WINE_SERVER=$QX_WINE_LIB/wineserver
        QX_WIN_BUILD=${QX_WIN_BUILD:-$QX_ROOT/build/win}
        QX_TEMPLATE=${QX_TEMPLATE:-$QX_ROOT/build/wine-template}
    else
        QX_WINE_LOADER=$QX_WINE_LIB/wine64
        QX_WINE_SERVER=$QX_WINE_LIB/wineserver64
        QX_WIN_BUILD=${QX_WIN_BUILD:-$QX_ROOT/build/win64}
        QX_TEMPLATE=${QX_TEMPLATE:-$QX_ROOT/build/wine-template64}
    fi
    if [ ! -x "$QX_WINE_LOADER" ] || [ ! -x "$QX_WINE_SERVER" ]; then
        qx_log "Wine for $QX_WINE_ARCH is not installed ($QX_WINE_LOADER, $QX_WINE_SERVER)"
        return 1
    fi
    export QX_WINE_LOADER QX_WINE_SERVER QX_WIN_BUILD QX_TEMPLATE
    export WINELOADER=$QX_WINE_LOADER WINESERVER=$QX_WINE_SERVER
    # "wine" and "wineserver" for every script and for ctest's emulator.
    QX_WINE_BIN=$QX_ROOT/build/wine-bin-$QX_WINE_ARCH
    mkdir -p "$QX_WINE_BIN"
    printf '#!/bin/sh\nexec "%s" "$@"\n' "$QX_WINE_LOADER" >"$QX_WINE_BIN/wine"
    printf '#!/bin/sh\nexec "%s" "$@"\n' "$QX_WINE_SERVER" >"$QX_WINE_BIN/wineserver"
    chmod +x "$QX_WINE_BIN/wine" "$QX_WINE_BIN/wineserver"
    case ":$PATH:" in
    *":$QX_WINE_BIN:"*) ;;
    *) export PATH="$QX_WINE_BIN:$PATH" ;;
    esac
    QX_WINE_MODE_DONE=1
    qx_log "mode $QX_WINE_ARCH ($why): Windows tree ${QX_WIN_BUILD#"$QX_ROOT"/}"
}

# Configures this mode's Windows tree (QX_WIN_BUILD, Release) and builds one target of it: for the
# benchmark programs, which the default build leaves out. Call after qx_wine_mode.
qx_build_win_target() {
    local toolchain=mingw-i686.cmake
    [ "$QX_WINE_ARCH" = win64 ] && toolchain=mingw-x86_64.cmake
    cmake -S "$QX_ROOT" -B "$QX_WIN_BUILD" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$QX_ROOT/cmake/$toolchain" >/dev/null
    cmake --build "$QX_WIN_BUILD" -j 2 --target "$1" >/dev/null
}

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
    # Another run may take the same free number at the same moment: try a few.
    local attempt n i
    for attempt in 1 2 3 4 5; do
        n=$(qx_free_display) || { qx_log "no free X display"; return 1; }
        Xvfb ":$n" -screen 0 "${QX_SCREEN:-1024x768}x24" -nolisten tcp </dev/null >/dev/null 2>&1 &
        QX_XVFB_PID=$!
        export DISPLAY=":$n"
        for i in $(seq 1 100); do
            [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$QX_XVFB_PID" 2>/dev/null && return 0
            kill -0 "$QX_XVFB_PID" 2>/dev/null || break
            sleep 0.05
        done
        kill "$QX_XVFB_PID" 2>/dev/null
        wait "$QX_XVFB_PID" 2>/dev/null
        sleep 0.$((RANDOM % 9 + 1))
    done
    qx_log "Xvfb did not start"
    return 1
}

# The template prefix is made once per build folder (wineboot takes seconds),
# then copied for each run.
# Bump when the template's contents change, so that older templates are remade.
QX_TEMPLATE_VERSION=3

qx_make_template() {
    if [ "$(cat "$QX_TEMPLATE/.complete" 2>/dev/null)" = "$QX_TEMPLATE_VERSION" ]; then
        return 0
    fi
    qx_log "creating the Wine prefix template in $QX_TEMPLATE"
    rm -rf "$QX_TEMPLATE"
    mkdir -p "$(dirname "$QX_TEMPLATE")"
    WINEPREFIX=$QX_TEMPLATE wine wineboot -i </dev/null >"$QX_TEMPLATE.log" 2>&1
    WINEPREFIX=$QX_TEMPLATE wineserver -w
    if [ ! -f "$QX_TEMPLATE/system.reg" ] || [ ! -d "$QX_TEMPLATE/drive_c/windows/system32" ]; then
        qx_log "wineboot made no prefix in $QX_TEMPLATE (its output: $QX_TEMPLATE.log)"
        tail -n 5 "$QX_TEMPLATE.log" >&2
        return 1
    fi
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
    if ! grep -q '"Default"="1024x768"' "$QX_TEMPLATE/user.reg"; then
        qx_log "the template's settings did not reach its registry ($QX_TEMPLATE/user.reg)"
        return 1
    fi
    echo "$QX_TEMPLATE_VERSION" >"$QX_TEMPLATE/.complete"
}

qx_session_start() {
    local run=$1 keeper=${2:-}
    QX_RUN_DIR=$run
    mkdir -p "$run"
    trap qx_session_stop EXIT
    trap 'exit 130' INT TERM
    qx_wine_mode || return 1
    qx_start_xvfb || return 1
    qx_make_template || return 1
    export WINEPREFIX=$run/prefix
    rm -rf "$WINEPREFIX"
    cp -a "$QX_TEMPLATE" "$WINEPREFIX"
    # QX_SCREEN (WIDTHxHEIGHT) sizes the display and Wine's desktop alike, before the server reads it.
    if [ -n "${QX_SCREEN:-}" ]; then
        sed -i "s/\"Default\"=\"1024x768\"/\"Default\"=\"$QX_SCREEN\"/" "$WINEPREFIX/user.reg"
    fi
    # The server and Wine's own services inherit stdio: keep them off our pipes.
    wineserver -p </dev/null >/dev/null 2>&1
    if [ -n "$keeper" ] && [ -f "$keeper" ]; then
        wine "$keeper" </dev/null >/dev/null 2>&1 &
        QX_KEEPER_PID=$!
    fi
    # Wait until the session answers (the first program start boots it).
    if ! timeout 120 wine cmd /c exit </dev/null >/dev/null 2>&1; then
        qx_log "the Wine session does not answer (WINEPREFIX=$WINEPREFIX)"
        return 1
    fi
    qx_log "session up ($QX_WINE_ARCH): WINEPREFIX=$WINEPREFIX DISPLAY=$DISPLAY"
}

qx_session_stop() {
    local rc=$?
    if [ -n "${WINEPREFIX:-}" ]; then
        wineserver -k </dev/null >/dev/null 2>&1 || true
        wineserver -w </dev/null >/dev/null 2>&1 || true
    fi
    # The keeper has usually ended with the server: a kill that finds nothing is no failure of the run
    # (under `set -e` it would turn the caller's exit status into 1).
    if [ -n "${QX_KEEPER_PID:-}" ]; then
        kill "$QX_KEEPER_PID" 2>/dev/null || true
    fi
    if [ -n "${QX_XVFB_PID:-}" ]; then
        kill "$QX_XVFB_PID" 2>/dev/null || true
        wait "$QX_XVFB_PID" 2>/dev/null || true
    fi
    if [ -n "${QX_RUN_DIR:-}" ] && [ -z "${QX_KEEP_RUN:-}" ]; then
        rm -rf "$QX_RUN_DIR/prefix"
    fi
    QX_XVFB_PID= QX_KEEPER_PID=
    trap - EXIT
    return $rc
}
