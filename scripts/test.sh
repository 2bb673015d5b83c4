#!/usr/bin/env bash
# Builds everything twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds. The package
# test packs each build, or checks the .deb that MNEMOVAR_DEB names.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
status=0
for preset in default asan; do
    echo "=== $preset build ==="
    cmake --preset "$preset" -DBUILD_TESTING=ON >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs" || status=1
done

# Fuzzing: every fuzz target for a bounded time under clang with ASan+UBSan.
scripts/fuzz.sh || status=1
exit $status
