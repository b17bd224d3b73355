#!/usr/bin/env bash
# Configures and builds the product (Windows, i686) and the native test tree.
#   scripts/build.sh [win|native|all]   (default: all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-all}
jobs=${QX_JOBS:-$(nproc)}

log() { printf '[build] %s\n' "$*"; }

if [ "$what" = all ] || [ "$what" = native ]; then
    log "native tree (ASan + UBSan) in build/native"
    cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build "$root/build/native" -j "$jobs"
fi
if [ "$what" = all ] || [ "$what" = win ]; then
    log "Windows i686 tree in build/win"
    cmake -S "$root" -B "$root/build/win" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" >/dev/null
    cmake --build "$root/build/win" -j "$jobs"
fi
