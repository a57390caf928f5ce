#!/usr/bin/env bash
# Builds the threaded tests under ThreadSanitizer and runs them so that a data race fails the run: the
# mixer, channel and audio-output tests and the portable layer's tests (the code with the most threads),
# then the end-to-end cases, which play the sample game with the real program (its scene, audio and
# animation threads together); the program inherits TSAN_OPTIONS, so a race ends it with an error.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(nproc)" --target test_sound test_platform kest sample test_e2e
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/test_sound \
  --gtest_filter='Mixer*:AudioOut*:Mix*:Channel*'
TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/test_platform

# The end-to-end cases take minutes one after another under the sanitizer (each run is its own
# process): they run in shards side by side, and every shard's output is shown when one fails.
shards=$(( $(nproc) < 8 ? $(nproc) : 8 ))
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
pids=()
for ((i = 0; i < shards; ++i)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i TSAN_OPTIONS="halt_on_error=1" \
    build-tsan/tests/test_e2e >"$logs/$i.txt" 2>&1 &
  pids+=($!)
done
failed=0
for ((i = 0; i < shards; ++i)); do
  if ! wait "${pids[$i]}"; then
    failed=1
    echo "== test_e2e shard $i of $shards failed:"
    cat "$logs/$i.txt"
  fi
done
grep -h '^\[  PASSED  \]' "$logs"/*.txt | awk '{n += $4} END {print "test_e2e under tsan: " n " passed"}'
exit "$failed"
