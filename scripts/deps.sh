#!/usr/bin/env bash
# The Debian packages of scripts/debian_packages.txt: installs the missing
# ones with apt-get when it can (as root or with password-less sudo), and says
# in one line which to install when it cannot.
#   deps.sh [SCRIPT...]  the packages listed for those scripts (run, package,
#                        test, fresh-root); every package of the list without
#                        one; a name with N in it as this release's clang has it
#   deps.sh --list       the list itself, as "SCRIPT PACKAGE" lines, N as it is
# With MNEMOVAR_PACKAGES_CHECKED=1 (.ci/run sets it once it has installed
# them all) there is nothing left to do.
set -euo pipefail
here=$(dirname "$0")
. "$here/as_root.sh"
. "$here/llvm.sh"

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
llvm=
while read -r script package; do
    if [ $# -eq 0 ] || [[ " $* " == *" $script "* ]]; then
        if [[ "$package" == *-N || "$package" == *-N-* ]]; then
            if [ -z "$llvm" ] && ! llvm=$(release_llvm); then
                echo "deps.sh: apt knows no package clang here (after apt-get update?), nor is a clang++-VERSION installed; $package is that clang's" >&2
                exit 1
            fi
            package=${package/%-N/-$llvm}
            package=${package/-N-/-$llvm-}
        fi
        PACKAGES+=("$package")
    fi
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

if ! root_prefix; then
    echo "Missing Debian packages; install them with: $(as_root_hint "apt-get update" \
        "apt-get install -y --no-install-recommends ${missing[*]}")" >&2
    exit 1
fi
echo "Installing missing Debian packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${AS_ROOT[@]}" apt-get update -q || true
if ! "${AS_ROOT[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    echo "apt-get could not install them (its messages are above): ${missing[*]}" >&2
    exit 1
fi
