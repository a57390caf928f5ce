#!/usr/bin/env bash
# Builds the sound tests under ThreadSanitizer and runs the mixer, channel and audio-output tests, the
# code with the most threads, so that a data race fails the test run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(nproc)" --target test_sound test_platform
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/tests/test_sound \
  --gtest_filter='Mixer*:AudioOut*:Mix*:Channel*'
TSAN_OPTIONS="halt_on_error=1" build-tsan/tests/test_platform
