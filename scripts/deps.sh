#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the desktop back end need, when any is missing.
set -u
pkgs=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libsdl2-dev libimgui-dev libfreetype-dev libfontconfig-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpixman-1-dev zlib1g-dev liblua5.4-dev xvfb xauth
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1; then
  run=(sudo)
else
  echo "deps.sh: these packages are missing and cannot be installed without root:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "deps.sh: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq || exit 1
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null || exit 1
