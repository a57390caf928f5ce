// The lock convention shared by the records that keep their pixels in a movable block (pictures, masks,
// warp maps): the record's `pixels` holds the block's address while it is locked, null once the last
// lock is gone. The address is read and written atomically: a renderer on another thread borrows it
// from a record that is locked (the compositor while the scene thread draws text into a mask).
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/memblock.h"

namespace zek {

/// The record's address while it is locked, else null.
template <class Record>
uint8_t* BlockRecordAddress(Record* record) {
  return std::atomic_ref<uint8_t*>(record->pixels).load();
}

/// Locks the record's block (one more lock) and keeps its address in `pixels`. Null for a null record,
/// one without a block, or a block that does not lock.
template <class Record>
uint8_t* BlockRecordLock(Record* record) {
  if (!record || !record->memory) return nullptr;
  uint8_t* p = plat::MemLock(record->memory);
  if (p) std::atomic_ref<uint8_t*>(record->pixels).store(p);
  return p;
}

/// Takes one lock off the record's block: 1 while locks remain; 0 when none do (then `pixels` is null)
/// or when the record was not locked.
template <class Record>
int BlockRecordUnlock(Record* record) {
  if (!record || !BlockRecordAddress(record)) return 0;
  if (plat::MemUnlock(record->memory) > 0) return 1;
  std::atomic_ref<uint8_t*>(record->pixels).store(nullptr);
  return 0;
}

}  // namespace zek
