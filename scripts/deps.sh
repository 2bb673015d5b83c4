#!/usr/bin/env bash
# The Debian packages of scripts/debian_packages.txt: installs the missing
# ones with apt-get when it can (as root or with password-less sudo), and says
# in one line which to install when it cannot.
#   deps.sh [SCRIPT...]  the packages listed for those scripts (run, package,
#                        test); every package of the list without one
#   deps.sh --list       the list itself, as "SCRIPT PACKAGE" lines
# With MNEMOVAR_PACKAGES_CHECKED=1 (.ci/run sets it once it has installed
# them all) there is nothing left to do.
set -euo pipefail
here=$(dirname "$0")
. "$here/as_root.sh"

listed() { sed -e 's/#.*//' "$here/debian_packages.txt" | awk 'NF { print $1, $2 }'; }

if [ "${1:-}" = "--list" ]; then
    listed
    exit 0
fi
[ "${MNEMOVAR_PACKAGES_CHECKED:-}" = 1 ] && exit 0

list=$(listed)
for script in "$@"; do
    grep -q "^$script " <<<"$list" || { echo "deps.sh: no packages listed for '$script'" >&2; exit 2; }
done
PACKAGES=()
while read -r script package; do
    if [ $# -eq 0 ] || [[ " $* " == *" $script "* ]]; then PACKAGES+=("$package"); fi
done <<<"$list"

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
    echo "Not a Debian system (no dpkg-query or apt-get): install these yourself: ${PACKAGES[*]}" >&2
    exit 1
fi
# One query for all of them; a package dpkg has never heard of is missing too.
installed=" $(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${PACKAGES[@]}" 2>/dev/null |
    awk '$1 == "ii" { printf "%s ", $2 }' || true)"
missing=()
for p in "${PACKAGES[@]}"; do
    [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

install_hint=$(as_root_hint apt-get install --no-install-recommends "${missing[@]}")
if ! root_prefix; then
    echo "Missing Debian packages; install them with: $install_hint" >&2
    exit 1
fi
echo "Installing missing Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${AS_ROOT[@]}" apt-get update -q || true
if ! "${AS_ROOT[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    echo "apt-get could not install them; install them with: $install_hint" >&2
    exit 1
fi
