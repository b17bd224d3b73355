#!/usr/bin/env bash
# Installs everything the build, the tests and the demonstration need on a fresh
# Debian 12 machine (run as root). Skips what is already present and says what it does.
set -euo pipefail

log() { printf '[setup] %s\n' "$*"; }

packages=(
    cmake make g++ clang libclang-rt-14-dev python3
    g++-mingw-w64-i686-posix mingw-w64-i686-dev libz-mingw-w64-dev
    g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
    googletest libgtest-dev libbenchmark-dev zlib1g-dev dpkg-dev
    wine wine32:i386 wine64 fonts-wine
    xvfb xdotool x11-utils imagemagick faketime
    nsis ccache
    libical-dev python3-dateutil python3-icalendar
)

if [ "$(id -u)" -ne 0 ]; then
    log "not root: checking only; missing packages must be installed by an administrator"
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    log "adding the i386 architecture (needed for 32-bit Wine)"
    dpkg --add-architecture i386
    need_update=1
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    log "all packages present"
else
    log "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}" >/tmp/setup-apt.log 2>&1 || {
        tail -n 30 /tmp/setup-apt.log
        exit 1
    }
    log "packages installed"
fi
