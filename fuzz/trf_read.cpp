// Fuzz target: warp maps from hostile ".TRF" bytes; an accepted map holds exactly the file's entries.
#include <cstdlib>
#include <cstring>

#include "fuzz_seeds.h"
#include "graphics/warp.h"
#include "lib/trf_writer.h"

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  return {kesttools::TrfWrite(4, 3, kesttools::TrfShift(4, 3, 1, 2)),
          kesttools::TrfWrite(1, 1, {{0xFFFF, 0}})};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zek::WarpMap map;
  if (!zek::WarpMapCreate(&map, data, size)) {
    // A refused input must leave no memory handle, because this path returns without calling
    // WarpMapFree.
    if (map.memory != 0) abort();
    return 0;
  }
  // Each entry takes 4 bytes, so a map 4 wide and 3 high needs pitch 16 and size 48, and the
  // header plus those 48 bytes must fit in the input.
  if (map.width <= 0 || map.height <= 0 || map.pitch != 4u * static_cast<uint32_t>(map.width) ||
      map.size != map.pitch * static_cast<uint32_t>(map.height) || zek::kWarpHeaderSize + map.size > size)
    abort();
  const uint8_t* p = zek::WarpMapLock(&map);
  if (!p || memcmp(p, data + zek::kWarpHeaderSize, map.size) != 0) abort();
  zek::WarpMapUnlock(&map);
  zek::WarpMapFree(&map);
  return 0;
}
