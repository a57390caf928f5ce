#!/usr/bin/env bash
# Builds and runs every benchmark program in build/bench.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
shopt -s nullglob
for b in build/bench/*; do echo "== ${b##*/}"; "$b" "$@"; done
