// The display list: bands and groups, the hidden bits, the setters and what they keep, the picture
// constructors' sizes, hit testing and release.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "graphics/surface.h"
#include "graphics/warp.h"
#include "platform/memblock.h"

namespace zek {
namespace {

// The non-anchor nodes of a list in walk order.
std::vector<DispObj*> Order(DispObj* list) {
  // The walk follows next alone, so a group would count as one node; its children are read by
  // passing the group's own anchor array, as the tests below do with ga and oa.
  std::vector<DispObj*> out;
  for (DispObj* n = list; n; n = n->next)
    if (!DispIsAnchor(*n)) out.push_back(n);
  return out;
}

DispObj* Fill(DispObj& o, int x, int y, int w, int h, uint32_t flags = 0) {
  // The depth is fixed at 24 so that the low 24 bits of flags stay whole as the colour. A refused
  // init comes back as nullptr.
  return DispFillInit(&o, flags, x, y, w, h, 24);
}

TEST(DisplayList, BandsOrderObjectsBottomToTop) {
  DispObj a[4], p, q, r, s;
  // Links the four anchors into one chain that ends in null. Owner -1 marks a list that belongs to
  // no group.
  DispAnchorInit(a, 4);
  EXPECT_EQ(a[3].next, nullptr);
  EXPECT_EQ(a[0].owner, -1);
  Fill(p, 0, 0, 1, 1), Fill(q, 0, 0, 1, 1), Fill(r, 0, 0, 1, 1), Fill(s, 0, 0, 1, 1);
  // An anchor closes its band: band n lies between a[n-1] and a[n]. Inserting before a[n]
  // therefore lands on top of band n, and inserting after a[n-1] lands at its bottom. The finished
  // chain is a[0], r, a[1], q, p, a[2], s, a[3].
  ASSERT_TRUE(DispObjInsertBefore(0, nullptr, a, &a[2], &p));  // top of band 2
  ASSERT_TRUE(DispObjInsertAfter(0, nullptr, a, &a[1], &q));   // bottom of band 2
  ASSERT_TRUE(DispObjInsertBefore(0, nullptr, a, &a[1], &r));  // band 1, below both
  ASSERT_TRUE(DispObjInsertBefore(0, nullptr, a, &a[3], &s));  // band 3, on top
  EXPECT_EQ(Order(a), (std::vector<DispObj*>{&r, &q, &p, &s}));
  EXPECT_EQ(DispObjInsertBefore(0, nullptr, a, &a[2], &p), nullptr);  // already linked
  // Unlinking must leave the neighbours joined and mark q as free, which is how the second attempt
  // can be refused with nullptr.
  ASSERT_TRUE(DispObjUnlink(0, nullptr, a, &q));
  EXPECT_FALSE(DispObjIsLinked(&q));
  EXPECT_EQ(DispObjUnlink(0, nullptr, a, &q), nullptr);
  EXPECT_EQ(Order(a), (std::vector<DispObj*>{&r, &p, &s}));
}

TEST(DisplayList, GroupBandsAreClampedAndOneAnchorGroupsStackAfterIt) {
  DispObj root[3], g, ga[4], one, oa[1], x, y, z, u, v;
  DispAnchorInit(root, 3);
  ASSERT_TRUE(DispGroupInit(&g, 0, 4, ga));
  EXPECT_EQ(g.lastBand, 3);
  // A group needs at least one anchor. The refused call leaves g as the earlier one set it up, and
  // the adds below still use its four bands.
  EXPECT_EQ(DispGroupInit(&g, 0, 0, ga), nullptr);
  Fill(x, 0, 0, 2, 2), Fill(y, 5, 5, 2, 2), Fill(z, 1, 1, 1, 1);
  // The result is the band really used: a group of several anchors takes bands 1 to lastBand, so 0
  // is raised to 1 and 99 is lowered to 3. Within a band the newcomer goes on top, so z follows x.
  EXPECT_EQ(DispGroupAdd(0, nullptr, root, &g, 0, &x), 1);
  EXPECT_EQ(DispGroupAdd(0, nullptr, root, &g, 99, &y), 3);
  EXPECT_EQ(DispGroupAdd(0, nullptr, root, &g, 1, &z), 1);
  EXPECT_EQ(Order(ga), (std::vector<DispObj*>{&x, &z, &y}));
  EXPECT_EQ(x.parent, &g);
  // The group's rectangle is the union of its children's: x ends at 2 and y at 5 + 2 = 7.
  EXPECT_EQ(g.rect.left, 0);
  EXPECT_EQ(g.rect.right, 7);
  EXPECT_EQ(DispGroupAdd(0, nullptr, root, &g, 1, &g), -1);  // not into itself
  EXPECT_EQ(DispGroupAdd(0, nullptr, root, &x, 1, &u), -1);  // not a group

  ASSERT_TRUE(DispGroupInit(&one, 0, 1, oa));
  Fill(u, 0, 0, 1, 1), Fill(v, 0, 0, 1, 1);
  // With a single anchor lastBand is 0, and no later anchor exists to insert before. Each child
  // goes directly behind the anchor, so the newest is the lowest: v comes before u.
  EXPECT_EQ(DispGroupAdd(0, nullptr, root, &one, 5, &u), 0);
  EXPECT_EQ(DispGroupAdd(0, nullptr, root, &one, 5, &v), 0);
  EXPECT_EQ(Order(oa), (std::vector<DispObj*>{&v, &u}));

  // Removal recomputes the union from x and z, so the right edge falls from 7 to 2. The repeated
  // call fails because y has no parent any more.
  EXPECT_EQ(DispGroupRemove(0, nullptr, root, &g, &y), 0);
  EXPECT_EQ(y.parent, nullptr);
  EXPECT_EQ(g.rect.right, 2);
  EXPECT_EQ(DispGroupRemove(0, nullptr, root, &g, &y), -1);
  // Releasing a group empties its list and detaches the children without releasing them; they
  // remain the caller's objects.
  ASSERT_EQ(DispObjRelease(&g), 1);
  EXPECT_TRUE(Order(ga).empty());
  EXPECT_EQ(x.parent, nullptr);
  EXPECT_EQ(g.type, kDispNone);
}

TEST(DisplayList, HidingAGroupMarksItsSubtreeAndShowingLeavesHiddenSubgroupsMarked) {
  DispObj root[2], outer, oa[2], inner, ia[2], a, b;
  DispAnchorInit(root, 2);
  DispGroupInit(&outer, 0, 2, oa);
  DispGroupInit(&inner, 0, 2, ia);
  Fill(a, 0, 0, 1, 1), Fill(b, 0, 0, 1, 1);
  DispObjInsertBefore(0, nullptr, root, &root[1], &outer);
  DispGroupAdd(0, nullptr, root, &outer, 1, &a);
  DispGroupAdd(0, nullptr, root, &outer, 1, &inner);
  DispGroupAdd(0, nullptr, root, &inner, 1, &b);

  // The return value is the previous visibility, 1 here and 0 when outer is shown again. The mark
  // goes down through nested groups, so b gets it by way of inner.
  EXPECT_EQ(DispObjShow(0, &outer, 0, nullptr, root), 1);
  EXPECT_TRUE(a.flags & kDispGroupHidden);
  EXPECT_TRUE(inner.flags & kDispGroupHidden);
  EXPECT_TRUE(b.flags & kDispGroupHidden);
  // Sets inner's own hidden bit, which is separate from the mark it inherited from outer. Showing
  // outer clears only the inherited mark, and the walk must not clear the marks below a subgroup
  // that is itself hidden.
  DispObjShow(0, &inner, 0, nullptr, root);
  EXPECT_EQ(DispObjShow(0, &outer, 1, nullptr, root), 0);
  EXPECT_FALSE(a.flags & kDispGroupHidden);
  EXPECT_FALSE(inner.flags & kDispGroupHidden);
  EXPECT_TRUE(b.flags & kDispGroupHidden);  // its own group is still hidden

  // An object added to a hidden group takes the mark; one taken out loses it.
  DispObj c;
  Fill(c, 0, 0, 1, 1);
  DispGroupAdd(0, nullptr, root, &inner, 1, &c);
  EXPECT_TRUE(c.flags & kDispGroupHidden);
  DispGroupRemove(0, nullptr, root, &inner, &c);
  EXPECT_FALSE(c.flags & kDispGroupHidden);
}

TEST(DisplayList, SettersKeepTheBitsTheyAreNotAbout) {
  DispObj root[2], g, ga[2], o;
  DispAnchorInit(root, 2);
  DispGroupInit(&g, 0, 2, ga);
  Fill(o, 0, 0, 4, 4, kDispKeyOn | kDispMaskOnOff | 0x123456);
  // The group is hidden before o is added, so that o carries the inherited mark through all the
  // setters that follow.
  DispObjShow(0, &g, 0, nullptr, root);
  DispGroupAdd(0, nullptr, root, &g, 1, &o);
  ASSERT_TRUE(o.flags & kDispGroupHidden);

  // Replaces the blend mode bits only; key, mask, group mark and the low 24 bits stay. The getter
  // returns everything above those 24 bits.
  DispObjBlendSet(0, &o, 3u << 28, nullptr, root);
  EXPECT_EQ(o.flags, kDispKeyOn | kDispMaskOnOff | kDispGroupHidden | (3u << 28) | 0x123456);
  uint32_t got = 0;
  DispObjBlendGet(&o, &got);
  EXPECT_EQ(got, kDispKeyOn | kDispMaskOnOff | kDispGroupHidden | (3u << 28));
  // Replaces the attribute bits as a whole, so the key, mask and blend settings go, while the low
  // 24 bits and the group mark stay.
  DispObjAttSet(0, &o, 0x80000000u, nullptr, root);
  EXPECT_EQ(o.flags, kDispHidden | kDispGroupHidden | 0x123456);
  // Replaces the entire word, the object's own hidden bit included. Only the group mark survives,
  // since it describes the parent's state and not the object's.
  DispObjFlagsSet(0, &o, 0x00ABCDEF, nullptr, root);
  EXPECT_EQ(o.flags, kDispGroupHidden | 0x00ABCDEF);
  EXPECT_EQ(DispObjKeyGet(&o), 0xABCDEFu);

  // Hiding a group through its attributes marks its subtree as DispObjShow does.
  DispObjShow(0, &g, 1, nullptr, root);
  EXPECT_FALSE(o.flags & kDispGroupHidden);
  DispObjAttSet(0, &g, kDispHidden, nullptr, root);
  EXPECT_TRUE(o.flags & kDispGroupHidden);
}

TEST(DisplayList, OpacityAndSubModeSetters) {
  BitmapImage im;
  ASSERT_TRUE(BitmapCreate(0, 24, 8, 8, nullptr, 0, &im));
  DispObj s, f;
  DispSprtInit(&s, 0, 0, 0, 8, 8, &im, 0, 0, nullptr, 0, 0);
  Fill(f, 0, 0, 1, 1);
  // The setter returns the previous opacity, and a new sprite starts at 255. A fill has no opacity
  // to set, hence -1.
  EXPECT_EQ(DispObjAlphaSet(0, &s, 100, nullptr, nullptr), 255);
  EXPECT_EQ(DispObjAlphaSet(0, &s, 100, nullptr, nullptr), 100);
  EXPECT_EQ(DispObjAlphaSet(0, &f, 100, nullptr, nullptr), -1);
  EXPECT_EQ(DispObjBlendSubSet(0, &s, 4, nullptr, nullptr), -1);  // not in blend mode 5
  EXPECT_EQ(s.subMode, 0);
  DispObjBlendSet(0, &s, 5u << 28, nullptr, nullptr);
  // 18 is out of range even in mode 5. The next call returns 0 as the previous value, which shows
  // that the refused one was not stored.
  EXPECT_EQ(DispObjBlendSubSet(0, &s, 18, nullptr, nullptr), -1);
  EXPECT_EQ(DispObjBlendSubSet(0, &s, 7, nullptr, nullptr), 0);
  EXPECT_EQ(DispObjBlendSubSet(0, &s, 4, nullptr, nullptr), 7);
  BitmapFree(&im);
}

TEST(DisplayList, SpriteSizesKeysAndOffsets) {
  BitmapImage im, im8;
  ASSERT_TRUE(BitmapCreate(0, 24, 100, 80, nullptr, 0, &im));
  ASSERT_TRUE(BitmapCreate(0, 8, 50, 50, nullptr, 0, &im8));
  MaskData mask;
  ASSERT_TRUE(MaskCreate(&mask, 90, 30, 255));
  DispObj s;
  // Only 100 - 60 = 40 picture columns remain to the right of u, so 40 are drawn, yet the
  // rectangle keeps the 64 that were asked for.
  ASSERT_TRUE(DispSprtInit(&s, 0, 5, 6, 64, 70, &im, 60, 0, nullptr, 0, 0));
  EXPECT_EQ(s.drawWidth, 40);
  EXPECT_EQ(s.drawHeight, 70);
  EXPECT_EQ(s.rect.Width(), 64);
  DispSprtInit(&s, 0, 0, 0, 64, 70, &im, 0, 0, &mask, 10, 5);
  EXPECT_EQ(s.drawWidth, 64);
  EXPECT_EQ(s.drawHeight, 25);  // what remains of the mask
  // Offsets are pulled back into range instead of being refused: u to 100 - 64 = 36 and mu to 90 -
  // 64 = 26. The drawn height is then the least of 70, 80 and the mask's 30 rows.
  DispSprtUVSet(0, &s, 70, -4, 50, 2, nullptr, nullptr);
  EXPECT_EQ(s.u, 36);  // lowered so that 64 columns fit
  EXPECT_EQ(s.v, 0);
  EXPECT_EQ(s.mu, 26);
  EXPECT_EQ(s.mv, 0);  // 70 rows do not fit the mask: raised to 0
  EXPECT_EQ(s.drawWidth, 64);
  EXPECT_EQ(s.drawHeight, 30);

  DispSprtInit(&s, 0, 0, 0, 10, 10, &im8, 0, 0, nullptr, 0, 0);
  // The key is cut to the picture's depth, one byte for 8 bits, while flags keep all 24 bits.
  DispObjKeySet(0, &s, 0x123456, nullptr, nullptr);
  EXPECT_EQ(s.key, 0x56u);
  EXPECT_EQ(s.flags & 0xFFFFFF, 0x123456u);
  // Release drops the sprite's reference but does not free the picture, so the test still frees
  // im8 itself.
  DispObjRelease(&s);
  EXPECT_EQ(s.image, nullptr);
  BitmapFree(&im);
  BitmapFree(&im8);
  MaskFree(&mask);
}

TEST(DisplayList, PictureObjectsOwnOrBorrowTheirPixels) {
  // Baseline for the two later counts, which must come back to it once every block is freed.
  const size_t blocks = plat::MemBlockCount();
  BitmapImage im;
  ASSERT_TRUE(BitmapCreate(0, 24, 6, 4, nullptr, 0, &im));
  DispObj o;
  // The object becomes the owner of the pixels and im is left without memory, so im is not freed
  // here and DispObjRelease gives the block back.
  ASSERT_TRUE(DispImageInit(&o, 0x01ABCDEF, 2, 3, &im));
  EXPECT_EQ(im.memory, 0u);  // taken over
  EXPECT_EQ(o.rect.right, 8);
  EXPECT_EQ(o.rect.bottom, 7);
  EXPECT_EQ(o.key, 0xABCDEFu);
  EXPECT_NE(DispImageLock(&o), nullptr);
  EXPECT_EQ(DispImageUnlock(&o), 0);
  DispObjRelease(&o);
  EXPECT_EQ(plat::MemBlockCount(), blocks);

  BitmapImage bm;
  ASSERT_TRUE(BitmapCreate(0, 8, 6, 4, nullptr, 0, &bm));
  ASSERT_TRUE(DispBitmapInit(&o, 0x1FF, 0, 0, &bm));
  EXPECT_EQ(o.key, 0xFFu);
  BitmapImage big;
  ASSERT_TRUE(BitmapCreate(0, 24, 10, 2, nullptr, 0, &big));
  // Swapping the picture resizes the rectangle and derives the key again from flags. At 24 bits
  // the full 0x1FF returns, although the 8-bit picture had cut it to 0xFF.
  ASSERT_TRUE(DispBitmapSet(0, &o, &big, nullptr, nullptr));
  EXPECT_EQ(o.rect.right, 10);
  EXPECT_EQ(o.rect.bottom, 2);
  EXPECT_EQ(o.key, 0x1FFu);
  DispObjRelease(&o);
  EXPECT_NE(big.memory, 0u);  // borrowed pictures stay
  BitmapImage one;
  ASSERT_TRUE(BitmapCreate(0, 1, 8, 8, nullptr, 0, &one));
  EXPECT_EQ(DispBitmapInit(&o, 0, 0, 0, &one), nullptr);
  EXPECT_EQ(o.type, kDispNone);
  BitmapFree(&bm);
  BitmapFree(&big);
  BitmapFree(&one);
  EXPECT_EQ(plat::MemBlockCount(), blocks);
}

TEST(DisplayList, FillToneAndMaskColourConstructors) {
  DispObj o;
  EXPECT_EQ(DispFillInit(&o, 0, 0, 0, 1, 1, 16), nullptr);
  EXPECT_EQ(o.type, kDispNone);
  ASSERT_TRUE(DispFillInit(&o, 0x123456, 0, 0, 1, 1, 8));
  EXPECT_EQ(o.colour, 0x56u);
  o.depth = 16;  // a depth no fill has
  EXPECT_EQ(DispFillColorSet(0, &o, 0xABCDEF, nullptr, nullptr), nullptr);
  uint32_t c = 0;
  DispFillColorGet(&o, &c);
  EXPECT_EQ(c, 0xABCDEFu);  // stored before the depth was tested

  ASSERT_TRUE(DispToneInit(&o, 0, 0, 0, 2, 2, nullptr));
  uint8_t t[12];
  DispToneGet(&o, t, 12);
  EXPECT_EQ(std::vector<uint8_t>(t + 8, t + 12), (std::vector<uint8_t>{2, 2, 2, 0}));

  // Without a mask the object is still made, but with an empty rectangle. The colour takes only
  // the low 24 bits.
  ASSERT_TRUE(DispMaskColorInit(&o, 0x80FF0000u, 3, 3, 5, 5, nullptr, 1, 1));
  EXPECT_TRUE(o.rect.Empty());
  EXPECT_EQ(o.colour, 0xFF0000u);
  MaskData m;
  ASSERT_TRUE(MaskCreate(&m, 4, 8, 9));
  // From offset (1, 1) the 4 by 8 mask has 3 columns and 7 rows left, so a 5 by 5 request draws 3
  // by 5.
  ASSERT_TRUE(DispMaskColorInit(&o, 0, 3, 3, 5, 5, &m, 1, 1));
  EXPECT_EQ(o.drawWidth, 3);
  EXPECT_EQ(o.drawHeight, 5);
  MaskFree(&m);
}

TEST(DisplayList, WarpNeedsAMapOfTheSurfaceSize) {
  ScreenSurface s;
  ASSERT_TRUE(SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, 4, 3, nullptr, 0, &s));
  // The map data is an eight-byte header, with the width at byte 0 and the height at byte 4,
  // followed by four bytes per pixel. This one is 4 by 2 against a surface of 4 by 3.
  std::vector<uint8_t> trf(8 + 4 * 4 * 2, 0);
  trf[0] = 4, trf[4] = 2;
  WarpMap map;
  ASSERT_TRUE(WarpMapCreate(&map, trf.data(), trf.size()));
  DispObj o;
  // Starting from a valid fill shows that a refused init also clears the old type and rectangle.
  Fill(o, 1, 1, 1, 1);
  EXPECT_EQ(DispWarpInit(&o, 0, &s, &map), nullptr);
  EXPECT_EQ(o.type, kDispNone);
  EXPECT_TRUE(o.rect.Empty());
  WarpMapFree(&map);
  trf[4] = 3;
  trf.resize(8 + 4 * 4 * 3, 0);
  ASSERT_TRUE(WarpMapCreate(&map, trf.data(), trf.size()));
  ASSERT_TRUE(DispWarpInit(&o, 0, &s, &map));
  EXPECT_EQ(o.rect.right, 4);
  EXPECT_EQ(o.snapSize, s.pixelSize);
  DispObjRelease(&o);
  EXPECT_EQ(o.snapshot, nullptr);
  WarpMapFree(&map);
  SurfaceDestroy(&s);
}

TEST(DisplayList, TransparencyDecidesWhereARedrawStarts) {
  BitmapImage im;
  ASSERT_TRUE(BitmapCreate(0, 24, 4, 4, nullptr, 0, &im));
  MaskData m;
  ASSERT_TRUE(MaskCreate(&m, 4, 4, 255));
  DispObj g, ga[2], o;
  DispGroupInit(&g, 0, 2, ga);
  struct Case {
    const char* what;
    std::function<void(DispObj&)> make;
    int want;
  };
  // The wanted result is 1 where something beneath may show through, and 0 where the object covers
  // its whole rectangle.
  const Case cases[] = {
      {"fill", [&](DispObj& x) { Fill(x, 0, 0, 2, 2); }, 0},
      {"keyed fill", [&](DispObj& x) { Fill(x, 0, 0, 2, 2, kDispKeyOn); }, 1},
      {"blended fill", [&](DispObj& x) { Fill(x, 0, 0, 2, 2, 6u << 28); }, 1},
      {"bitmap", [&](DispObj& x) { DispBitmapInit(&x, 0, 0, 0, &im); }, 0},
      {"bitmap half opaque",
       [&](DispObj& x) {
         DispBitmapInit(&x, 0, 0, 0, &im);
         x.opacity = 128;
       },
       1},
      {"bitmap larger than its picture",
       [&](DispObj& x) {
         DispBitmapInit(&x, 0, 0, 0, &im);
         // The rectangle is now 9 wide over a 4 wide picture, so part of it has no pixels to cover
         // what is below.
         x.rect.right = 9;
       },
       1},
      {"sprite", [&](DispObj& x) { DispSprtInit(&x, 0, 0, 0, 4, 4, &im, 0, 0, nullptr, 0, 0); }, 0},
      {"masked sprite", [&](DispObj& x) { DispSprtInit(&x, 0, 0, 0, 4, 4, &im, 0, 0, &m, 0, 0); }, 1},
      {"sprite larger than its picture",
       [&](DispObj& x) { DispSprtInit(&x, 0, 0, 0, 6, 4, &im, 0, 0, nullptr, 0, 0); }, 1},
      {"tone", [&](DispObj& x) { DispToneInit(&x, 0, 0, 0, 4, 4, nullptr); }, 1},
      {"fill in a group",
       [&](DispObj& x) {
         Fill(x, 0, 0, 2, 2);
         // The parent pointer alone decides this case; the fill is not linked into the group's
         // list.
         x.parent = &g;
       },
       1},
  };
  for (const Case& c : cases) {
    // One object serves all cases, so it is reset to keep an opacity or parent from one case out
    // of the next.
    o = DispObj{};
    c.make(o);
    EXPECT_EQ(DispObjIsTransparent(&o), c.want) << c.what;
  }
  BitmapFree(&im);
  MaskFree(&m);
}

TEST(DisplayList, MovesShiftWholeGroupsAndHitTestsSkipThem) {
  DispObj root[3], g, ga[2], a, b, top, tone;
  DispAnchorInit(root, 3);
  DispGroupInit(&g, 0, 2, ga);
  Fill(a, 0, 0, 4, 4), Fill(b, 10, 10, 2, 2), Fill(top, 2, 2, 4, 4);
  DispToneInit(&tone, 0, 3, 3, 1, 1, nullptr);
  DispObjInsertBefore(0, nullptr, root, &root[1], &g);
  DispGroupAdd(0, nullptr, root, &g, 1, &a);
  DispGroupAdd(0, nullptr, root, &g, 1, &b);
  // A move by nothing returns nullptr, so that result does not by itself mean failure.
  EXPECT_EQ(DispObjMove(0, &g, 0, 0, nullptr, root), nullptr);
  ASSERT_TRUE(DispObjMove(0, &g, 5, -1, nullptr, root));
  EXPECT_EQ(a.rect.left, 5);
  EXPECT_EQ(b.rect.top, 9);
  EXPECT_EQ(g.rect.left, 5);
  EXPECT_EQ(g.rect.bottom, 11);
  // The corner stands at (5, -1), so every child shifts by (-5, +1) and b's top goes from 9 back
  // to 10.
  DispObjPosSet(0, &g, 0, 0, nullptr, root);  // the group's corner goes to (0, 0)
  EXPECT_EQ(a.rect.left, 0);
  EXPECT_EQ(a.rect.top, 0);
  EXPECT_EQ(b.rect.top, 10);

  ScreenSurface s;
  ASSERT_TRUE(SurfaceCreate(nullptr, 0, 24, 10, 20, 16, 16, nullptr, 0, &s));
  DispObjInsertBefore(0, nullptr, root, &root[2], &top);
  DispObjInsertBefore(0, nullptr, root, &root[2], &tone);
  int32_t pt[2] = {13, 23};
  // The point comes in relative to the same origin as the surface's position and is rewritten
  // relative to the surface: (13, 23) less (10, 20) is (3, 3). Tone was inserted last in the band,
  // so it is found before top.
  EXPECT_EQ(DispHitTest(&s, pt, root), &tone);
  EXPECT_EQ(pt[0], 3);
  EXPECT_EQ(pt[1], 3);
  DispObjShow(0, &tone, 0, nullptr, root);
  // The previous call overwrote the point, so it has to be set again before each test.
  pt[0] = 13, pt[1] = 23;
  EXPECT_EQ(DispHitTest(&s, pt, root), &top);
  pt[0] = 11, pt[1] = 22;  // only the group's child is there
  EXPECT_EQ(DispHitTest(&s, pt, root), nullptr);
  // Read as surface coordinates, (5, 5) would hit top, which spans 2 to 6. The null result depends
  // on the surface's position being taken into account.
  pt[0] = 5, pt[1] = 5;  // outside the surface
  EXPECT_EQ(DispHitTest(&s, pt, root), nullptr);
  SurfaceDestroy(&s);
}

}  // namespace
}  // namespace zek
