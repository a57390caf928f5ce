// Warp maps read from ".TRF" bytes, and their life.
#include "graphics/warp.h"

#include <cstring>

#include "graphics/bitmap.h"
#include "graphics/block_record.h"
#include "platform/bytes.h"
#include "platform/memblock_copy.h"

namespace zek {

int WarpMapCreate(WarpMap* map, const uint8_t* block, size_t size) {
  if (!map) return 0;
  *map = WarpMap{};
  if (!block) return 0;
  plat::ByteReader r(block, size);
  const int32_t w = r.I32("width");
  const int32_t h = r.I32("height");
  if (!r.Ok() || w <= 0 || h <= 0) return 0;
  // 4 × w × h fits 64 bits for any positive 32-bit w and h; the entries must all be there.
  const uint64_t pitch = 4 * static_cast<uint64_t>(w);
  const uint64_t bytes = pitch * static_cast<uint64_t>(h);
  if (bytes > UINT32_MAX || pitch > UINT32_MAX || !plat::RangeFits(kWarpHeaderSize, bytes, size)) return 0;
  const plat::MemId id = plat::MemAllocCopy(block + kWarpHeaderSize, static_cast<size_t>(bytes));
  if (!id) return 0;
  map->width = w;
  map->height = h;
  map->pitch = static_cast<uint32_t>(pitch);
  map->size = static_cast<uint32_t>(bytes);
  map->memory = id;
  return 1;
}

void WarpMapFree(WarpMap* map) {
  if (!map) return;
  BitmapBlockFree(map->memory);
  *map = WarpMap{};
}

uint8_t* WarpMapLock(WarpMap* map) {
  return BlockRecordLock(map);
}

int WarpMapUnlock(WarpMap* map) {
  return BlockRecordUnlock(map);
}

}  // namespace zek
