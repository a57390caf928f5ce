// Movable memory blocks: a table of {bytes, lock count} behind checked 32-bit ids, for the blocks that
// engine records and scenarios hold by id. Thread-safe.
#pragma once
#include <cstddef>
#include <cstdint>

namespace plat {

/// A block id: 0 is never valid. Bits 0-15 index the table, bits 16-30 a serial, bit 31 set.
using MemId = uint32_t;

/// Allocates `size` bytes (zero-filled). 0 when out of memory or the table is full.
MemId MemAlloc(size_t size);
/// Locks a block and gives its bytes (stable until the lock count returns to 0); nullptr for a bad id.
uint8_t* MemLock(MemId id);
/// Unlocks once. Answers the remaining lock count, or -1 for a bad id or a block that was not locked.
int MemUnlock(MemId id);
/// Frees an unlocked block. False for a bad id or a block that is still locked (it stays).
bool MemFree(MemId id);
/// Unlocks a block fully and frees it, in one step. False for a bad id.
bool MemFreeFully(MemId id);
/// Resizes an unlocked block, keeping its bytes (new bytes zero). False for a bad id, a locked block or
/// no memory.
bool MemRealloc(MemId id, size_t size);
/// The block's size, or 0 for a bad id.
size_t MemSize(MemId id);
/// The block's lock count, or -1 for a bad id.
int MemLockCount(MemId id);
/// How many blocks are allocated (tests look for leaks with it).
size_t MemBlockCount();

/// The process's heap policy, set once at start-up: every allocation of kHeapOwnMappingBytes or more
/// gets a mapping of its own, so that freeing a picture, a buffer or a decoded member gives its pages
/// back at once. (The allocator otherwise raises that threshold as large blocks come and go, and a
/// freed block inside its heap keeps its pages resident.) Idempotent.
inline constexpr size_t kHeapOwnMappingBytes = 128 * 1024;
void HeapPolicySet();

}  // namespace plat
