// Warp maps (`WarpMap`): for every screen pixel the screen pixel to fetch, read from ".TRF" files.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/memblock.h"

namespace zek {

/// Per-pixel source coordinates: entries of 4 bytes (u16 source x, u16 source y, little-endian), rows
/// top-down. An entry whose x or y is kWarpKeep keeps the pixel that is there.
struct WarpMap {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t pitch = 0;         // width × 4
  uint32_t size = 0;          // pitch × height
  plat::MemId memory = 0;     // the movable block
  uint8_t* pixels = nullptr;  // the block's address while locked through this record, else null
};

/// The coordinate that marks an entry keeping its pixel.
inline constexpr uint16_t kWarpKeep = 0xFFFF;
/// The ".TRF" header: width and height, signed 32-bit.
inline constexpr size_t kWarpHeaderSize = 8;

/// Makes a map from the ".TRF" bytes `block` (`size` of them): requires width, height > 0 and
/// 8 + 4 × width × height ≤ size. 1, or 0 with the record zeroed (null pointers, a bad or short file,
/// no memory). The block is left unlocked.
int WarpMapCreate(WarpMap* map, const uint8_t* block, size_t size);
/// Frees the block (unlocked to zero first) and zeroes the record; a null record does nothing.
void WarpMapFree(WarpMap* map);
/// Locks the block (one more lock) and keeps the address in the record; null on failure.
uint8_t* WarpMapLock(WarpMap* map);
/// Unlocks once: 1 while still locked (pointer kept), 0 when now unlocked (pointer cleared) or not
/// locked through the record.
int WarpMapUnlock(WarpMap* map);

/// The source x and y of the entry at `entry` (4 bytes).
inline uint16_t WarpEntryX(const uint8_t* entry) { return static_cast<uint16_t>(entry[0] | (entry[1] << 8)); }
inline uint16_t WarpEntryY(const uint8_t* entry) { return static_cast<uint16_t>(entry[2] | (entry[3] << 8)); }

}  // namespace zek
