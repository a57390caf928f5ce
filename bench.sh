#!/usr/bin/env bash
# Builds and runs every benchmark program in build/bench.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
shopt -s nullglob
for b in build/bench/*; do
  [ -f "$b" ] && [ -x "$b" ] || continue  # the build's own files and folders live there too
  echo "== ${b##*/}"
  "$b" "$@"
done
