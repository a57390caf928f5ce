#!/usr/bin/env bash
# Checks the one-way layering of src/: an area includes headers of its own area and of areas below it
# only, and only the portable layer includes the system libraries and operating-system headers.
#   platform <- base <- graphics, sound <- shell <- scenario <- map <- game <- app
# graphics and sound stand side by side: neither includes the other. tests/, tools/, bench/ and fuzz/
# may include anything. Prints every violation and fails when there is one.
# With a build folder as argument it also checks the built libraries: no library refers to a symbol that
# only a library of a higher (or neighbouring) area defines, so their link has no cycle.
set -euo pipefail
cd "$(dirname "$0")/.."

# Rank of each area; an include is allowed when the included area's rank is not above the includer's.
declare -A rank=([platform]=0 [base]=1 [graphics]=2 [sound]=2 [shell]=3 [scenario]=4 [map]=5 [game]=6 [app]=7)

# Headers that code outside src/platform may include: the C++ standard library (with the C headers in
# their <cname> form) and the compiler's x86 intrinsics, which depend on the processor, not the system.
allowed_system=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfloat charconv chrono
  cinttypes climits cmath compare complex concepts condition_variable coroutine csetjmp csignal cstdarg
  cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected
  filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
  istream iterator latch limits list locale map memory memory_resource mutex new numbers numeric optional
  ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span
  sstream stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
  type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
  xmmintrin.h emmintrin.h pmmintrin.h tmmintrin.h smmintrin.h nmmintrin.h immintrin.h "
allowed_system=" $(echo $allowed_system) "  # one space between names, and around the list

status=0
report() {
  echo "layers: $1" >&2
  status=1
}

while IFS= read -r file; do
  rel=${file#src/}
  area=${rel%%/*}
  if [[ -z "${rank[$area]+x}" ]]; then
    [[ "$rel" == */* ]] && report "$file: the folder src/$area is not a known area"
    continue
  fi
  own=${rank[$area]}
  lineno=0
  while IFS= read -r line; do
    lineno=$((lineno + 1))
    [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
    kind=${BASH_REMATCH[1]}
    header=${BASH_REMATCH[2]}
    if [[ "$kind" == "<" ]]; then
      if [[ "$area" != platform && "$allowed_system" != *" $header "* ]]; then
        report "$file:$lineno: <$header> outside src/platform"
      fi
      continue
    fi
    [[ "$header" == */* ]] || continue  # a header beside the source
    target=${header%%/*}
    if [[ -z "${rank[$target]+x}" ]]; then
      report "$file:$lineno: \"$header\" is not in a known area"
    elif ((rank[$target] > own)); then
      report "$file:$lineno: $area includes the higher area $target (\"$header\")"
    elif ((rank[$target] == own)) && [[ "$target" != "$area" ]]; then
      report "$file:$lineno: $area includes its neighbour $target (\"$header\")"
    fi
  done <"$file"
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if ((status == 0)); then
  echo "layers: every include points downward"
fi

if (($# > 0)); then
  build=$1
  declare -A lib=([platform]=plat [base]=zek_base [graphics]=zek_graphics [sound]=zek_sound [shell]=zek_shell
                  [scenario]=zek_scenario [map]=zekmap [game]=kest_game)
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  for area in "${!lib[@]}"; do
    archive="$build/lib${lib[$area]}.a"
    if [[ ! -f "$archive" ]]; then
      report "$archive: not built"
      continue
    fi
    nm --defined-only -g "$archive" | awk 'NF >= 3 && $2 ~ /^[TDBR]$/ {print $3}' | sort -u >"$tmp/def.$area"
    nm -u "$archive" | awk 'NF >= 1 {print $NF}' | sort -u >"$tmp/und.$area"
  done
  for from in "${!lib[@]}"; do
    [[ -f "$tmp/und.$from" ]] || continue
    for to in "${!lib[@]}"; do
      [[ "$to" != "$from" && -f "$tmp/def.$to" ]] || continue
      ((rank[$to] >= rank[$from])) || continue
      n=$(comm -12 "$tmp/und.$from" "$tmp/def.$to" | wc -l)
      if ((n > 0)); then
        report "lib${lib[$from]}.a uses $n symbols of lib${lib[$to]}.a, e.g. $(comm -12 "$tmp/und.$from" "$tmp/def.$to" | head -1)"
      fi
    done
  done
  ((status == 0)) && echo "layers: every library refers only to the libraries below it"
fi
exit $status
