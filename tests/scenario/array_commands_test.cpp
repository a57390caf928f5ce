// Integer array commands 0x320-0x329 and the string comparisons, called as the dispatcher calls them.
#include "scenario/array_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/utility.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "scenario/cmd_chain.h"
#include "support/command_test.h"

namespace {

using namespace zek;

using cmdtest::Num;
using cmdtest::Str;

class ArrayTest : public cmdtest::CommandTest {
 protected:
  void SetUp() override {
    ArrayCommandsReset();
    plat::BoxScriptClear();
    plat::BoxLogTake();
  }
  std::vector<int32_t> Values(int n) {
    IntArray* a = IntArrayGet(n);
    return std::vector<int32_t>(a->values, a->values + a->count);
  }
};

TEST_F(ArrayTest, FillReadWriteAndCounts) {
  EXPECT_EQ(Run(0x320, {Num(2), Num(5), Num(6), Num(7)}), 1);
  EXPECT_EQ(r_, 3);
  EXPECT_EQ(Values(2), (std::vector<int32_t>{5, 6, 7}));
  EXPECT_EQ(Run(0x323, {Num(2), Num(1), Num(60)}), 1);
  EXPECT_EQ(r_, 6);
  EXPECT_EQ(Values(2), (std::vector<int32_t>{5, 60, 7}));
  // Setting the count keeps the values behind it.
  EXPECT_EQ(Run(0x322, {Num(2), Num(1)}), 1);
  EXPECT_EQ(Run(0x322, {Num(2), Num(3)}), 1);
  EXPECT_EQ(Values(2), (std::vector<int32_t>{5, 60, 7}));
  EXPECT_EQ(Run(0x322, {Num(2), Num(0)}), 1);
  EXPECT_FALSE(IntArrayGet(2)->attached);

  // 0x321 gives zeros of the new size; a bad size warns and leaves it detached.
  EXPECT_EQ(Run(0x321, {Num(4), Num(3)}), 1);
  EXPECT_EQ(r_, 3);
  for (int i = 0; i < 3; ++i) {
    Run(0x323, {Num(4), Num(i)});
    EXPECT_EQ(r_, 0);
  }
  EXPECT_EQ(Run(0x321, {Num(4), Num(257)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_FALSE(IntArrayGet(4)->attached);
  EXPECT_EQ(Warnings(), (std::vector<std::string>{plat::Sjis("与えられた数値が範囲外です。")}));
}

TEST_F(ArrayTest, OutOfRangeAndEmptyNeverStore) {
  Run(0x320, {Num(1), Num(9), Num(8)});
  // Index outside the array: warning, nothing stored.
  EXPECT_EQ(Run(0x323, {Num(1), Num(2), Num(77)}), 1);
  EXPECT_EQ(Run(0x323, {Num(1), Num(-1), Num(77)}), 1);
  EXPECT_EQ(Values(1), (std::vector<int32_t>{9, 8}));
  // Array number 8 warns and changes nothing.
  EXPECT_EQ(Run(0x320, {Num(8), Num(1)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_EQ(Run(0x325, {Num(0), Num(8)}), 1);
  EXPECT_EQ(r_, -1);
  Warnings();
  // Rotations and shifts on an empty array: warning, nothing stored.
  for (int32_t code : {0x326, 0x327, 0x328, 0x329}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Run(code, {Num(3), Num(5)}), 1);
    EXPECT_EQ(IntArrayGet(3)->count, 0);
    EXPECT_EQ(IntArrayGet(3)->values[0], 0);
    EXPECT_EQ(Warnings(),
              (std::vector<std::string>{plat::Sjis("コマンドの実行に必要な初期化が行われていません。")}));
  }
  // Too few operands fail the command, except 0x320, which only warns.
  EXPECT_EQ(Run(0x323, {Num(1)}), 0);
  EXPECT_EQ(Run(0x320, {Num(1)}), 1);
  EXPECT_EQ(Values(1), (std::vector<int32_t>{9, 8}));
}

TEST_F(ArrayTest, RotateAndShift) {
  struct Case {
    int32_t code;
    std::vector<ScnOperand> extra;
    std::vector<int32_t> after;
    int32_t result;
  } cases[] = {
      {0x326, {}, {2, 3, 1}, 1},
      {0x327, {Num(9)}, {2, 3, 9}, 1},
      {0x328, {}, {3, 1, 2}, 3},
      {0x329, {Num(9)}, {9, 1, 2}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Run(0x320, {Num(0), Num(1), Num(2), Num(3)});
    std::vector<ScnOperand> ops{Num(0)};
    ops.insert(ops.end(), c.extra.begin(), c.extra.end());
    EXPECT_EQ(Run(c.code, ops), 1);
    EXPECT_EQ(Values(0), c.after);
    EXPECT_EQ(r_, c.result);
  }
  // One value: a shift replaces it and gives the old one.
  Run(0x320, {Num(5), Num(42)});
  Run(0x327, {Num(5), Num(7)});
  EXPECT_EQ(r_, 42);
  EXPECT_EQ(Values(5), (std::vector<int32_t>{7}));
}

TEST_F(ArrayTest, CompareInMemoryOrder) {
  Run(0x320, {Num(0), Num(1), Num(0x100)});
  Run(0x320, {Num(1), Num(1), Num(0x001)});
  EXPECT_EQ(Run(0x325, {Num(0), Num(1)}), 1);
  EXPECT_EQ(r_, -1);  // first differing byte: 0x00 vs 0x01 (little-endian low byte first)
  Run(0x320, {Num(1), Num(1), Num(0x100)});
  Run(0x325, {Num(0), Num(1)});
  EXPECT_EQ(r_, 0);
  Run(0x320, {Num(1), Num(1), Num(0x100), Num(5)});  // equal common part, other length
  Run(0x325, {Num(0), Num(1)});
  EXPECT_EQ(r_, -1);
  Run(0x320, {Num(1), Num(0xF0)});
  Run(0x320, {Num(0), Num(0x10)});
  Run(0x325, {Num(0), Num(1)});
  EXPECT_EQ(r_, 0x10 - 0xF0);
}

TEST_F(ArrayTest, ShuffleFollowsTheGenerator) {
  // Two values swap exactly when the generator's value is odd.
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    RandomSeedSet(seed);
    const int raw = RandomNext();
    RandomSeedSet(seed);
    Run(0x320, {Num(0), Num(10), Num(20)});
    Run(0x324, {Num(0)});
    EXPECT_EQ(r_, 2);
    EXPECT_EQ(Values(0), (raw % 2) ? (std::vector<int32_t>{20, 10}) : (std::vector<int32_t>{10, 20}));
  }
  // A longer deck is a permutation that a reference draw predicts.
  RandomSeedSet(77);
  std::vector<int32_t> scratch{1, 2, 3, 4, 5, 6}, expect;
  while (scratch.size() > 1) {
    const size_t j = static_cast<size_t>(RandomNext()) % scratch.size();
    expect.push_back(scratch[j]);
    scratch.erase(scratch.begin() + j);
  }
  expect.push_back(scratch[0]);
  RandomSeedSet(77);
  Run(0x320, {Num(6), Num(1), Num(2), Num(3), Num(4), Num(5), Num(6)});
  Run(0x324, {Num(6)});
  EXPECT_EQ(Values(6), expect);
}

TEST_F(ArrayTest, StringComparisons) {
  struct Case {
    int32_t code;
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {0x32A, "abc", "abc", 0}, {0x32A, "abc", "abd", -1},
      {0x32A, "B", "a", -1},    {0x32B, "ABC", "abc", 0},
      {0x32B, "B", "a", 1},     {0x32B, "_", "A", -1},
      {0x32A, "ab", "abc", -1}, {0x32B, "\x83\x41", "\x83\x61", -1},  // trail bytes are not folded
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(Run(c.code, {Str(c.a), Str(c.b)}), 1);
    EXPECT_EQ((r_ > 0) - (r_ < 0), c.sign);
  }
  EXPECT_EQ(Run(0x32A, {Str("a")}), 0);
  EXPECT_EQ(Run(0x32A, {Str("a"), Num(3)}), 0);  // a number is not a string: error box, command fails
}

}  // namespace
