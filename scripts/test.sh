#!/usr/bin/env bash
# Builds everything twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test in both builds. The package
# test packs each build, or checks the .deb that MNEMOVAR_DEB names.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/as_root.sh

# Said before anything is installed or started, as it is for who runs this
# and where.
if [ "${MNEMOVAR_PACKAGES_CHECKED:-}" != 1 ] && command -v dpkg-query >/dev/null &&
   ! dpkg-query -W -f='${db:Status-Abbrev}' cups 2>/dev/null | grep -q '^ii'; then
    needs="The print spooler tests need the Debian package cups (they start schedulers of their own)"
    if ! root_prefix; then
        echo "$needs, which is not installed; the line below says how to install it."
    elif [ -d /run/systemd/system ]; then
        echo "$needs, which this installs; installing it also starts CUPS, the system's print service."
        echo "To stop it afterwards: $(as_root_hint "systemctl disable --now cups.service cups.socket cups.path"), or remove it: $(as_root_hint "apt-get remove -y cups")"
    elif [ "$(stat -L -c %d:%i / 2>/dev/null)" != "$(stat -L -c %d:%i /proc/1/root 2>/dev/null)" ]; then
        echo "$needs, which this installs; no init system runs in this root (a chroot), so no print service starts."
    else
        echo "$needs, which this installs; installing it also starts CUPS, the system's print service, where an init system runs."
        echo "To stop it afterwards: $(as_root_hint "update-rc.d cups disable" "service cups stop"), or remove it: $(as_root_hint "apt-get remove -y cups")"
    fi
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "Not root: the tests that need root (the print spooler tests, and those that run a program as another user or make another user's file) are skipped (under CI=true they fail); the summary at the end names them and why."
fi
scripts/deps.sh run package test

jobs=$(nproc 2>/dev/null || echo 2)
status=0
skipped=""
for preset in default asan; do
    echo "=== $preset build ==="
    cmake --preset "$preset" -DBUILD_TESTING=ON >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    dir=build-$preset
    [ "$preset" = default ] && dir=build
    rm -f "$dir/tests-junit.xml"
    ctest --preset "$preset" -j "$jobs" --output-junit tests-junit.xml || status=1
    [ -f "$dir/tests-junit.xml" ] || continue
    reasons=$(awk -f scripts/skipped_tests.awk "$dir/tests-junit.xml")
    [ -z "$reasons" ] || skipped+="Skipped in the $preset build, and why:"$'\n'"$reasons"$'\n'
done

# Fuzzing: every fuzz target for a bounded time under clang with ASan+UBSan.
scripts/fuzz.sh || status=1
printf '%s' "$skipped"
exit $status
