#!/usr/bin/env bash
# Builds the Debian package build-deb/mnemovar_VERSION_ARCH.deb (programs
# under /usr); with --install, installs it with apt-get too.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/as_root.sh
scripts/deps.sh run package
cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc 2>/dev/null || echo 2)"
rm -f build-deb/mnemovar_*.deb  # one of an older version would be taken for this one
cpack --preset package >/dev/null
deb=$(ls build-deb/mnemovar_*.deb)
echo "Built $deb"
if [ "${1:-}" = "--install" ]; then
    if ! root_prefix; then
        echo "Not root and no password-less sudo; install it with: $(as_root_hint "apt-get install -y ./$deb")" >&2
        exit 1
    fi
    "${AS_ROOT[@]}" apt-get install -y "./$deb"
fi
