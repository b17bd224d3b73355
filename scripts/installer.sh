#!/usr/bin/env bash
# Builds the installer with NSIS from a Windows build tree.
#   scripts/installer.sh [TREE [OUT]]
# Without TREE: the product, the i686 tree build/win (its programs are built first). The stub
# follows the tree: 32-bit for i686, 64-bit for an x86_64 tree (build/win64, for machines that
# run no 32-bit code). OUT defaults to TREE/QornexSetup.exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
log() { printf '[installer] %s\n' "$*"; }
fail() { printf '[installer] FAILED: %s\n' "$*" >&2; exit 1; }

command -v makensis >/dev/null || fail "makensis is not installed (scripts/setup.sh installs the package nsis)"
tree=${1:-}
if [ -z "$tree" ]; then
    tree=$root/build/win
    log "building the i686 programs in build/win"
    cmake -S "$root" -B "$tree" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null || fail "configuring build/win"
    cmake --build "$tree" -j "${QX_JOBS:-2}" --target calendar Velmar Orvwake qxtool Tollivandrian notify_wav >/dev/null ||
        fail "building the programs"
fi
tree=$(cd "$tree" && pwd)
out=${2:-$tree/QornexSetup.exe}

for p in calendar/calendar.exe runner/Velmar.exe resume/Orvwake.exe tools/qxtool.exe config/Tollivandrian.exe; do
    [ -f "$tree/$p" ] || fail "$tree has no $p"
done
args=(-V2 -NOCD "-DBUILD=$tree" "-DOUTFILE=$out")
if file -b "$tree/runner/Velmar.exe" | grep -q 'PE32+'; then
    args=("-XTarget amd64-unicode" "${args[@]}")
    kind="64-bit (x86_64 programs)"
else
    kind="32-bit (i686 programs)"
fi
if [ -f "$tree/calendar/notify.wav" ]; then
    args+=(-DWITH_NOTIFY)
else
    log "note: $tree/calendar/notify.wav is missing; the installer is built without the alert sound"
fi
makensis "${args[@]}" "$root/installer/qornex.nsi" || fail "makensis"
log "built $out: $kind, $(stat -c %s "$out") bytes"
