#!/usr/bin/env bash
# Builds the libFuzzer targets in a separate native clang tree and runs each for a
# bounded time. Exits non-zero when a target finds a crash or a broken invariant
# (the reproducer is left in <build>/artifacts/).
#
#   scripts/fuzz.sh [seconds per target]      (default 20)
#   QX_FUZZ_BUILD=<folder>                    build folder (default build/fuzz)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QX_FUZZ_BUILD:-$root/build/fuzz}"
seconds="${1:-20}"
targets=(crclist bmp regfile ical)

mkdir -p "$build"
cmake -S "$root" -B "$build" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_FUZZ=ON >"$build/configure.log" 2>&1 ||
    { cat "$build/configure.log"; exit 1; }

status=0
for t in "${targets[@]}"; do
    cmake --build "$build" -j2 --target "${t}_fuzz"
    # New inputs go to a working corpus in the build folder; the checked-in seeds stay as they are.
    work="$build/corpus/$t"
    artifacts="$build/artifacts/$t/"
    mkdir -p "$work" "$artifacts"
    echo "[fuzz] $t for ${seconds}s"
    if ! "$build/tests/fuzz/${t}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$artifacts" "$work" "$root/tests/fuzz/corpus/$t" \
        >"$build/$t.log" 2>&1; then
        tail -n 40 "$build/$t.log"
        echo "[fuzz] $t: FINDING (see $artifacts)"
        status=1
    else
        grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$build/$t.log" || true
        echo "[fuzz] $t: no finding"
    fi
done
exit $status
