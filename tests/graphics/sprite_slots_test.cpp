// The sprite slot table: handles and fill order, creation over bitmap slots and picture names, shared
// pictures and masks, linking into root bands, window bands and groups (checked through the display
// list and a composed surface), release with the time arguments, the setters and the surface lock.
#include "support/bitmap_slots_fixture.h"
#include "support/lock_holder.h"

namespace zek {
namespace {

using slottest::ModelLayer;
using slottest::ModelPixel;
using slottest::Pictures;
using slottest::SlotStageTest;
using slottest::TestPicture;

// Four named pictures serve all the tests here. The numbers after the colour are the drawing
// offsets, and a last value of 128 gives GREEN a half-transparent mask. Sizes and offsets are
// small and unequal so that mixing up x and y, or width and height, changes the expected
// rectangles.
class SprtSlots : public SlotStageTest {
 protected:
  void SetUp() override {
    SlotStageTest::SetUp();
    // RED is as large as the stage, so a sprite made from it in a low band is a backdrop that
    // shows at once where another sprite was removed or left undrawn.
    Pictures()["RED"] = TestPicture{W, H, 0xFF0000};
    Pictures()["BLUE"] = TestPicture{6, 4, 0x0000FF};
    Pictures()["GREEN"] = TestPicture{4, 4, 0x00FF00, 0, 0, 128};  // with a half mask
    Pictures()["ORIGIN"] = TestPicture{5, 3, 0xFFFFFF, 2, 1};
  }

  // The band of the root list (1-31) or of a group that holds obj, or -1.
  static int BandOf(DispObj* list, const DispObj* obj) {
    // The count rises at each anchor passed, so a sprite between the first two anchors is in band
    // 1 and one between root[4] and root[5] is in band 5. The walk follows next only and does not
    // enter groups, so a window's sprite gives -1 on the root list.
    int band = 0;
    for (DispObj* n = list; n; n = n->next) {
      if (DispIsAnchor(*n)) {
        ++band;
        continue;
      }
      if (n == obj) return band;
    }
    return -1;
  }

  // A width and height of -1 take the whole picture, and bitmap 0 means the picture is found by
  // name. The mu value is passed for both mask offsets: -1 asks for no mask, 0 for the mask from
  // its top left corner.
  EngineHandle Make(const char* name, int32_t kind, int32_t layer, int32_t x, int32_t y, int32_t mu = -1,
                    int32_t group = 2) {
    return SprtCreateXY(nullptr, kind, group, name, 0, layer, 0, x, y, -1, -1, 0, 0, mu, mu);
  }

  // Layers are listed from the bottom up, and an empty list stands for a black stage. Both the
  // composed surface and the window are compared, so a change drawn but not presented fails as
  // well. A failed ASSERT leaves only this helper; the calling test goes on.
  void ExpectScreen(const std::vector<ModelLayer>& layers) {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        ASSERT_EQ(Px(x, y), ModelPixel(layers, x, y)) << "surface at " << x << "," << y;
        ASSERT_EQ(Shown(x, y), ModelPixel(layers, x, y)) << "window at " << x << "," << y;
      }
  }
};

TEST_F(SprtSlots, HandlesFillOrderAndExhaustion) {
  // The low 16 bits are the slot index, the next 12 the serial and the top four the handle type:
  // 0x200300FF is type 2, serial 3, index 255. Scenario and background sprites take slots from 0
  // upwards, message and game sprites from 255 downwards.
  const EngineHandle a = SprtSlotAlloc(nullptr, kSlotScenario, 2);
  const EngineHandle b = SprtSlotAlloc(nullptr, kSlotMessage, 7);
  EXPECT_EQ(a, 0x20020000u);
  EXPECT_EQ(b, 0x200300FFu);
  EXPECT_EQ(SprtSlotGet(b)->group, 7);
  EXPECT_EQ(SprtSlotAlloc(nullptr, kSlotFree, 0), 0u);  // kind 0 would look free
  // Only the type digit is changed from 2 to 1. Serial and index still match a live slot, so the
  // type alone must get the handle refused.
  EXPECT_EQ(SprtSlotGet((a & 0x0FFFFFFFu) | 0x10000000u), nullptr);
  // Index 256 is one past the last slot, so it has to be refused before it is used to reach into
  // the table.
  EXPECT_EQ(SprtSlotGet(SlotHandleMake(2, 2, 256)), nullptr);

  const EngineHandle c = SprtSlotAlloc(nullptr, kSlotBackground, 0);
  const EngineHandle d = SprtSlotAlloc(nullptr, kSlotGame, 0);
  EXPECT_EQ(SlotHandleIndex(c), 1u);
  EXPECT_EQ(SlotHandleIndex(d), 254u);
  // Four slots are in use already. The loop then alternates kinds that fill from opposite ends, so
  // it stops only when the two runs meet and no slot is left.
  int taken = 4;
  while (SprtSlotAlloc(nullptr, taken % 2 ? kSlotGame : kSlotScenario, 0)) ++taken;
  EXPECT_EQ(taken, kSprtSlotCount);
  EXPECT_EQ(SprtSlotCountFree(), 0);
  EXPECT_EQ(SprtSlotCount(kSlotMessage), 1);

  // Serials wrap as in the bitmap table.
  SprtSlotTableClear();
  // Numbering from 2 again, the 4094th handle has serial 4095, the largest that fits in 12 bits.
  // The next one must be 1 and not 0, so zero is skipped.
  for (int n = 1; n <= 4095; ++n) {
    const EngineHandle h = SprtSlotAlloc(nullptr, kSlotScenario, 0);
    if (n == 4095) {
      EXPECT_EQ(SlotHandleSerial(h), 1u);
    }
    // Each sprite is released before the next is made, since 4095 live ones would not fit in the
    // table.
    SprtSlotRelease(nullptr, h, 0, -2);
  }
}

TEST_F(SprtSlots, StaleHandlesAreRefusedByEveryCall) {
  const EngineHandle old = Make("BLUE", 4, 5, 1, 1);
  // Releasing and creating again puts a new sprite at the same index under a new serial. From here
  // on the old handle differs from a valid one by its serial only.
  ASSERT_EQ(SprtSlotRelease(nullptr, old, 0, 0), 1);
  const EngineHandle now = Make("BLUE", 4, 5, 2, 2);
  ASSERT_EQ(SlotHandleIndex(now), SlotHandleIndex(old));
  ASSERT_NE(now, old);
  const int bitmapsFree = BitmapSlotCountFree();

  DispRect r{1, 2, 3, 4};
  int32_t x = 9, y = 9, w = 9, h = 9;
  EXPECT_EQ(SprtRectGet(old, &r), 0);
  // The rectangle went in as 1, 2, 3, 4, so this shows that a refused call clears its output and
  // does not leave the caller's old values there.
  EXPECT_TRUE(r.Empty() && r.left == 0 && r.top == 0);
  EXPECT_EQ(SprtPosGet(old, &x, &y, &w, &h), 0);
  EXPECT_EQ(SprtVisibleGet(old), 0);
  EXPECT_EQ(SprtVisibleCheck(old), 0);
  EXPECT_EQ(SprtRedraw(old), 0);
  // The setters answer with the previous value, and 0 is a valid one, so a bad handle has to be
  // reported as -1.
  EXPECT_EQ(SprtAlphaApply(old, 10, nullptr), -1);
  EXPECT_EQ(SprtBlendModeApply(old, 4, nullptr), -1);
  EXPECT_EQ(SprtSlotRelease(nullptr, old, 0, 0), 0);
  // A nonzero second argument asks for that slot to be refilled. The handle is stale, so the call
  // must fail without touching the sprite that now lives at the index.
  EXPECT_EQ(SprtCreate(nullptr, old, 4, 2, "RED", 0, 0, -1, 0, 0, -1, -1, 0, 0, -1, -1), 0u);
  EXPECT_EQ(BitmapSlotCountFree(), bitmapsFree);  // the bitmap taken for it was given back

  // The sprite now in the slot is untouched.
  SprtSlot* s = SprtSlotGet(now);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->obj.rect.left, 2);
  EXPECT_EQ(s->obj.opacity, 255);
  EXPECT_EQ(SprtVisibleGet(now), 1);
}

TEST_F(SprtSlots, CreationFillsTheSlotFromItsBitmap) {
  const EngineHandle h = SprtCreateXY(nullptr, 4, 2, "ORIGIN", 0, 3, 0, 10, 20, -1, -1, -5, 1, -1, -1);
  SprtSlot* s = SprtSlotGet(h);
  ASSERT_NE(s, nullptr);
  const BitmapSlot* b = BitmapSlotGet(s->bitmap);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->kind, kSlotScenario);
  EXPECT_EQ(b->refs, 1);
  EXPECT_STREQ(b->fileName, "ORIGIN");
  // The flag follows the requested size of -1, not the offsets: it is set here although v is 1,
  // and clear for the 3 by 2 sprite made further down.
  EXPECT_EQ(s->whole, 1);
  EXPECT_EQ(s->maskFlag, 0);
  EXPECT_EQ(s->anchor, -1);
  EXPECT_EQ(s->pictureWidth, 5);
  EXPECT_EQ(s->pictureHeight, 3);
  EXPECT_EQ(s->offsetX, 2);
  EXPECT_EQ(s->offsetY, 1);
  EXPECT_EQ(s->obj.type, kDispSprt);
  EXPECT_EQ(s->obj.owner, reinterpret_cast<intptr_t>(s));
  EXPECT_EQ(s->obj.image, b->picture);
  EXPECT_EQ(s->obj.mask, nullptr);
  EXPECT_EQ(s->obj.u, 0);  // a negative u is 0
  EXPECT_EQ(s->obj.v, 1);
  EXPECT_EQ(s->obj.rect.left, 12);  // x + offset
  EXPECT_EQ(s->obj.rect.top, 21);
  int32_t x, y, w, hh;
  // The position is reported as the caller gave it, with the picture's offset taken off the
  // rectangle's corner again: 12 - 2 = 10 and 21 - 1 = 20.
  ASSERT_EQ(SprtPosGet(h, &x, &y, &w, &hh), 1);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 20);
  EXPECT_EQ(w, 5 + 2);       // drawn width plus the offset
  EXPECT_EQ(hh, 3 - 1 + 1);  // two rows remain below v = 1

  // A given bitmap with a picture is used as it is: no load, one more reference.
  const int loads = slottest::LoadCalls();
  // The name RED is passed too, but a given bitmap wins over it: the new sprite shows the ORIGIN
  // picture.
  const EngineHandle g = SprtCreateXY(nullptr, 4, 2, "RED", s->bitmap, 3, 0, 0, 0, 3, 2, 0, 0, -1, -1);
  ASSERT_NE(g, 0u);
  EXPECT_EQ(slottest::LoadCalls(), loads);
  EXPECT_EQ(SprtSlotGet(g)->obj.image, b->picture);
  EXPECT_EQ(SprtSlotGet(g)->whole, 0);
  EXPECT_EQ(b->refs, 2);
}

TEST_F(SprtSlots, PositionsFromFarOffTheStageDoNotOverflow) {
  const EngineHandle h =
      SprtCreateXY(nullptr, 4, 2, "ORIGIN", 0, 5, 0, INT32_MAX, INT32_MIN, -1, -1, 0, 0, -1, -1);
  ASSERT_NE(h, 0u);
  const DispRect r = SprtSlotGet(h)->obj.rect;
  // Adding the offset of 2 and the width of 5 to INT32_MAX would wrap round. The corner is pulled
  // back instead until the right edge fits, so the rectangle keeps its full width of 5.
  EXPECT_EQ(r.right, INT32_MAX);
  EXPECT_EQ(r.left, INT32_MAX - 5);
  EXPECT_EQ(r.top, INT32_MIN + 1);  // y plus the picture's offset
  int32_t x, y, w, hh;
  EXPECT_EQ(SprtPosGet(h, &x, &y, &w, &hh), 1);
  EXPECT_EQ(x, INT32_MAX - 7);  // the clamped corner less the offset
  EXPECT_EQ(y, INT32_MIN);
  EXPECT_EQ(SprtSlotRelease(nullptr, h, 0, 0), 1);
}

TEST_F(SprtSlots, AFailedCreationLeavesNothingBehind) {
  // Slots and memory blocks are counted before the failing calls, so that anything a half-finished
  // creation keeps shows up as a difference at the end.
  const int spritesFree = SprtSlotCountFree(), bitmapsFree = BitmapSlotCountFree();
  const size_t blocks = plat::MemBlockCount();
  EXPECT_EQ(Make("MISSING", 4, 5, 0, 0), 0u);
  EXPECT_EQ(Make(nullptr, 4, 5, 0, 0), 0u);  // neither picture nor name
  // An invalid bitmap handle fails the call even though RED could be loaded; the name is no
  // fallback for it.
  EXPECT_EQ(SprtCreateXY(nullptr, 4, 2, "RED", 0x10990005u, 5, 0, 0, 0, -1, -1, 0, 0, -1, -1), 0u);
  const EngineHandle empty = BitmapSlotAlloc(nullptr, 0, kSlotGame);  // a bitmap without a picture
  EXPECT_EQ(SprtCreateXY(nullptr, 3, 0, nullptr, empty, 5, 0, 0, 0, -1, -1, 0, 0, -1, -1), 0u);
  // The failed sprite must give back any reference it took and leave the one from the allocation,
  // or the release on the next line would not free the slot.
  EXPECT_EQ(BitmapSlotGet(empty)->refs, 1);
  BitmapSlotRelease(empty);
  EXPECT_EQ(SprtSlotCountFree(), spritesFree);
  EXPECT_EQ(BitmapSlotCountFree(), bitmapsFree);
  EXPECT_EQ(plat::MemBlockCount(), blocks);
  EXPECT_EQ(root[0].next, &root[1]);  // nothing was linked
  // Neighbouring anchors that point straight at each other prove that the bands between them are
  // empty.
  for (int i = 1; i < 19; ++i) EXPECT_EQ(root[i].next, &root[i + 1]);
}

TEST_F(SprtSlots, ASharedBitmapGoesWithItsLastSprite) {
  Make("RED", 1, 2, 0, 0, -1, 0);
  // The count is taken after the backdrop is made, so it covers just the two sprites and the
  // bitmap they share.
  const size_t blocks = plat::MemBlockCount();
  const EngineHandle a = Make("BLUE", 4, 5, 0, 0);
  const EngineHandle bitmap = SprtSlotGet(a)->bitmap;
  // There is no name here, so the picture can come only from the bitmap handle, and the second
  // sprite adds a reference to it.
  const EngineHandle b = SprtCreateXY(nullptr, 4, 2, nullptr, bitmap, 5, 0, 8, 8, -1, -1, 0, 0, -1, -1);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(BitmapSlotGet(bitmap)->refs, 2);
  EXPECT_EQ(SprtSlotRelease(nullptr, a, 0, 0), 1);
  ASSERT_NE(BitmapSlotGet(bitmap), nullptr);
  EXPECT_EQ(BitmapSlotGet(bitmap)->refs, 1);
  ExpectScreen({{DispRect{0, 0, W, H}, 0xFF0000}, {DispRect{8, 8, 14, 12}, 0x0000FF}});
  EXPECT_EQ(SprtSlotRelease(nullptr, b, 0, 0), 1);
  EXPECT_EQ(BitmapSlotGet(bitmap), nullptr);
  EXPECT_EQ(plat::MemBlockCount(), blocks);
  ExpectScreen({{DispRect{0, 0, W, H}, 0xFF0000}});
}

TEST_F(SprtSlots, MasksFollowTheMaskOffsetsAndAreSharedThroughTheBitmap) {
  // The picture has a half mask: drawn through it over red.
  Make("RED", 1, 2, 0, 0);
  const EngineHandle g = Make("GREEN", 4, 5, 0, 0, 0);
  ASSERT_NE(g, 0u);
  const EngineHandle bitmap = SprtSlotGet(g)->bitmap;
  EXPECT_EQ(SprtSlotGet(g)->maskFlag, 1);
  ExpectScreen({{DispRect{0, 0, W, H}, 0xFF0000}, {DispRect{0, 0, 4, 4}, 0x00FF00, 128}});

  // A second sprite of the same picture without a mask removes it from both.
  const EngineHandle h = SprtCreateXY(nullptr, 4, 2, nullptr, bitmap, 5, 0, 8, 0, -1, -1, 0, 0, -1, -1);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(BitmapSlotGet(bitmap)->mask, nullptr);
  // The first sprite's pixels were composed through the mask that has just gone, so the surface is
  // updated again before they are compared as solid green.
  SurfaceUpdate(1, &surface, nullptr, root);
  ExpectScreen({{DispRect{0, 0, W, H}, 0xFF0000},
                {DispRect{0, 0, 4, 4}, 0x00FF00},
                {DispRect{8, 0, 12, 4}, 0x00FF00}});

  // Asking for a mask again when the bitmap has none makes a solid one.
  const EngineHandle k = SprtCreateXY(nullptr, 4, 2, nullptr, bitmap, 5, 0, 12, 8, -1, -1, 0, 0, 0, 0);
  ASSERT_NE(k, 0u);
  const MaskData* m = BitmapSlotGet(bitmap)->mask;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->width, 4);
  // The mask bytes are read only between the lock and the unlock of their memory block. The first
  // and the last byte are checked, so a fill that stops short is noticed.
  const uint8_t* bytes = plat::MemLock(m->memory);
  EXPECT_EQ(bytes[0], 255);
  EXPECT_EQ(bytes[m->size - 1], 255);
  plat::MemUnlock(m->memory);
  ExpectScreen({{DispRect{0, 0, W, H}, 0xFF0000},
                {DispRect{0, 0, 4, 4}, 0x00FF00},
                {DispRect{8, 0, 12, 4}, 0x00FF00},
                {DispRect{12, 8, 16, 12}, 0x00FF00}});
}

TEST_F(SprtSlots, AnchorPlacementPassesTheSizeWithItsOffsets) {
  const EngineHandle h = SprtCreateAnchor(nullptr, 4, 1, "ORIGIN", 0, 6, 0, 33, -1, -1, 0, 0, -1, -1);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(slottest::LastAnchor().code, 33);
  // The placement gets the space the sprite takes up including its offsets, 7 by 4 for a 5 by 3
  // picture. The fake answers (33, 66) for code 33, and the offsets (2, 1) are then added to that
  // corner.
  EXPECT_EQ(slottest::LastAnchor().w, 5 + 2);
  EXPECT_EQ(slottest::LastAnchor().h, 3 + 1);
  EXPECT_EQ(SprtSlotGet(h)->anchor, 33);
  EXPECT_EQ(SprtSlotGet(h)->obj.rect.left, 33 + 2);
  EXPECT_EQ(SprtSlotGet(h)->obj.rect.top, 66 + 1);
  EXPECT_EQ(BandOf(root, &SprtSlotGet(h)->obj), 6);
}

struct LinkCase {
  int32_t kind, layer;
  bool windowCreated;
  int rootBand;    // -1: not in the root list's own bands
  int windowBand;  // -1: not in the window
};

TEST_F(SprtSlots, LinkingIntoRootBandsAndWindowBands) {
  // Plain layers are clamped to bands 1 to 31, so 0 gives 1 and 99 gives 31, while -1 leaves the
  // sprite unlinked. With 0x1000000 added, the low part picks a window band from 1 to 15:
  // 0x1000063 carries 99 and gives 15. That needs kind 2 and a created window; otherwise the large
  // number ends in root band 31.
  const LinkCase cases[] = {
      {4, 0, true, 1, -1},          {4, 5, true, 5, -1},           {4, 99, true, 31, -1},
      {4, -1, true, -1, -1},        {2, 0x1000005, true, -1, 5},   {2, 0x1000000, true, -1, 1},
      {2, 0x1000063, true, -1, 15}, {2, 0x1000005, false, 31, -1}, {4, 0x1000005, true, 31, -1},
      {2, 7, true, 7, -1},
  };
  for (const LinkCase& c : cases) {
    window.created = c.windowCreated;
    // The window's handle goes in as the group number, which is what ties a kind 2 sprite to its
    // window.
    const EngineHandle h = SprtCreateXY(nullptr, c.kind, static_cast<int32_t>(window.handle), "BLUE", 0,
                                        c.layer, 0, 0, 0, -1, -1, 0, 0, -1, -1);
    ASSERT_NE(h, 0u);
    DispObj* obj = &SprtSlotGet(h)->obj;
    EXPECT_EQ(BandOf(root, obj), c.rootBand) << "layer " << std::hex << c.layer;
    EXPECT_EQ(BandOf(window.anchors, obj), c.windowBand) << "layer " << std::hex << c.layer;
    EXPECT_EQ(DispObjIsLinked(obj), c.layer != -1);
    EXPECT_EQ(SprtSlotRelease(nullptr, h, 0, 0), 1);
    EXPECT_FALSE(DispObjIsLinked(obj));
  }
  window.created = true;
}

TEST_F(SprtSlots, WindowSpritesLeaveTheirBandsAndTheGroupBounds) {
  const int32_t group = static_cast<int32_t>(window.handle);
  Make("RED", 1, 2, 0, 0, -1, 0);
  const EngineHandle a = SprtCreateXY(nullptr, 2, group, "BLUE", 0, 0x1000008, 0, 1, 1, -1, -1, 0, 0, -1, -1);
  const EngineHandle b =
      SprtCreateXY(nullptr, 2, group, "GREEN", 0, 0x1000004, 0, 10, 6, -1, -1, 0, 0, -1, -1);
  ASSERT_TRUE(a && b);
  // The layer's bounds cover both sprites: the right edges are 1 + 6 = 7 for BLUE and 10 + 4 = 14
  // for GREEN. Once GREEN is released they must shrink back to 7.
  EXPECT_EQ(window.layer.rect.right, 14);
  ExpectScreen({{DispRect{0, 0, W, H}, 0xFF0000},
                {DispRect{10, 6, 14, 10}, 0x00FF00},
                {DispRect{1, 1, 7, 5}, 0x0000FF}});
  EXPECT_EQ(SprtSlotRelease(nullptr, b, 0, 0), 1);
  EXPECT_EQ(window.layer.rect.right, 7);  // bounds recomputed
  EXPECT_EQ(SprtSlotGet(a)->obj.parent, &window.layer);
  ExpectScreen({{DispRect{0, 0, W, H}, 0xFF0000}, {DispRect{1, 1, 7, 5}, 0x0000FF}});
  // The window's sprites as a group, as its destruction releases them.
  SprtSlotReleaseGroup(nullptr, 2, group, -1);
  EXPECT_EQ(SprtSlotGet(a), nullptr);
  EXPECT_EQ(window.anchors[0].next, &window.anchors[1]);
}

TEST_F(SprtSlots, InLayerClampsToTheGroupsBands) {
  // Four anchors enclose three bands, so layer 0 is raised to band 1 and layer 9 lowered to band
  // 3.
  DispObj g, ga[4];
  DispGroupInit(&g, 0, 4, ga);
  // The group has to be in the root list itself, or the sprites linked into it would not be
  // composed onto the stage.
  DispObjInsertBefore(0, nullptr, root, &root[9], &g);
  const struct {
    int32_t layer;
    int band;
  } cases[] = {{0, 1}, {2, 2}, {9, 3}};
  for (const auto& c : cases) {
    const EngineHandle h =
        SprtCreateInLayer(nullptr, 3, 0, "BLUE", 0, &g, c.layer, 0, 0, 0, -1, -1, 0, 0, -1, -1);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(BandOf(ga, &SprtSlotGet(h)->obj), c.band) << c.layer;
    EXPECT_EQ(SprtSlotGet(h)->obj.parent, &g);
  }
  ExpectScreen({{DispRect{0, 0, 6, 4}, 0x0000FF}});
  SprtSlotReleaseGroup(nullptr, 3, 0, -2);
  EXPECT_EQ(ga[0].next, &ga[1]);
  // Without a group the sprite is made but left unlinked.
  const EngineHandle loose =
      SprtCreateInLayer(nullptr, 3, 0, "BLUE", 0, nullptr, 1, 0, 0, 0, -1, -1, 0, 0, -1, -1);
  ASSERT_NE(loose, 0u);
  EXPECT_FALSE(DispObjIsLinked(&SprtSlotGet(loose)->obj));
  // The group and its anchors are local variables, so they must leave the root list before the
  // test returns; otherwise the list would point at dead stack memory.
  DispObjUnlink(0, nullptr, root, &g);
}

TEST_F(SprtSlots, ComposedBandsStackInOrder) {
  Make("RED", 1, 2, 0, 0, -1, 0);
  // The sprites are made from the top layer down, so the expected stacking can come only from
  // their layer numbers and not from the order of creation.
  const EngineHandle top = Make("BLUE", 4, 9, 4, 2);
  const EngineHandle mid = Make("GREEN", 4, 6, 2, 4, 0);
  const EngineHandle low = Make("BLUE", 4, 3, 9, 7);
  ASSERT_TRUE(top && mid && low);
  ExpectScreen({{DispRect{0, 0, W, H}, 0xFF0000},
                {DispRect{9, 7, 15, 11}, 0x0000FF},
                {DispRect{2, 4, 6, 8}, 0x00FF00, 128},
                {DispRect{4, 2, 10, 6}, 0x0000FF}});
  // Hidden sprites are not drawn: a sprite created hidden is invisible and so reported.
  const EngineHandle hidden =
      SprtCreateXY(nullptr, 4, 2, "GREEN", 0, 31, kDispHidden, 0, 0, -1, -1, 0, 0, -1, -1);
  // Layer 31 lies above all the others, so if the hidden flag were ignored a green square would
  // cover the top left corner in the comparison below.
  EXPECT_EQ(SprtVisibleGet(hidden), 0);
  EXPECT_EQ(SprtVisibleCheck(hidden), 0);
  EXPECT_EQ(SprtVisibleCheck(top), 1);
  ExpectScreen({{DispRect{0, 0, W, H}, 0xFF0000},
                {DispRect{9, 7, 15, 11}, 0x0000FF},
                {DispRect{2, 4, 6, 8}, 0x00FF00, 128},
                {DispRect{4, 2, 10, 6}, 0x0000FF}});
}

TEST_F(SprtSlots, ReleaseTimeArguments) {
  Make("RED", 1, 2, 0, 0, -1, 0);
  const std::vector<ModelLayer> red{{DispRect{0, 0, W, H}, 0xFF0000}};
  const std::vector<ModelLayer> withBlue{{DispRect{0, 0, W, H}, 0xFF0000}, {DispRect{3, 3, 9, 7}, 0x0000FF}};
  struct Case {
    int32_t time;
    bool redrawn;
    int dirty;
  } cases[] = {{0, true, 0}, {-1, false, 1}, {-2, false, 0}};
  // Time 0 redraws at once, -1 only marks a redraw pending and -2 does neither. After the last two
  // the slot is empty while the blue pixels are still on the stage, until the update at the end of
  // the round clears them.
  for (const Case& c : cases) {
    const EngineHandle h = Make("BLUE", 4, 5, 3, 3);
    ExpectScreen(withBlue);
    slottest::DirtyCount() = 0;
    ASSERT_EQ(SprtSlotRelease(nullptr, h, 0, c.time), 1);
    EXPECT_EQ(SprtSlotGet(h), nullptr);
    EXPECT_EQ(slottest::DirtyCount(), c.dirty) << c.time;
    ExpectScreen(c.redrawn ? red : withBlue);
    SurfaceUpdate(1, &surface, nullptr, root);
    ExpectScreen(red);
  }
  // Off the stage or hidden: nothing to mark.
  const EngineHandle off = Make("BLUE", 4, 5, W, 0);
  const EngineHandle hidden =
      SprtCreateXY(nullptr, 4, 2, "BLUE", 0, 5, kDispHidden, 0, 0, -1, -1, 0, 0, -1, -1);
  slottest::DirtyCount() = 0;
  EXPECT_EQ(SprtSlotRelease(nullptr, off, 0, -1), 1);
  EXPECT_EQ(SprtSlotRelease(nullptr, hidden, 0, -1), 1);
  EXPECT_EQ(slottest::DirtyCount(), 0);
}

TEST_F(SprtSlots, OnlyAShownSpriteOnTheStageIsFadedOut) {
  // The fake records the show calls, so the test can tell which releases ask for a fade without
  // waiting five seconds for it.
  SprtShowFnSet(slottest::FakeShow);
  Make("RED", 1, 2, 0, 0, -1, 0);
  const EngineHandle shown = Make("BLUE", 4, 5, 0, 0);
  const EngineHandle hidden =
      SprtCreateXY(nullptr, 4, 2, "BLUE", 0, 5, kDispHidden, 0, 0, -1, -1, 0, 0, -1, -1);
  // Six pixels wide at x = -6, the sprite ends exactly at the left edge and counts as off the
  // stage.
  const EngineHandle off = Make("BLUE", 4, 5, -6, 0);
  EXPECT_EQ(SprtSlotRelease(nullptr, hidden, 0, 5000), 1);
  EXPECT_EQ(SprtSlotRelease(nullptr, off, 0, 5000), 1);
  EXPECT_TRUE(slottest::ShowCalls().empty());
  EXPECT_EQ(SprtSlotRelease(nullptr, shown, 0, 5000), 1);
  ASSERT_EQ(slottest::ShowCalls().size(), 1u);
  EXPECT_EQ(slottest::ShowCalls()[0].handle, shown);
  EXPECT_EQ(slottest::ShowCalls()[0].show, 0);
  EXPECT_EQ(slottest::ShowCalls()[0].time, 5000);
  ExpectScreen({{DispRect{0, 0, W, H}, 0xFF0000}});
}

TEST_F(SprtSlots, KindFiltersAndGroups) {
  const EngineHandle body1 = Make("BLUE", 4, 6, 0, 0, -1, 1);
  const EngineHandle body2 = Make("BLUE", 4, 6, 0, 0, -1, 1);
  const EngineHandle spr = Make("BLUE", 4, 7, 0, 0, -1, 2);
  const EngineHandle game = Make("BLUE", 3, 7, 0, 0, -1, 1);
  // The third argument limits the release to one kind. The sprite is of kind 3, so asking for kind
  // 4 answers 0 and leaves it alone.
  EXPECT_EQ(SprtSlotRelease(nullptr, game, 4, -2), 0);  // filtered out
  EXPECT_NE(SprtSlotGet(game), nullptr);
  // The kind 3 sprite is in group 1 as well and survives, so kind and group must both match.
  SprtSlotReleaseGroup(nullptr, 4, 1, -2);
  EXPECT_EQ(SprtSlotGet(body1), nullptr);
  EXPECT_EQ(SprtSlotGet(body2), nullptr);
  EXPECT_NE(SprtSlotGet(spr), nullptr);
  EXPECT_NE(SprtSlotGet(game), nullptr);
  // Another sprite goes into group 1, so that the release with group 0 has two different groups to
  // empty.
  const EngineHandle body3 = Make("BLUE", 4, 6, 0, 0, -1, 1);
  SprtSlotReleaseGroup(nullptr, 4, 0, -2);  // every kind-4 sprite
  EXPECT_EQ(SprtSlotGet(spr), nullptr);
  EXPECT_EQ(SprtSlotGet(body3), nullptr);
  EXPECT_NE(SprtSlotGet(game), nullptr);
  EXPECT_EQ(SprtSlotCount(4), 0);
  EXPECT_EQ(SprtSlotCount(3), 1);
}

TEST_F(SprtSlots, ReuseRefillsTheSameHandle) {
  Make("RED", 1, 2, 0, 0, -1, 0);
  const EngineHandle h = Make("BLUE", 4, 5, 0, 0);
  const EngineHandle oldBitmap = SprtSlotGet(h)->bitmap;
  slottest::DirtyCount() = 0;
  // A refill keeps the serial, so handles held elsewhere stay valid; a release followed by a new
  // creation would make them stale.
  const EngineHandle again = SprtCreate(nullptr, h, 4, 9, "GREEN", 0, 0, -1, 1, 1, -1, -1, 0, 0, -1, -1);
  EXPECT_EQ(again, h);
  EXPECT_EQ(BitmapSlotGet(oldBitmap), nullptr);  // its only reference went with the old contents
  EXPECT_EQ(SprtSlotGet(h)->group, 9);
  EXPECT_FALSE(DispObjIsLinked(&SprtSlotGet(h)->obj));  // SprtCreate itself does not link
  EXPECT_EQ(slottest::DirtyCount(), 1);                 // the old sprite was shown: redraw pending
  // A failed refill leaves the slot free.
  EXPECT_EQ(SprtCreate(nullptr, h, 4, 9, "MISSING", 0, 0, -1, 1, 1, -1, -1, 0, 0, -1, -1), 0u);
  EXPECT_EQ(SprtSlotGet(h), nullptr);
}

TEST_F(SprtSlots, AlphaAndBlendSetters) {
  Make("RED", 1, 2, 0, 0, -1, 0);
  const EngineHandle h = Make("BLUE", 4, 5, 2, 2);
  const std::vector<ModelLayer> plain{{DispRect{0, 0, W, H}, 0xFF0000}, {DispRect{2, 2, 8, 6}, 0x0000FF}};

  DispRect r;
  // The opacity is stored and the area handed back, but the drawing is left to the caller. The
  // next call answers 100, which shows the value was kept although the stage had not changed.
  EXPECT_EQ(SprtAlphaApply(h, 100, &r), 255);  // with a rectangle: nothing is drawn
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.right, 8);
  ExpectScreen(plain);
  EXPECT_EQ(SprtAlphaApply(h, 51, nullptr), 100);  // redrawn at once
  ExpectScreen({{DispRect{0, 0, W, H}, 0xFF0000}, {DispRect{2, 2, 8, 6}, 0x0000FF, 51}});
  EXPECT_EQ(SprtAlphaApply(h, 255, nullptr), 51);
  ExpectScreen(plain);

  DispObj& o = SprtSlotGet(h)->obj;
  // The call answers the previous mode, 0. The object keeps the number 4 as its sub-mode, while
  // its blend mode becomes 5. Adding blue to the red backdrop gives 0xFF00FF.
  EXPECT_EQ(SprtBlendModeApply(h, 4, nullptr), 0);  // add
  EXPECT_EQ(DispBlendMode(o), 5);
  EXPECT_EQ(o.subMode, 4);
  ExpectScreen({{DispRect{0, 0, W, H}, 0xFF0000}, {DispRect{2, 2, 8, 6}, 0xFF00FF}});
  // A refused mode must leave the old one in force, so the sub-mode is still 4 and the next call
  // reports it as the previous value.
  EXPECT_EQ(SprtBlendModeApply(h, 18, nullptr), -1);
  EXPECT_EQ(o.subMode, 4);
  EXPECT_EQ(SprtBlendModeApply(h, 0, nullptr), 4);
  EXPECT_EQ(DispBlendMode(o), 0);
  EXPECT_EQ(o.subMode, 0);
  ExpectScreen(plain);
  EXPECT_EQ(SprtRedraw(h), 1);
}

TEST_F(SprtSlots, BlankSpritesHoldTheOnlyReference) {
  const size_t blocks = plat::MemBlockCount();
  const EngineHandle h = SprtCreateBlank(nullptr, 3, 0, 4, 0, 1, 24, nullptr, 0, 1, 2, 5, 3);
  ASSERT_NE(h, 0u);
  const SprtSlot* s = SprtSlotGet(h);
  const BitmapSlot* b = BitmapSlotGet(s->bitmap);
  ASSERT_NE(b, nullptr);
  // The bitmap is made for this sprite alone, so the count must be 1 and not 2, or releasing the
  // sprite would leave the picture allocated.
  EXPECT_EQ(b->refs, 1);
  EXPECT_EQ(b->kind, 3);
  EXPECT_EQ(s->maskFlag, 1);
  EXPECT_NE(b->mask, nullptr);
  EXPECT_EQ(BandOf(root, &s->obj), 4);
  ExpectScreen({});  // colour 0 through a zero mask
  DispObj g, ga[3];
  DispGroupInit(&g, 0, 3, ga);
  const EngineHandle k = SprtCreateBlankInLayer(nullptr, 3, 0, &g, 2, 0, 0, 8, nullptr, 0, 0, 0, 2, 2);
  ASSERT_NE(k, 0u);
  EXPECT_EQ(SprtSlotGet(k)->obj.parent, &g);
  EXPECT_EQ(BitmapSlotGet(SprtSlotGet(k)->bitmap)->mask, nullptr);
  // This releases both blank sprites, in the root list and in the local group. It has to run while
  // the group's anchors still exist, because the second sprite is linked between them.
  SprtSlotReleaseGroup(nullptr, 3, 0, -2);
  EXPECT_EQ(plat::MemBlockCount(), blocks);
}

// Without the surface lock nothing changes the list: a release is refused and keeps the sprite, a group
// release reports the sprites it had to leave, and a new sprite that cannot be linked is not made.
TEST_F(SprtSlots, ChangesRefusedForWantOfTheSurfaceLockLeaveTheTableAsItIs) {
  const EngineHandle h = Make("BLUE", 4, 5, 0, 0);
  Make("BLUE", 4, 5, 0, 0, -1, 9);
  Make("BLUE", 4, 5, 2, 2, -1, 9);
  const size_t blocks = plat::MemBlockCount();
  // With no waiting time a refused lock fails at once; otherwise each call in the block below
  // could wait for the lock first.
  surface.lockWaitMs = 0;
  {
    // The lock is held until the end of this block, so the same releases can succeed after it.
    locktest::SurfaceLockHolder holder(&surface);
    EXPECT_EQ(SprtSlotRelease(nullptr, h, 0, -2), 0);
    ASSERT_NE(SprtSlotGet(h), nullptr);
    EXPECT_TRUE(DispObjIsLinked(&SprtSlotGet(h)->obj));
    // The answer is the number of sprites left behind, both members of group 9 here, so a caller
    // can tell that the release has to be repeated.
    EXPECT_EQ(SprtSlotReleaseGroup(nullptr, 4, 9, -2), 2);
    EXPECT_EQ(SprtSlotCount(4), 3);
    // This creation fails only when it comes to linking. Its slot, bitmap and picture must all be
    // given back by then, which the unchanged sprite and block counts confirm.
    EXPECT_EQ(Make("RED", 4, 5, 0, 0), 0u);
    EXPECT_EQ(SprtSlotCount(4), 3);
    EXPECT_EQ(plat::MemBlockCount(), blocks);
  }
  surface.lockWaitMs = 10000;
  EXPECT_EQ(SprtSlotReleaseGroup(nullptr, 4, 9, -2), 0);
  EXPECT_EQ(SprtSlotRelease(nullptr, h, 0, -2), 1);
  EXPECT_EQ(SprtSlotCount(4), 0);
  // The first sprite was in layer 5, between root[4] and root[5]. Once these two are neighbours
  // again, the earlier refusals have left nothing stuck in the band.
  EXPECT_EQ(root[4].next, &root[5]);
}

}  // namespace
}  // namespace zek
