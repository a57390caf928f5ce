// Sprite commands 0x900-0x933 and 0x606, run through the engine's dispatcher on a small stage.
#include "scenario/sprite_commands.h"

#include <gtest/gtest.h>

#include "picture_stage.h"

namespace {

using namespace pictest;

// Each test starts with the 8 by 6 red picture SP0001 available. Those numbers come back in the
// checks: 8 and 6 as a sprite's size and as its distance from an anchor, 0xFF0000 as the pixel of
// a sprite that is shown.
class SpriteCommandsTest : public PictureStage {
 protected:
  void SetUp() override {
    PictureStage::SetUp();
    Picture("SP0001", 8, 6, 0xFF0000);
  }
  // A hidden scenario sprite of SP0001 at (x, y) on layer 5.
  int32_t Make(int32_t x = 0, int32_t y = 0) {
    // This uses EXPECT because a gtest ASSERT can't stand in a function that returns a value. If
    // creation fails, the test notes it and goes on with whatever handle came back.
    EXPECT_EQ(Run(0x901, {Num(1), Num(x), Num(y), Num(0), Num(5), Num(0)}), 1);
    return r_;
  }
};

// The five operands in ops are the minimum for 0x900; colour parts may follow. The key changes
// from the default green when three parts are given. One or two parts leave it green and warn
// about the count; a fourth is ignored without a warning.
TEST_F(SpriteCommandsTest, KeyOperandsFollowTheMinimumCount) {
  const std::string count = plat::Sjis("パラメータの数が不正です。");
  struct Case {
    int extra;  // operands after the minimum
    uint32_t key;
    bool warned;
  } cases[] = {{0, 0x00FF00, false},
               {1, 0x00FF00, true},
               {2, 0x00FF00, true},
               {3, 0x102030, false},
               {4, 0x102030, false}};
  for (const Case& c : cases) {
    std::vector<ScnOperand> ops = {Str("SP0001"), Num(33), Num(0), Num(5), Num(6)};
    // The first three pack to 0x102030. The 0x99 is there to be ignored: it must not turn up in
    // the key when four extra operands are passed.
    const int32_t rgb[] = {0x10, 0x20, 0x30, 0x99};
    for (int i = 0; i < c.extra; ++i) ops.push_back(Num(rgb[i]));
    ASSERT_EQ(Run(0x900, ops), 1) << c.extra;
    DispObj* o = Obj(r_);
    ASSERT_NE(o, nullptr) << c.extra;
    EXPECT_EQ(o->flags & 0xFFFFFF, c.extra >= 3 ? 0x102030u : c.key) << c.extra;
    EXPECT_EQ(o->flags & 0xFF000000u, 0x81000000u) << c.extra;  // created hidden, keyed (attribute 6)
    // Boxes() has to empty the log as it reads it: two rows in succession each expect exactly one
    // warning.
    EXPECT_EQ(Boxes(), c.warned ? std::vector<std::string>{count} : std::vector<std::string>{}) << c.extra;
  }
  // Out of range layer or attribute: a warning and nothing made; too few operands stop the run.
  EXPECT_EQ(Run(0x900, {Str("SP0001"), Num(33), Num(0), Num(15), Num(0)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_EQ(Run(0x900, {Str("SP0001"), Num(33), Num(0), Num(5), Num(13)}), 1);
  EXPECT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Run(0x900, {Str("SP0001"), Num(33), Num(0), Num(5)}), 0);
  // Five sprites come from the five rows above. The three refused calls took no slot, whether they
  // warned and let the run go on (1) or stopped it (0).
  EXPECT_EQ(SprtSlotCount(kSlotScenario), 5);
}

// A size of -1 means up to the edge of the picture. From (10, 2) in a 100 by 20 picture that
// leaves 100 - 10 = 90 by 20 - 2 = 18.
TEST_F(SpriteCommandsTest, PartOfABitmapWithWidthToTheEdge) {
  Picture("WIDE", 100, 20, 0x00FF00, 200);
  const EngineHandle bmp = BitmapSlotCreate(nullptr, 0, 0, kSlotScenario, "WIDE", 1);
  ASSERT_NE(bmp, 0u);
  const int32_t b = static_cast<int32_t>(bmp);
  ASSERT_EQ(Run(0x902, {Num(4), Num(5), Num(b), Num(10), Num(2), Num(-1), Num(-1), Num(1), Num(5), Num(0)}),
            1);
  DispObj* o = Obj(r_);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->drawWidth, 90);
  EXPECT_EQ(o->drawHeight, 18);
  EXPECT_EQ(o->u, 10);
  EXPECT_NE(o->mask, nullptr);
  EXPECT_TRUE(Boxes().empty());
  // Outside the picture, or a mask the bitmap does not have: warnings, nothing made.
  ASSERT_EQ(Run(0x902, {Num(0), Num(0), Num(b), Num(10), Num(0), Num(91), Num(1), Num(0), Num(5), Num(0)}),
            1);
  // Column 10 plus width 91 is 101, one more than the picture's 100. The command still returns 1,
  // so the scenario runs on, and the 0 tells it that no sprite was made.
  EXPECT_EQ(r_, 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{plat::Sjis("与えられた座標が範囲外です。")}));
  const EngineHandle plain = BitmapSlotCreate(nullptr, 0, 0, kSlotScenario, "SP0001", 0);
  ASSERT_EQ(Run(0x902, {Num(0), Num(0), Num(static_cast<int32_t>(plain)), Num(0), Num(0), Num(-1), Num(-1),
                        Num(1), Num(5), Num(0)}),
            1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{plat::Sjis("ビットマップにマスクが含まれていません。")}));
  // This handle was not returned by any call in the test. The run goes on here too, and the box
  // text names the function that refused the handle.
  EXPECT_EQ(
      Run(0x902, {Num(0), Num(0), Num(0x10FF0001), Num(0), Num(0), Num(-1), Num(-1), Num(0), Num(5), Num(0)}),
      1);
  EXPECT_NE(plat::BoxLogTake().at(0).textSjis.find("SprtSetupUniBitmap"), std::string::npos);
  BitmapSlotRelease(bmp);
  BitmapSlotRelease(plain);
}

// The attribute replaces the whole top byte instead of being merged into it. After attribute 6 has
// set 0x01, attribute 0 must bring the byte back to 0; a plain OR would leave the key on.
TEST_F(SpriteCommandsTest, AttributeChangeReplacesTheTopByte) {
  const int32_t h = Make(2, 3);
  ASSERT_EQ(Run(0x907, {Num(h), Num(1), Num(6)}), 1);  // keyed and shown
  EXPECT_EQ(Obj(h)->flags & 0xFF000000u, 0x01000000u);
  EXPECT_EQ(Px(2, 3), 0xFF0000u);
  ASSERT_EQ(Run(0x907, {Num(h), Num(1), Num(5)}), 1);  // hidden
  EXPECT_FALSE(DispObjIsVisible(Obj(h)));
  EXPECT_EQ(Px(2, 3), 0u);
  ASSERT_EQ(Run(0x907, {Num(h), Num(1), Num(0)}), 1);  // shown again, key off
  EXPECT_EQ(Obj(h)->flags & 0xFF000000u, 0u);
  EXPECT_EQ(Px(2, 3), 0xFF0000u);
  // 13 is refused here just as 0x900 refuses it: a warning, while the command itself returns 1.
  ASSERT_EQ(Run(0x907, {Num(h), Num(1), Num(13)}), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{plat::Sjis("与えられた数値が範囲外です。")}));
}

// 0x909 collects entries and 0x90A carries them out together. Seventeen sprites are made for
// sixteen places, so the last one meets a full batch and gets 0 and a warning.
TEST_F(SpriteCommandsTest, BatchTakesSixteenEntries) {
  std::vector<int32_t> hs;
  // The sprites start at y 0 and hidden, so a top of 20 and visibility after 0x90A can come only
  // from the batch.
  for (int i = 0; i < 17; ++i) hs.push_back(Make(i, 0));
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(Run(0x909, {Num(hs[i]), Num(1), Num(i), Num(20)}), 1);
    EXPECT_EQ(r_, 1);
  }
  ASSERT_EQ(Run(0x909, {Num(hs[16]), Num(1)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{plat::Sjis("必要なバッファがいっぱいです。")}));
  EXPECT_EQ(SprtBatchGet().size(), 16u);
  // The result is the number of entries carried out. The batch is empty afterwards and can be
  // filled again, as the anchor entry below does.
  ASSERT_EQ(Run(0x90A, {Num(0)}), 1);
  EXPECT_EQ(r_, 16);
  EXPECT_TRUE(SprtBatchGet().empty());
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(DispObjIsVisible(Obj(hs[i])));
    EXPECT_EQ(Obj(hs[i])->rect.top, 20);
  }
  // An empty batch gives 0; an entry by anchor targets the anchor's place; a body is no sprite here.
  ASSERT_EQ(Run(0x90A, {Num(0)}), 1);
  EXPECT_EQ(r_, 0);
  ASSERT_EQ(Run(0x909, {Num(hs[16]), Num(1), Num(55)}), 1);
  // 55 is a single operand where the earlier entries had x and y, so it is taken as an anchor. The
  // 8 and 6 are the size of SP0001.
  EXPECT_EQ(SprtBatchGet()[0].x, W - 8);
  EXPECT_EQ(SprtBatchGet()[0].y, H - 6);
  ASSERT_EQ(Run(0x606, {Num(hs[0]), Num(1)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_NE(plat::BoxLogTake().at(0).textSjis.find("BodyMultiDMEntry"), std::string::npos);
}

// 0x905 and 0x925 take the same operands. The first refuses a sprite of the message window and
// leaves it hidden; the second accepts it and shows it.
TEST_F(SpriteCommandsTest, SystemFormsTakeAnySprite) {
  // A message-window part: kind 2.
  const EngineHandle part = SprtCreateXY(nullptr, kSlotMessage, 0x40020003, "SP0001", 0, 5, kDispHidden, 0, 0,
                                         -1, -1, 0, 0, -1, -1);
  ASSERT_NE(part, 0u);
  const int32_t h = static_cast<int32_t>(part);
  ASSERT_EQ(Run(0x905, {Num(h), Num(1), Num(0)}), 1);
  EXPECT_FALSE(DispObjIsVisible(Obj(h)));
  const auto boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  // Only the first line of the box text is compared, so the rest of the message may change without
  // breaking the test.
  EXPECT_EQ(boxes[0].textSjis.substr(0, boxes[0].textSjis.find('\n')), "SprtDisp");
  ASSERT_EQ(Run(0x925, {Num(h), Num(1), Num(0)}), 1);
  EXPECT_EQ(r_, 0);  // the old visibility
  EXPECT_TRUE(DispObjIsVisible(Obj(h)));
  EXPECT_TRUE(Boxes().empty());
  // Handle 0 only traces; too few operands stop the run.
  ASSERT_EQ(Run(0x905, {Num(0), Num(1), Num(0)}), 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Run(0x905, {Num(h), Num(1)}), 0);
}

// Out of range values are handled in two ways: an opacity of 300 is cut to 255, while a blend mode
// of 18 falls back to 0. Both warn.
TEST_F(SpriteCommandsTest, AlphaAndBlendModeRanges) {
  const int32_t h = Make();
  ASSERT_EQ(Run(0x914, {Num(h), Num(300)}), 1);
  EXPECT_EQ(r_, 255);
  EXPECT_EQ(Obj(h)->opacity, 255);
  ASSERT_EQ(Run(0x914, {Num(h), Num(100)}), 1);
  EXPECT_EQ(Obj(h)->opacity, 100);
  ASSERT_EQ(Run(0x915, {Num(h), Num(7)}), 1);
  // Mode 7 is stored in two parts: the blend mode becomes 5 and subMode keeps the 7. The next call
  // gives 7 back as the old mode, so the result comes from subMode, not from the 5.
  EXPECT_EQ(DispBlendMode(*Obj(h)), 5);
  EXPECT_EQ(Obj(h)->subMode, 7);
  ASSERT_EQ(Run(0x915, {Num(h), Num(18)}), 1);
  EXPECT_EQ(r_, 7);
  EXPECT_EQ(DispBlendMode(*Obj(h)), 0);
  EXPECT_EQ(Obj(h)->subMode, 0);
  // The two warnings belong to 300 and 18; the valid values 100 and 7 added none.
  EXPECT_EQ(Boxes(), (std::vector<std::string>{plat::Sjis("与えられた数値が範囲外です。"),
                                               plat::Sjis("与えられた数値が範囲外です。")}));
}

TEST_F(SpriteCommandsTest, InfoReleaseAndReleaseAll) {
  const int32_t h = Make(3, 4);
  ASSERT_EQ(Run(0x904, {Num(h)}), 1);
  EXPECT_EQ(static_cast<EngineHandle>(r_), SprtSlotGet(static_cast<EngineHandle>(h))->bitmap);
  // With more operands 0x904 writes to registers instead of giving the bitmap. The plain 0 in the
  // second place skips y, so the 4 from Make(3, 4) is stored nowhere.
  ASSERT_EQ(Run(0x904, {Num(h), Reg(10), Num(0), Reg(11), Reg(12)}), 1);
  EXPECT_EQ(r_, 1);
  EXPECT_EQ(ScnRegisters()[10], 3);
  EXPECT_EQ(ScnRegisters()[11], 8);
  EXPECT_EQ(ScnRegisters()[12], 6);
  ASSERT_EQ(Run(0x903, {Num(h)}), 1);
  EXPECT_EQ(r_, 1);
  // The freed slot is a blank handle: a trace, no box.
  ASSERT_EQ(Run(0x903, {Num(h)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_TRUE(Boxes().empty());
  // 0x90B with one operand releases at once (time 0); mode 1 takes the bodies and their state too.
  Make();
  Make();
  ASSERT_EQ(Run(0x90B, {Num(0)}), 1);
  EXPECT_EQ(SprtSlotCount(kSlotScenario), 0);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(Run(0x90B, {}), 0);
}

// 0x90C sets the x of a numbered point and 0x90D the y, each giving back the old value. Setting x
// of point 7 leaves its y at H / 4.
TEST_F(SpriteCommandsTest, AnchorPoints) {
  ASSERT_EQ(Run(0x90C, {Num(7), Num(40)}), 1);
  EXPECT_EQ(r_, W / 4);
  ASSERT_EQ(Run(0x90D, {Num(8), Num(9)}), 1);
  EXPECT_EQ(r_, 3 * H / 4);
  EXPECT_EQ(AnchorValuesGet().p7x, 40);
  EXPECT_EQ(AnchorValuesGet().p7y, H / 4);
  EXPECT_EQ(AnchorValuesGet().p8y, 9);
  // Point 6 can't be set this way and brings a warning.
  ASSERT_EQ(Run(0x90C, {Num(6), Num(1)}), 1);
  EXPECT_EQ(Boxes().size(), 1u);
  ASSERT_EQ(Run(0x90E, {Num(10)}), 1);
  EXPECT_EQ(r_, kAnchorUnset);
  EXPECT_EQ(AnchorValuesGet().x2, 10);
}

}  // namespace
