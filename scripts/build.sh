#!/usr/bin/env bash
# Configures and builds the product (Windows, i686), the native test tree, and,
# on a machine whose kernel runs no 32-bit code, the x86_64 Windows tree that the
# tests run there under 64-bit Wine.
#   scripts/build.sh [win|win64|native|all]   (default: all)
#   win: the i686 product, plus build/win64 when the Wine mode is win64
#   scripts/build.sh targets TARGET...         only these targets, in the Windows tree that
#                                              this machine's Wine mode runs (no test binaries)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-all}
jobs=${QX_JOBS:-$(nproc)}

log() { printf '[build] %s\n' "$*"; }

# The compiler cache, when present, keeps a rebuild of an unchanged tree (a second
# clone, a re-run under load) to the link steps. Paths below the tree's parent are
# hashed relative to it, so clones side by side share their entries.
launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$root")}
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
fail() { printf '[build] FAILED: %s\n' "$*" >&2; exit 1; }

# Every program of a Windows tree must exist after its build.
check_programs() {
    local tree=$1 p
    for p in resume/Orvwake.exe runner/Velmar.exe tools/qxpost.exe tools/qxtool.exe config/Tollivandrian.exe; do
        [ -f "$tree/$p" ] || fail "the build made no $p in ${tree#"$root"/}"
    done
    if [ -f "$root/calendar/Calendar.cpp" ] && [ ! -f "$tree/calendar/calendar.exe" ]; then
        fail "the build made no calendar/calendar.exe in ${tree#"$root"/}"
    fi
}

# The iCalendar library that a Windows tree links (scripts/ical-deps.sh keeps what it built).
ical_for() {
    local processor=i686
    [ "$1" = mingw-x86_64.cmake ] && processor=x86_64
    bash "$root/scripts/ical-deps.sh" "$processor" || fail "building libical for $processor"
}

build_windows() {
    local tree=$1 toolchain=$2
    ical_for "$toolchain"
    log "Windows $(basename "$toolchain" .cmake | sed 's/mingw-//') tree in ${tree#"$root"/}"
    cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" "${launcher[@]}" >/dev/null || fail "configuring ${tree#"$root"/}"
    cmake --build "$tree" -j "$jobs" || fail "building ${tree#"$root"/}"
    check_programs "$tree"
}

if [ "$what" = targets ]; then
    shift
    [ "$#" -gt 0 ] || fail "no targets named"
    source "$root/scripts/wine-session.sh"
    qx_wine_mode || fail "no Wine mode can run here"
    toolchain=mingw-i686.cmake
    [ "$QX_WINE_ARCH" = win64 ] && toolchain=mingw-x86_64.cmake
    log "targets $* in ${QX_WIN_BUILD#"$root"/}"
    ical_for "$toolchain"
    cmake -S "$root" -B "$QX_WIN_BUILD" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" "${launcher[@]}" >/dev/null ||
        fail "configuring ${QX_WIN_BUILD#"$root"/}"
    cmake --build "$QX_WIN_BUILD" -j "$jobs" --target "$@" || fail "building ${QX_WIN_BUILD#"$root"/}"
    exit 0
fi
if [ "$what" = all ] || [ "$what" = native ]; then
    log "native tree (ASan + UBSan) in build/native"
    cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" >/dev/null || fail "configuring build/native"
    cmake --build "$root/build/native" -j "$jobs" || fail "building build/native"
fi
if [ "$what" = all ] || [ "$what" = win ]; then
    build_windows "$root/build/win" mingw-i686.cmake
fi
need64=
if [ "$what" = win64 ]; then
    need64=1
elif [ "$what" = all ] || [ "$what" = win ]; then
    source "$root/scripts/wine-session.sh"
    qx_wine_mode || fail "no Wine mode can run here"
    [ "$QX_WINE_ARCH" = win64 ] && need64=1
fi
if [ -n "$need64" ]; then
    build_windows "$root/build/win64" mingw-x86_64.cmake
fi
exit 0
