// The three-state button: building over an owned or a caller's picture, switching states with the
// rectangles to redraw, release with its references, and the one-colour image object.
#include "graphics/button.h"

#include "graphics/sprite_anim.h"
#include "support/bitmap_slots_fixture.h"
#include "support/lock_holder.h"

namespace zek {
namespace {

using slottest::DirtyCount;
using slottest::Pictures;
using slottest::SlotStageTest;
using slottest::TestPicture;

class Button3 : public SlotStageTest {
 protected:
  void SetUp() override {
    SlotStageTest::SetUp();
    Pictures()["\\ZD\\ZD0042"] = TestPicture{12, 4, 0x00FF00, 0, 0, 255};
    layout.picture = 42;
    layout.x = 2, layout.y = 3, layout.width = 4, layout.height = 4;
    layout.states[0] = {0, 0};
    layout.states[1] = {4, 0};
    layout.states[2] = {8, 0};
  }
  ButtonLayout layout;
};

TEST_F(Button3, OwnedPictureStatesAndRelease) {
  ButtonSprt b;
  ASSERT_EQ(ButtonCreate(nullptr, &b, 3, 7, 6, &layout, 0), 1);
  EXPECT_EQ(b.state, -1);
  ASSERT_NE(b.bitmap, 0u);
  EXPECT_EQ(BitmapSlotGet(b.bitmap)->refs, 4);  // the button's and one per sprite
  for (int i = 0; i < 3; ++i) {
    SprtSlot* s = SprtSlotGet(b.sprites[i]);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(DispObjIsVisible(&s->obj));
    EXPECT_EQ(s->obj.u, 4 * i);
    EXPECT_EQ(s->obj.mu, 4 * i);
    EXPECT_NE(s->obj.mask, nullptr);
    EXPECT_EQ(s->obj.rect.left, 2);
    EXPECT_EQ(s->kind, 3);
    EXPECT_EQ(s->group, 7);
  }
  const int puts = target.puts;
  DispRect r{1, 1, 2, 2};
  EXPECT_EQ(ButtonStateSet(nullptr, 1, &b, &r), -1);
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 6);
  EXPECT_TRUE(SprtVisibleGet(b.sprites[1]));
  EXPECT_EQ(ButtonStateSet(nullptr, 1, &b, &r), 1);  // unchanged: nothing, rect zeroed
  EXPECT_TRUE(r.Empty());
  EXPECT_EQ(ButtonStateSet(nullptr, 7, &b, &r), 1);  // off
  EXPECT_EQ(b.state, -1);
  EXPECT_FALSE(SprtVisibleGet(b.sprites[1]));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(target.puts, puts);  // the caller redraws
  EXPECT_EQ(DirtyCount(), 0);

  ButtonStateSet(nullptr, 2, &b, nullptr);
  DispRect out;
  EXPECT_EQ(ButtonRelease(nullptr, &b, -2, &out), 0);  // the owned slot is freed
  EXPECT_EQ(out.left, 2);
  EXPECT_EQ(out.bottom, 7);
  EXPECT_EQ(b.bitmap, 0u);
  EXPECT_EQ(b.state, -1);
  for (EngineHandle h : b.sprites) EXPECT_EQ(h, 0u);
  EXPECT_EQ(SprtSlotCount(3), 0);
  EXPECT_EQ(BitmapSlotCount(3), 0);
}

// A missing pressed state gives two sprites; switching to it hides the shown one and shows nothing.
// A caller's picture is not owned and keeps its slot after release.
TEST_F(Button3, MissingStateAndCallersPicture) {
  const EngineHandle pic = BitmapSlotAlloc(nullptr, 0, 4);
  ASSERT_EQ(slottest::FakeLoad(nullptr, 0, pic, "\\ZD\\ZD0042", 1), 1);
  layout.states[2] = {-1, 0};
  ButtonSprt b;
  ASSERT_EQ(ButtonCreate(nullptr, &b, 4, 2, 6, &layout, pic), 1);
  EXPECT_EQ(b.bitmap, 0u);
  EXPECT_EQ(b.sprites[2], 0u);
  EXPECT_EQ(BitmapSlotGet(pic)->refs, 3);
  ButtonStateSet(nullptr, 0, &b, nullptr);
  DispRect r;
  EXPECT_EQ(ButtonStateSet(nullptr, 2, &b, &r), 0);
  EXPECT_EQ(b.state, 2);
  EXPECT_FALSE(SprtVisibleGet(b.sprites[0]));
  EXPECT_FALSE(SprtVisibleGet(b.sprites[1]));
  EXPECT_EQ(r.Width(), 4);
  EXPECT_EQ(ButtonRelease(nullptr, &b, 0, nullptr), 0);
  ASSERT_NE(BitmapSlotGet(pic), nullptr);
  EXPECT_EQ(BitmapSlotGet(pic)->refs, 1);
  EXPECT_EQ(SprtSlotCount(4), 0);
  BitmapSlotRelease(pic);
}

// A picture that does not load, or a sprite that cannot be made, leaves nothing behind.
TEST_F(Button3, FailuresLeaveNothing) {
  ButtonSprt b;
  layout.picture = 43;
  EXPECT_EQ(ButtonCreate(nullptr, &b, 3, 0, 6, &layout, 0), 0);
  EXPECT_EQ(BitmapSlotCount(3), 0);
  EXPECT_EQ(ButtonCreate(nullptr, &b, 3, 0, 6, &layout, 0x10550001u), 0);  // stale handle
  EXPECT_EQ(SprtSlotCount(3), 0);
  EXPECT_EQ(ButtonCreateInLayer(nullptr, nullptr, &b, 3, 0, 6, &layout, 0), 0);
  EXPECT_EQ(BitmapSlotCount(3), 0);
  DispObj group, anchors[4];
  DispGroupInit(&group, 0, 4, anchors);
  DispObjInsertBefore(0, nullptr, root, &root[10], &group);
  layout.picture = 42;
  ASSERT_EQ(ButtonCreateInLayer(nullptr, &group, &b, 3, 0, 2, &layout, 0), 1);
  EXPECT_EQ(SprtSlotGet(b.sprites[0])->obj.parent, &group);
  ButtonRelease(nullptr, &b, -2, nullptr);
  DispObjUnlink(0, nullptr, root, &group);
}

TEST_F(Button3, SolidImageObject) {
  DispObj o;
  ASSERT_EQ(DispImageSolidInit(&o, 0, 3, 2, 5, 4, 0x123456), 1);
  EXPECT_EQ(o.type, kDispImage);
  EXPECT_EQ(o.rect.left, 3);
  EXPECT_EQ(o.rect.Width(), 5);
  ASSERT_NE(DispImageLock(&o), nullptr);
  EXPECT_EQ(o.image->pixels[0], 0x56);
  EXPECT_EQ(o.image->pixels[2], 0x12);
  DispImageUnlock(&o);
  DispObjRelease(&o);
  EXPECT_EQ(DispImageSolidInit(&o, 0, 0, 0, 0, 4, 0), 0);
}

// A release refused for want of the surface lock keeps the sprites it could not release in the button
// (the shown one still counted as its state), so that a later release finishes the work.
TEST_F(Button3, ARefusedReleaseKeepsTheSpritesForALaterOne) {
  ButtonSprt b;
  ASSERT_EQ(ButtonCreate(nullptr, &b, 3, 7, 6, &layout, 0), 1);
  ButtonStateSet(nullptr, 1, &b, nullptr);
  const ButtonSprt before = b;
  surface.lockWaitMs = 0;
  {
    locktest::SurfaceLockHolder holder(&surface);
    ButtonRelease(nullptr, &b, -2, nullptr);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(b.sprites[i], before.sprites[i]);
      EXPECT_NE(SprtSlotGet(b.sprites[i]), nullptr);
    }
    EXPECT_EQ(b.state, 1);
  }
  surface.lockWaitMs = 10000;
  ButtonRelease(nullptr, &b, -2, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.sprites[i], 0u);
  EXPECT_EQ(b.state, -1);
  EXPECT_EQ(SprtSlotCount(3), 0);
  EXPECT_EQ(BitmapSlotGet(before.bitmap), nullptr);  // the picture went with its last sprite
}

}  // namespace
}  // namespace zek
