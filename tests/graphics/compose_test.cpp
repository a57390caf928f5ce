// Composition against a slow per-pixel reference of the blend rules: random display lists on small
// odd-sized surfaces, the corners of the decision table, presentation and incremental redraws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/compose.h"
#include "graphics/compose_cover.h"
#include "graphics/display_list.h"
#include "graphics/kernel_simd.h"
#include "graphics/mask.h"
#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"
#include "graphics/warp.h"
#include "support/compose_reference.h"
#include "support/pixel_tables.h"
#include "support/surface_recorder.h"

namespace zek {
namespace {

// A presentation target that keeps a client-sized picture and the damage it was told of.
using RecordTarget = testsup::SurfaceRecorder;

// The per-pixel reference (tests/support/compose_reference.h) is the model these tests compare against.
using namespace compose_ref;

// --- Random fixtures ---

struct Fixture {
  std::vector<BitmapImage*> images;  // owned by the test (types 4 and 5)
  std::vector<MaskData*> masks;
  std::vector<WarpMap*> maps;
  std::vector<DispObj*> objs;
  std::vector<DispObj*> anchorArrays;
  ~Fixture() {
    for (DispObj* o : objs) {
      DispObjRelease(o);
      delete o;
    }
    for (DispObj* a : anchorArrays) delete[] a;
    for (BitmapImage* i : images) {
      BitmapFree(i);
      delete i;
    }
    for (MaskData* m : masks) {
      MaskFree(m);
      delete m;
    }
    for (WarpMap* w : maps) {
      WarpMapFree(w);
      delete w;
    }
  }
};

// A picture whose colours come from a few values so that colour keys hit.
BitmapImage* MakePicture(std::mt19937& rng, int depth, int w, int h) {
  auto* im = new BitmapImage();
  PaletteEntry pal[256];
  for (auto& e : pal)
    e = PaletteEntry{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                     0};
  if (!BitmapCreate(0, depth, w, h, depth == 8 ? pal : nullptr, depth == 8 ? 256 : 0, im)) return im;
  uint8_t* px = BitmapLock(im);
  static const uint8_t kLevels[] = {0, 1, 7, 100, 128, 200, 254, 255};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * (depth / 8); ++x)
      px[static_cast<size_t>(y) * im->stride + x] =
          depth == 8 ? static_cast<uint8_t>(rng() % 6) : kLevels[rng() % 8];
  BitmapUnlock(im);
  return im;
}

MaskData* MakeMask(std::mt19937& rng, int w, int h) {
  auto* m = new MaskData();
  MaskCreate(m, w, h, 0);
  uint8_t* px = MaskLock(m);
  static const uint8_t kLevels[] = {0, 255, 127, 128, 1, 254, 60};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y) * m->pitch + x] =
          rng() % 3 ? kLevels[rng() % 7] : static_cast<uint8_t>(rng());
  MaskUnlock(m);
  return m;
}

WarpMap* MakeWarp(std::mt19937& rng, int w, int h) {
  std::vector<uint8_t> trf(8 + 4 * static_cast<size_t>(w) * h);
  auto put32 = [&](size_t o, uint32_t v) {
    for (int k = 0; k < 4; ++k) trf[o + k] = static_cast<uint8_t>(v >> (8 * k));
  };
  put32(0, static_cast<uint32_t>(w));
  put32(4, static_cast<uint32_t>(h));
  for (int i = 0; i < w * h; ++i) {
    uint16_t sx = static_cast<uint16_t>(rng() % w), sy = static_cast<uint16_t>(rng() % h);
    const int k = static_cast<int>(rng() % 8);
    if (k == 0) sx = 0xFFFF;
    if (k == 1) sy = 0xFFFF;
    if (k == 2) sx = static_cast<uint16_t>(w + rng() % 5);  // outside the surface: keeps the pixel
    const size_t o = 8 + 4 * static_cast<size_t>(i);
    trf[o] = static_cast<uint8_t>(sx);
    trf[o + 1] = static_cast<uint8_t>(sx >> 8);
    trf[o + 2] = static_cast<uint8_t>(sy);
    trf[o + 3] = static_cast<uint8_t>(sy >> 8);
  }
  auto* map = new WarpMap();
  WarpMapCreate(map, trf.data(), trf.size());
  return map;
}

uint32_t KeyFromPicture(std::mt19937& rng, const BitmapImage* im) {
  const RefPic p = PicOf(im);
  const int x = static_cast<int>(rng() % p.w), y = static_cast<int>(rng() % p.h);
  const uint8_t* q = p.px + static_cast<size_t>(y) * p.stride + x * (p.depth == 24 ? 3 : 1);
  return p.depth == 8 ? q[0] : (q[0] | (q[1] << 8) | (q[2] << 16));
}

int Pick(std::mt19937& rng, std::initializer_list<int> v) {
  return *(v.begin() + rng() % v.size());
}

// Builds one random object (not a group) for a surface of w × h at `depth`.
DispObj* MakeObject(std::mt19937& rng, Fixture& fx, ScreenSurface& s, bool allowWarp) {
  auto* o = new DispObj();
  fx.objs.push_back(o);
  const int W = s.width, H = s.height;
  const int x = static_cast<int>(rng() % (W + 6)) - 3, y = static_cast<int>(rng() % (H + 6)) - 3;
  const int w = 1 + static_cast<int>(rng() % W), h = 1 + static_cast<int>(rng() % H);
  uint32_t flags = (rng() & 0x00FFFFFFu) | (static_cast<uint32_t>(rng() % 8) << 28);
  if (rng() % 3 == 0) flags |= kDispKeyOn;
  if (rng() % 2) flags |= kDispMaskOnOff;
  const int picDepth = s.depth == 8 ? (rng() % 6 ? 8 : 24) : (rng() % 2 ? 8 : 24);
  // Sprites have the largest table: they come up most, and often in blend mode 5.
  int type = rng() % 3 == 0 ? kDispSprt : static_cast<int>(1 + rng() % 8);
  if (type == kDispWarp && !allowWarp) type = kDispSprt;
  if (type == kDispSprt && rng() % 3 == 0) flags = (flags & ~kDispBlendBits) | (5u << 28);
  switch (type) {
    case kDispFill:
      DispFillInit(o, flags, x, y, w, h, Pick(rng, {4, 8, 24}));
      break;
    case kDispImage: {
      BitmapImage im;
      BitmapImage* p = MakePicture(rng, picDepth, w, h);
      im = *p;
      *p = BitmapImage{};
      delete p;
      DispImageInit(o, flags, x, y, &im);
      break;
    }
    case kDispDib: {
      BitmapImage* p = MakePicture(rng, picDepth, w, h);
      fx.images.push_back(p);
      DispDibInit(o, flags, x, y, p);
      // Draw something into its own picture.
      uint8_t* px = DispImageLock(o);
      if (px)
        for (uint32_t i = 0; i < o->image->pixelBytes; ++i) px[i] = static_cast<uint8_t>(rng() % 7 * 40);
      DispImageUnlock(o);
      break;
    }
    case kDispBitmap: {
      BitmapImage* p = MakePicture(rng, picDepth, w, h);
      fx.images.push_back(p);
      DispBitmapInit(o, flags, x, y, p);
      if (rng() % 5 == 0)
        DispObjRectSet(0, o, x, y, w + 3, h + 2, nullptr, nullptr);  // larger than its picture
      break;
    }
    case kDispSprt:
    case kDispMaskColor: {
      const int pw = 1 + static_cast<int>(rng() % (W + 2)), ph = 1 + static_cast<int>(rng() % (H + 2));
      MaskData* m = nullptr;
      if (type == kDispMaskColor || rng() % 2) {
        m = MakeMask(rng, pw + static_cast<int>(rng() % 3), ph + static_cast<int>(rng() % 3));
        fx.masks.push_back(m);
      }
      const int u = static_cast<int>(rng() % 3), v = static_cast<int>(rng() % 3);
      if (type == kDispMaskColor) {
        DispMaskColorInit(o, flags, x, y, w, h, m, u, v);
        break;
      }
      BitmapImage* p = MakePicture(rng, picDepth, pw, ph);
      fx.images.push_back(p);
      if (flags & kDispKeyOn) flags = (flags & 0xFF000000u) | KeyFromPicture(rng, p);
      DispSprtInit(o, flags, x, y, w, h, p, u, v, m, u, v);
      o->subMode = static_cast<uint8_t>(rng() % 20);
      if (rng() % 8 == 0) o->u = -2;  // offsets that reach outside the picture are clipped
      break;
    }
    case kDispTone: {
      uint8_t table[1024];
      for (auto& b : table) b = static_cast<uint8_t>(rng());
      DispToneInit(o, flags, x, y, w, h, rng() % 2 ? table : nullptr);
      break;
    }
    case kDispWarp: {
      WarpMap* map = MakeWarp(rng, W, H);
      fx.maps.push_back(map);
      DispWarpInit(o, flags, &s, map);
      break;
    }
  }
  if (o->type >= kDispImage && o->type <= kDispBitmap && (flags & kDispKeyOn) && o->image)
    DispObjKeySet(0, o, KeyFromPicture(rng, o->image), nullptr, nullptr);
  if (o->type >= kDispImage && o->type <= kDispSprt)
    DispObjAlphaSet(0, o, Pick(rng, {0, 1, 128, 254, 255, 255, static_cast<int>(rng() % 256)}), nullptr,
                    nullptr);
  if (rng() % 8 == 0) o->flags |= kDispHidden;
  return o;
}

// Fills a list's bands with random objects and nested groups.
void FillList(std::mt19937& rng, Fixture& fx, ScreenSurface& s, DispObj* anchors, int count, int depth,
              bool& warpUsed, DispObj* group) {
  const int n = 1 + static_cast<int>(rng() % 5);
  for (int i = 0; i < n; ++i) {
    DispObj* o;
    if (depth < 3 && rng() % 5 == 0) {
      o = new DispObj();
      fx.objs.push_back(o);
      const int c = Pick(rng, {1, 3});
      auto* a = new DispObj[c];
      fx.anchorArrays.push_back(a);
      DispGroupInit(o, 0, c, a);
    } else {
      const bool allow = !warpUsed && depth == 0 && rng() % 3 == 0;
      o = MakeObject(rng, fx, s, allow);
      if (o->type == kDispWarp) warpUsed = true;
    }
    if (group) {
      DispGroupAdd(0, &s, nullptr, group, static_cast<int>(rng() % (count + 2)), o);
    } else {
      const int band = 1 + static_cast<int>(rng() % (count - 1));
      DispObjInsertBefore(0, &s, nullptr, &anchors[band], o);
    }
    if (o->type == kDispGroup) {
      FillList(rng, fx, s, o->anchors, o->lastBand + 1, depth + 1, warpUsed, o);
      if (rng() % 4 == 0) DispObjShow(0, o, 0, nullptr, nullptr);
      // A group hidden by its own bit alone, with children that do not carry the group's mark.
      if (rng() % 6 == 0) o->flags |= kDispHidden;
    }
  }
}

// A surface of random pixels with a random palette.
bool RandomSurface(std::mt19937& rng, int w, int h, int depth, ScreenSurface& s) {
  PaletteEntry pal[256];
  for (auto& e : pal)
    e = PaletteEntry{static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()),
                     0};
  if (!SurfaceCreate(nullptr, 0, depth, 0, 0, w, h, reinterpret_cast<uint8_t*>(pal), 256, &s)) return false;
  for (uint32_t i = 0; i < s.pixelSize; ++i) s.pixels[i] = static_cast<uint8_t>(rng());
  return true;
}

// The composed surface against the reference's pixels: names the first byte that differs.
void ExpectReference(const ScreenSurface& s, const RefSurf& ref, uint32_t seed) {
  const std::vector<uint8_t> got(s.pixels, s.pixels + s.pixelSize);
  if (got == ref.px) return;
  size_t i = 0;
  while (got[i] == ref.px[i]) ++i;
  ADD_FAILURE() << "seed " << seed << ": byte " << i << " (row " << i / s.stride << ") got " << int(got[i])
                << " want " << int(ref.px[i]);
}

// Composes the list on `s` over `clip` (the whole surface when null) and the reference on a copy of what
// `s` held before, and compares the two.
void ExpectComposedAsReference(ScreenSurface& s, const Fixture& fx, DispObj* anchors, const DispRect* clip,
                               uint32_t seed) {
  RefSurf ref{s.width, s.height, s.depth, s.stride, std::vector<uint8_t>(s.pixels, s.pixels + s.pixelSize)};
  RefWarpState warp;
  for (DispObj* o : fx.objs)
    if (o->type == kDispWarp) {
      warp.obj = o;
      warp.snap.assign(o->snapshot, o->snapshot + o->snapSize);
    }
  const RefRect all{0, 0, s.width, s.height};
  RefRect rclip = clip ? Meet(Of(*clip), all) : all;
  RefWalk(anchors, rclip, ref, warp);
  SurfaceUpdate(0, &s, clip, anchors);
  ExpectReference(s, ref, seed);
}

class ComposeTest : public ::testing::Test {
 protected:
  void SetUp() override { testsup::PixelTablesInit(); }
};

TEST_F(ComposeTest, RandomListsMatchReference) {
  struct Size {
    int w, h, depth;
  };
  const Size sizes[] = {{13, 11, 24}, {7, 5, 24},  {17, 3, 24}, {1, 9, 24},
                        {37, 5, 24},  {13, 11, 8}, {9, 7, 8}};
  for (uint32_t seed = 1; seed <= 2000; ++seed) {
    std::mt19937 rng(seed);
    const Size sz = sizes[seed % std::size(sizes)];
    ScreenSurface s;
    ASSERT_TRUE(RandomSurface(rng, sz.w, sz.h, sz.depth, s));
    Fixture fx;
    DispObj anchors[6];
    DispAnchorInit(anchors, 6);
    bool warpUsed = false;
    FillList(rng, fx, s, anchors, 6, 0, warpUsed, nullptr);
    DispRect clip{0, 0, s.width, s.height};
    if (seed % 3 == 0) {
      const int l = static_cast<int>(rng() % s.width), t = static_cast<int>(rng() % s.height);
      clip = DispRect{l - 1, t, l + 1 + static_cast<int>(rng() % s.width),
                      t + 1 + static_cast<int>(rng() % s.height)};
    }
    ExpectComposedAsReference(s, fx, anchors, seed % 3 == 0 ? &clip : nullptr, seed);
    SurfaceDestroy(&s);
  }
}

// Surfaces wide enough that a stage is composed in bands of rows: every band boundary, with and
// without a warp in the list (which composes whole), matches the reference.
TEST_F(ComposeTest, BandedWideSurfacesMatchReference) {
  struct Size {
    int w, h, depth;
  };
  const Size sizes[] = {{2100, 47, 24}, {4099, 53, 8}};
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    const Size sz = sizes[seed % std::size(sizes)];
    ScreenSurface s;
    ASSERT_TRUE(RandomSurface(rng, sz.w, sz.h, sz.depth, s));
    Fixture fx;
    DispObj anchors[6];
    DispAnchorInit(anchors, 6);
    bool warpUsed = seed % 4 != 0;  // a warp may come only in every fourth list
    FillList(rng, fx, s, anchors, 6, 0, warpUsed, nullptr);
    ExpectComposedAsReference(s, fx, anchors, nullptr, seed);
    SurfaceDestroy(&s);
  }
}

// Wide stages whose layers cover one another: masks with opaque interiors, sprites drawn plainly at full
// opacity and often an opaque picture under everything, so that bands leave covered layers out. Every
// pixel matches the reference, and the lists do hold covers (the test is not vacuous).
TEST_F(ComposeTest, CoveredLayersOfBandsMatchReference) {
  struct Size {
    int w, h, depth;
  };
  const Size sizes[] = {{2100, 47, 24}, {4099, 53, 8}, {900, 130, 24}};
  int covers = 0;
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    const Size sz = sizes[seed % std::size(sizes)];
    ScreenSurface s;
    ASSERT_TRUE(RandomSurface(rng, sz.w, sz.h, sz.depth, s));
    Fixture fx;
    DispObj anchors[6];
    DispAnchorInit(anchors, 6);
    bool warpUsed = true;  // no warp: it composes whole
    FillList(rng, fx, s, anchors, 6, 0, warpUsed, nullptr);
    for (MaskData* m : fx.masks) {
      if (rng() % 4 == 0) continue;
      // An opaque interior with a ragged edge.
      uint8_t* px = MaskLock(m);
      for (int y = m->height / 8; y < m->height - m->height / 8; ++y)
        for (int x = m->width / 8 + static_cast<int>(rng() % 3); x < m->width - m->width / 8; ++x)
          px[static_cast<size_t>(y) * m->pitch + x] = 255;
      MaskUnlock(m);
    }
    // Sprites drawn plainly, mostly at full opacity (a keyed or translucent one covers nothing).
    for (DispObj* o : fx.objs)
      if (o->type == kDispSprt && rng() % 3) {
        o->flags &= ~kDispBlendBits;
        if (rng() % 2) o->flags &= ~kDispKeyOn;
        DispObjAlphaSet(0, o, Pick(rng, {255, 255, 255, 254, 128}), nullptr, nullptr);
      }
    // And a few sprites of most of the stage's size, each drawn one way that covers or one that must not.
    for (int k = 0; k < 3; ++k) {
      const int w = sz.w / 2 + static_cast<int>(rng() % (sz.w / 2)),
                h = sz.h / 2 + static_cast<int>(rng() % (sz.h / 2));
      BitmapImage* pic = MakePicture(rng, sz.depth == 8 || rng() % 3 == 0 ? 8 : 24, w, h);
      fx.images.push_back(pic);
      MaskData* m = MakeMask(rng, w, h);
      fx.masks.push_back(m);
      uint8_t* px = MaskLock(m);
      for (int y = h / 6; y < h - h / 6; ++y)
        for (int x = w / 6; x < w - w / 6; ++x) px[static_cast<size_t>(y) * m->pitch + x] = 255;
      MaskUnlock(m);
      static const uint32_t kWays[] = {0,        0,        kDispMaskOnOff, kDispKeyOn,
                                       2u << 28, 3u << 28, 5u << 28,       5u << 28};
      const uint32_t way = kWays[rng() % std::size(kWays)];
      auto* o = new DispObj();
      fx.objs.push_back(o);
      const int x = static_cast<int>(rng() % (sz.w / 2)) - sz.w / 8,
                y = static_cast<int>(rng() % (sz.h / 2)) - sz.h / 8;
      DispSprtInit(o, way, x, y, w, h, pic, 0, 0, rng() % 5 ? m : nullptr, 0, 0);
      o->subMode = static_cast<uint8_t>(Pick(rng, {0, 4, 7}));  // normal, add, dodge classes in mode 5
      DispObjAlphaSet(0, o, Pick(rng, {255, 255, 128}), nullptr, nullptr);
      DispObjInsertBefore(0, &s, nullptr, &anchors[1 + rng() % 5], o);
    }
    if (seed % 2) {
      BitmapImage* bg = MakePicture(rng, sz.depth == 8 ? 8 : 24, sz.w, sz.h);
      fx.images.push_back(bg);
      auto* o = new DispObj();
      fx.objs.push_back(o);
      DispBitmapInit(o, 0, 0, 0, bg);
      DispObjInsertAfter(0, &s, nullptr, &anchors[0], o);
    }
    for (DispObj* o : fx.objs)
      for (int top = 0; top < sz.h; top += 8) {
        disp::ColumnSpan c[disp::kMaxCoverSpans];
        covers += disp::CoverSpans(s, DispRect{0, top, sz.w, std::min(sz.h, top + 8)}, *o, c);
      }
    DispRect clip{0, 0, s.width, s.height};
    if (seed % 3 == 0) clip = DispRect{static_cast<int32_t>(rng() % 50), 3, s.width - 7, s.height - 1};
    ExpectComposedAsReference(s, fx, anchors, &clip, seed);
    SurfaceDestroy(&s);
  }
  EXPECT_GT(covers, 100);
}

// A sprite's cover in a band: the columns its mask holds 255 on every row of the band, in runs of at
// least 32 columns, the widest eight kept; nothing when its drawing there depends on the surface or it
// does not span the band's rows.
TEST_F(ComposeTest, SpriteCoversAreTheMasksOpaqueColumnsOfTheBand) {
  struct Case {
    const char* name;
    uint32_t flags;
    int opacity;
    std::vector<std::pair<int, int>> want;
  };
  // Mask: 255 over columns 10-209 of rows 0-15, but 254 at (60, 5) and 200 in columns 100-119 of row 15;
  // further right 20 runs of 40 columns, 1 apart (columns 300-1119). The runs are 50, 39, 90 and twenty
  // of 40 columns wide: the 39 goes, and of the equal ones the leftmost, to keep eight.
  const std::vector<std::pair<int, int>> opaque = {{10, 60},   {120, 210},  {874, 914},   {915, 955},
                                                   {956, 996}, {997, 1037}, {1038, 1078}, {1079, 1119}};
  const Case cases[] = {
      {"plain", 0, 255, opaque},
      {"on/off", kDispMaskOnOff, 255, opaque},
      {"keyed (a masked sprite ignores its key)", kDispKeyOn, 255, opaque},
      {"translucent", 0, 254, {}},
      {"add", 3u << 28, 255, {}},
      {"half", 2u << 28, 255, {}},
  };
  ScreenSurface s;
  ASSERT_TRUE(SurfaceCreate(nullptr, 0, 24, 0, 0, 1200, 16, nullptr, 0, &s));
  BitmapImage pic;
  ASSERT_TRUE(BitmapCreate(0, 24, 1200, 16, nullptr, 0, &pic));
  MaskData mask;
  ASSERT_TRUE(MaskCreate(&mask, 1200, 16, 0));
  uint8_t* m = MaskLock(&mask);
  for (int y = 0; y < 16; ++y) {
    for (int x = 10; x < 210; ++x) m[y * mask.pitch + x] = (x >= 100 && x < 120 && y == 15) ? 200 : 255;
    for (int r = 0; r < 20; ++r)
      for (int x = 0; x < 40; ++x) m[y * mask.pitch + 300 + 41 * r + x] = 255;
  }
  m[5 * mask.pitch + 60] = 254;
  MaskUnlock(&mask);
  for (const Case& c : cases) {
    DispObj o;
    DispSprtInit(&o, c.flags, 0, 0, 1200, 16, &pic, 0, 0, &mask, 0, 0);
    DispObjAlphaSet(0, &o, c.opacity, nullptr, nullptr);
    disp::ColumnSpan got[disp::kMaxCoverSpans];
    const int n = disp::CoverSpans(s, DispRect{0, 0, 1200, 16}, o, got);
    std::vector<std::pair<int, int>> spans;
    for (int i = 0; i < n; ++i) spans.emplace_back(got[i].left, got[i].right);
    EXPECT_EQ(spans, c.want) << c.name;
    // A band the sprite does not span covers nothing.
    EXPECT_EQ(disp::CoverSpans(s, DispRect{0, 0, 1200, 17}, o, got), 0) << c.name;
  }
  MaskFree(&mask);
  BitmapFree(&pic);
  SurfaceDestroy(&s);
}

// --- Corners of the decision table ---

// A 3 × 1 surface of grey 100 with one object over it; answers the middle pixel's blue byte.
struct Corner {
  ScreenSurface s;
  DispObj anchors[3];
  BitmapImage pic;
  MaskData mask;
  DispObj obj;
  Corner(int depth, int picDepth, uint8_t value, uint8_t maskValue, bool withMask) {
    PaletteEntry pal[256];
    for (int i = 0; i < 256; ++i)
      pal[i] = PaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0};
    SurfaceCreate(nullptr, 0x80000000u | 0x646464u, depth, 0, 0, 3, 1, reinterpret_cast<uint8_t*>(pal), 256,
                  &s);
    if (depth == 8) memset(s.pixels, 100, 3);
    DispAnchorInit(anchors, 3);
    BitmapCreate(0, picDepth, 3, 1, picDepth == 8 ? pal : nullptr, picDepth == 8 ? 256 : 0, &pic);
    uint8_t* p = BitmapLock(&pic);
    memset(p, value, pic.pixelBytes);
    BitmapUnlock(&pic);
    if (withMask) {
      MaskCreate(&mask, 3, 1, maskValue);
    }
  }
  ~Corner() {
    DispObjRelease(&obj);
    BitmapFree(&pic);
    MaskFree(&mask);
    SurfaceDestroy(&s);
  }
  int Draw() {
    DispObjInsertBefore(0, &s, nullptr, &anchors[1], &obj);
    SurfaceUpdate(0, &s, nullptr, anchors);
    return s.pixels[s.depth == 24 ? 3 : 1];
  }
};

TEST_F(ComposeTest, SpriteOpacityZeroOnlyHalfDraws) {
  struct Case {
    int mode, sub, opacity, want;
  };
  // Surface 100, picture 200: half gives 150; normal, add, subtract and mode 5 at opacity 0 leave 100.
  const Case cases[] = {{2, 0, 0, 150},   {0, 0, 0, 100},   {3, 0, 0, 100},   {4, 0, 0, 100},
                        {5, 4, 0, 100},   {2, 0, 255, 150}, {1, 0, 255, 200}, {6, 0, 255, 200},
                        {7, 0, 255, 200}, {5, 4, 255, 255}, {5, 0, 255, 200}, {5, 18, 255, 100},
                        {3, 0, 255, 255}, {4, 0, 255, 0}};
  for (const Case& c : cases) {
    Corner k(24, 24, 200, 0, false);
    DispSprtInit(&k.obj, static_cast<uint32_t>(c.mode) << 28, 0, 0, 3, 1, &k.pic, 0, 0, nullptr, 0, 0);
    k.obj.subMode = static_cast<uint8_t>(c.sub);
    DispObjAlphaSet(0, &k.obj, c.opacity, nullptr, nullptr);
    EXPECT_EQ(k.Draw(), c.want) << "mode " << c.mode << " sub " << c.sub << " opacity " << c.opacity;
  }
}

TEST_F(ComposeTest, ImageModesOneFiveSixSevenDrawNothing) {
  for (int mode = 0; mode < 8; ++mode) {
    Corner k(24, 24, 200, 0, false);
    BitmapImage own;
    BitmapCopy(&own, &k.pic);
    DispImageInit(&k.obj, static_cast<uint32_t>(mode) << 28, 0, 0, &own);
    const int want = mode == 0 ? 200 : mode == 2 ? 150 : mode == 3 ? 255 : mode == 4 ? 0 : 100;
    EXPECT_EQ(k.Draw(), want) << "mode " << mode;
  }
}

TEST_F(ComposeTest, SubModeFourAddsWithoutMaskAndBlendsThroughOne) {
  {
    Corner k(24, 24, 100, 0, false);
    DispSprtInit(&k.obj, 5u << 28, 0, 0, 3, 1, &k.pic, 0, 0, nullptr, 0, 0);
    k.obj.subMode = 4;
    EXPECT_EQ(k.Draw(), 200);
  }
  {
    Corner k(24, 24, 200, 128, true);
    DispSprtInit(&k.obj, 5u << 28, 0, 0, 3, 1, &k.pic, 0, 0, &k.mask, 0, 0);
    k.obj.subMode = 4;
    EXPECT_EQ(k.Draw(), M(128, 200) + M(127, 100));
  }
}

TEST_F(ComposeTest, EightBitSurfaceMasks) {
  struct Case {
    uint32_t flags;
    uint8_t mask;
    int want;
  };
  // An alpha mask draws nothing on 8 bits; on/off draws where the mask exceeds 127.
  const Case cases[] = {
      {0, 255, 100}, {kDispMaskOnOff, 128, 7}, {kDispMaskOnOff, 127, 100}, {2u << 28, 255, 100}};
  for (const Case& c : cases) {
    Corner k(8, 8, 7, c.mask, true);
    DispSprtInit(&k.obj, c.flags, 0, 0, 3, 1, &k.pic, 0, 0, &k.mask, 0, 0);
    EXPECT_EQ(k.Draw(), c.want) << std::hex << c.flags << " mask " << int(c.mask);
  }
}

// --- Presentation ---

struct Stage {
  ScreenSurface s;
  DispObj anchors[4];
  DispObj bg;
  RecordTarget target;
  Stage(int w, int h, int cw, int ch) : target(cw, ch) {
    SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, w, h, nullptr, 0, &s);
    s.target = &target;
    DispAnchorInit(anchors, 4);
    DispFillInit(&bg, 0x123456, 0, 0, w, h, 24);
    DispObjInsertAfter(0, &s, nullptr, &anchors[0], &bg);
  }
  ~Stage() { SurfaceDestroy(&s); }
};

// A surface whose rows have no padding (16 pixels of 3 bytes), with entries that all point at its last
// pixel, every third one kept: eight pixels are warped at a time, and the last pixel, whose four bytes
// would reach past the picture, is taken alone. Every pixel still gets its entry's pixel.
TEST_F(ComposeTest, WarpOfUnpaddedRowsReachesTheLastPixel) {
  for (bool avx2 : {true, false}) {
    SCOPED_TRACE(avx2 ? "vector loop where the processor has it" : "plain loop");
    kernelAvx2Allowed = avx2;
    const int W = 16, H = 3;
    ScreenSurface s;
    ASSERT_TRUE(SurfaceCreate(nullptr, 0, 24, 0, 0, W, H, nullptr, 0, &s));
    ASSERT_EQ(s.stride, W * 3);
    for (uint32_t i = 0; i < s.pixelSize; ++i) s.pixels[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::vector<uint8_t> before(s.pixels, s.pixels + s.pixelSize);
    std::vector<uint8_t> trf(8 + 4 * W * H);
    trf[0] = W, trf[4] = H;
    for (int i = 0; i < W * H; ++i) {
      const bool keep = i % 3 == 0;
      trf[8 + 4 * i] = keep ? 0xFF : W - 1;
      trf[9 + 4 * i] = keep ? 0xFF : 0;
      trf[10 + 4 * i] = keep ? 0xFF : H - 1;
      trf[11 + 4 * i] = keep ? 0xFF : 0;
    }
    WarpMap map;
    ASSERT_TRUE(WarpMapCreate(&map, trf.data(), trf.size()));
    DispObj anchors[3];
    DispAnchorInit(anchors, 3);
    DispObj warp;
    ASSERT_TRUE(DispWarpInit(&warp, 0, &s, &map));
    DispObjInsertAfter(0, &s, nullptr, &anchors[1], &warp);
    SurfaceUpdate(0, &s, nullptr, anchors);
    const uint8_t* last = before.data() + before.size() - 3;
    for (int i = 0; i < W * H; ++i) {
      const uint8_t* want = i % 3 == 0 ? before.data() + 3 * i : last;
      ASSERT_EQ(memcmp(s.pixels + 3 * i, want, 3), 0) << "pixel " << i;
    }
    DispObjRelease(&warp);
    WarpMapFree(&map);
    SurfaceDestroy(&s);
  }
  kernelAvx2Allowed = true;
}

TEST_F(ComposeTest, WarpMakesEveryRedrawWhole) {
  Stage st(9, 7, 9, 7);
  std::vector<uint8_t> trf(8 + 4 * 9 * 7, 0xFF);  // every entry keeps its pixel
  trf[0] = 9, trf[1] = trf[2] = trf[3] = 0;
  trf[4] = 7, trf[5] = trf[6] = trf[7] = 0;
  WarpMap map;
  ASSERT_TRUE(WarpMapCreate(&map, trf.data(), trf.size()));
  DispObj warp;
  ASSERT_TRUE(DispWarpInit(&warp, 0, &st.s, &map));
  DispObjInsertAfter(0, &st.s, nullptr, &st.anchors[2], &warp);
  st.target.damage.clear();
  const DispRect one{4, 3, 5, 4};
  SurfaceUpdate(1, &st.s, &one, st.anchors);
  ASSERT_EQ(st.target.damage.size(), 1u);
  EXPECT_EQ(st.target.damage[0].left, 0);
  EXPECT_EQ(st.target.damage[0].right, 9);
  EXPECT_EQ(st.target.damage[0].bottom, 7);
  DispObjRelease(&warp);
  WarpMapFree(&map);
}

TEST_F(ComposeTest, StretchedPresentLandsOnScaledRectangle) {
  Stage st(40, 30, 100, 80);
  SurfaceDisplaySizeSet(0, &st.s, 80, 60);
  SurfacePosSet(0, &st.s, 3, 2);
  DispObj spot;
  DispFillInit(&spot, 0xFF0000, 10, 10, 10, 10, 24);
  DispObjInsertBefore(0, &st.s, nullptr, &st.anchors[2], &spot);
  st.target.damage.clear();
  const DispRect r{10, 10, 20, 20};
  SurfaceUpdate(1, &st.s, &r, st.anchors);
  ASSERT_EQ(st.target.damage.size(), 1u);
  const DispRect d = st.target.damage[0];
  EXPECT_EQ(d.left, 23);
  EXPECT_EQ(d.top, 22);
  EXPECT_EQ(d.right, 43);
  EXPECT_EQ(d.bottom, 42);
  // The whole of it shows the red fill (red is the third byte).
  for (int y = d.top; y < d.bottom; ++y)
    for (int x = d.left; x < d.right; ++x)
      ASSERT_EQ(st.target.px[(y * 100 + x) * 3 + 2], 0xFF) << x << "," << y;
  EXPECT_EQ(st.target.px[(22 * 100 + 22) * 3 + 2], 0);
}

TEST_F(ComposeTest, StretchedNeighboursMeetWithoutSeams) {
  ScreenSurface s;
  SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, 640, 480, nullptr, 0, &s);
  SurfaceDisplaySizeSet(0, &s, 1000, 750);
  for (int x = 1; x < 640; x += 7) {
    const DispRect a = SurfaceDisplayRect(s, DispRect{0, 0, x, 1});
    const DispRect b = SurfaceDisplayRect(s, DispRect{x, 0, 640, 1});
    ASSERT_EQ(a.right, b.left) << x;
  }
  EXPECT_EQ(SurfaceDisplayRect(s, DispRect{0, 0, 640, 480}).right, 1000);
  SurfaceDestroy(&s);
}

TEST_F(ComposeTest, UpdateOutsideAndHeldStates) {
  Stage st(8, 6, 8, 6);
  const DispRect outside{20, 20, 30, 30};
  EXPECT_EQ(SurfaceUpdate(1, &st.s, &outside, st.anchors), 1);
  EXPECT_TRUE(st.target.damage.empty());
  EXPECT_EQ(st.s.pixels[0], 0);  // nothing composed either

  st.s.state = kSurfaceNoPresent;
  SurfaceUpdate(1, &st.s, nullptr, st.anchors);
  EXPECT_EQ(st.s.pixels[0], 0x56);
  EXPECT_TRUE(st.target.damage.empty());

  DispFillColorSet(0, &st.bg, 0x000011, nullptr, nullptr);
  st.s.state = kSurfaceNoCompose | kSurfaceNoPresent;
  SurfaceUpdate(1, &st.s, nullptr, st.anchors);
  EXPECT_EQ(st.s.pixels[0], 0x56);
  EXPECT_TRUE(st.target.damage.empty());

  st.s.state = 0;
  SurfaceUpdate(1, &st.s, nullptr, st.anchors);
  EXPECT_EQ(st.s.pixels[0], 0x11);
  EXPECT_EQ(st.target.damage.size(), 1u);
  EXPECT_EQ(st.target.px[0], 0x11);
}

// --- Incremental redraws ---

// Every mutation with redraw 1 must leave the surface as a full recomposition would, and the window
// showing the surface.
TEST_F(ComposeTest, IncrementalRedrawsEqualFullRecomposition) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    const int W = 15, H = 11;
    RecordTarget target(W, H);
    ScreenSurface s;
    ASSERT_TRUE(SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, W, H, nullptr, 0, &s));
    s.target = &target;
    Fixture fx;
    DispObj anchors[6];
    DispAnchorInit(anchors, 6);
    auto* bg = new DispObj();
    fx.objs.push_back(bg);
    DispFillInit(bg, 0x405060, 0, 0, W, H, 24);
    DispObjInsertBefore(0, &s, nullptr, &anchors[1], bg);
    bool warpUsed = true;  // no warp: its snapshot keeps history a recomposition cannot have
    FillList(rng, fx, s, anchors, 6, 0, warpUsed, nullptr);
    SurfaceUpdate(1, &s, nullptr, anchors);
    std::vector<DispObj*> objs;
    for (DispObj* o : fx.objs)
      if (o != bg) objs.push_back(o);
    for (int step = 0; step < 40; ++step) {
      DispObj* o = objs[rng() % objs.size()];
      const int dx = static_cast<int>(rng() % 7) - 3, dy = static_cast<int>(rng() % 5) - 2;
      switch (rng() % 12) {
        case 0:
          DispObjShow(1, o, static_cast<int>(rng() % 2), &s, anchors);
          break;
        case 1:
          DispObjMove(1, o, dx, dy, &s, anchors);
          break;
        case 2:
          DispObjPosSet(1, o, dx * 2, dy * 2, &s, anchors);
          break;
        case 3:
          if (o->type != kDispGroup)
            DispObjRectSet(1, o, o->rect.left + dx, o->rect.top, o->rect.Width() + dy, o->rect.Height() + 1,
                           &s, anchors);
          break;
        case 4:
          DispObjAlphaSet(1, o, static_cast<int>(rng() % 256), &s, anchors);
          break;
        case 5:
          DispObjBlendSet(1, o, static_cast<uint32_t>(rng() % 8) << 28, &s, anchors);
          break;
        case 6:
          DispObjAttSet(1, o, static_cast<uint32_t>(rng()) & 0xF7000000u, &s, anchors);
          break;
        case 7:
          DispObjKeySet(1, o, static_cast<uint32_t>(rng() % 3) * 0x010101u, &s, anchors);
          break;
        case 8:
          if (DispObjIsLinked(o) && !o->parent) {
            DispObjUnlink(1, &s, anchors, o);
            DispObjInsertBefore(1, &s, anchors, &anchors[1 + rng() % 5], o);
          }
          break;
        case 9:
          DispSprtUVSet(1, o, dx, dy, dy, dx, &s, anchors);
          break;
        case 10:
          if (o->type == kDispFill) DispFillColorSet(1, o, static_cast<uint32_t>(rng()), &s, anchors);
          if (o->type == kDispMaskColor) DispMaskColorSet(1, o, static_cast<uint32_t>(rng()), &s, anchors);
          if (o->type == kDispTone) DispToneSet(1, o, nullptr, &s, anchors);
          break;
        case 11:
          if (o->parent) {
            DispObj* g = o->parent;
            DispGroupRemove(1, &s, anchors, g, o);
            DispGroupAdd(1, &s, anchors, g, static_cast<int>(rng() % 4), o);
          }
          break;
      }
      ScreenSurface full;
      ASSERT_TRUE(SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, W, H, nullptr, 0, &full));
      SurfaceUpdate(0, &full, nullptr, anchors);
      const bool same = memcmp(full.pixels, s.pixels, s.pixelSize) == 0;
      SurfaceDestroy(&full);
      ASSERT_TRUE(same) << "seed " << seed << " step " << step;
      for (int y = 0; y < H; ++y)
        ASSERT_EQ(memcmp(&target.px[static_cast<size_t>(y) * W * 3],
                         s.pixels + static_cast<size_t>(y) * s.stride, W * 3),
                  0)
            << "window stale: seed " << seed << " step " << step;
    }
    SurfaceDestroy(&s);
  }
}

}  // namespace
}  // namespace zek
