#!/usr/bin/env bash
# Builds kest, the sample game's data and the developer library, then plays a game: in a window when
# there is a display, headless otherwise (or with --headless).
#   ./run.sh [ARGS...]                   the sample game (build/sample: its DATA holds the archives)
#   ./run.sh FOLDER [ARGS...]            another game folder (a first word not starting with -, and
#                                        not starting with / unless it is a folder: /H and /T are options)
#   ./run.sh --debug [FOLDER] [ARGS...]  a copy of kest in build/debug beside our developer library:
#                                        debug mode, the loose data folders and the trace ring
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")"
root=$PWD

debug=0
if [ "${1:-}" = "--debug" ]; then
  debug=1
  shift
fi
folder=$root/build/sample
if [ $# -gt 0 ] && [ -n "$1" ] && [[ "$1" != -* ]] && { [[ "$1" != /* ]] || [ -d "$1" ]; }; then
  folder=$(cd "$caller" && realpath -m -- "$1")
  shift
fi

# The build's own lines go to standard error: standard output is the game's (its transcript).
bash scripts/deps.sh >&2
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target kest sample kest_devlib >&2

program=build/kest
if [ "$debug" = 1 ]; then
  # The developer library is never put beside the program the build makes, only beside this copy.
  mkdir -p build/debug
  cp -f build/kest build/debug/kest
  cp -f build/devlib/SESAMEKS.KEY build/debug/SESAMEKS.KEY
  program=build/debug/kest
fi
exec "$program" "$folder" "$@"
