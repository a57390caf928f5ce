// Anchor-code placement: every digit of both axes, bad codes, the custom columns and the re-placing of
// sprites when a column moves.
#include "graphics/anchors.h"

#include "support/bitmap_slots_fixture.h"

namespace zek {
namespace {

TEST(AnchorPosGetTest, EveryDigit) {
  AnchorsReset(640, 480);
  // A 101 x 51 picture: halves truncate to 50 and 25.
  const int32_t w = 101, h = 51;
  const int32_t xs[9] = {-101, 0, 160 - 50, 320 - 50, 480 - 50, 640 - 101, 640, 160 - 50, 480 - 50};
  const int32_t ys[9] = {-51, 0, 120 - 25, 240 - 25, 360 - 25, 480 - 51, 480, 120 - 25, 360 - 25};
  for (int ty = 0; ty <= 8; ++ty)
    for (int ux = 0; ux <= 8; ++ux) {
      SCOPED_TRACE(ty * 10 + ux);
      int32_t x = 7, y = 7;
      EXPECT_EQ(AnchorPosGet(&x, &y, ty * 10 + ux, w, h), 1);
      EXPECT_EQ(x, xs[ux]);
      EXPECT_EQ(y, ys[ty]);
    }
}

TEST(AnchorPosGetTest, WorkedExamplesAndBadCodes) {
  AnchorsReset(640, 480);
  struct Case {
    int32_t code;
    int result;
    int32_t x, y;
  } cases[] = {
      {33, 1, 270, 215},                     // centred
      {16, 1, 640, 0},                       // just off the right edge, at the top
      {95, 0, 540, 0},                       // a bad tens digit: y 0
      {19, 0, 0, 0},                         // a bad units digit: x 0
      {99, 0, 0, 0},     {100, 0, -100, 0},  // tens digit 10
      {-1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    int32_t x = 7, y = 7;
    EXPECT_EQ(AnchorPosGet(&x, &y, c.code, 100, 50), c.result);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST(AnchorPosGetTest, CustomColumnsAndPoints) {
  AnchorsReset(640, 480);
  EXPECT_EQ(AnchorXSet(1, 100), kAnchorUnset);
  EXPECT_EQ(AnchorXSet(2, 500), kAnchorUnset);  // any other value sets x4
  int32_t x = 0, y = 0;
  AnchorPosGet(&x, &y, 12, 20, 20);
  EXPECT_EQ(x, 90);
  AnchorPosGet(&x, &y, 14, 20, 20);
  EXPECT_EQ(x, 490);
  EXPECT_EQ(AnchorXSet(1, kAnchorUnset), 100);
  AnchorPosGet(&x, &y, 12, 20, 20);
  EXPECT_EQ(x, 150);
  AnchorPointSet(7, 10, 20);
  AnchorPointSet(8, 30, 40);
  AnchorPosGet(&x, &y, 77, 4, 6);
  EXPECT_EQ(x, 8);
  EXPECT_EQ(y, 17);
  AnchorPosGet(&x, &y, 88, 4, 6);
  EXPECT_EQ(x, 28);
  EXPECT_EQ(y, 37);
  const AnchorValues v = AnchorValuesGet();
  EXPECT_EQ(v.p7x, 10);
  EXPECT_EQ(v.x4, 500);
  AnchorsReset(640, 480);
  const AnchorValues r = AnchorValuesGet();
  EXPECT_EQ(r.p7x, 160);
  EXPECT_EQ(r.p8x, 480);
  EXPECT_EQ(r.p7y, 120);
  EXPECT_EQ(r.p8y, 360);
  EXPECT_EQ(r.x2, kAnchorUnset);
  EXPECT_EQ(r.x4, kAnchorUnset);
}

class AnchorStageTest : public slottest::SlotStageTest {
 protected:
  void SetUp() override {
    SlotStageTest::SetUp();
    SlotPictureOpsSet(SlotPictureOps{slottest::FakeLoad, slottest::FakeBlank, AnchorPosGet});
    AnchorsReset(W, H);
  }
};

TEST_F(AnchorStageTest, MovingAColumnReplacesItsSprites) {
  slottest::Pictures()["P"] = slottest::TestPicture{4, 2, 0xFF0000};
  slottest::Pictures()["Q"] = slottest::TestPicture{2, 2, 0x00FF00};
  // Both on column 2 (16 / 4 - 2 = 2 and 4 - 1 = 3), one on column 4, one placed by x, y.
  const EngineHandle a = SprtCreateAnchor(nullptr, kSlotScenario, 2, "P", 0, 5, 0, 12, -1, -1, 0, 0, -1, -1);
  const EngineHandle b = SprtCreateAnchor(nullptr, kSlotScenario, 2, "Q", 0, 5, 0, 32, -1, -1, 0, 0, -1, -1);
  const EngineHandle c = SprtCreateAnchor(nullptr, kSlotScenario, 2, "Q", 0, 5, 0, 14, -1, -1, 0, 0, -1, -1);
  ASSERT_TRUE(a && b && c);
  DispRect r;
  SprtRectGet(a, &r);
  EXPECT_EQ(r.left, 2);
  const int putsBefore = target.puts;
  EXPECT_EQ(AnchorXSet(1, 10), kAnchorUnset);
  SprtRectGet(a, &r);
  EXPECT_EQ(r.left, 8);
  EXPECT_EQ(r.top, 0);
  SprtRectGet(b, &r);
  EXPECT_EQ(r.left, 9);
  EXPECT_EQ(r.top, 5);  // 12 / 2 - 1
  SprtRectGet(c, &r);
  EXPECT_EQ(r.left, 11);                   // 12 - 1: column 4 untouched
  EXPECT_EQ(target.puts, putsBefore + 1);  // one redraw of the union
  EXPECT_EQ(Shown(8, 0), 0xFF0000u);
  // The same value again changes nothing.
  EXPECT_EQ(AnchorXSet(1, 10), 10);
  EXPECT_EQ(target.puts, putsBefore + 1);
}

}  // namespace
}  // namespace zek
