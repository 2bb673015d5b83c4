#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time, side by side,
# on its seeds and its past failures. A failure (crash, broken invariant,
# timeout, leak) fails the script, and its input is kept in
# fuzz/regressions/TARGET/, which that target's replay test runs from then on.
# FUZZ_SECONDS sets the time per target (default 30).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/llvm.sh

seconds=${FUZZ_SECONDS:-30}
build=build-fuzz
jobs=$(nproc 2>/dev/null || echo 2)
targets=()
for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done

# The clang that scripts/deps.sh installs.
llvm=$(release_llvm) || { echo "fuzz.sh: no clang found (scripts/deps.sh test installs it)" >&2; exit 1; }
echo "=== fuzz build (clang $llvm, ASan+UBSan) ==="
CC=clang-$llvm CXX=clang++-$llvm cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMNEMOVAR_SANITIZE=ON -DMNEMOVAR_FUZZ=ON >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}"

work="$build/runs"
rm -rf "$work"
# The targets' own temporary folders stay in here, also after a crash.
export TMPDIR="$PWD/$work/tmp"
mkdir -p "$TMPDIR"

echo "=== fuzzing ${#targets[@]} targets for ${seconds}s each ==="
pids=()
for t in "${targets[@]}"; do
    mkdir -p "$work/$t/found" "$work/$t/failed"
    folders=("$work/$t/found" "fuzz/corpus/$t")
    [ -d "fuzz/regressions/$t" ] && folders+=("fuzz/regressions/$t")
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$PWD/$work/$t/failed/" "${folders[@]}" \
        >"$work/$t/log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then
        echo "$t: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$t/log" | grep -o '[0-9]*$') runs, no failure"
        continue
    fi
    status=1
    echo "$t: FAILED; the end of its log ($work/$t/log):"
    tail -n 40 "$work/$t/log"
    mkdir -p "fuzz/regressions/$t"
    for input in "$work/$t/failed"/*; do
        [ -f "$input" ] || continue
        cp "$input" "fuzz/regressions/$t/"
        echo "$t: input kept as fuzz/regressions/$t/$(basename "$input")"
    done
done
exit $status
