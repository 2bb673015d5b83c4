#!/usr/bin/env bash
# Builds the two programs and starts mnemovar in play/, where the sample
# question file TALO.DTA is at hand. Needs no test package.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)" --target mnemovar elitepitch
mkdir -p play/bin
[ -e play/TALO.DTA ] || cp data/TALO.DTA play/
# A stand-in launcher, so that quitting has somewhere to go.
[ -x play/bin/MENUHOST ] || install -m 755 scripts/MENUHOST play/bin/MENUHOST
cd play
PATH="$PWD/bin:$PATH" exec ../build/drill/mnemovar
