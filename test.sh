#!/usr/bin/env bash
# Builds and runs every test: the default preset, then again under the address and UB sanitizers,
# then the threaded tests and the end-to-end runs under the thread sanitizer, then a short libFuzzer
# run of every fuzz target.
set -euo pipefail
cd "$(dirname "$0")"
echo "== layers"  # includes point downward (see scripts/layers.sh)
bash scripts/layers.sh
bash scripts/deps.sh
# The four build trees take about 6 GB; with less room the tests that write files fail for want of
# space rather than for a fault, so say so before building.
free_mb=$(df -Pm . | awk 'NR == 2 { print $4 }')
if [ "${free_mb:-0}" -lt 8000 ]; then
  echo "warning: only ${free_mb} MB free here; the builds and their test files need about 6000 MB" >&2
fi
jobs=$(nproc)
for preset in default asan-ubsan; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1 ctest --preset "$preset" -j "$jobs"
done
echo "== tsan"
bash scripts/tsan.sh
if [ "${KEST_SKIP_FUZZ:-0}" != 1 ] && command -v clang++ >/dev/null; then
  echo "== fuzz"
  bash scripts/fuzz.sh 10
fi
echo "all tests passed"
