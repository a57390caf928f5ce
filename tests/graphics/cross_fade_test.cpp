// The cross-fade compositor against a slow per-pixel reference of its formulas: sprites composed over
// fade pictures, the mix at every level that matters, page flips onto a surface and the timed run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/compose.h"
#include "graphics/cross_fade.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"
#include "platform/clock.h"
#include "platform/memblock.h"
#include "support/lock_holder.h"
#include "support/pixel_tables.h"

namespace zek {
namespace {

// Integer product scaled back to 0..255, rounded down: M(127, 128) = 16256 / 255 = 63. M(255, x)
// is exactly x, but two weighted halves can lose one: M(170, 10) + M(85, 10) = 6 + 3 = 9, not 10.
// The expected pictures depend on this truncation, so rounding to nearest here would change them.
int M(int i, int j) {
  return i * j / 255;
}

// --- The reference ---

// A fade picture as plain arrays: colours blue, green, red per pixel, then alphas.
struct RefPic {
  // Rows are packed with no padding. The defaulted equality therefore compares the sizes, every
  // alpha and every colour byte, including colours under alpha 0.
  int w = 0, h = 0;
  std::vector<uint8_t> c, a;
  RefPic() = default;
  RefPic(int w_, int h_)
      : w(w_), h(h_), c(static_cast<size_t>(w_) * h_ * 3), a(static_cast<size_t>(w_) * h_) {}
  uint8_t* C(int x, int y) { return &c[(static_cast<size_t>(y) * w + x) * 3]; }
  uint8_t& A(int x, int y) { return a[static_cast<size_t>(y) * w + x]; }
  bool operator==(const RefPic&) const = default;
};

// The over formula, case by case as written.
void RefOver(uint8_t* d, uint8_t& t, const uint8_t* s, int a) {
  // A transparent source leaves colour and alpha alone. This also keeps a = 0 away from the
  // division below, where t is not 0 but a zero weight would still have to be carried through.
  if (a == 0) return;
  if (a == 255) {
    memcpy(d, s, 3);
    t = 255;
    return;
  }
  // Colour under alpha 0 means nothing, so the source colour is taken whole instead of being
  // blended with stale bytes.
  if (t == 0) {
    memcpy(d, s, 3);
    t = static_cast<uint8_t>(a);
    return;
  }
  // An opaque destination stays opaque; only its colour moves towards the source.
  if (t == 255) {
    for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(M(a, s[k]) + M(255 - a, d[k]));
    return;
  }
  // Both alphas are partial here. For a = 128 and t = 128 the new alpha is 255 - M(127, 127) = 255
  // - 63 = 192.
  const int t2 = 255 - M(255 - a, 255 - t);
  // The source's share of the combined colour. With a = 128 and t = 128 the divisor is 128 + 63 =
  // 191, one less than the new alpha because each product truncates, so the share must not be
  // derived from t2. The divisor is at least a, which is at least 1, so there is no division by
  // zero and the share stays within 255.
  const int kw = ((255 * a) / (a + M(255 - a, t))) & 0xFF;
  for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(M(kw, s[k]) + M(255 - kw, d[k]));
  t = static_cast<uint8_t>(t2);
}

// Reads a record's bytes whether or not it is locked.
const uint8_t* BlockBytes(plat::MemId id) {
  // Lock and unlock are paired at once, so the caller gets an address and no lock to release. The
  // bytes are read after the unlock, so the block must stay allocated and in place meanwhile.
  const uint8_t* p = plat::MemLock(id);
  plat::MemUnlock(id);
  return p;
}

// Copies the picture into packed arrays row by row, leaving row padding out, so that a snapshot
// can be compared with a reference directly. The flags are neither checked nor recorded.
RefPic Snapshot(const FadePicture& p) {
  RefPic r(p.colour.width, p.colour.height);
  const uint8_t* c = BlockBytes(p.colour.memory);
  const uint8_t* a = BlockBytes(p.alpha.memory);
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) {
      // Colour rows advance by the bitmap's stride and alpha rows by the mask's own pitch; the two
      // need not be related.
      memcpy(r.C(x, y), c + static_cast<size_t>(y) * p.colour.stride + 3 * x, 3);
      r.A(x, y) = a[static_cast<size_t>(y) * p.alpha.pitch + x];
    }
  return r;
}

// Writes the reference's pixels into the picture. The loop bounds come from `r`, so the picture
// must be at least that large. The flags stay as they were: a test that wants the content to count
// must set kFadeHasContent itself.
void Load(FadePicture& p, const RefPic& r) {
  uint8_t* c = BitmapLock(&p.colour);
  uint8_t* a = MaskLock(&p.alpha);
  for (int y = 0; y < r.h; ++y)
    for (int x = 0; x < r.w; ++x) {
      // The casts are needed only because the accessors are not const; `r` is read, not written.
      memcpy(c + static_cast<size_t>(y) * p.colour.stride + 3 * x, const_cast<RefPic&>(r).C(x, y), 3);
      a[static_cast<size_t>(y) * p.alpha.pitch + x] = const_cast<RefPic&>(r).A(x, y);
    }
  BitmapUnlock(&p.colour);
  MaskUnlock(&p.alpha);
}

// A sprite with its own picture and mask, for the tests.
struct TestSprite {
  BitmapImage pic;
  MaskData mask;
  DispObj obj;
  bool withMask = false;
  TestSprite() = default;
  // `obj` is set up with the addresses of `pic` and `mask` in this same record. A copy would point
  // into the original and its destructor would free the same memory again.
  TestSprite(const TestSprite&) = delete;
  ~TestSprite() {
    BitmapFree(&pic);
    MaskFree(&mask);
  }
};

// Fills a sprite with random pixels, and a random mask if asked, drawing everything from `rng` so
// that a seed reproduces it. A failed ASSERT leaves only this helper, not the test that called it.
void SpriteMake(TestSprite& s, std::mt19937& rng, int depth, int pw, int ph, bool withMask, int mw, int mh,
                const DispRect& rect, int u, int v, int mu, int mv, int opacity) {
  // All 256 entries are filled, so any random byte is a valid index in an 8-bit picture. The
  // entries are drawn for 24-bit pictures too, though they are not passed on.
  PaletteEntry pal[256];
  for (auto& e : pal)
    e = PaletteEntry{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                     0};
  ASSERT_TRUE(BitmapCreate(0, depth, pw, ph, depth == 8 ? pal : nullptr, depth == 8 ? 256 : 0, &s.pic));
  uint8_t* p = BitmapLock(&s.pic);
  for (uint32_t i = 0; i < s.pic.pixelBytes; ++i) p[i] = static_cast<uint8_t>(rng());
  BitmapUnlock(&s.pic);
  s.withMask = withMask;
  if (withMask) {
    ASSERT_TRUE(MaskCreate(&s.mask, mw, mh, 0));
    // About two mask bytes in three come from this table, which crowds the ends and the middle of
    // the range; the rest are arbitrary.
    static const uint8_t kValues[] = {0, 1, 2, 127, 128, 129, 253, 254, 255};
    uint8_t* m = MaskLock(&s.mask);
    for (uint32_t i = 0; i < s.mask.size; ++i)
      m[i] = rng() % 3 ? kValues[rng() % std::size(kValues)] : static_cast<uint8_t>(rng());
    MaskUnlock(&s.mask);
  }
  // The sprite starts hidden so that it does not show on a surface. Composition disregards that
  // flag, which lets a sprite be flattened before it is ever visible.
  DispSprtInit(&s.obj, kDispHidden, rect.left, rect.top, rect.Width(), rect.Height(), &s.pic, u, v,
               withMask ? &s.mask : nullptr, mu, mv);
  s.obj.opacity = static_cast<uint8_t>(opacity);
}

// Composes a sprite into the reference picture that lies at `area`; answers whether anything counts as
// composed (the implementation's rule: a start inside the picture and mask, opacity above 0).
bool RefCompose(RefPic& r, const DispRect& area, const TestSprite& s) {
  const DispObj& o = s.obj;
  // The size is taken from the reference picture; only the left and top of `area` count.
  const DispRect place{area.left, area.top, area.left + r.w, area.top + r.h};
  const DispRect in = DispRectIntersect(place, o.rect);
  // Rectangles that merely touch have an empty intersection and count as not composed, like
  // opacity 0.
  if (in.Empty() || o.opacity == 0) return false;
  const int depth = s.pic.header.bitCount;
  const uint8_t* pp = BlockBytes(s.pic.memory);
  const uint8_t* mp = s.withMask ? BlockBytes(s.mask.memory) : nullptr;
  // Source position of the first visible pixel. A sprite at left 7 with u = 2, cut by an area
  // starting at 10, begins at source column 10 - 7 + 2 = 5.
  const int sx0 = in.left - o.rect.left + o.u, sy0 = in.top - o.rect.top + o.v;
  // A start outside the picture refuses the whole sprite, whereas running past the right or bottom
  // edge later only skips those pixels.
  if (sx0 < 0 || sy0 < 0 || sx0 >= s.pic.width || sy0 >= s.pic.height) return false;
  if (s.withMask) {
    const int mx0 = in.left - o.rect.left + o.mu, my0 = in.top - o.rect.top + o.mv;
    if (mx0 < 0 || my0 < 0 || mx0 >= s.mask.width || my0 >= s.mask.height) return false;
  }
  for (int y = in.top; y < in.bottom; ++y)
    for (int x = in.left; x < in.right; ++x) {
      const int sx = x - o.rect.left + o.u, sy = y - o.rect.top + o.v;
      // Only the far edges need a test, because the start was found non-negative and the
      // coordinates only grow from there.
      if (sx >= s.pic.width || sy >= s.pic.height) continue;
      int a = o.opacity;
      if (s.withMask) {
        const int mx = x - o.rect.left + o.mu, my = y - o.rect.top + o.mv;
        if (mx >= s.mask.width || my >= s.mask.height) continue;
        const int m = mp[static_cast<size_t>(my) * s.mask.pitch + mx];
        // The mask is scaled by the opacity: 128 through 128 gives 16384 / 255 = 64. At 255 the
        // mask value is the alpha unchanged.
        a = o.opacity == 255 ? m : M(o.opacity, m);
      }
      uint8_t src[3];
      const uint8_t* sp = pp + static_cast<size_t>(sy) * s.pic.stride + sx * (depth == 24 ? 3 : 1);
      if (depth == 8) {
        // Palette entries are put into the blue, green, red order that 24-bit pixels already have
        // in memory.
        src[0] = s.pic.palette[sp[0]].blue;
        src[1] = s.pic.palette[sp[0]].green;
        src[2] = s.pic.palette[sp[0]].red;
      } else {
        memcpy(src, sp, 3);
      }
      const int px = x - area.left, py = y - area.top;
      RefOver(r.C(px, py), r.A(px, py), src, a);
    }
  // True even if every mask value was 0 and no pixel changed; the answer tells that the sprite was
  // accepted, not that it left a mark.
  return true;
}

// FadePictureMix per pixel, as the rule reads.
void RefFormulaMix(RefPic& page, int l, const RefPic& n, const RefPic& o) {
  // Where both alphas are 0, neither branch runs and the page keeps its earlier colour and alpha.
  // Callers must therefore pass in what the page held before the mix.
  for (size_t i = 0; i < page.a.size(); ++i) {
    const int nv = n.a[i], ov = o.a[i];
    if (nv && ov) {
      for (int k = 0; k < 3; ++k)
        page.c[3 * i + k] = static_cast<uint8_t>(M(l, n.c[3 * i + k]) + M(255 - l, o.c[3 * i + k]));
      page.a[i] = static_cast<uint8_t>(M(l, nv) + M(255 - l, ov));
    } else if (nv) {
      // With only one side present the colour is copied at full strength and the alpha alone
      // carries the fade. At level 100 an opaque new pixel gets alpha 100, and an opaque old one
      // alone gets 155.
      memcpy(&page.c[3 * i], &n.c[3 * i], 3);
      page.a[i] = static_cast<uint8_t>(M(l, nv));
    } else if (ov) {
      memcpy(&page.c[3 * i], &o.c[3 * i], 3);
      page.a[i] = static_cast<uint8_t>(M(255 - l, ov));
    }
  }
}

// The mix of CrossFadeMix into `page` from the reference pictures, as the rules read.
void RefMix(RefPic& page, int level, const RefPic& n, bool hasN, const RefPic& o, bool hasO) {
  // Only the low byte of the level counts: 256 acts as 0, 257 as 1, and both 511 and -1 as 255.
  const int l = level & 0xFF;
  // Clearing touches the alphas alone, so the page's old colour bytes remain and still take part
  // in comparisons.
  const auto clear = [&] { std::fill(page.a.begin(), page.a.end(), 0); };
  // Unlike the two-picture formula, this overwrites every pixel, copying colours even where the
  // source alpha is 0.
  const auto copyLevel = [&](const RefPic& src, int lv) {
    page.c = src.c;
    for (size_t i = 0; i < page.a.size(); ++i) page.a[i] = static_cast<uint8_t>(M(lv, src.a[i]));
  };
  // The end levels are whole copies, not the formula: pixels empty in the source must also become
  // empty on the page, which the formula would leave untouched if both sides were empty.
  if (l == 0) {
    if (hasO)
      page = o;
    else
      clear();
    return;
  }
  if (l == 255) {
    if (hasN)
      page = n;
    else
      clear();
    return;
  }
  // A picture without content is left out altogether, so its stored pixels must not influence the
  // page.
  if (hasO && hasN) {
    RefFormulaMix(page, l, n, o);
  } else if (hasO) {
    copyLevel(o, 255 - l);
  } else if (hasN) {
    copyLevel(n, l);
  } else {
    clear();
  }
}

RefPic RandomPic(std::mt19937& rng, int w, int h) {
  RefPic r(w, h);
  // Listing 0 and 255 twice makes fully clear and fully opaque pixels common, so that the branches
  // for both, one or neither side present all come up.
  static const uint8_t kValues[] = {0, 0, 1, 127, 128, 254, 255, 255};
  for (auto& b : r.c) b = static_cast<uint8_t>(rng());
  for (auto& b : r.a) b = rng() % 2 ? kValues[rng() % std::size(kValues)] : static_cast<uint8_t>(rng());
  return r;
}

// A surface with a root list: a background fill in band 1 and room above it.
struct Stage {
  ScreenSurface s;
  // The four anchors are list nodes that divide the root list into bands. Objects are linked to
  // them by address, so the Stage must stay in place while the list is in use.
  DispObj anchors[4];
  DispObj bg;
  Stage(int w, int h, uint32_t colour) {
    // The checks in a constructor have to be EXPECT, since a fatal assertion returns a value-less
    // `return`, which gtest does not support there.
    EXPECT_TRUE(SurfaceCreate(nullptr, 0x80000000u | colour, 24, 0, 0, w, h, nullptr, 0, &s));
    DispAnchorInit(anchors, 4);
    DispFillInit(&bg, colour, 0, 0, w, h, 24);
    DispObjInsertBefore(0, &s, anchors, &anchors[1], &bg);
  }
  ~Stage() { SurfaceDestroy(&s); }
  // The background with a page drawn over it through its alpha at `area`, as the alpha-masked sprite
  // draws it.
  std::vector<uint8_t> Expect(uint32_t colour, const RefPic& page, const DispRect& area) const {
    // Padding bytes stay 0 here because Pixels() zeroes them as well; otherwise the two vectors
    // could differ outside the picture.
    std::vector<uint8_t> out(s.pixelSize, 0);
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        uint8_t* d = &out[static_cast<size_t>(y) * s.stride + 3 * x];
        // The low byte of the colour comes first in memory: 0x203040 is stored as 0x40, 0x30,
        // 0x20.
        d[0] = static_cast<uint8_t>(colour);
        d[1] = static_cast<uint8_t>(colour >> 8);
        d[2] = static_cast<uint8_t>(colour >> 16);
        const int px = x - area.left, py = y - area.top;
        if (px < 0 || py < 0 || px >= page.w || py >= page.h) continue;
        const int m = page.a[static_cast<size_t>(py) * page.w + px];
        if (m == 0) continue;
        const uint8_t* sp = &page.c[(static_cast<size_t>(py) * page.w + px) * 3];
        // A page byte of 200 at alpha 128 over a background of 64 gives M(128, 200) + M(127, 64) =
        // 100 + 31 = 131.
        for (int k = 0; k < 3; ++k) d[k] = static_cast<uint8_t>(M(m, sp[k]) + M(255 - m, d[k]));
      }
    return out;
  }
  std::vector<uint8_t> Pixels() const {
    std::vector<uint8_t> v(s.pixels, s.pixels + s.pixelSize);
    for (int y = 0; y < s.height; ++y)  // row padding is not the surface's picture
      for (int x = s.width * 3; x < s.stride; ++x) v[static_cast<size_t>(y) * s.stride + x] = 0;
    return v;
  }
};

class CrossFadeTest : public ::testing::Test {
 protected:
  // Runs before each test body, so a single test can be run alone through a filter.
  void SetUp() override { testsup::PixelTablesInit(); }
};

// --- Fade pictures ---

TEST_F(CrossFadeTest, PictureLife) {
  FadePicture p;
  ASSERT_EQ(FadePictureCreate(7, 5, &p), 1);
  EXPECT_EQ(p.flags, kFadeReady | kFadeColourMade | kFadeAlphaMade);
  EXPECT_EQ(p.colour.header.bitCount, 24);
  EXPECT_EQ(p.colour.width, 7);
  EXPECT_EQ(p.alpha.width, 7);
  EXPECT_EQ(p.alpha.height, 5);
  RefPic r = Snapshot(p);
  // Only the alphas are checked after creation; nothing is expected of the colours of an empty
  // picture.
  EXPECT_TRUE(std::all_of(r.a.begin(), r.a.end(), [](uint8_t b) { return b == 0; }));
  std::mt19937 rng(3);
  const RefPic filled = RandomPic(rng, 7, 5);
  Load(p, filled);
  EXPECT_EQ(FadePictureClear(&p), 1);
  r = Snapshot(p);
  EXPECT_EQ(r.c, filled.c);  // colours stay
  EXPECT_TRUE(std::all_of(r.a.begin(), r.a.end(), [](uint8_t b) { return b == 0; }));
  FadePictureFree(&p);
  EXPECT_EQ(p.flags, 0u);
  EXPECT_EQ(p.colour.memory, 0u);
  EXPECT_EQ(p.alpha.memory, 0u);
  // Clearing a freed picture is refused with 0, while freeing null is simply accepted.
  EXPECT_EQ(FadePictureClear(&p), 0);
  FadePictureFree(nullptr);

  // The last size needs 100000 × 100000 × 3 bytes, far more than 32 bits can count, so creation
  // must fail rather than work with a wrapped size.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 5}, {5, 0}, {-3, 5}, {100000, 100000}}) {
    FadePicture q;
    // Flags set beforehand show that a failed creation resets the record itself instead of leaving
    // it as it was.
    q.flags = 0xFF;
    EXPECT_EQ(FadePictureCreate(w, h, &q), 0) << w << "x" << h;
    EXPECT_EQ(q.flags, 0u);
    EXPECT_EQ(q.colour.memory, 0u);
    EXPECT_EQ(q.alpha.memory, 0u);
  }
}

TEST_F(CrossFadeTest, PictureCopiesAndMixMatchReference) {
  const int kLevels[] = {0, 1, 2, 64, 127, 128, 129, 200, 253, 254, 255};
  std::mt19937 rng(11);
  FadePicture d, n, o;
  ASSERT_TRUE(FadePictureCreate(9, 7, &d) && FadePictureCreate(9, 7, &n) && FadePictureCreate(9, 7, &o));
  for (int level : kLevels) {
    // The destination is random as well, which exposes any pixel that a call leaves alone or
    // overwrites wrongly.
    const RefPic rn = RandomPic(rng, 9, 7), ro = RandomPic(rng, 9, 7), rd = RandomPic(rng, 9, 7);
    Load(n, rn);
    Load(o, ro);

    Load(d, rd);
    // Levels 0 and 255 go through the formula here; the shortcuts for the end levels belong to the
    // cross-fade's own mix.
    ASSERT_EQ(FadePictureMix(&d, static_cast<uint8_t>(level), &n, &o), 1);
    // Starts from the destination's earlier content, because pixels empty on both sides must
    // survive the mix.
    RefPic want = rd;
    RefFormulaMix(want, level, rn, ro);
    EXPECT_EQ(Snapshot(d), want) << "mix at " << level;

    Load(d, rd);
    ASSERT_EQ(FadePictureCopyLevel(&d, static_cast<uint8_t>(level), &n), 1);
    want = rn;
    for (size_t i = 0; i < want.a.size(); ++i) want.a[i] = static_cast<uint8_t>(M(level, rn.a[i]));
    EXPECT_EQ(Snapshot(d), want) << "copy at " << level;
  }
  Load(d, RandomPic(rng, 9, 7));
  const RefPic rn = RandomPic(rng, 9, 7);
  Load(n, rn);
  ASSERT_EQ(FadePictureCopy(&d, &n), 1);
  EXPECT_EQ(Snapshot(d), rn);

  // Not ready: nothing happens.
  FadePicture idle;
  EXPECT_EQ(FadePictureCopy(&d, &idle), 0);
  EXPECT_EQ(FadePictureCopyLevel(&idle, 9, &n), 0);
  EXPECT_EQ(FadePictureMix(&d, 9, &idle, &o), 0);
  // Still the copy made before the refusals, so the refused mix wrote nothing into its
  // destination.
  EXPECT_EQ(Snapshot(d), rn);

  // Pictures of different sizes: the copies stop at the smaller one, the mix at the shared pixels.
  FadePicture small;
  ASSERT_TRUE(FadePictureCreate(5, 3, &small));
  const RefPic rs = RandomPic(rng, 5, 3);
  Load(small, rs);
  ASSERT_EQ(FadePictureCopy(&d, &small), 1);
  ASSERT_EQ(FadePictureMix(&small, 100, &n, &o), 1);
  // The mix covers the small picture's pixels, read from the same places of the larger ones.
  RefPic want = rs;
  const RefPic fn = Snapshot(n), fo = Snapshot(o);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      // The reference mix walks flat indexes and needs equal sizes. Pixel (2, 1) is index 7 in the
      // 5-wide picture but 11 in the 9-wide ones, so each pixel is mixed on its own as a 1×1
      // picture.
      RefPic pn(1, 1), po(1, 1), pd(1, 1);
      memcpy(pn.C(0, 0), const_cast<RefPic&>(fn).C(x, y), 3);
      memcpy(po.C(0, 0), const_cast<RefPic&>(fo).C(x, y), 3);
      memcpy(pd.C(0, 0), want.C(x, y), 3);
      pn.A(0, 0) = const_cast<RefPic&>(fn).A(x, y);
      po.A(0, 0) = const_cast<RefPic&>(fo).A(x, y);
      pd.A(0, 0) = want.A(x, y);
      RefFormulaMix(pd, 100, pn, po);
      memcpy(want.C(x, y), pd.C(0, 0), 3);
      want.A(x, y) = pd.A(0, 0);
    }
  EXPECT_EQ(Snapshot(small), want);
  ASSERT_EQ(FadePictureCopyLevel(&small, 100, &d), 1);
  FadePictureFree(&small);
  FadePictureFree(&d);
  FadePictureFree(&n);
  FadePictureFree(&o);
}

// --- Composition ---

TEST_F(CrossFadeTest, WorkedExampleHalfMaskTwice) {
  std::mt19937 rng(1);
  TestSprite s;
  SpriteMake(s, rng, 24, 3, 1, true, 3, 1, DispRect{0, 0, 3, 1}, 0, 0, 0, 0, 255);
  uint8_t* m = MaskLock(&s.mask);
  // At opacity 255 the mask value is the alpha itself, so each pixel is composed at 128.
  memset(m, 128, s.mask.size);
  MaskUnlock(&s.mask);
  uint8_t* p = BitmapLock(&s.pic);
  const uint8_t src[9] = {10, 20, 30, 40, 50, 60, 200, 100, 0};
  memcpy(p, src, 9);
  BitmapUnlock(&s.pic);

  FadePicture f;
  ASSERT_TRUE(FadePictureCreate(3, 1, &f));
  const DispRect area{0, 0, 3, 1};
  // The first draw meets alpha 0 and therefore copies colour and alpha unblended; the second meets
  // 128 over 128 and takes the general case.
  ASSERT_EQ(CrossFadeDraw(&area, &f, &s.obj), 1);
  EXPECT_TRUE(f.flags & kFadeHasContent);
  RefPic r = Snapshot(f);
  EXPECT_EQ(r.c, std::vector<uint8_t>(src, src + 9));
  EXPECT_EQ(r.a, (std::vector<uint8_t>{128, 128, 128}));
  ASSERT_EQ(CrossFadeDraw(&area, &f, &s.obj), 1);
  r = Snapshot(f);
  EXPECT_EQ(r.a, (std::vector<uint8_t>{192, 192, 192}));
  // k = 255 × 128 / (128 + M[127][128]) = 32640 / 191 = 170: d = M[170][s] + M[85][s].
  EXPECT_EQ(r.c, (std::vector<uint8_t>{9, 19, 30, 39, 49, 60, 199, 99, 0}));
  FadePictureFree(&f);
}

TEST_F(CrossFadeTest, RandomSpritesMatchReference) {
  const int kOpacities[] = {0, 1, 2, 127, 128, 200, 254, 255, 255};
  struct Size {
    int w, h;
  };
  const Size kAreas[] = {{7, 5}, {9, 11}, {13, 3}, {1, 7}, {11, 1}};
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    // A fresh generator for each seed makes a failing case repeatable from the seed in its message
    // alone.
    std::mt19937 rng(seed);
    const Size sz = kAreas[seed % std::size(kAreas)];
    const int32_t ax = static_cast<int32_t>(rng() % 9) - 4, ay = static_cast<int32_t>(rng() % 9) - 4;
    const DispRect area{ax, ay, ax + sz.w, ay + sz.h};
    const DispRect& place = area;
    FadePicture f;
    ASSERT_TRUE(FadePictureCreate(sz.w, sz.h, &f));
    RefPic ref(sz.w, sz.h);
    // Load leaves the flags alone, so the content flag checked below can only come from an
    // accepted draw.
    if (seed % 4 == 0) {  // a picture that already holds something
      ref = RandomPic(rng, sz.w, sz.h);
      Load(f, ref);
    }
    const int count = 1 + static_cast<int>(rng() % 3);
    bool any = false;
    for (int i = 0; i < count; ++i) {
      TestSprite s;
      const int pw = 1 + static_cast<int>(rng() % 13), ph = 1 + static_cast<int>(rng() % 11);
      const bool withMask = rng() % 4 != 0;
      const int mw = 1 + static_cast<int>(rng() % 13), mh = 1 + static_cast<int>(rng() % 11);
      // The start ranges from 5 left of the area to 2 past its right edge, so sprites get clipped
      // on either side or miss the area entirely.
      const int x = place.left - 5 + static_cast<int>(rng() % (sz.w + 8));
      const int y = place.top - 5 + static_cast<int>(rng() % (sz.h + 8));
      const DispRect rect{x, y, x + 1 + static_cast<int>(rng() % 14), y + 1 + static_cast<int>(rng() % 12)};
      // Offsets up to 3 against pictures and masks as small as 1×1 make some sources start past
      // their edge and be refused.
      const int u = static_cast<int>(rng() % 4), v = static_cast<int>(rng() % 4);
      const int mu = static_cast<int>(rng() % 4), mv = static_cast<int>(rng() % 4);
      SpriteMake(s, rng, rng() % 3 ? 24 : 8, pw, ph, withMask, mw, mh, rect, u, v, mu, mv,
                 kOpacities[rng() % std::size(kOpacities)]);
      // Both sides compose the same sprite onto their own running picture, so later sprites also
      // test blending over earlier ones.
      const bool want = RefCompose(ref, area, s);
      const int got = CrossFadeDraw(&area, &f, &s.obj);
      EXPECT_EQ(got, want ? 1 : 0) << "seed " << seed << " sprite " << i << " area " << area.left << ","
                                   << area.top << " " << sz.w << "x" << sz.h << " rect " << rect.left << ","
                                   << rect.top << "," << rect.right << "," << rect.bottom << " pic " << pw
                                   << "x" << ph << " d" << s.pic.header.bitCount << " mask " << withMask
                                   << " " << mw << "x" << mh << " uv " << u << "," << v << " m " << mu << ","
                                   << mv << " op " << int(s.obj.opacity);
      any = any || want;
    }
    EXPECT_EQ((f.flags & kFadeHasContent) != 0, any) << "seed " << seed;
    const RefPic got = Snapshot(f);
    if (!(got == ref)) {
      size_t k = 0;
      // Finds the first pixel that differs in alpha or colour. The message prints alphas only, so
      // equal values there mean that the colour is what differs.
      while (k < got.a.size() && got.a[k] == ref.a[k] && got.c[3 * k] == ref.c[3 * k] &&
             got.c[3 * k + 1] == ref.c[3 * k + 1] && got.c[3 * k + 2] == ref.c[3 * k + 2])
        ++k;
      ADD_FAILURE() << "seed " << seed << ": pixel " << k << " alpha got " << int(got.a[k]) << " want "
                    << int(ref.a[k]);
    }
    FadePictureFree(&f);
  }
}

TEST_F(CrossFadeTest, DrawRefusals) {
  std::mt19937 rng(5);
  FadePicture f;
  ASSERT_TRUE(FadePictureCreate(7, 5, &f));
  const DispRect area{10, 10, 17, 15};
  TestSprite s;
  SpriteMake(s, rng, 24, 7, 5, false, 0, 0, DispRect{10, 10, 17, 15}, 0, 0, 0, 0, 0);
  EXPECT_EQ(CrossFadeDraw(&area, &f, &s.obj), 0);  // opacity 0
  EXPECT_FALSE(f.flags & kFadeHasContent);
  s.obj.opacity = 255;
  // The area's right edge is 17 and exclusive, so a sprite starting at 17 shares no pixel with it.
  DispObjRectSet(0, &s.obj, 17, 10, 7, 5, nullptr, nullptr);  // beside the area
  EXPECT_EQ(CrossFadeDraw(&area, &f, &s.obj), 0);
  DispObjRectSet(0, &s.obj, 10, 10, 7, 5, nullptr, nullptr);
  s.obj.u = -1;  // a source that starts left of the picture
  EXPECT_EQ(CrossFadeDraw(&area, &f, &s.obj), 0);
  // The picture is 7 wide, so column 7 is the first one outside.
  s.obj.u = 7;  // past its right edge
  EXPECT_EQ(CrossFadeDraw(&area, &f, &s.obj), 0);
  s.obj.u = 0;
  EXPECT_EQ(CrossFadeDraw(nullptr, &f, &s.obj), 0);
  FadePicture idle;
  EXPECT_EQ(CrossFadeDraw(&area, &idle, &s.obj), 0);
  DispObj fill;
  DispFillInit(&fill, 0xFF, 10, 10, 7, 5, 24);
  EXPECT_EQ(CrossFadeDraw(&area, &f, &fill), 0);
  EXPECT_FALSE(f.flags & kFadeHasContent);
  const RefPic empty = Snapshot(f);
  EXPECT_TRUE(std::all_of(empty.a.begin(), empty.a.end(), [](uint8_t b) { return b == 0; }));

  // A colour through a mask is taken and adds nothing.
  MaskData m;
  ASSERT_TRUE(MaskCreate(&m, 7, 5, 255));
  DispObj mc;
  DispMaskColorInit(&mc, 0xFF0000, 12, 11, 3, 3, &m, 0, 0);
  // Accepted drawing sets the content flag even though every alpha stays 0, so the flag does not
  // promise a visible pixel.
  EXPECT_EQ(CrossFadeDraw(&area, &f, &mc), 1);
  EXPECT_TRUE(f.flags & kFadeHasContent);
  const RefPic r = Snapshot(f);
  EXPECT_TRUE(std::all_of(r.a.begin(), r.a.end(), [](uint8_t b) { return b == 0; }));
  MaskFree(&m);
  FadePictureFree(&f);
}

// --- The cross-fade ---

TEST_F(CrossFadeTest, CreateLinksAndFreeUnlinks) {
  Stage st(15, 9, 0x203040);
  CrossFade cf;
  ASSERT_EQ(CrossFadeCreate(3, 2, 7, 5, &cf, &st.s, &st.anchors[2]), 1);
  EXPECT_EQ(cf.flags, kCrossFadeReady | kCrossFadeOldMade | kCrossFadeNewMade | kCrossFadePagesMade |
                          kCrossFadeSpritesMade);
  EXPECT_EQ(cf.area.left, 3);
  EXPECT_EQ(cf.area.bottom, 7);
  EXPECT_EQ(cf.nextPage, 0);
  // -1 stands for no page shown yet; 0 would already name a page.
  EXPECT_EQ(cf.shownPage, -1);
  // Band 2 holds page 0 then page 1; both hidden sprites over their pages.
  EXPECT_EQ(st.anchors[1].next, &cf.pageSprite[0]);
  EXPECT_EQ(cf.pageSprite[0].next, &cf.pageSprite[1]);
  EXPECT_EQ(cf.pageSprite[1].next, &st.anchors[2]);
  for (int i = 0; i < 2; ++i) {
    const DispObj& o = cf.pageSprite[i];
    EXPECT_EQ(o.type, kDispSprt);
    EXPECT_EQ(o.flags, kDispHidden);
    EXPECT_EQ(o.image, &cf.page[i].colour);
    EXPECT_EQ(o.mask, &cf.page[i].alpha);
    EXPECT_EQ(o.rect.left, 3);
    EXPECT_EQ(o.rect.right, 10);
    EXPECT_EQ(o.drawWidth, 7);
    EXPECT_EQ(o.drawHeight, 5);
  }
  EXPECT_EQ(CrossFadeFree(&cf), 1);
  EXPECT_EQ(st.anchors[1].next, &st.anchors[2]);
  EXPECT_EQ(st.anchors[2].prev, &st.anchors[1]);
  EXPECT_EQ(cf.flags, 0u);
  EXPECT_EQ(cf.page[0].colour.memory, 0u);
  // Freeing twice has to succeed, which relies on the first free having zeroed the record.
  EXPECT_EQ(CrossFadeFree(&cf), 1);  // a zeroed record frees nothing

  // Without a node nothing is linked.
  ASSERT_EQ(CrossFadeCreate(0, 0, 3, 3, &cf, &st.s, nullptr), 1);
  EXPECT_FALSE(DispObjIsLinked(&cf.pageSprite[0]));
  EXPECT_EQ(CrossFadeFree(&cf), 1);

  // Failures leave a zeroed record and the list as it was.
  for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 5}, {7, -1}, {100000, 100000}}) {
    ASSERT_EQ(CrossFadeCreate(1, 1, w, h, &cf, &st.s, &st.anchors[2]), 0);
    EXPECT_EQ(cf.flags, 0u);
    EXPECT_EQ(st.anchors[1].next, &st.anchors[2]);
  }
}

// Link changes never go on without the surface lock: a creation that cannot link is undone, and a free
// that cannot unlink keeps the record whole for another try.
TEST_F(CrossFadeTest, LockTimeOutFailsLinkChanges) {
  Stage st(15, 9, 0x203040);
  CrossFade cf;
  // Created before the lock is taken, so there is a linked record whose removal can then fail.
  ASSERT_EQ(CrossFadeCreate(3, 2, 7, 5, &cf, &st.s, &st.anchors[2]), 1);
  {
    locktest::SurfaceLockHolder holder(&st.s);
    // With no waiting time the link changes fail at once. The value stays 0 after the holder is
    // gone, when the free lock is taken without waiting.
    st.s.lockWaitMs = 0;
    CrossFade other;
    EXPECT_EQ(CrossFadeCreate(0, 0, 5, 5, &other, &st.s, &st.anchors[3]), 0);
    EXPECT_EQ(other.flags, 0u);
    EXPECT_EQ(other.page[0].colour.memory, 0u);
    EXPECT_EQ(st.anchors[2].next, &st.anchors[3]);
    // The pages must stay linked and the record ready; releasing their memory now would leave the
    // list pointing at freed pictures.
    EXPECT_EQ(CrossFadeFree(&cf), 0);
    EXPECT_TRUE(cf.flags & kCrossFadeReady);
    EXPECT_EQ(st.anchors[1].next, &cf.pageSprite[0]);
    EXPECT_EQ(cf.pageSprite[1].next, &st.anchors[2]);
  }
  EXPECT_EQ(CrossFadeFree(&cf), 1);
  EXPECT_EQ(st.anchors[1].next, &st.anchors[2]);
}

TEST_F(CrossFadeTest, NotReadyDoesNothing) {
  CrossFade cf;
  EXPECT_EQ(CrossFadeMix(0, &cf), 0);
  // Flip and show answer -1 when not ready because 0 is a real answer for both: page 0, and a page
  // that was hidden.
  EXPECT_EQ(CrossFadeFlip(1, nullptr, nullptr, &cf), -1);
  EXPECT_EQ(CrossFadeShow(1, &cf, 1, nullptr, nullptr), -1);
  EXPECT_EQ(CrossFadeRun(&cf, 0, 100, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(CrossFadeMix(0, nullptr), 0);
  EXPECT_EQ(CrossFadeFlip(1, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(CrossFadeFree(nullptr), 1);
}

// Every level that matters and every content state of the old and new pictures.
TEST_F(CrossFadeTest, MixAtEveryLevelMatchesReference) {
  const int kLevels[] = {0, 1, 2, 127, 128, 254, 255, 256, 257, 511, -1};
  std::mt19937 rng(17);
  for (int state = 0; state < 4; ++state) {
    // Bit 0 of the state gives the old picture content and bit 1 the new one, so the four states
    // cover neither, old only, new only and both.
    const bool hasO = state & 1, hasN = state & 2;
    CrossFade cf;
    // Mixing needs neither a surface nor a list, so the record is made without them.
    ASSERT_EQ(CrossFadeCreate(0, 0, 11, 7, &cf, nullptr, nullptr), 1);
    const RefPic ro = RandomPic(rng, 11, 7), rn = RandomPic(rng, 11, 7);
    Load(cf.oldPicture, ro);
    Load(cf.newPicture, rn);
    // The flag is set by hand, and both pictures hold random pixels in every state. A mix that
    // read a picture without the flag would show up as a mismatch.
    if (hasO) cf.oldPicture.flags |= kFadeHasContent;
    if (hasN) cf.newPicture.flags |= kFadeHasContent;
    for (int level : kLevels) {
      // Read afresh for every level, since the flip at the end of the loop may change which page
      // is next.
      const int p = cf.nextPage;
      const RefPic before = RandomPic(rng, 11, 7);
      Load(cf.page[p], before);
      // Cleared so that the check below sees the mix itself set it.
      cf.page[p].flags &= ~kFadeHasContent;
      ASSERT_EQ(CrossFadeMix(level, &cf), 1);
      EXPECT_TRUE(cf.page[p].flags & kFadeHasContent);
      RefPic want = before;
      RefMix(want, level, rn, hasN, ro, hasO);
      EXPECT_EQ(Snapshot(cf.page[p]), want) << "state " << state << " level " << level;
      EXPECT_EQ(Snapshot(cf.oldPicture), ro);
      EXPECT_EQ(Snapshot(cf.newPicture), rn);
      CrossFadeFlip(0, nullptr, nullptr, &cf);
    }
    CrossFadeFree(&cf);
  }
}

TEST_F(CrossFadeTest, FlipAlternatesAndShowsOnSurface) {
  const uint32_t kBg = 0x405060;
  Stage st(15, 9, kBg);
  SurfaceUpdate(0, &st.s, nullptr, st.anchors);
  CrossFade cf;
  const DispRect area{3, 2, 10, 7};
  ASSERT_EQ(CrossFadeCreate(3, 2, 7, 5, &cf, &st.s, &st.anchors[2]), 1);
  // With no page shown there is no sprite to change, and the answer is 0, not the -1 of a record
  // that is not ready.
  EXPECT_EQ(CrossFadeShow(1, &cf, 1, nullptr, st.anchors), 0);  // no page shown yet
  std::mt19937 rng(23);
  const RefPic ro = RandomPic(rng, 7, 5), rn = RandomPic(rng, 7, 5);
  Load(cf.oldPicture, ro);
  Load(cf.newPicture, rn);
  cf.oldPicture.flags |= kFadeHasContent;
  cf.newPicture.flags |= kFadeHasContent;

  const int kLevels[] = {0, 1, 100, 254, 255};
  int expectPage = 0;
  for (int level : kLevels) {
    ASSERT_EQ(CrossFadeMix(level, &cf), 1);
    // The surface is null here, yet the pixels of st.s must change: the flip falls back on the
    // surface given at creation.
    EXPECT_EQ(CrossFadeFlip(1, nullptr, st.anchors, &cf), expectPage);
    EXPECT_FALSE(cf.pageSprite[expectPage].flags & kDispHidden);
    EXPECT_TRUE(cf.pageSprite[1 - expectPage].flags & kDispHidden);
    // A blank page is a sound starting point although the real pages are reused. Both sources stay
    // the same throughout, so a pixel empty in both already has alpha 0 on every page mixed
    // before.
    RefPic page(7, 5);
    RefMix(page, level, rn, true, ro, true);
    EXPECT_EQ(st.Pixels(), st.Expect(kBg, page, area)) << "level " << level;
    expectPage = 1 - expectPage;
  }
  // Hiding the shown page brings back the background; its old visibility is answered.
  EXPECT_EQ(CrossFadeShow(1, &cf, 0, &st.s, st.anchors), 1);
  EXPECT_EQ(st.Pixels(), st.Expect(kBg, RefPic(7, 5), area));
  EXPECT_EQ(CrossFadeShow(0, &cf, 0, &st.s, st.anchors), 0);
  CrossFadeFree(&cf);

  // Two flips show page 0, then page 1, then page 0 again; a level-0 mix of an empty old picture
  // shows what lies beneath.
  ASSERT_EQ(CrossFadeCreate(3, 2, 7, 5, &cf, &st.s, &st.anchors[2]), 1);
  // Random content is put on the page so that the background can only appear if the level-0 mix
  // clears its alphas.
  Load(cf.page[0], RandomPic(rng, 7, 5));
  ASSERT_EQ(CrossFadeMix(0, &cf), 1);
  EXPECT_EQ(CrossFadeFlip(1, nullptr, st.anchors, &cf), 0);
  EXPECT_EQ(st.Pixels(), st.Expect(kBg, RefPic(7, 5), area));
  // No mix precedes this flip; flipping alone alternates the pages.
  EXPECT_EQ(CrossFadeFlip(1, nullptr, st.anchors, &cf), 1);
  EXPECT_EQ(CrossFadeFlip(1, nullptr, st.anchors, &cf), 0);
  CrossFadeFree(&cf);
  SurfaceUpdate(0, &st.s, nullptr, st.anchors);
  EXPECT_EQ(st.Pixels(), st.Expect(kBg, RefPic(7, 5), area));
}

// The body cross-fade's course: old sprites flattened into the old picture and new ones into the new,
// level 0 flipped in, then the timed run on the virtual clock, each step checked on the surface.
struct RunLog {
  CrossFade* cf = nullptr;
  Stage* stage = nullptr;
  std::vector<int> levels;  // the level of every step, read back from the page shown
  // One entry for each step of the run: the page shown and, beside it, the surface's pixels at
  // that moment.
  std::vector<int> pages;
  std::vector<std::vector<uint8_t>> screens;
  // Read only by the stop hook of the last run, which sets it; the timed runs leave it at -1 and
  // install no stop.
  int stopAfter = -1;
};

TEST_F(CrossFadeTest, TimedRunStepsThroughLevels) {
  const uint32_t kBg = 0x102030;
  Stage st(17, 11, kBg);
  std::mt19937 rng(31);
  TestSprite olds[2], news[2];
  SpriteMake(olds[0], rng, 24, 9, 7, true, 9, 7, DispRect{1, 1, 10, 8}, 0, 0, 0, 0, 255);
  SpriteMake(olds[1], rng, 8, 7, 9, true, 7, 9, DispRect{6, 2, 13, 11}, 0, 0, 0, 0, 200);
  SpriteMake(news[0], rng, 24, 11, 5, false, 0, 0, DispRect{4, 3, 15, 8}, 0, 0, 0, 0, 128);
  SpriteMake(news[1], rng, 24, 5, 5, true, 5, 5, DispRect{2, 5, 7, 10}, 0, 0, 0, 0, 255);
  // The sprites go in below anchor 2 and the pages below anchor 3, so the pages are drawn above
  // the sprites they replace.
  for (TestSprite* s : {&olds[0], &olds[1], &news[0], &news[1]})
    DispObjInsertBefore(0, &st.s, st.anchors, &st.anchors[2], &s->obj);
  for (TestSprite* s : {&olds[0], &olds[1]}) DispObjShow(0, &s->obj, 1, &st.s, st.anchors);

  DispRect u{};
  // The area spans all four sprites, old and new, so that no sprite is cut off when it is
  // flattened.
  for (TestSprite* s : {&olds[0], &olds[1], &news[0], &news[1]}) u = DispRectUnion(u, s->obj.rect);
  CrossFade cf;
  ASSERT_EQ(CrossFadeCreate(u.left, u.top, u.Width(), u.Height(), &cf, &st.s, &st.anchors[3]), 1);
  RefPic ro(u.Width(), u.Height()), rn(u.Width(), u.Height());
  for (TestSprite* s : {&olds[0], &olds[1]}) {
    // Drawing order matters, since blending is not symmetric; picture and reference must take the
    // sprites in the same order.
    ASSERT_EQ(CrossFadeDraw(&cf.area, &cf.oldPicture, &s->obj), 1);
    RefCompose(ro, cf.area, *s);
  }
  for (TestSprite* s : {&news[0], &news[1]}) {
    ASSERT_EQ(CrossFadeDraw(&cf.area, &cf.newPicture, &s->obj), 1);
    RefCompose(rn, cf.area, *s);
  }
  // Fatal on a mismatch, because every expected screen below is computed from these two
  // references.
  ASSERT_EQ(Snapshot(cf.oldPicture), ro);
  ASSERT_EQ(Snapshot(cf.newPicture), rn);

  // 0xFFFFFFD0 is 48 below the wrap, so the tick passes 0 about halfway through the 100 ms run,
  // and elapsed time must come from unsigned subtraction.
  for (uint32_t startTick : {1000u, 0xFFFFFFD0u}) {  // the second run wraps the tick
    plat::ScopedVirtualClock clock(startTick);
    ASSERT_EQ(CrossFadeMix(0, &cf), 1);
    // The old sprites are hidden before the flip draws. Left visible, they would show through the
    // translucent pixels of the page that already contains them.
    for (TestSprite* s : {&olds[0], &olds[1]}) DispObjShow(0, &s->obj, 0, &st.s, st.anchors);
    const int first = CrossFadeFlip(1, &st.s, st.anchors, &cf);
    EXPECT_EQ(st.Pixels(), st.Expect(kBg, ro, cf.area));

    RunLog log;
    log.cf = &cf;
    log.stage = &st;
    CrossFadeRunHooks hooks;
    hooks.context = &log;
    // The hook captures nothing and gets its log through `context`. A 5 ms sleep follows a step
    // with a new level, so the surface is recorded then; a 1 ms sleep only waits for the level to
    // change.
    hooks.sleep = [](uint32_t ms, void* c) {
      auto* l = static_cast<RunLog*>(c);
      if (ms == 5) {
        l->pages.push_back(l->cf->shownPage);
        l->screens.push_back(l->stage->Pixels());
      }
      // The hook must pass the time on to the clock, as the virtual clock advances through these
      // sleeps and the run ends on elapsed time.
      plat::Clock::Sleep(ms);
    };
    const int last = CrossFadeRun(&cf, startTick, 100, &st.s, st.anchors, &hooks);
    // Elapsed 0 keeps level 0 (1 ms sleep); then steps at 1, 6, 11, ... 96 ms.
    std::vector<int> want;
    // Twenty levels, from 1 × 255 / 100 = 2 through 15 and 28 up to 96 × 255 / 100 = 244. The run
    // itself stops short of 255.
    for (int e = 1; e < 100; e += 5) want.push_back(e * 255 / 100);
    ASSERT_EQ(log.screens.size(), want.size());
    EXPECT_EQ(last, want.back());
    // One 1 ms wait plus twenty steps of 5 ms make 101; the unsigned difference holds across the
    // wrap too.
    EXPECT_EQ(plat::Clock::Tick() - startTick, 101u);
    int page = first;
    for (size_t i = 0; i < want.size(); ++i) {
      page = 1 - page;
      EXPECT_EQ(log.pages[i], page);
      RefPic mixed(u.Width(), u.Height());
      RefMix(mixed, want[i], rn, true, ro, true);
      EXPECT_EQ(log.screens[i], st.Expect(kBg, mixed, cf.area)) << "step " << i << " level " << want[i];
    }
    // Puts the old sprites back so that the second run starts from the same scene as the first.
    for (TestSprite* s : {&olds[0], &olds[1]}) DispObjShow(0, &s->obj, 1, &st.s, st.anchors);
  }

  // A stop after three steps ends the run at the third level.
  {
    plat::ScopedVirtualClock clock(0);
    RunLog log;
    log.stopAfter = 3;
    CrossFadeRunHooks hooks;
    hooks.context = &log;
    hooks.stop = [](void* c) {
      auto* l = static_cast<RunLog*>(c);
      return static_cast<int>(l->levels.size()) >= l->stopAfter;
    };
    hooks.sleep = [](uint32_t ms, void* c) {
      // Only the number of entries matters in this run: the stop hook compares it with stopAfter,
      // so the value pushed is a plain 0.
      if (ms == 5) static_cast<RunLog*>(c)->levels.push_back(0);
      plat::Clock::Sleep(ms);
    };
    EXPECT_EQ(CrossFadeRun(&cf, 0, 1000, &st.s, st.anchors, &hooks), 3);  // levels 1, 2, 3 at 4, 9, 14 ms
    EXPECT_EQ(log.levels.size(), 3u);
    // No time, or a negative one, runs nothing.
    EXPECT_EQ(CrossFadeRun(&cf, 0, 0, &st.s, st.anchors, nullptr), 0);
    EXPECT_EQ(CrossFadeRun(&cf, 0, -5, &st.s, st.anchors, nullptr), 0);
    // The earlier run has moved the clock on, so the start is taken from it now instead of
    // assuming 0.
    const uint32_t now = plat::Clock::Tick();
    // Without hooks the run sleeps on the clock and ends once the time has passed.
    EXPECT_EQ(CrossFadeRun(&cf, now, 50, &st.s, st.anchors, nullptr), 46 * 255 / 50);
    EXPECT_EQ(plat::Clock::Tick() - now, 51u);
  }
  // Freed while the surface and its list still exist, since unlinking the page sprites needs both.
  EXPECT_EQ(CrossFadeFree(&cf), 1);
}

}  // namespace
}  // namespace zek
