#!/usr/bin/env bash
# The Debian packages the build and the tests need; installs the missing ones
# with apt-get when it can, and says clearly when it cannot.
set -euo pipefail

# libncurses-dev and strace: the benchmark's ncurses peer and its system call counts.
PACKAGES=(cmake make g++ pkg-config libgtest-dev libgmock-dev libvterm-dev cups cups-client libncurses-dev strace)
[ "${1:-}" = "--run-only" ] && PACKAGES=(cmake make g++)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing Debian packages: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    SUDO=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    SUDO=(sudo -n)
else
    echo "Cannot install them: not root and no password-less sudo." >&2
    echo "Install them yourself with: sudo apt-get install ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q || true
if ! "${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    echo "apt-get could not install: ${missing[*]}" >&2
    exit 1
fi
