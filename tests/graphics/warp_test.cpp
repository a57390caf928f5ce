// Warp maps from ".TRF" bytes: the pinned layout, and short, negative and oversized files refused.
#include "graphics/warp.h"

#include <gtest/gtest.h>

#include <vector>

#include "lib/trf_writer.h"

namespace zek {
namespace {

// Pins how a warp map is read from bytes: two 32-bit little-endian sizes, then four bytes per
// entry, a 16-bit x and a 16-bit y. One test follows a map through create, lock, unlock and free;
// the other feeds images that create must refuse. Both compare the platform's block count before
// and after, so a block left behind by either path fails the test.
TEST(WarpMap, PinnedFileLoads) {
  // 2 × 1: entry (1, 0) then (0xFFFF, 3).
  const std::vector<uint8_t> file = {2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 3, 0};
  EXPECT_EQ(kesttools::TrfWrite(2, 1, {{1, 0}, {0xFFFF, 3}}), file);
  const size_t blocks = plat::MemBlockCount();
  WarpMap map;
  ASSERT_EQ(WarpMapCreate(&map, file.data(), file.size()), 1);
  EXPECT_EQ(map.width, 2);
  EXPECT_EQ(map.height, 1);
  EXPECT_EQ(map.pitch, 8u);
  EXPECT_EQ(map.size, 8u);
  // pixels is null after create and again after unlock, so entries are read through the pointer
  // that the lock returns.
  EXPECT_EQ(map.pixels, nullptr);
  const uint8_t* p = WarpMapLock(&map);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(WarpEntryX(p), 1);
  EXPECT_EQ(WarpEntryY(p), 0);
  EXPECT_EQ(WarpEntryX(p + 4), kWarpKeep);
  EXPECT_EQ(WarpEntryY(p + 4), 3);
  EXPECT_EQ(WarpMapUnlock(&map), 0);
  EXPECT_EQ(map.pixels, nullptr);
  WarpMapFree(&map);
  EXPECT_EQ(map.memory, 0u);
  EXPECT_EQ(plat::MemBlockCount(), blocks);
  WarpMapFree(nullptr);
}

TEST(WarpMap, BadFilesAreRefused) {
  const auto good = kesttools::TrfWrite(3, 2, kesttools::TrfShift(3, 2, 1, 0));
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // A 3 × 2 map needs 8 + 3 * 2 * 4 = 32 bytes, so 31 is the longest image that is still too
  // short.
  std::vector<uint8_t> shortByOne(good.begin(), good.end() - 1);
  const Case cases[] = {
      {"short by one byte", shortByOne},
      {"header only", kesttools::TrfWrite(3, 2, {})},
      {"cut header", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
      {"width 0", kesttools::TrfWrite(0, 2, {})},
      {"negative height", kesttools::TrfWrite(3, -2, kesttools::TrfShift(3, 2, 0, 0))},
      {"overflowing size", kesttools::TrfWrite(0x7FFFFFFF, 0x7FFFFFFF, {{0, 0}})},
      {"4wh wraps 32 bits", kesttools::TrfWrite(0x4000, 0x4000, {{0, 0}})},
  };
  const size_t blocks = plat::MemBlockCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WarpMap map;
    // The stale width shows that a refused create resets the record instead of leaving old values
    // in it.
    map.width = 5;
    EXPECT_EQ(WarpMapCreate(&map, c.bytes.data(), c.bytes.size()), 0);
    EXPECT_EQ(map.width, 0);
    EXPECT_EQ(map.memory, 0u);
  }
  WarpMap map;
  EXPECT_EQ(WarpMapCreate(&map, nullptr, 100), 0);
  EXPECT_EQ(WarpMapCreate(nullptr, good.data(), good.size()), 0);
  EXPECT_EQ(plat::MemBlockCount(), blocks);
  ASSERT_EQ(WarpMapCreate(&map, good.data(), good.size()), 1);
  WarpMapFree(&map);
}

}  // namespace
}  // namespace zek
