#!/usr/bin/env bash
# Builds kest and plays the sample game: in a window when there is a display, headless otherwise.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target kest
exec build/kest "$@"
