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

/// Gives the allocator's free pages back to the system (in every thread's arena) when `freedBytes` is a
/// large block's size, at most once every kHeapTrimMs: the allocator keeps a freed block inside its heap
/// resident, so the pictures and buffers of a scene that was left would stay. Any thread.
inline constexpr size_t kHeapTrimBlockBytes = 1u << 20;
inline constexpr int kHeapTrimMs = 250;
void HeapTrimAfterFree(size_t freedBytes);
/// Gives the allocator's free pages back to the system now (after a large load). Any thread.
void HeapTrim();

}  // namespace plat
