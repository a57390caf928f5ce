// Body commands 0x600-0x60A on a small stage: the current body, free bodies, the one-body cross-fade and
// the left, centre and right group with its cross-fade.
#include "scenario/body_commands.h"

#include <gtest/gtest.h>

#include "picture_stage.h"

namespace {

using namespace pictest;

class BodyCommandsTest : public PictureStage {
 protected:
  void SetUp() override {
    PictureStage::SetUp();
    Picture("ST0001", 16, 20, 0xFF0000);  // left at (8, 28)
    Picture("ST0002", 16, 20, 0x0000FF);  // right at (40, 28)
    Picture("ST0003", 16, 20, 0x00FF00);
    Picture("WIDE", 60, 20, 0xFFFF00);  // placed left it reaches under the right body
  }
  // The objects linked in root band 6, bottom to top.
  std::vector<DispObj*> Band6() {
    std::vector<DispObj*> out;
    for (DispObj* o = root[6].next; o && o != &root[7]; o = o->next) out.push_back(o);
    return out;
  }
};

TEST_F(BodyCommandsTest, LeftThenRightThenANewRightOnly) {
  ASSERT_EQ(Run(0x608, {Num(500), Num(52), Num(1), Num(54), Num(2)}), 1);
  EXPECT_EQ(r_, 1);
  const BodyState& st = BodyStateGet();
  EXPECT_EQ(st.mode, 2);
  const EngineHandle left = st.entries[0].sprite, right = st.entries[2].sprite;
  ASSERT_TRUE(SprtSlotGet(left) && SprtSlotGet(right));
  EXPECT_EQ(Band6(), (std::vector<DispObj*>{Obj(left), Obj(right)}));  // the right one on top
  EXPECT_EQ(Px(9, 30), 0xFF0000u);
  EXPECT_EQ(Px(41, 30), 0x0000FFu);
  EXPECT_EQ(Shown(41, 30), 0x0000FFu);
  EXPECT_GE(clock.clock().Tick(), 1500u);  // the cross-fade took its time

  // A new right only: the left body stays, the right one is replaced.
  ASSERT_EQ(Run(0x608, {Num(500), Num(54), Num(3)}), 1);
  EXPECT_EQ(st.entries[0].sprite, left);
  EXPECT_STREQ(st.entries[0].name, "ST0001");
  EXPECT_NE(st.entries[2].sprite, right);
  EXPECT_EQ(SprtSlotGet(right), nullptr);
  EXPECT_EQ(Px(9, 30), 0xFF0000u);
  EXPECT_EQ(Px(41, 30), 0x00FF00u);
  EXPECT_EQ(SprtSlotCount(kSlotScenario), 2);
  // Naming the same pictures again changes nothing.
  ASSERT_EQ(Run(0x608, {Num(0), Num(54), Num(3)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(BodyCommandsTest, WideBodyDrawnByOrder) {
  // The first-named body is drawn lowest: WIDE on the left overlaps the right body, which stays on top.
  ASSERT_EQ(Run(0x608, {Num(0), Num(52), Str("WIDE"), Num(54), Num(2)}), 1);
  EXPECT_EQ(Px(41, 30), 0x0000FFu);
  ASSERT_EQ(Run(0x608, {Num(0), Num(54), Num(2), Num(52), Str("WIDE")}), 1);
  EXPECT_EQ(Px(41, 30), 0xFFFF00u);
}

TEST_F(BodyCommandsTest, BadGroupsChangeNothing) {
  const std::string bad = plat::Sjis("パラメータが不正です。");
  struct Case {
    std::vector<ScnOperand> ops;
    std::string box;
  } cases[] = {
      {{Num(0), Num(53), Num(1), Num(52), Num(2)}, bad},  // centre with a side
      {{Num(0), Num(52), Num(1), Num(52), Num(2)}, bad},  // a position twice
      {{Num(0), Num(51), Num(1)}, bad},                   // no such position
      {{Num(0), Num(52)}, plat::Sjis("パラメータの数が不正です。")},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(0x608, c.ops), 1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
    EXPECT_EQ(SprtSlotCount(kSlotScenario), 0);
    EXPECT_EQ(BodyStateGet().mode, 0);
  }
  EXPECT_EQ(Run(0x608, {}), 0);
}

TEST_F(BodyCommandsTest, CentreAndFreeOrder) {
  ASSERT_EQ(Run(0x608, {Num(0), Num(53), Num(1)}), 1);
  EXPECT_EQ(BodyStateGet().mode, 1);
  EXPECT_EQ(Px(25, 30), 0xFF0000u);
  // Free order: keys 5, 1, 3 put the centre lowest and the left on top.
  ASSERT_EQ(Run(0x60A, {Num(0), Num(5), Num(1), Num(1), Num(2), Num(3), Num(3)}), 1);
  const BodyState& st = BodyStateGet();
  EXPECT_EQ(st.mode, 3);
  EXPECT_EQ((std::vector<int32_t>{st.order[0], st.order[1], st.order[2]}), (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(Band6().back(), Obj(static_cast<int32_t>(st.entries[0].sprite)));
  // In free order, -1 keeps the key and the picture.
  const EngineHandle centre = st.entries[1].sprite;
  ASSERT_EQ(Run(0x60A, {Num(0), Num(-1), Num(-1), Num(-1), Num(-1), Num(-1), Num(-1)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_EQ(st.entries[1].sprite, centre);
  ASSERT_EQ(Run(0x604, {Num(0)}), 1);
  EXPECT_EQ(SprtSlotCount(kSlotScenario), 0);
  EXPECT_EQ(st.mode, 0);
}

TEST_F(BodyCommandsTest, CurrentBodyAndCrossFade) {
  // Two operands: time 0 (shown at once).
  ASSERT_EQ(Run(0x600, {Num(1), Num(52)}), 1);
  EXPECT_EQ(r_, -1);
  const EngineHandle first = BodyStateGet().current;
  ASSERT_NE(SprtSlotGet(first), nullptr);
  EXPECT_TRUE(DispObjIsVisible(Obj(static_cast<int32_t>(first))));
  EXPECT_EQ(Px(9, 30), 0xFF0000u);
  // 0x605 with old handle -1 fades a new body in alone.
  ASSERT_EQ(Run(0x605, {Num(-1), Num(2), Num(54), Num(300)}), 1);
  const EngineHandle faded = static_cast<EngineHandle>(r_);
  ASSERT_NE(SprtSlotGet(faded), nullptr);
  EXPECT_TRUE(DispObjIsVisible(Obj(r_)));
  EXPECT_EQ(Px(41, 30), 0x0000FFu);
  EXPECT_EQ(Px(9, 30), 0xFF0000u);
  // Into the body it names: the old one goes, the new handle is written to a variable first operand.
  ScnRegisters()[20] = static_cast<int32_t>(faded);
  ASSERT_EQ(Run(0x605, {Reg(20), Num(3), Num(54), Num(0)}), 1);
  EXPECT_EQ(SprtSlotGet(faded), nullptr);
  EXPECT_EQ(ScnRegisters()[20], r_);
  EXPECT_EQ(Px(41, 30), 0x00FF00u);
  // 0x601 with one operand releases the current body; a second one finds no body (a trace only).
  ASSERT_EQ(Run(0x601, {Num(0)}), 1);
  EXPECT_EQ(r_, 1);
  EXPECT_EQ(SprtSlotGet(first), nullptr);
  ASSERT_EQ(Run(0x601, {Num(0)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_TRUE(Boxes().empty());
  // A name too long for the state is refused.
  const std::string longName(70, 'A');
  ASSERT_EQ(Run(0x600, {Str(longName.c_str()), Num(52), Num(0)}), 1);
  EXPECT_NE(plat::BoxLogTake().at(0).textSjis.find(plat::Sjis("※格納するファイル名が長すぎます。")),
            std::string::npos);
}

}  // namespace
