// System commands 0x300-0x352 called as the dispatcher calls them: random ranges, the persistent values of
// the system save (surviving a restart, unchanged values writing nothing), absolute values, cursor files
// in the cursor slots, click and key state.
#include "scenario/system_commands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "base/input.h"
#include "base/utility.h"
#include "lib/cursor_writer.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/files.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "scenario/cmd_chain.h"
#include "scenario/system_save.h"
#include "shell/startup_config.h"
#include "shell/text_choice.h"
#include "support/command_test.h"

namespace {

using namespace zek;
namespace fs = std::filesystem;

using cmdtest::Num;
using cmdtest::Str;
ScnOperand Reg(int32_t n) {
  return cmdtest::Operand(0x34, n);
}

// A 1 x 1 32-bit cursor file.
std::vector<uint8_t> TinyCur() {
  using kesttools::Put16;
  using kesttools::Put32;
  std::vector<uint8_t> dib;
  Put32(dib, 40);
  Put32(dib, 1);
  Put32(dib, 2);
  Put16(dib, 1);
  Put16(dib, 32);
  for (int i = 0; i < 6; ++i) Put32(dib, 0);
  Put32(dib, 0xFF00FF00);  // the pixel
  Put32(dib, 0);           // the mask row
  return kesttools::CurFileWrap(dib, 1, 1, 0, 0);
}

class SystemCommandsTest : public cmdtest::CommandTest {
 protected:
  void SetUp() override {
    SystemSaveReset();
    InputReset();
    StartupConfigReset();
    plat::CursorsReset();
    SystemCommandsInstall();
    plat::BoxScriptClear();
    plat::BoxLogTake();
    dir_ = cmdtest::TestFolderMake("kest_syscmd_");
    SystemSaveFolderSet(dir_);
    ASSERT_EQ(SystemSaveSetup(nullptr), 1);
  }
  void TearDown() override {
    SystemCommandsReset();
    plat::CursorsReset();
    SystemSaveReset();
    StartupConfigReset();
    InputReset();
    plat::BoxLogTake();
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(SystemCommandsTest, RandomRanges) {
  const std::string range = plat::Sjis("与えられた数値が範囲外です。");
  struct Case {
    int32_t low, high, want;
    bool warns;
    bool any = false;  // any value in low..high
  } cases[] = {
      {5, 5, 5, false},
      {0, 32766, 0, true},                // a range of 32767
      {10, 3, 10, true},                  // high below low
      {INT_MIN, INT_MAX, INT_MIN, true},  // high - low + 1 does not fit 32 bits
      {INT_MAX, INT_MIN, INT_MAX, true},
      {-3, 32762, 0, false, true},  // a range of 32766
  };
  RandomSeedSet(7);
  for (const Case& c : cases) {
    for (int i = 0; i < 20; ++i) {
      ASSERT_EQ(Run(0x301, {Num(c.low), Num(c.high)}), 1);
      if (!c.any) {
        EXPECT_EQ(r_, c.want) << c.low << ".." << c.high;
      } else {
        EXPECT_GE(r_, c.low);
        EXPECT_LE(r_, c.high);
      }
    }
    const auto w = Warnings();
    EXPECT_EQ(w.size(), c.warns ? 20u : 0u) << c.low << ".." << c.high;
    if (!w.empty()) {
      EXPECT_EQ(w[0], range);
    }
  }
  EXPECT_EQ(Run(0x301, {Num(1)}), 0);  // too few operands stop the run
}

TEST_F(SystemCommandsTest, PersistentValuesSurviveARestartAndUnchangedValuesWriteNothing) {
  int writes = SystemSaveWriteCountGet();
  // 0x303 range: three flags set, one write; the same again writes nothing.
  ASSERT_EQ(Run(0x303, {Num(10), Num(12), Num(1)}), 1);
  EXPECT_EQ(r_, 3);
  EXPECT_EQ(SystemSaveWriteCountGet(), ++writes);
  ASSERT_EQ(Run(0x303, {Num(10), Num(12), Num(1)}), 1);
  EXPECT_EQ(SystemSaveWriteCountGet(), writes);
  // Single bit: old value; setting it to what it is writes nothing.
  ASSERT_EQ(Run(0x303, {Num(11), Num(1)}), 1);
  EXPECT_EQ(r_, 1);
  EXPECT_EQ(SystemSaveWriteCountGet(), writes);
  ASSERT_EQ(Run(0x303, {Num(2047), Num(3)}), 1);  // bit 0 of 3
  EXPECT_EQ(r_, 0);
  EXPECT_EQ(SystemSaveWriteCountGet(), ++writes);

  // 0x304: exactly three operands is a range; four read and write the index of operand 1.
  ASSERT_EQ(Run(0x304, {Num(4), Num(6), Num(-9)}), 1);
  EXPECT_EQ(r_, 3);
  EXPECT_EQ(SystemSaveWriteCountGet(), ++writes);
  ASSERT_EQ(Run(0x304, {Num(4), Num(-9), Num(0), Num(0)}), 1);
  EXPECT_EQ(r_, -9);
  EXPECT_EQ(SystemSaveWriteCountGet(), writes);
  ASSERT_EQ(Run(0x304, {Num(255), Num(77), Num(1), Num(1)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_EQ(SystemSaveWriteCountGet(), ++writes);

  // 0x305 packs 32 bits from n; at 2040 only the last eight.
  ASSERT_EQ(Run(0x305, {Num(10)}), 1);
  EXPECT_EQ(r_, 0b111);
  ASSERT_EQ(Run(0x305, {Num(2040), Num(2047), Num(1)}), 1);
  EXPECT_EQ(r_, 1);
  ASSERT_EQ(Run(0x305, {Num(2040)}), 1);
  EXPECT_EQ(r_, 0xFF);

  // 0x30E seen bits.
  ASSERT_EQ(Run(0x30E, {Num(100), Num(1)}), 1);
  EXPECT_EQ(r_, 0);

  // Range errors warn and change nothing.
  const int before = SystemSaveWriteCountGet();
  for (auto ops : std::vector<std::vector<ScnOperand>>{
           {Num(2048)}, {Num(-1), Num(1)}, {Num(12), Num(10), Num(1)}, {Num(0), Num(2048), Num(1)}}) {
    ASSERT_EQ(Run(0x303, ops), 1);
    EXPECT_EQ(r_, 0);
  }
  ASSERT_EQ(Run(0x304, {Num(256)}), 1);
  ASSERT_EQ(Run(0x30E, {Num(2048), Num(1)}), 1);
  EXPECT_EQ(Warnings().size(), 6u);
  EXPECT_EQ(SystemSaveWriteCountGet(), before);

  // A restart reads them back from the file.
  SystemSaveFree();
  ASSERT_EQ(SystemSaveSetup(nullptr), 1);
  EXPECT_EQ(FlagBitGet(nullptr, 10) + FlagBitGet(nullptr, 11) + FlagBitGet(nullptr, 12), 3);
  EXPECT_EQ(FlagBitGet(nullptr, 13), 0);
  EXPECT_EQ(FlagBitGet(nullptr, 2047), 1);
  ASSERT_EQ(Run(0x304, {Num(5)}), 1);
  EXPECT_EQ(r_, -9);
  ASSERT_EQ(Run(0x304, {Num(255)}), 1);
  EXPECT_EQ(r_, 77);
  ASSERT_EQ(Run(0x30E, {Num(100)}), 1);
  EXPECT_EQ(r_, 1);
}

TEST_F(SystemCommandsTest, SeenBitsWithoutASeenAreaWarn) {
  SystemSaveFree();
  ASSERT_EQ(SystemSaveSetup(nullptr, {.seenBits = 0}), 1);
  ASSERT_EQ(Run(0x30E, {Num(1), Num(1)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_EQ(Warnings(), std::vector<std::string>{plat::Sjis("不正なアクセスです。")});
}

TEST_F(SystemCommandsTest, AbsoluteValuesOfVariableOperands) {
  int32_t* r = ScnRegisters();
  r[1] = -5;
  r[2] = INT_MIN;  // |INT_MIN| does not fit: the largest value stands in
  r[3] = 8;
  ASSERT_EQ(Run(0x32D, {Reg(1), Num(-4), Reg(2), Reg(3)}), 1);
  EXPECT_EQ(r_, 3);
  EXPECT_EQ(r[1], 5);
  EXPECT_EQ(r[2], INT_MAX);
  EXPECT_EQ(r[3], 8);
  ASSERT_EQ(Run(0x32D, {}), 1);
  EXPECT_EQ(r_, 0);
  r[1] = r[2] = r[3] = 0;
}

TEST_F(SystemCommandsTest, CursorFilesInSlots) {
  StartupConfigGet().looseFolders[kArcSetScenario] = dir_.string();
  ASSERT_TRUE(plat::FileWriteAtomic(dir_ / "ARROW.CUR", TinyCur()));
  std::vector<uint8_t> bad = TinyCur();
  bad.resize(bad.size() - 10);  // the picture runs past the data
  ASSERT_TRUE(plat::FileWriteAtomic(dir_ / "BROKEN.CUR", bad));

  // Slot 7 and a non-zero number warn and load nothing.
  ASSERT_EQ(Run(0x30A, {Num(7), Str("ARROW")}), 1);
  EXPECT_EQ(r_, 12345);
  ASSERT_EQ(Run(0x30A, {Num(1), Num(3)}), 1);
  EXPECT_EQ(Warnings().size(), 2u);
  EXPECT_FALSE(CursorSlotLoaded(2));

  ASSERT_EQ(Run(0x30A, {Num(2), Str("arrow")}), 1);
  EXPECT_EQ(r_, 2);
  EXPECT_TRUE(Warnings().empty());
  const plat::CursorId first = plat::CursorSlotGet(2);
  EXPECT_NE(first, 0u);
  EXPECT_TRUE(CursorSlotLoaded(2));
  // Replacing destroys the old one.
  ASSERT_EQ(Run(0x30A, {Num(2), Str("ARROW")}), 1);
  EXPECT_FALSE(plat::CursorIsLive(first));
  EXPECT_NE(plat::CursorSlotGet(2), 0u);
  // 0 empties the slot.
  ASSERT_EQ(Run(0x30A, {Num(2), Num(0)}), 1);
  EXPECT_EQ(plat::CursorSlotGet(2), 0u);

  // Slot 0 is the client cursor: replacing it while shown never leaves a destroyed cursor shown.
  ASSERT_EQ(Run(0x30A, {Num(0), Str("ARROW")}), 1);
  const plat::CursorId shown = plat::CursorSlotGet(0);
  plat::CursorSlotApply(CursorGet());
  EXPECT_EQ(plat::CursorShownGet(), shown);
  ASSERT_EQ(Run(0x30A, {Num(0), Str("BROKEN")}), 1);
  EXPECT_EQ(Warnings(), std::vector<std::string>{plat::Sjis("コマンドの実行の際にエラーが起こりました。")});
  EXPECT_FALSE(plat::CursorIsLive(shown));
  EXPECT_EQ(plat::CursorShownGet(), 0u);
  EXPECT_EQ(plat::CursorSlotGet(0), 0u);
  ASSERT_EQ(Run(0x30A, {Num(0), Str("MISSING")}), 1);
  EXPECT_EQ(Warnings(), std::vector<std::string>{plat::Sjis("指定されたデータが読み込めませんでした。")});
}

TEST_F(SystemCommandsTest, ClickAndKeyState) {
  ButtonDownRecord(kButtonRight);
  ButtonDownRecord(kButtonMiddle);
  ASSERT_EQ(Run(0x351, {Num(1)}), 1);  // left only: not set
  EXPECT_EQ(r_, 0);
  ASSERT_EQ(Run(0x352, {}), 1);
  EXPECT_EQ(r_, 0b110);
  ASSERT_EQ(Run(0x352, {}), 1);
  EXPECT_EQ(r_, 0);
  ButtonDownRecord(kButtonLeft);
  ButtonDownRecord(kButtonRight);
  ASSERT_EQ(Run(0x351, {Num(2)}), 1);  // clears all three
  EXPECT_EQ(r_, 1);
  EXPECT_FALSE(Button(kButtonLeft).click.load());
  ButtonDownRecord(kButtonLeft);
  ASSERT_EQ(Run(0x306, {Num(0)}), 1);
  EXPECT_EQ(r_, 1);
  ASSERT_EQ(Run(0x306, {Num(0)}), 1);  // cleared when read
  EXPECT_EQ(r_, 0);
  Input().windowActive = false;
  ASSERT_EQ(Run(0x306, {Num(11)}), 1);
  EXPECT_EQ(r_, -1);

  // A read that gives non-zero clears the key in every table.
  KeyDownRecord('A', 2, false, false);
  KeyDownRecord('A', 1, false, true);
  ASSERT_EQ(Run(0x341, {Num('A')}), 1);
  EXPECT_EQ(r_, 3);
  KeyDownRecord('B', 1, false, true);
  ASSERT_EQ(Run(0x343, {Num('B')}), 1);
  EXPECT_EQ(r_, 0);
  ASSERT_EQ(Run(0x342, {Num('B')}), 1);
  EXPECT_EQ(r_, 1);
  KeyDownRecord('C', 2, false, false);
  ASSERT_EQ(Run(0x343, {Num('C')}), 1);
  EXPECT_EQ(r_, 2);
  ASSERT_EQ(Run(0x342, {}), 1);
  EXPECT_EQ(r_, 0);
  ASSERT_EQ(Run(0x341, {}), 1);
  EXPECT_EQ(r_, 1);
  ASSERT_EQ(Run(0x341, {}), 1);  // the any-key read cleared the tables
  EXPECT_EQ(r_, 0);
}

TEST_F(SystemCommandsTest, TimersOnTheVirtualClock) {
  plat::ScopedVirtualClock clock(5000);
  ASSERT_EQ(Run(0x307, {}), 1);
  EXPECT_EQ(r_, 5000);
  clock.clock().Advance(250);
  ASSERT_EQ(Run(0x307, {Num(5000)}), 1);
  EXPECT_EQ(r_, 250);
  ASSERT_EQ(Run(0x307, {Num(5000), Num(1000)}), 1);
  EXPECT_GE(static_cast<uint32_t>(r_), 6000u);
  EXPECT_GE(plat::Clock::Tick(), 6000u);
  ASSERT_EQ(Run(0x300, {Num(300), Num(1), Num(0)}), 1);  // a timed wait that runs out
  EXPECT_EQ(r_, 1);
}

}  // namespace
