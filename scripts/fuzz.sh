#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a few seconds (default 10) from its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-10}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
[ -d build/fuzz-replay ] || { cmake --preset default >/dev/null; cmake --build --preset default -j "$(nproc)"; }
shopt -s nullglob
for f in build-fuzz/fuzzers/fuzz_*; do
  name=${f##*/fuzz_}
  corpus=build-fuzz/corpus/$name
  mkdir -p "$corpus"
  build/fuzz-replay/replay_$name --write-seeds "$corpus"
  echo "fuzz $name for ${secs}s"
  "$f" -max_total_time="$secs" -max_len=65536 -timeout=10 -rss_limit_mb=4096 "$corpus" >build-fuzz/$name.log 2>&1 \
    || { tail -n 40 build-fuzz/$name.log; exit 1; }
done
