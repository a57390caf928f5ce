// The number parser, the random generator and freeing movable blocks.
#include "base/utility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace {

using namespace zek;

// The one number parser, under the plain forms (markup, dialogs, backgrounds) and the table forms (the
// CSV reader adds "+" and quoted bytes). `used` 0: no literal.
TEST(NumberParseTest, Table) {
  constexpr unsigned kPlain = kNumberPlain, kTable = kNumberPlusSign | kNumberQuotedBytes;
  struct Case {
    std::string text;
    unsigned forms;
    size_t used;  // bytes taken
    int32_t value;
  };
  const std::vector<Case> cases = {
      {"0x1F", kPlain, 4, 31},
      {"0XfF!", kPlain, 4, 255},
      {"0xFFFFFFFF", kPlain, 10, -1},
      {"0x123456789", kPlain, 0, 0},  // 9 hex digits
      {"0x", kPlain, 0, 0},
      {"0xg", kPlain, 0, 0},
      {"0x1G", kPlain, 3, 1},
      {"0b101", kPlain, 5, 5},
      {"0B" + std::string(32, '1'), kPlain, 34, -1},
      {"0b" + std::string(33, '1'), kPlain, 0, 0},  // 33 digits
      {"0b", kPlain, 0, 0},
      {"-12ab", kPlain, 3, -12},
      {"42", kPlain, 2, 42},
      {"0", kPlain, 1, 0},
      {"2147483647", kPlain, 10, 2147483647},
      {"2147483648", kPlain, 10, INT32_MIN},  // documented wrap
      {"-2147483648", kPlain, 11, INT32_MIN},
      {"-2147483648", kTable, 11, INT32_MIN},
      {"2147483649", kPlain, 0, 0},  // out of range (exact test, not single precision)
      {"2147483700", kPlain, 0, 0},  // rounds to 2^31 in single precision: still too big
      {"-2147483649", kPlain, 0, 0},
      {"9999999999", kPlain, 0, 0},
      {"12345678901", kPlain, 0, 0},  // 11 digits
      {"00000000001", kPlain, 0, 0},
      {"0000000001", kPlain, 10, 1},
      {"-", kPlain, 0, 0},
      {"x1", kPlain, 0, 0},
      {"", kPlain, 0, 0},
      {" 1", kPlain, 0, 0},
      {" 1", kTable, 0, 0},        // blanks are the caller's
      {"\x82\x50", kPlain, 0, 0},  // a full-width digit is no digit
      {"+7", kPlain, 0, 0},
      {"+7", kTable, 2, 7},
      {"+-1", kTable, 0, 0},
      {"'AB'", kPlain, 0, 0},
      {"'AB'", kTable, 4, 0x4241},
      {"'A'", kTable, 3, 0x41},
      {"'ABCD'", kTable, 6, 0x44434241},
      {"'ABCDE'", kTable, 0, 0},
      {"'AB", kTable, 0, 0},
      {"''", kTable, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + (c.forms ? " (table forms)" : ""));
    int32_t v = 777;
    EXPECT_EQ(NumberLiteralRead(c.text, c.forms, &v), c.used);
    EXPECT_EQ(v, c.used ? c.value : 777);
    // The NUL-terminated form reads the same literal under the plain forms.
    if (c.forms != kPlain) continue;
    v = 777;
    const char* end = NumberParse(c.text.c_str(), &v);
    EXPECT_EQ(end ? static_cast<size_t>(end - c.text.c_str()) : 0u, c.used);
    EXPECT_EQ(v, c.used ? c.value : 777);
  }
  EXPECT_EQ(NumberParse(nullptr, nullptr), nullptr);
  EXPECT_EQ(NumberLiteralRead("0x10", kPlain, nullptr), 4u);  // the value may be left out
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
