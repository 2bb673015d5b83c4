#!/usr/bin/env bash
# The Debian packages the build and the tests need; installs the missing ones
# with apt-get when it can, and says in one line which to install when it
# cannot. --run-only: only what building and running the programs needs.
set -euo pipefail
. "$(dirname "$0")/as_root.sh"

# Building and running: the compiler and build tools, and lp for the default
# printer route.
PACKAGES=(cmake make g++ cups-client)
# The tests: GoogleTest, libvterm (reads back what the programs draw), the
# CUPS scheduler, its text and PDF filters and poppler to read the PDF for the
# spooler test, the locale sources for the character set tests, dpkg-dev and
# file for the package, clang and its libFuzzer for the fuzz targets, ncurses
# and strace for the benchmark.
[ "${1:-}" = "--run-only" ] || PACKAGES+=(pkg-config libgtest-dev libvterm-dev cups cups-filters poppler-utils locales dpkg-dev file
    clang-14 libclang-rt-14-dev libncurses-dev strace)

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
    echo "Not a Debian system (no dpkg-query or apt-get): install these yourself: ${PACKAGES[*]}" >&2
    exit 1
fi
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! root_prefix; then
    echo "Missing Debian packages; install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
echo "Installing missing Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${AS_ROOT[@]}" apt-get update -q || true
if ! "${AS_ROOT[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    echo "apt-get could not install them; install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
