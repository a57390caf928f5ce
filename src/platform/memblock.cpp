// The movable-block table.
#include "platform/memblock.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace plat {

namespace {

// Hands out 32-bit ids for zero-filled heap blocks and resolves each id again under one mutex on
// every call. An id joins a table slot with that slot's serial, so an id kept after its block was
// freed stops matching once the slot is reused. Callers lock a block to get its pointer. Resizing
// and the plain free refuse a locked block, while the full free drops it whatever its count.
struct Block {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  int locks = 0;
  uint16_t serial = 0;
  bool used = false;
};

std::mutex g_m;
std::vector<Block> g_blocks;
std::vector<uint32_t> g_freeList;
size_t g_count = 0;
constexpr size_t kMaxBlocks = 65536;

// Needs g_m held. The pointer leads into g_blocks, which may move when the table grows, so it must
// not outlive the lock. A freed slot keeps its serial, so `used` is what rejects its id until the
// slot is reused.
Block* Find(MemId id) {
  if (!(id & 0x80000000u)) return nullptr;
  const uint32_t index = id & 0xFFFF;
  const uint16_t serial = static_cast<uint16_t>((id >> 16) & 0x7FFF);
  if (index >= g_blocks.size()) return nullptr;
  Block& b = g_blocks[index];
  if (!b.used || b.serial != serial) return nullptr;
  return &b;
}

// Size 0 still gets one byte, so locking an empty block gives a pointer and not null.
std::unique_ptr<uint8_t[]> Zeroed(size_t size) {
  auto p = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size ? size : 1]());
  return p;
}

}  // namespace

MemId MemAlloc(size_t size) {
  // Zeroing happens before the lock is taken, so a large block does not hold up other threads.
  auto bytes = Zeroed(size);
  if (!bytes) return 0;
  std::lock_guard lk(g_m);
  uint32_t index;
  if (!g_freeList.empty()) {
    index = g_freeList.back();
    g_freeList.pop_back();
  } else {
    if (g_blocks.size() >= kMaxBlocks) return 0;
    index = static_cast<uint32_t>(g_blocks.size());
    g_blocks.emplace_back();
  }
  Block& b = g_blocks[index];
  // The serial steps on at each reuse and goes from 0x7FFF back to 1. Slot 3 on its second use
  // gives id 0x80020003.
  b.serial = static_cast<uint16_t>((b.serial + 1) & 0x7FFF);
  if (b.serial == 0) b.serial = 1;
  b.bytes = std::move(bytes);
  b.size = size;
  b.locks = 0;
  b.used = true;
  ++g_count;
  return 0x80000000u | (static_cast<uint32_t>(b.serial) << 16) | index;
}

uint8_t* MemLock(MemId id) {
  std::lock_guard lk(g_m);
  Block* b = Find(id);
  if (!b) return nullptr;
  ++b->locks;
  return b->bytes.get();
}

int MemUnlock(MemId id) {
  std::lock_guard lk(g_m);
  Block* b = Find(id);
  if (!b || b->locks == 0) return -1;
  return --b->locks;
}

namespace {
// Frees a found block (the table lock held).
void BlockDrop(MemId id, Block& b) {
  b.bytes.reset();
  b.size = 0;
  b.locks = 0;
  b.used = false;
  g_freeList.push_back(id & 0xFFFF);
  --g_count;
}
}  // namespace

bool MemFree(MemId id) {
  size_t size = 0;
  {
    std::lock_guard lk(g_m);
    Block* b = Find(id);
    if (!b || b->locks != 0) return false;
    size = b->size;
    BlockDrop(id, *b);
  }
  // Runs outside the braces so that the trim does not hold the table lock.
  HeapTrimAfterFree(size);
  return true;
}

bool MemFreeFully(MemId id) {
  size_t size = 0;
  {
    std::lock_guard lk(g_m);
    Block* b = Find(id);
    if (!b) return false;
    size = b->size;
    BlockDrop(id, *b);
  }
  HeapTrimAfterFree(size);
  return true;
}

bool MemRealloc(MemId id, size_t size) {
  std::lock_guard lk(g_m);
  Block* b = Find(id);
  if (!b || b->locks != 0) return false;
  auto bytes = Zeroed(size);
  if (!bytes) return false;
  // Growing 10 bytes to 16 copies 10 and leaves 6 zero; shrinking copies only the new size.
  std::copy_n(b->bytes.get(), std::min(size, b->size), bytes.get());
  b->bytes = std::move(bytes);
  b->size = size;
  return true;
}

size_t MemSize(MemId id) {
  std::lock_guard lk(g_m);
  Block* b = Find(id);
  return b ? b->size : 0;
}

int MemLockCount(MemId id) {
  std::lock_guard lk(g_m);
  Block* b = Find(id);
  return b ? b->locks : -1;
}

size_t MemBlockCount() {
  std::lock_guard lk(g_m);
  return g_count;
}

void HeapTrimAfterFree(size_t freedBytes) {
  if (freedBytes < kHeapTrimBlockBytes) return;
  // Real time, not the program's clock: this only spaces the trims out.
  static std::atomic<int64_t> last{std::numeric_limits<int64_t>::min() / 2};
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  int64_t seen = last.load();
  // When threads race, one wins the exchange and trims; the others return.
  if (now - seen < kHeapTrimMs || !last.compare_exchange_strong(seen, now)) return;
  HeapTrim();
}

void HeapTrim() {
  malloc_trim(0);
}

}  // namespace plat
