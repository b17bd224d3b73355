#!/usr/bin/env bash
# Runs every test: native (with sanitizers), the fuzz target for a bounded time,
# Win32 tests under Wine, and the real programs end to end under Wine and Xvfb.
# Does all set-up on a fresh Debian 12 machine (as root). Ends with the line
# "N passed, N failed" and exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

log() { printf '[test] %s\n' "$*"; }

bash scripts/setup.sh || exit 1
bash scripts/build.sh all || { echo "0 passed, 1 failed"; exit 1; }

passed=0
failed=0
results=$root/build/test-results
rm -rf "$results"
mkdir -p "$results"

# Adds the counts of one ctest run (from its JUnit report) to the totals.
count_junit() {
    local file=$1
    if [ ! -f "$file" ]; then
        failed=$((failed + 1))
        return
    fi
    local t f e s
    read -r t f e s < <(python3 - "$file" <<'PY'
import sys, xml.etree.ElementTree as ET
r = ET.parse(sys.argv[1]).getroot()
def n(k): return int(r.get(k, 0) or 0)
print(n("tests"), n("failures"), n("errors"), n("skipped"))
PY
)
    passed=$((passed + t - f - e - s))
    failed=$((failed + f + e))
}

run_ctest() {
    local name=$1 dir=$2
    shift 2
    log "$name tests"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error \
        --output-junit "$results/$name.xml" "$@"
    count_junit "$results/$name.xml"
}

run_ctest native build/native --timeout 120 -j "$(nproc)"

if [ -x scripts/fuzz.sh ] || [ -f scripts/fuzz.sh ]; then
    log "fuzzing (bounded)"
    if bash scripts/fuzz.sh; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
fi

# Win32 and end-to-end tests share one throwaway Wine session, on the i686
# tree where 32-bit Wine runs and on the x86_64 tree where it cannot.
(
    source scripts/wine-session.sh
    qx_wine_mode || exit 1
    keeper=$QX_WIN_BUILD/tests/e2e/keeper.exe
    [ -f "$keeper" ] || { log "FAILED: no keeper program in $QX_WIN_BUILD"; exit 1; }
    qx_session_start "$root/build/wine-run" "$keeper" || { log "FAILED: no Wine session"; exit 1; }
    run_ctest win "$QX_WIN_BUILD" --timeout 120
    echo "$passed $failed" >"$results/win-counts"
)
if [ -f "$results/win-counts" ]; then
    read -r passed failed <"$results/win-counts"
else
    log "the Win32 and end-to-end tests did not run"
    failed=$((failed + 1))
fi

echo
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
