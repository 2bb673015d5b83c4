#!/usr/bin/env bash
# Builds everything twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds. The package
# test packs each build, or checks the .deb that MNEMOVAR_DEB names.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/as_root.sh

# Said before anything is installed or started.
if [ "${MNEMOVAR_PACKAGES_CHECKED:-}" != 1 ] && command -v dpkg-query >/dev/null &&
   ! dpkg-query -W -f='${db:Status-Abbrev}' cups 2>/dev/null | grep -q '^ii'; then
    echo "The print spooler tests need the Debian package cups, which this installs; installing it starts CUPS, the system's print service."
    echo "To stop it afterwards: $(as_root_hint systemctl disable --now cups.service cups.socket cups.path), or remove it: $(as_root_hint apt-get remove cups)"
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "Not root: the tests that need root (the print spooler tests, and those that run a program as another user) are skipped (under CI=true they fail); see the README."
fi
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
