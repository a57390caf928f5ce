// Movable blocks made from bytes already in hand (picture headers, warp maps, scenario files).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/memblock.h"

namespace plat {

/// A new unlocked block holding a copy of the `size` bytes at `bytes` (nothing is read for size 0).
/// 0 when the block cannot be made or locked; nothing is left behind then.
inline MemId MemAllocCopy(const void* bytes, size_t size) {
  const MemId id = MemAlloc(size);
  if (!id || size == 0) return id;
  uint8_t* p = MemLock(id);
  if (!p) {
    MemFree(id);
    return 0;
  }
  std::memcpy(p, bytes, size);
  MemUnlock(id);
  return id;
}

}  // namespace plat
