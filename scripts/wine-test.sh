#!/usr/bin/env bash
# For development: builds the Windows tree that runs here and runs some of its
# tests under Wine in a throwaway session, e.g.
#   bash scripts/wine-test.sh -R Calendar        (any ctest arguments)
# QX_NO_BUILD=1 skips the build; QX_WINE_ARCH=win64 forces the 64-bit mode.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/wine-session.sh
qx_wine_mode || exit 1
if [ -z "${QX_NO_BUILD:-}" ]; then
    if [ "$QX_WINE_ARCH" = win64 ]; then
        bash scripts/build.sh win64 || exit 1
    else
        bash scripts/build.sh win || exit 1
    fi
fi
run=$root/build/wine-run-dev-$$
qx_session_start "$run" "$QX_WIN_BUILD/tests/e2e/keeper.exe" || exit 1
ctest --test-dir "$QX_WIN_BUILD" --output-on-failure --timeout 120 "$@"
status=$?
# The session's server is found through its prefix: stop it before the prefix goes.
qx_session_stop
rm -rf "$run"
exit $status
