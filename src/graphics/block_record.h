// The lock convention shared by the records that keep their pixels in a movable block (pictures, masks,
// warp maps): the record's `pixels` holds the block's address while it is locked, null once the last
// lock is gone.
#pragma once
#include <cstdint>

#include "platform/memblock.h"

namespace zek {

/// Locks the record's block (one more lock) and keeps its address in `pixels`. Null for a null record,
/// one without a block, or a block that does not lock.
template <class Record>
uint8_t* BlockRecordLock(Record* record) {
  if (!record || !record->memory) return nullptr;
  uint8_t* p = plat::MemLock(record->memory);
  if (p) record->pixels = p;
  return p;
}

/// Takes one lock off the record's block: 1 while locks remain; 0 when none do (then `pixels` is null)
/// or when the record was not locked.
template <class Record>
int BlockRecordUnlock(Record* record) {
  if (!record || !record->pixels) return 0;
  if (plat::MemUnlock(record->memory) > 0) return 1;
  record->pixels = nullptr;
  return 0;
}

}  // namespace zek
