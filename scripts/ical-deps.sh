#!/usr/bin/env bash
# The iCalendar library (libical) for the Windows trees: built statically with the project's mingw
# toolchain files from Debian's source package of the same version as the installed libical-dev, into
# build/ical-deps/<processor> (i686, x86_64): lib/libical.a and include/libical/ical.h (built with
# LIBICAL_ICAL_STATIC_DEFINE, which the target passes on). The native tree
# uses Debian's libical-dev. CMake picks the result up as the target qx::ical (see CMakeLists.txt).
#   scripts/ical-deps.sh [i686|x86_64]...   (default: both)
# Called by scripts/build.sh before it configures a Windows tree; a built library is kept.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deps=$root/build/ical-deps
jobs=${QX_JOBS:-$(nproc)}

log() { printf '[ical] %s\n' "$*"; }
fail() { printf '[ical] FAILED: %s\n' "$*" >&2; exit 1; }

# add_source_index: a deb-src index for the machine's own archives.
source "$root/scripts/bench-deps.sh"

# Debian's source of libical, checked and unpacked into $deps/src/tree. apt checks the .dsc against the
# signed release index, and the upstream tarball against the .dsc's checksum. Debian's packaging
# tarball (build rules for the Linux packages, no change to the library's sources that the Windows build
# needs) is left out when the archive does not serve it.
fetch_source() {
    [ -f "$deps/src/tree/CMakeLists.txt" ] && return
    local version
    version=$(dpkg-query -W -f='${source:Version}' libical-dev 2>/dev/null) ||
        fail "libical-dev is not installed (scripts/setup.sh installs it)"
    if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        log "adding a source index for the machine's own archives (for libical's sources)"
        add_source_index
        [ -s /etc/apt/sources.list.d/qx-deb-src.sources ] || fail "no binary archive entry to derive a source index from"
        apt-get update -qq
    fi
    log "fetching Debian's source package libical3 $version"
    rm -rf "$deps/src"
    mkdir -p "$deps/src"
    (cd "$deps/src" && apt-get source -qq --download-only "libical3=$version" >"$deps/fetch.log" 2>&1) || {
        apt-get update -qq
        (cd "$deps/src" && apt-get source -qq --download-only "libical3=$version" >"$deps/fetch.log" 2>&1) || true
    }
    local dsc orig
    dsc=$(ls "$deps"/src/libical3_*.dsc 2>/dev/null | head -n1)
    orig=$(ls "$deps"/src/libical3_*.orig.tar.* 2>/dev/null | head -n1)
    [ -n "$dsc" ] && [ -n "$orig" ] || fail "apt could not fetch libical3's sources (see ${deps#"$root"/}/fetch.log)"
    # The upstream tarball's checksum as the .dsc states it.
    local want
    want=$(awk -v f="$(basename "$orig")" '/^Checksums-Sha256:/{s=1;next} /^[^ ]/{s=0} s && $3==f {print $1}' "$dsc")
    [ -n "$want" ] && [ "$(sha256sum "$orig" | cut -d' ' -f1)" = "$want" ] ||
        fail "$(basename "$orig") does not match the checksum of $(basename "$dsc")"
    if ls "$deps"/src/libical3_*.debian.tar.* >/dev/null 2>&1; then
        (cd "$deps/src" && dpkg-source -x "$(basename "$dsc")" tree >"$deps/unpack.log" 2>&1)
    else
        log "Debian's packaging tarball is not served; building from the checked upstream tarball"
        mkdir -p "$deps/src/tree"
        tar -xf "$orig" -C "$deps/src/tree" --strip-components=1
    fi
}

# The static library for one processor, with only the parts the programs use: no GLib, no
# documentation, tests, bindings, ICU or Berkeley DB. On Windows the library always takes its built-in
# time zone data (USE_BUILTIN_TZDATA), which it reads from a zoneinfo folder at run time; the programs
# ship none and convert times with the VTIMEZONE blocks of the file and the machine's own zone.
build_one() {
    local arch=$1 toolchain prefix=$deps/$1
    case $arch in
    i686) toolchain=mingw-i686.cmake ;;
    x86_64) toolchain=mingw-x86_64.cmake ;;
    *) fail "unknown processor $arch" ;;
    esac
    [ -f "$prefix/lib/libical.a" ] && [ -f "$prefix/include/libical/libical_ical_export.h" ] && return
    fetch_source
    log "building libical for Windows ($arch)"
    local tree=$deps/src/build-$arch launcher=()
    command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache)
    rm -rf "$tree"
    cmake -S "$deps/src/tree" -B "$tree" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$toolchain" \
        -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" -DSTATIC_ONLY=ON -DWITH_CXX_BINDINGS=OFF \
        -DICAL_GLIB=OFF -DICAL_GLIB_VAPI=OFF -DGOBJECT_INTROSPECTION=OFF -DICAL_BUILD_DOCS=OFF \
        -DLIBICAL_BUILD_TESTING=OFF -DUSE_BUILTIN_TZDATA=ON -DCMAKE_DISABLE_FIND_PACKAGE_ICU=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_BerkeleyDB=ON >"$deps/configure-$arch.log" 2>&1 ||
        fail "configuring libical ($arch): see ${deps#"$root"/}/configure-$arch.log"
    cmake --build "$tree" --target ical -j"$jobs" >"$deps/build-$arch.log" 2>&1 ||
        fail "building libical ($arch): see ${deps#"$root"/}/build-$arch.log"
    mkdir -p "$prefix/lib" "$prefix/include/libical"
    cp "$tree/bin/libical.a" "$prefix/lib/"
    cp "$tree/src/libical/ical.h" "$deps/src/tree/src/libical/libical_ical_export.h" "$prefix/include/libical/"
}

mkdir -p "$deps"
[ "$#" -gt 0 ] || set -- i686 x86_64
for arch in "$@"; do
    build_one "$arch"
done
