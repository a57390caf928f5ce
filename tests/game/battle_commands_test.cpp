// The battle commands: every one is registered in the game's table; operand checks and warnings (event
// cells on the grid only, y = 17 refused), writable results, the target list's limit and its emptying,
// the cell flag grid operations, and the selection reaching the map.
#include "game/battle_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "game/game_dispatch.h"
#include "lib/map_info_fixture.h"
#include "map/chara_slots.h"
#include "map/map_display.h"
#include "map/map_info.h"
#include "map/map_select.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/scn_machine.h"
#include "shell/message_output.h"
#include "support/captures.h"
#include "support/command_test.h"
#include "support/engine_reset.h"
#include "support/flat_map.h"

namespace {

using namespace zek;
using kest::Battle;
using kest::BattleState;
using plat::Sjis;

using cmdtest::Num;
using cmdtest::Reg;
using cmdtest::Str;

// The tests reach the commands through GameCommandDispatch in Run, so this host callback only
// gives ScnInit something to hold: it returns 1 and leaves the operands and result alone.
int HostFn(plat::Window*, int32_t, int32_t, ScnOperand*, int32_t*) {
  return 1;
}

// The map is a 17 by 17 grid with x and y from 0 to 16, and cell (x, y) has index x + 17 * y, so
// the last index is 288. Battle state, script registers and map are shared by the whole process,
// which is why each test starts and ends with a reset.
class BattleCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsup::EngineCaptureFresh();
    ASSERT_EQ(ScnInit(-1, 8192, 8, HostFn), 1);
    std::fill(ScnRegisters(), ScnRegisters() + 256, 0);
    testsup::FlatMapPicturesSet(2);
    CharaSlotsInstall();
    ASSERT_EQ(MapLoad(nullptr, 2), 1);
    // Without this reset, targets and cell flags left by an earlier test would shift the indices
    // and zeroes that the tests expect.
    Battle() = BattleState{};
  }
  void TearDown() override {
    // The selection test sets kMapSpriteBuilt by hand, so the flags are cleared before MapRelease
    // runs.
    MapSpriteGet().flags = 0;
    MapRelease(nullptr);
    MapHooksGet() = MapHooks{};
    ScnExit();
    HeadlessAnsweringForce(-1);
    plat::TranscriptCaptureSet(false);
  }
  int32_t Run(int32_t code, std::vector<ScnOperand> ops) {
    // 12345 is no expected result, so a command that never writes its result fails the comparison
    // instead of passing as 0 or 1. The dispatcher's own return value is checked apart from it.
    int32_t r = 12345;
    EXPECT_EQ(kest::GameCommandDispatch(nullptr, code, static_cast<int32_t>(ops.size()), ops.data(), &r), 1);
    return r;
  }
  // Reading the boxes also empties the log, so a bare call discards warnings that would otherwise
  // count towards a later check.
  static std::vector<std::string> Boxes() { return testsup::BoxTexts(); }
  static bool AnyBoxHas(const std::vector<std::string>& boxes, const char* utf8) {
    // Box texts are held in Shift-JIS, so the UTF-8 literal is converted before the substring
    // search.
    for (const auto& b : boxes)
      if (b.find(Sjis(utf8)) != std::string::npos) return true;
    return false;
  }
};

TEST_F(BattleCommandsTest, EveryBattleCodeHasItsHandler) {
  int n = 0;
  for (const kest::GameCommandEntry& e : kest::GameCommandTable())
    if (e.code >= 0x1000 && e.code < 0x1300) {
      EXPECT_NE(e.handler, nullptr) << std::hex << e.code << " " << e.name;
      ++n;
    }
  // Guards against a table with no code in the range, where the loop would check nothing and still
  // pass.
  EXPECT_GT(n, 0);
  for (const ScnCodeInfo& c : kest::GameCommandCodeTable())
    if (c.code == 0x1208) {
      EXPECT_STREQ(c.name, "CmdMapEventSet");
    }
}

TEST_F(BattleCommandsTest, EventCellsMustLieOnTheGrid) {
  struct Case {
    int32_t x, y, code;
    int want;
  };
  // y = 17 would index cell 289 and beyond: refused like x = 17.
  for (const Case& c : {Case{3, 4, 4000, 1}, Case{17, 4, 4000, 0}, Case{3, 17, 4000, 0}, Case{-1, 0, 4000, 0},
                        Case{3, 4, 3999, 0}, Case{16, 16, 0xFFFF, 1}}) {
    // Codes below 4000 are refused even on a valid cell, while 0xFFFF at the last cell (16, 16) is
    // accepted. Each refusal must leave a box and each success none.
    EXPECT_EQ(Run(0x1208, {Num(c.x), Num(c.y), Num(c.code), Str("EV")}), c.want) << c.x << "," << c.y;
    const auto boxes = Boxes();
    EXPECT_EQ(boxes.empty(), c.want == 1) << c.x << "," << c.y;
  }
  EXPECT_EQ(Run(0x1208, {Num(3), Num(4), Num(4001), Str("EV"), Num(1)}), 0);  // flag bit 0
  Boxes();
  const MapEvent* ev = MapEventsGet();
  EXPECT_EQ(ev[0].x, 3);
  EXPECT_EQ(ev[0].y, 4);
  EXPECT_EQ(Run(0x1209, {Num(3), Num(4)}), 1);
  EXPECT_EQ(Run(0x1209, {Num(3), Num(17)}), 0);
  EXPECT_TRUE(AnyBoxHas(Boxes(), "与えられた座標が範囲外です。"));
}

TEST_F(BattleCommandsTest, CellConversionsStoreWritableOperands) {
  EXPECT_EQ(Run(0x120E, {Num(3), Num(2), Reg(5)}), 1);
  // 3 + 17 * 2 = 37.
  EXPECT_EQ(ScnRegisters()[5], 3 + 17 * 2);
  EXPECT_EQ(Run(0x120E, {Num(3), Num(2), Num(0)}), 0);  // read-only: not written
  // 0x120F with a read-only second operand still stores y.
  EXPECT_EQ(Run(0x120F, {Num(40), Num(0), Reg(6)}), 0);
  EXPECT_EQ(ScnRegisters()[6], 2);
  EXPECT_EQ(Run(0x120F, {Num(40), Reg(7), Reg(8)}), 1);
  // The reverse conversion: 40 / 17 gives y = 2, and the remainder is x = 6.
  EXPECT_EQ(ScnRegisters()[7], 6);
  // 289 is 17 * 17, the first index past the grid.
  EXPECT_EQ(Run(0x120F, {Num(289), Reg(7), Reg(8)}), 0);
  EXPECT_FALSE(Boxes().empty());
  ScnRegisters()[1] = 4;
  ScnRegisters()[2] = 4;
  // The first two operands are both input and output: the registers go in as (4, 4) and come back
  // as (5, 4).
  EXPECT_EQ(Run(0x120D, {Reg(1), Reg(2), Num(1), Num(0)}), 1);
  EXPECT_EQ(ScnRegisters()[1], 5);
  EXPECT_EQ(ScnRegisters()[2], 4);
}

TEST_F(BattleCommandsTest, TargetListLimitAndEmptying) {
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(Run(0x1121, {Num(0), Num(0), Num(5), Num(1), Num(2), Num(3), Num(2)}), i);
  // The result is the new entry's index, 0 to 31 above; the 33rd add gets -1 and leaves the count
  // at 32.
  EXPECT_EQ(Run(0x1121, {Num(0), Num(0), Num(5), Num(1), Num(2), Num(3)}), -1);
  EXPECT_TRUE(AnyBoxHas(Boxes(), "必要なバッファがいっぱいです。"));
  EXPECT_EQ(Battle().targetCount, 32);
  EXPECT_EQ(Battle().targets[0].flags, 2u | 8u);
  EXPECT_EQ(Battle().targets[0].blue, 3);
  Run(0x1122, {Num(40), Num(1)});  // a bad actor slot warns and plays without one; the list is emptied
  EXPECT_EQ(Battle().targetCount, 0);
  // The list is empty by now, so this -1 comes from slot 32 and not from the limit.
  EXPECT_EQ(Run(0x1121, {Num(32), Num(0), Num(5), Num(1), Num(2), Num(3)}), -1);
  Boxes();
  EXPECT_EQ(Battle().targetCount, 0);
}

TEST_F(BattleCommandsTest, AreaFlagsFromTheWorkMap) {
  Run(0x1210, {});
  EXPECT_EQ(Run(0x1211, {Num(2), Num(3), Num(7)}), 0);
  EXPECT_EQ(Run(0x1211, {Num(2), Num(17), Num(7)}), -1);
  Boxes();
  EXPECT_EQ(Run(0x1222, {Num(7), Num(1), Num(4)}), 1);  // >= 7: bits 1 | 4
  // Index 53, the one work map cell holding 7.
  EXPECT_EQ(Battle().cellFlags[2 + 17 * 3], 5);
  EXPECT_EQ(Battle().cellFlags[0], 0);
  EXPECT_EQ(Run(0x1228, {Num(7), Num(2)}), 1);  // != 7: bit 2 everywhere else
  EXPECT_EQ(Battle().cellFlags[0], 2);
  EXPECT_EQ(Battle().cellFlags[2 + 17 * 3], 5);
  // Takes bit 2 back out of the cells whose value is not 7.
  EXPECT_EQ(Run(0x122A, {Num(7), Num(2)}), 1);
  EXPECT_EQ(Battle().cellFlags[0], 0);
  EXPECT_EQ(Run(0x1226, {Num(1), Num(1), Num(9)}), 0);
  // The result is what the cell held before the write, hence 9 here and 0 on the previous call.
  EXPECT_EQ(Run(0x1226, {Num(1), Num(1), Num(1)}), 9);
  EXPECT_EQ(Run(0x1226, {Num(1), Num(17), Num(1)}), 0);
  // An untouched cell would also give 0, so the box is what shows that y = 17 was refused.
  EXPECT_FALSE(Boxes().empty());
  Run(0x1221, {});
  EXPECT_EQ(Battle().cellFlags[1 + 17], 0);
}

TEST_F(BattleCommandsTest, CellSelectionUsesTheFlagGrid) {
  HeadlessAnsweringForce(1);
  HeadlessCellsSet({{4, 4}, {5, 5}});
  MapSpriteGet().flags |= kMapSpriteBuilt;
  // Makes (5, 5), index 90, the only selectable cell; the battle state starts with all flags at
  // zero.
  Run(0x1226, {Num(5), Num(5), Num(1)});
  EXPECT_EQ(Run(0x1220, {Num(0)}), 5 + 17 * 5);  // (4, 4) is not selectable: the first one
  EXPECT_EQ(Run(0x1220, {Num(0)}), 5 + 17 * 5);
  EXPECT_EQ(plat::TranscriptTake(), (std::vector<std::string>{"select 5,5", "select 5,5"}));
  EXPECT_EQ(Run(0x1230, {Num(3), Num(3), Num(0x100)}), 1);
  EXPECT_EQ(Run(0x1230, {Num(20), Num(3), Num(0)}), 0);  // warned; the cell becomes (16, 16)
  EXPECT_FALSE(Boxes().empty());
}

TEST_F(BattleCommandsTest, UnitCommandsCheckTheirOperands) {
  EXPECT_EQ(Run(0x1111, {Num(0), Num(17), Num(0), Num(0), Num(1)}), 0);
  EXPECT_EQ(Run(0x1111, {Num(0), Num(0), Num(0), Num(0), Num(0)}), 0);  // id above 0
  // One box for each of the two refused calls.
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Run(0x1119, {Num(0), Num(17), Num(0), Num(0)}), -1);
  EXPECT_EQ(Run(0x111E, {Num(0), Num(17)}), -1);
  EXPECT_EQ(Run(0x111A, {Num(0), Num(4)}), -1);
  Boxes();
  // 0x111C: a read-only out operand warns and stores nothing.
  ScnRegisters()[9] = 77;
  Run(0x111C, {Num(0), Num(1), Num(1), Num(0), Num(5)});
  EXPECT_TRUE(AnyBoxHas(Boxes(), "パラメータが不正です。"));
  Run(0x111C, {Num(0), Num(1), Num(1), Num(0), Reg(9)});
  // The register held 77 before the call, so 0 shows that the command wrote it.
  EXPECT_EQ(ScnRegisters()[9], 0);  // set to 0 first; the unused slot walks nowhere
  Boxes();
  EXPECT_EQ(Run(0x111E, {Num(1), Num(1)}), -1);
  EXPECT_EQ(Run(0x1203, {}), 2);
}

}  // namespace
