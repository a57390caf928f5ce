#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for SECS seconds (default 10) from its seed corpus, JOBS
# targets side by side (default: one per core). Every sanitizer report stops its target and fails the run.
#   scripts/fuzz.sh [-j JOBS] [SECS] [TARGET...]
# The seed corpora are written by the replay drivers of an ordinary build: KEST_REPLAY_BUILD names its
# folder (default build, configured with the default preset when it does not exist).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
while getopts "j:" opt; do
  case $opt in
    j) jobs=$OPTARG ;;
    *) echo "usage: $0 [-j JOBS] [SECS] [TARGET...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
secs=${1:-10}
shift || true
[[ $jobs =~ ^[1-9][0-9]*$ && $secs =~ ^[1-9][0-9]*$ ]] || { echo "$0: JOBS and SECS must be whole numbers above 0" >&2; exit 2; }

replay=${KEST_REPLAY_BUILD:-build}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in build-fuzz/fuzzers/fuzz_*; do names+=("${f##*/fuzz_}"); done
fi
[ ${#names[@]} -gt 0 ] || { echo "$0: no fuzz targets were built" >&2; exit 1; }
if [ ! -f "$replay/build.ninja" ]; then
  [ "$replay" = build ] || { echo "$0: $replay is not a configured build folder" >&2; exit 1; }
  cmake --preset default >/dev/null
fi
cmake --build "$replay" -j "$jobs" --target "${names[@]/#/replay_}"

# A report also prints a stack; the exit code of the target is what counts.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export KEST_HEADLESS=1
mkdir -p build-fuzz/artifacts
rm -f build-fuzz/*.failed
run_one() {
  local name=$1 corpus=build-fuzz/corpus/$1 log=build-fuzz/$1.log
  mkdir -p "$corpus"
  if "$replay/fuzz-replay/replay_$name" --write-seeds "$corpus" &&
      build-fuzz/fuzzers/fuzz_"$name" -max_total_time="$secs" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="build-fuzz/artifacts/$name-" "$corpus" >"$log" 2>&1; then
    echo "ok   $name"
  else
    echo "FAIL $name (build-fuzz/$name.log)"
    touch "build-fuzz/$name.failed"
  fi
}

echo "fuzz ${#names[@]} targets for ${secs}s each, $jobs at a time"
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$name" &
done
wait
failed=0
for name in "${names[@]}"; do
  [ -e "build-fuzz/$name.failed" ] || continue
  failed=1
  echo "---- $name"
  tail -n 40 "build-fuzz/$name.log"
done
exit $failed
