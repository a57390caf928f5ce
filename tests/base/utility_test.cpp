// The number parser, the random generator and freeing movable blocks.
#include "base/utility.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"

namespace {

using namespace zek;

TEST(NumberParseTest, Table) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
    size_t used;  // characters taken
  } cases[] = {
      {"0x1F", true, 31, 4},
      {"0XfF!", true, 255, 4},
      {"0xFFFFFFFF", true, -1, 10},
      {"0x123456789", false, 0, 0},  // 9 hex digits
      {"0x", false, 0, 0},
      {"0xg", false, 0, 0},
      {"0b101", true, 5, 5},
      {"0B11111111111111111111111111111111", true, -1, 34},
      {"0b111111111111111111111111111111111", false, 0, 0},  // 33 digits
      {"0b", false, 0, 0},
      {"-12ab", true, -12, 3},
      {"42", true, 42, 2},
      {"0", true, 0, 1},
      {"2147483647", true, 2147483647, 10},
      {"2147483648", true, INT32_MIN, 10},  // documented wrap
      {"-2147483648", true, INT32_MIN, 11},
      {"2147483649", false, 0, 0},  // out of range (exact test, not single precision)
      {"2147483700", false, 0, 0},
      {"-2147483649", false, 0, 0},
      {"9999999999", false, 0, 0},
      {"12345678901", false, 0, 0},  // 11 digits
      {"00000000001", false, 0, 0},
      {"-", false, 0, 0},
      {"x1", false, 0, 0},
      {"", false, 0, 0},
      {" 1", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t v = 777;
    const char* end = NumberParse(c.text, &v);
    if (!c.ok) {
      EXPECT_EQ(end, nullptr);
      EXPECT_EQ(v, 777);
      continue;
    }
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.used);
  }
}

TEST(RandomTest, SeededSequenceIsDeterministicAndInRange) {
  RandomSeedSet(12345);
  int a[20];
  for (int& x : a) x = RandomNext();
  RandomSeedSet(12345);
  for (int x : a) EXPECT_EQ(RandomNext(), x);
  for (int x : a) EXPECT_TRUE(x >= 0 && x <= 32767);
  // The generator's first values from seed 1 (pinned, so that stored decks keep their order).
  RandomSeedSet(1);
  EXPECT_EQ(RandomNext(), 41);
  EXPECT_EQ(RandomNext(), 18467);
  EXPECT_EQ(RandomNext(), 6334);
  EXPECT_EQ(RandomGet(0), 0);
  EXPECT_EQ(RandomGet(-3), 0);
  for (int i = 0; i < 100; ++i) {
    const int r = RandomGet(7);
    EXPECT_TRUE(r >= 0 && r < 7);
  }
}

TEST(RandomTest, StirDrawsTickDependentCount) {
  plat::ScopedVirtualClock clock(1234);  // (1234 / 100) mod 100 = 12 draws
  RandomSeedSet(99);
  for (int i = 0; i < 12; ++i) RandomNext();
  const int expected = RandomNext();
  RandomSeedSet(99);
  RandomStir();
  EXPECT_EQ(RandomNext(), expected);
}

TEST(TimeTest, UnsignedDifferencesWrap) {
  plat::ScopedVirtualClock clock(5);
  EXPECT_EQ(TimeElapsed(0xFFFFFFFBu), 10u);
  EXPECT_EQ(TimeDiff(0xFFFFFFF0u, 0x10u), 0x20u);
}

TEST(GlobalMemFreeTest, UnlocksAndFreesOnlyLiveBlocks) {
  const size_t before = plat::MemBlockCount();
  plat::MemId id = plat::MemAlloc(16);
  ASSERT_NE(id, 0u);
  plat::MemLock(id);
  plat::MemLock(id);
  EXPECT_EQ(GlobalMemFree(id), 1);
  EXPECT_EQ(plat::MemBlockCount(), before);
  EXPECT_EQ(GlobalMemFree(id), 0);  // already freed: stale id left alone
  EXPECT_EQ(GlobalMemFree(0), 0);
  EXPECT_EQ(GlobalMemFree(0x12345678u), 0);
}

}  // namespace
