// The transition effects: every family's frames against a slow per-pixel model of its formula on small
// odd-sized surfaces, what the window is shown, the first and last frames, the virtual clock, skips,
// two-phase runs and the set-ups that refuse to start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"
#include "graphics/transition_effects.h"
#include "graphics/transition_surface.h"
#include "platform/clock.h"
#include "platform/memblock.h"
#include "transition_canvas.h"

namespace zek {
namespace {

// The pictures of one run: old O (in the surface at the start) and new N (the scene), same layout.
struct Pics {
  // Sizes are in pixels, stride is in bytes per row and bpp in bytes per pixel, 3 or 1. Make fills
  // them from the surface, so the models and the surface address pixels alike.
  uint32_t w = 0, h = 0, stride = 0, bpp = 3;
  std::vector<uint8_t> o, n;
  // Points into the vectors, so the pointer holds only until they are resized. The models keep a
  // reference to the Pics object and read it when a frame is built.
  const uint8_t* O(uint32_t x, uint32_t y) const { return &o[y * stride + x * bpp]; }
  const uint8_t* N(uint32_t x, uint32_t y) const { return &n[y * stride + x * bpp]; }
};

// A model frame: for each pixel its bytes.
using Frame = std::vector<uint8_t>;
using PixelFn = std::function<void(uint32_t x, uint32_t y, uint8_t* out)>;

// Calls fn for each pixel and leaves the row padding at 0, which is why frames are compared with
// SameFrame and not as whole buffers.
Frame Build(const Pics& p, const PixelFn& fn) {
  Frame f(p.o.size(), 0);
  for (uint32_t y = 0; y < p.h; ++y)
    for (uint32_t x = 0; x < p.w; ++x) fn(x, y, &f[y * p.stride + x * p.bpp]);
  return f;
}

// Compares the pixel bytes (not the row padding).
::testing::AssertionResult SameFrame(const Pics& p, const uint8_t* got, const Frame& want) {
  for (uint32_t y = 0; y < p.h; ++y)
    for (uint32_t x = 0; x < p.w; ++x)
      for (uint32_t c = 0; c < p.bpp; ++c) {
        const size_t i = y * p.stride + x * p.bpp + c;
        if (got[i] != want[i])
          return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") byte " << c << ": got "
                                               << int(got[i]) << ", want " << int(want[i]);
      }
  return ::testing::AssertionSuccess();
}

// The canvas shows the surface at (0, 0).
::testing::AssertionResult ShowsSurface(const Pics& p, const CanvasTarget& dc, const uint8_t* pixels) {
  // An 8-bit surface holds palette indexes while the canvas holds BGR, so the two can't be
  // compared byte by byte. The palette path has its own test near the end.
  if (p.bpp != 3) return ::testing::AssertionSuccess();
  for (uint32_t y = 0; y < p.h; ++y)
    for (uint32_t x = 0; x < p.w; ++x)
      if (memcmp(&dc.px[(y * dc.w_ + x) * 3], pixels + y * p.stride + x * 3, 3) != 0)
        return ::testing::AssertionFailure() << "window pixel (" << x << ", " << y << ") differs";
  return ::testing::AssertionSuccess();
}

// Divides with truncation, and a blend truncates its two halves separately. Mixing 1 with 1 at
// alpha 128 gives Mul(128, 1) + Mul(127, 1) = 0, not 1, so the halves must not be joined into one
// division.
inline uint8_t Mul(uint32_t i, uint32_t j) {
  return static_cast<uint8_t>(i * j / 255);
}

void Copy(uint8_t* out, const uint8_t* src, uint32_t bpp) {
  memcpy(out, src, bpp);
}

// --- The models, one per family: the frame at time t (t < T) of a run of time T ---

// Cell of a coordinate under the stretched geometry: inner cells size / n wide, the edge cells sharing
// the rest.
uint32_t CellOf(uint32_t v, uint32_t size, uint32_t n) {
  // With a single cell, n - 2 below would wrap, since the numbers are unsigned.
  if (n == 1) return 0;
  // For 11 columns and 4 cells, cs is 2 and first is (11 - 4) / 2 = 3. Columns 0 to 2 are cell 0,
  // 3 and 4 cell 1, 5 and 6 cell 2, and 7 to 10 cell 3, so the last cell takes the odd pixel.
  const uint32_t cs = size / n;
  const uint32_t first = (size - cs * (n - 2)) / 2;
  if (v < first) return 0;
  // With more than two cells and fewer pixels than cells, the inner cells vanish and the two edge
  // cells split the size. The return also avoids dividing by zero below.
  if (cs == 0) return n - 1;
  return std::min(n - 1, (v - first) / cs + 1);
}

// Cells are stored row by row, and highest must be the largest of them. Inverting mirrors a cell
// within that range, so with a highest of 200 the cell 17 becomes 183 and no value falls below
// zero.
struct PatternSpec {
  uint32_t w, h, highest;
  std::vector<uint8_t> cells;
  uint8_t Cell(uint32_t c, uint32_t r, bool invert) const {
    const uint8_t v = cells[r * w + c];
    return invert ? static_cast<uint8_t>(highest - v) : v;
  }
};

// A cell turns new once the level has passed it. With a highest of 200, t = 250 gives level 50, so
// cell 17 shows the new picture and cell 60 the old. At t = 999 the level is 199, and cells 199
// and 200 stay old until the run ends.
PixelFn HardStretchedModel(const Pics& p, const PatternSpec& pat, bool invert, uint32_t t, uint32_t T) {
  const uint32_t level = pat.highest * t / T;
  return [&p, &pat, invert, level](uint32_t x, uint32_t y, uint8_t* out) {
    const uint8_t cell = pat.Cell(CellOf(x, p.w, pat.w), CellOf(y, p.h, pat.h), invert);
    Copy(out, cell < level ? p.N(x, y) : p.O(x, y), p.bpp);
  };
}

// Unlike the stretched form, a cell equal to the level is already drawn. Level 0 therefore needs
// its own test, or cells of value 0 would show the new picture in the first frame.
PixelFn HardTiledModel(const Pics& p, const PatternSpec& pat, bool invert, uint32_t t, uint32_t T) {
  const uint32_t level = pat.highest * t / T;
  return [&p, &pat, invert, level](uint32_t x, uint32_t y, uint8_t* out) {
    const bool drawn = level > 0 && pat.Cell(x % pat.w, y % pat.h, invert) <= level;
    Copy(out, drawn ? p.N(x, y) : p.O(x, y), p.bpp);
  };
}

// Without a colour this is a plain blend. Through a colour, alphas below 128 go from the old
// picture to the colour and the rest from the colour to the new one. Alpha 128 gives exactly the
// colour, and alpha 255 weighs the new picture by 254, so it falls just short of it.
uint8_t SoftMix(uint32_t a, uint8_t n, uint8_t o, bool through, uint8_t c) {
  if (!through) return static_cast<uint8_t>(Mul(a, n) + Mul(255 - a, o));
  if (a < 128) return static_cast<uint8_t>(Mul(2 * a, c) + Mul(255 - 2 * a, o));
  return static_cast<uint8_t>(Mul(2 * a - 256, n) + Mul(511 - 2 * a, c));
}

PixelFn SoftModel(const Pics& p, const PatternSpec& pat, bool invert, bool stretched, uint32_t softness,
                  uint32_t colour, uint32_t t, uint32_t T) {
  // Softness is the width of the edge in levels and divides below, so 0 counts as 1, and 300
  // counts as 255.
  const uint32_t s = std::clamp<uint32_t>(softness, 1, 255);
  // Progress runs up to s + 256, so at the end even level 255 lies more than s behind it and would
  // have full alpha. With softness 60, half the time gives 316 / 2 = 158.
  const uint32_t progress = (s + 256) * t / T;
  const bool through = (colour & 0x80000000u) != 0;
  return [&p, &pat, invert, stretched, s, progress, through, colour](uint32_t x, uint32_t y, uint8_t* out) {
    if (progress == 0) return Copy(out, p.O(x, y), 3);
    const uint32_t c = stretched ? CellOf(x, p.w, pat.w) : x % pat.w;
    const uint32_t r = stretched ? CellOf(y, p.h, pat.h) : y % pat.h;
    uint32_t level = pat.Cell(c, r, invert);
    // Stretches the pattern's range to 0..255, so with a highest of 200 the cell 90 becomes level
    // 114.
    if (pat.highest != 255) level = level * 255 / pat.highest;
    // At progress 158 and softness 60, level 100 gives 58 * 255 / 60 = 246, level 98 and below
    // give 255, and level 158 and above give 0.
    const uint32_t a = level < progress ? std::min<uint32_t>(255, (progress - level) * 255 / s) : 0;
    // The first byte of a pixel, blue, comes from bits 16 to 23 of the colour and red from the low
    // bits. This is the reverse of the fill colour that SurfaceCreate takes.
    const uint8_t bgr[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
    for (int k = 0; k < 3; ++k) out[k] = SoftMix(a, p.N(x, y)[k], p.O(x, y)[k], through, bgr[k]);
  };
}

// The numbers form five groups of four: the new picture slides in over the old, the old slides off
// the new, the new is uncovered in place, both move together, or both are squeezed. Within a group
// the first two run horizontally and the last two vertically.
PixelFn SlideModel(const Pics& p, uint32_t number, uint32_t t, uint32_t T) {
  const bool horizontal = (number & 2) == 0;
  const uint32_t W = p.w, H = p.h;
  // The distance covered so far. As t is below T it stays below the full size, so W - d and H - d
  // are never zero for a stage with pixels.
  const uint32_t d = (horizontal ? W : H) * t / T;
  return [&p, number, d, W, H](uint32_t x, uint32_t y, uint8_t* out) {
    const uint8_t* src = p.O(x, y);
    switch (number) {
      case 0:
        if (x < d) src = p.N(W - d + x, y);
        break;
      case 1:
        if (x >= W - d) src = p.N(x - (W - d), y);
        break;
      case 2:
        if (y < d) src = p.N(x, H - d + y);
        break;
      case 3:
        if (y >= H - d) src = p.N(x, y - (H - d));
        break;
      case 4:
        src = x < W - d ? p.O(x + d, y) : p.N(x, y);
        break;
      case 5:
        src = x >= d ? p.O(x - d, y) : p.N(x, y);
        break;
      case 6:
        src = y < H - d ? p.O(x, y + d) : p.N(x, y);
        break;
      case 7:
        src = y >= d ? p.O(x, y - d) : p.N(x, y);
        break;
      case 8:
        if (x >= W - d) src = p.N(x, y);
        break;
      case 9:
        if (x < d) src = p.N(x, y);
        break;
      case 10:
        if (y >= H - d) src = p.N(x, y);
        break;
      case 11:
        if (y < d) src = p.N(x, y);
        break;
      case 12:
        src = x < W - d ? p.O(x + d, y) : p.N(x - (W - d), y);
        break;
      case 13:
        src = x >= d ? p.O(x - d, y) : p.N(W - d + x, y);
        break;
      case 14:
        src = y < H - d ? p.O(x, y + d) : p.N(x, y - (H - d));
        break;
      case 15:
        src = y >= d ? p.O(x, y - d) : p.N(x, H - d + y);
        break;
      case 16:
        // At half time on 13 columns d is 6, so the old picture is squeezed into columns 0 to 6
        // and the new one into 7 to 12. Column 6 shows old column 13 * 6 / 7 = 11, and column 12
        // shows new column 13 * 5 / 6 = 10. The division by d is reached only for x >= W - d,
        // which no column meets while d is 0.
        src = x < W - d ? p.O(W * x / (W - d), y) : p.N(W * (x - (W - d)) / d, y);
        break;
      case 17:
        src = x < d ? p.N(W * x / d, y) : p.O(W * (x - d) / (W - d), y);
        break;
      case 18:
        src = y < H - d ? p.O(x, H * y / (H - d)) : p.N(x, H * (y - (H - d)) / d);
        break;
      case 19:
        src = y < d ? p.N(x, H * y / d) : p.O(x, H * (y - d) / (H - d));
        break;
    }
    Copy(out, src, p.bpp);
  };
}

// The b members say where the old picture ends and how opaque it is by then; the a members say
// where the new picture starts and with what opacity. The colour is the backdrop of zoom 4.
struct ZoomSpec {
  uint32_t number;
  uint8_t bOpacity;
  DispRect b;
  uint8_t aOpacity;
  DispRect a;
  uint32_t colour;
};

// A zoom out moves the old picture from the whole stage to b, and a zoom in moves the new picture
// from a to the whole stage. Zoom 4 does the first in phase 0 and the second in phase 1.
PixelFn ZoomModel(const Pics& p, const ZoomSpec& z, int phase, uint32_t t, uint32_t T) {
  const DispRect stage{0, 0, int32_t(p.w), int32_t(p.h)};
  const bool out = z.number == 1 || (z.number == 4 && phase == 0);
  auto lerp = [t, T](int32_t f, int32_t e) {
    // The difference is taken in signed 64 bits because an edge may move either way. The division
    // truncates toward zero: from 6 to 0 at a quarter of the time gives 6 - 1 = 5.
    return int32_t(f + (int64_t(e) - f) * int64_t(t) / int64_t(T));
  };
  const DispRect& from = out ? stage : z.a;
  const DispRect& to = out ? z.b : stage;
  DispRect r{lerp(from.left, to.left), lerp(from.top, to.top), lerp(from.right, to.right),
             lerp(from.bottom, to.bottom)};
  // The sides are ordered after the interpolation and for each time anew, since a rectangle given
  // with reversed sides turns the right way round during the run.
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  // The old picture fades from 255 to its end opacity and the new one rises from its start opacity
  // to 255. An end opacity of 0 gives 255 - 63 = 192 at a quarter of the time.
  const uint32_t level = out ? (z.bOpacity == 255 ? 255 : 255 - (255 - z.bOpacity) * t / T)
                             : (z.aOpacity == 255 ? 255 : z.aOpacity + (255 - z.aOpacity) * t / T);
  const DispRect clip = DispRectIntersect(r, stage);
  return [&p, z, out, r, clip, level](uint32_t x, uint32_t y, uint8_t* px) {
    const uint8_t bgr[3] = {uint8_t(z.colour >> 16), uint8_t(z.colour >> 8), uint8_t(z.colour)};
    const uint8_t* bg = z.number == 0 ? p.O(x, y) : z.number == 1 ? p.N(x, y) : bgr;
    Copy(px, bg, 3);
    // Zooms 2 and 3 leave the old picture standing for the whole run, and the new one appears when
    // it ends.
    if (z.number == 2 || z.number == 3) return Copy(px, p.O(x, y), 3);
    // Outside the visible part the backdrop stays. The test for an empty rectangle must come
    // before the divisions by its width and height.
    if (clip.Empty() || level == 0 || int32_t(x) < clip.left || int32_t(x) >= clip.right ||
        int32_t(y) < clip.top || int32_t(y) >= clip.bottom)
      return;
    // Maps the visible part of the rectangle back to the columns and rows of the source picture,
    // so a rectangle reaching beyond the stage shows a cut-out and not the whole picture.
    const int64_t sx0 = (clip.left - r.left) * int64_t(p.w) / r.Width();
    const int64_t sx1 = (clip.right - r.left) * int64_t(p.w) / r.Width();
    const int64_t sy0 = (clip.top - r.top) * int64_t(p.h) / r.Height();
    const int64_t sy1 = (clip.bottom - r.top) * int64_t(p.h) / r.Height();
    // Steps are 16.16 fixed point and count from the clipped edge. For 13 source columns on 10
    // visible ones the step is 851968 / 10 = 85196, and column 9 reads source column 11. Counting
    // from the unclipped edge could round to another column.
    const int64_t stepX = ((sx1 - sx0) << 16) / clip.Width(), stepY = ((sy1 - sy0) << 16) / clip.Height();
    const uint32_t sx = uint32_t(sx0 + (((x - clip.left) * stepX) >> 16));
    const uint32_t sy = uint32_t(sy0 + (((y - clip.top) * stepY) >> 16));
    const uint8_t* src = out ? p.O(sx, sy) : p.N(sx, sy);
    for (int k = 0; k < 3; ++k) px[k] = uint8_t(Mul(255 - level, px[k]) + Mul(level, src[k]));
  };
}

// The level is cut to a whole number before blending: 127 at half the time and 254 at t = 999. The
// mix works on bytes, so on an 8-bit surface it mixes the palette indexes themselves.
PixelFn CrossModel(const Pics& p, uint32_t t, uint32_t T) {
  const uint32_t l = 255 * t / T;
  return [&p, l](uint32_t x, uint32_t y, uint8_t* out) {
    for (uint32_t k = 0; k < p.bpp; ++k) out[k] = uint8_t(Mul(p.N(x, y)[k], l) + Mul(p.O(x, y)[k], 255 - l));
  };
}

// Fades in the forms written for them: black and white, or a colour.
enum class Tint { kBlack, kWhite, kColour };
// Phase 0 goes from the old picture to the tint and phase 1 from the tint to the new picture.
// Called with phase 0 and t equal to T, the level is 255 and the frame is the plain tint, which
// the tests use as the expected fill.
PixelFn FadeModel(const Pics& p, Tint tint, uint32_t colour, int phase, uint32_t t, uint32_t T) {
  const uint32_t l = 255 * t / T;
  return [&p, tint, colour, phase, l](uint32_t x, uint32_t y, uint8_t* out) {
    const uint8_t bgr[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
    for (uint32_t k = 0; k < p.bpp; ++k) {
      const uint32_t o = p.O(x, y)[k], n = p.N(x, y)[k], c = bgr[k];
      uint32_t v;
      if (phase == 0) {
        v = tint == Tint::kBlack   ? o * (255 - l) / 255
            : tint == Tint::kWhite ? o + (255 - o) * l / 255
                                   : o * (255 - l) / 255 + c * l / 255;
      } else {
        v = tint == Tint::kBlack   ? n * l / 255
            : tint == Tint::kWhite ? n + (255 - n) * (255 - l) / 255
                                   : n * l / 255 + c * (255 - l) / 255;
      }
      out[k] = uint8_t(v);
    }
  };
}

// --- The harness ---

class WipeEffectTest : public ::testing::Test {
 protected:
  void SetUp() override { BlendTablesInit(); }
  void TearDown() override { WipeSurfaceDestroy(&ws); }

  // A w × h surface showing O, with N as the scene.
  void Make(uint32_t w, uint32_t h, int depth = 24) {
    // Lets one test call Make again and again, with a fresh surface for each case.
    WipeSurfaceDestroy(&ws);
    ASSERT_EQ(WipeSurfaceCreate(nullptr, 0, 0, w, h, depth, &ws), 1);
    pics.w = w;
    pics.h = h;
    pics.stride = ws.stride;
    pics.bpp = ws.bytesPerPixel;
    pics.o.resize(ws.pixelSize);
    pics.n.resize(ws.pixelSize);
    for (size_t i = 0; i < ws.pixelSize; ++i) {
      // The two pictures are byte sequences with different factors and shifts, so a frame that
      // reads from the wrong picture, row or column is likely to show.
      pics.o[i] = uint8_t((i * 73 + 19) ^ (i >> 2));
      pics.n[i] = uint8_t((i * 151 + 200) ^ (i >> 1));
    }
    // Puts the extreme values 0 and 255 into the pictures, so the blends are also checked at the
    // ends of their range.
    pics.o[0] = 0;
    pics.n[1] = 255;
    // The steps get this copy because a fade out writes into the scene, while pics.n stays as the
    // models need it.
    scene = pics.n;
    ASSERT_EQ(WipeSurfaceCapture(&ws, pics.o.data(), nullptr, 0), 1);
  }

  // Runs a started effect: at each time of `times` (from the start) the step must go on and the surface
  // and the window show model(t); then at `end` it must finish with the new scene.
  void Drive(WipeStepFn step, const std::vector<uint32_t>& times,
             const std::function<PixelFn(uint32_t)>& model, uint32_t start, uint32_t end) {
    for (uint32_t t : times) {
      SCOPED_TRACE(testing::Message() << "t = " << t);
      // The sum and the difference wrap together, so the advance is right on both sides of the
      // wrap: from 250 to 499 ms after the start it is 249. Times must ascend, or the clock would
      // be asked to go nearly all the way round.
      clock.clock().Advance(start + t - plat::Clock::Tick());
      ASSERT_EQ(step(&dc, &ws, scene.data(), nullptr, 0, 0), 1);
      EXPECT_TRUE(SameFrame(pics, ws.pixels, Build(pics, model(t))));
      EXPECT_TRUE(ShowsSurface(pics, dc, ws.pixels));
    }
    clock.clock().Advance(start + end - plat::Clock::Tick());
    ASSERT_EQ(step(&dc, &ws, scene.data(), nullptr, 0, 0), 0);
    ExpectEnded();
  }

  // Compares with scene and not pics.n, since after a fade out the scene holds the colour. A
  // finished run must also have cleared its kind, its shown flag and its work block.
  void ExpectEnded() {
    EXPECT_TRUE(SameFrame(pics, ws.pixels, scene));
    EXPECT_TRUE(ShowsSurface(pics, dc, ws.pixels));
    EXPECT_EQ(ws.Kind(), 0u);
    EXPECT_EQ(ws.flags & kWipeShown, 0u);
    EXPECT_FALSE(ws.work);
  }

  plat::ScopedVirtualClock clock{0xFFFFFF00u};  // the runs cross the tick's wrap
  WipeSurface ws;
  Pics pics;
  std::vector<uint8_t> scene;
  // Larger than the small stages, so their whole picture can be compared. The tests on 640 and 800
  // columns look at the surface's pixels alone.
  CanvasTarget dc{64, 64};
  // Holds the first and last frames, both sides of the middle, and times before and after the
  // clock's wrap, which comes 256 ms after it is set up.
  const std::vector<uint32_t> kTimes = {0, 1, 3, 137, 250, 499, 500, 731, 998, 999};
  static constexpr uint32_t kT = 1000;
};

// An uneven pattern: 4 × 3 cells on an 11 × 7 stage make edge cells of 3 and 4 columns, 2 and 3 rows.
const PatternSpec kPattern{4, 3, 200, {0, 200, 17, 90, 150, 3, 199, 60, 1, 120, 44, 180}};

void MakePattern(const PatternSpec& spec, WipePattern* p) {
  ASSERT_EQ(WipePatternMake(p, spec.w, spec.h), 1);
  uint8_t* c = WipePatternLock(p);
  memcpy(c, spec.cells.data(), spec.cells.size());
  WipePatternUnlock(p);
  // The models scale progress by the spec's highest, so a different value in the pattern would
  // make the frames disagree.
  ASSERT_EQ(p->highest, spec.highest);
}

TEST_F(WipeEffectTest, HardMasksMatchTheModel) {
  for (bool invert : {false, true}) {
    for (bool tiled : {false, true}) {
      SCOPED_TRACE(testing::Message() << "invert " << invert << " tiled " << tiled);
      Make(11, 7);
      WipePattern p;
      MakePattern(kPattern, &p);
      // The virtual clock stands still between calls to Advance, so this is also the tick at which
      // the effect starts.
      const uint32_t start = plat::Clock::Tick();
      if (tiled) {
        ASSERT_EQ(WipeRuleTileStart(&dc, &ws, kT, nullptr, 0, &p, invert), 1);
        EXPECT_EQ(ws.Kind(), uint32_t{kWipeKindRuleTile});
      } else {
        ASSERT_EQ(WipeRuleStart(&dc, &ws, kT, nullptr, 0, &p, invert), 1);
        EXPECT_EQ(ws.Kind(), uint32_t{kWipeKindRule});
      }
      EXPECT_TRUE(ShowsSurface(pics, dc, pics.o.data()));  // the first frame is the old picture
      Drive(
          tiled ? WipeRuleTileStep : WipeRuleStep, kTimes,
          [&](uint32_t t) {
            return tiled ? HardTiledModel(pics, kPattern, invert, t, kT)
                         : HardStretchedModel(pics, kPattern, invert, t, kT);
          },
          start, kT);
      WipePatternFree(&p);
    }
  }
}

TEST_F(WipeEffectTest, HardMaskOnAnEightBitSurface) {
  Make(9, 5, 8);
  WipePattern p;
  MakePattern(kPattern, &p);
  const uint32_t start = plat::Clock::Tick();
  ASSERT_EQ(WipeRuleTileStart(&dc, &ws, kT, nullptr, 0, &p, 0), 1);
  Drive(
      WipeRuleTileStep, kTimes, [&](uint32_t t) { return HardTiledModel(pics, kPattern, false, t, kT); },
      start, kT);
  WipePatternFree(&p);
}

TEST_F(WipeEffectTest, StretchedCellsOfEightByEightOnTheFullStage) {
  // 8 × 8 cells on 800 × 600 are 100 × 75 pixels, and the last column and row reach the edges.
  Make(800, 600);
  WipePattern p;
  ASSERT_EQ(WipePatternMake(&p, 8, 8), 1);
  uint8_t* c = WipePatternLock(&p);
  memset(c, 10, 64);
  c[63] = 0;  // only the bottom-right cell changes first
  WipePatternUnlock(&p);
  const uint32_t start = plat::Clock::Tick();
  ASSERT_EQ(WipeRuleStart(&dc, &ws, kT, nullptr, 0, &p, 0), 1);
  // 10 * 150 / 1000 is 1, which passes the one cell of value 0 and none of the cells of value 10.
  clock.clock().Advance(start + 150 - plat::Clock::Tick());  // level 1
  ASSERT_EQ(WipeRuleStep(&dc, &ws, scene.data(), nullptr, 0, 0), 1);
  // The second comparison rules out pixels that are the same in both pictures, since those would
  // pass for new without having been drawn.
  auto isNew = [&](uint32_t x, uint32_t y) {
    return memcmp(ws.pixels + y * ws.stride + 3 * x, scene.data() + y * ws.stride + 3 * x, 3) == 0 &&
           memcmp(pics.o.data() + y * ws.stride + 3 * x, scene.data() + y * ws.stride + 3 * x, 3) != 0;
  };
  size_t changed = 0;
  for (uint32_t y = 0; y < 600; ++y)
    for (uint32_t x = 0; x < 800; ++x)
      changed += memcmp(ws.pixels + y * ws.stride + 3 * x, pics.o.data() + y * ws.stride + 3 * x, 3) != 0;
  // An upper bound and not an equality, because pixels of the cell that are alike in both pictures
  // are not counted as changed.
  EXPECT_LE(changed, 100u * 75u);
  EXPECT_TRUE(isNew(700, 525));
  EXPECT_TRUE(isNew(799, 599));
  EXPECT_FALSE(isNew(699, 599));
  EXPECT_FALSE(isNew(799, 524));
  WipePatternFree(&p);
}

TEST_F(WipeEffectTest, SoftMasksMatchTheModel) {
  struct Case {
    bool stretched, invert;
    uint32_t softness, colour;
    const PatternSpec* pattern;
  };
  const PatternSpec full{3, 2, 255, {0, 255, 128, 64, 200, 1}};
  // A cell for every pixel of the 11 × 7 stage (a stretched pattern's rows are then its alphas as they are).
  PatternSpec perPixel{11, 7, 0, {}};
  for (uint32_t i = 0; i < 77; ++i) perPixel.cells.push_back(static_cast<uint8_t>(i * 37 % 251));
  perPixel.highest = *std::max_element(perPixel.cells.begin(), perPixel.cells.end());
  const Case cases[] = {
      {true, false, 60, 0, &perPixel},
      {true, true, 255, 0x80336699u, &perPixel},
      {true, false, 255, 0, &kPattern},
      {true, true, 40, 0, &kPattern},
      {false, false, 0, 0, &kPattern},
      {false, true, 300, 0, &kPattern},
      {true, false, 100, 0x80336699u, &kPattern},
      {false, false, 255, 0x80FFFFFFu, &full},
      {true, false, 1, 0, &full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stretched " << c.stretched << " softness " << c.softness << " colour "
                                    << std::hex << c.colour);
    Make(11, 7);
    WipePattern p;
    MakePattern(*c.pattern, &p);
    const uint32_t start = plat::Clock::Tick();
    if (c.stretched) {
      ASSERT_EQ(WipeRuleSoftStart(&dc, &ws, kT, nullptr, 0, &p, c.invert, c.softness, c.colour), 1);
    } else {
      ASSERT_EQ(WipeRuleSoftTileStart(&dc, &ws, kT, nullptr, 0, &p, c.invert, c.softness, c.colour), 1);
    }
    // The stretched soft mask reports the same kind as the hard one, while the tiled soft mask has
    // a kind of its own.
    EXPECT_EQ(ws.Kind(), uint32_t{c.stretched ? kWipeKindRule : kWipeKindRuleSoftTile});
    Drive(
        c.stretched ? WipeRuleSoftStep : WipeRuleSoftTileStep, kTimes,
        [&](uint32_t t) {
          return SoftModel(pics, *c.pattern, c.invert, c.stretched, c.softness, c.colour, t, kT);
        },
        start, kT);
    WipePatternFree(&p);
  }
}

TEST_F(WipeEffectTest, SoftnessOneIsAHardEdge) {
  // Every cell is either old or new: alpha jumps from 0 to 255.
  Make(11, 7);
  WipePattern p;
  MakePattern(kPattern, &p);
  const uint32_t start = plat::Clock::Tick();
  ASSERT_EQ(WipeRuleSoftTileStart(&dc, &ws, kT, nullptr, 0, &p, 0, 1, 0), 1);
  for (uint32_t t : {100u, 400u, 800u}) {
    clock.clock().Advance(start + t - plat::Clock::Tick());
    ASSERT_EQ(WipeRuleSoftTileStep(&dc, &ws, scene.data(), nullptr, 0, 0), 1);
    for (uint32_t i = 0; i < ws.pixelSize; i += 3)
      if (i % ws.stride < 33) {
        EXPECT_TRUE(memcmp(ws.pixels + i, pics.o.data() + i, 3) == 0 ||
                    memcmp(ws.pixels + i, scene.data() + i, 3) == 0);
      }
  }
  WipePatternFree(&p);
}

TEST_F(WipeEffectTest, SlidesMatchTheModel) {
  for (uint32_t number = 0; number < 20; ++number) {
    SCOPED_TRACE(testing::Message() << "slide " << number);
    Make(13, 7);
    const uint32_t start = plat::Clock::Tick();
    ASSERT_EQ(WipeSlideStart(&dc, &ws, kT, nullptr, 0, number), 1);
    EXPECT_EQ(ws.Kind(), uint32_t{kWipeKindSlide});
    Drive(
        WipeSlideStep, kTimes, [&](uint32_t t) { return SlideModel(pics, number, t, kT); }, start, kT);
  }
}

TEST_F(WipeEffectTest, SlideZeroAfterHalfTheTime) {
  // On a 640-wide stage, half the time puts the new scene's right half over the screen's left half.
  Make(640, 2);
  const uint32_t start = plat::Clock::Tick();
  ASSERT_EQ(WipeSlideStart(&dc, &ws, kT, nullptr, 0, 0), 1);
  clock.clock().Advance(start + kT / 2 - plat::Clock::Tick());
  ASSERT_EQ(WipeSlideStep(&dc, &ws, scene.data(), nullptr, 0, 0), 1);
  for (uint32_t y = 0; y < 2; ++y) {
    EXPECT_EQ(memcmp(ws.pixels + y * ws.stride, scene.data() + y * ws.stride + 320 * 3, 320 * 3), 0);
    EXPECT_EQ(memcmp(ws.pixels + y * ws.stride + 320 * 3, pics.o.data() + y * ws.stride + 320 * 3, 320 * 3),
              0);
  }
}

TEST_F(WipeEffectTest, ZoomsMatchTheModel) {
  const ZoomSpec cases[] = {
      {0, 0, {0, 0, 13, 9}, 0, {6, 4, 7, 5}, 0},       {0, 0, {0, 0, 13, 9}, 255, {-5, 2, 20, 30}, 0},
      {0, 0, {0, 0, 13, 9}, 90, {12, 8, 3, 1}, 0},  // reversed sides are put in order
      {1, 0, {4, 3, 9, 6}, 0, {0, 0, 13, 9}, 0},       {1, 255, {-3, -3, 6, 5}, 0, {0, 0, 13, 9}, 0},
      {1, 128, {20, 20, 30, 30}, 0, {0, 0, 13, 9}, 0},  // the old picture leaves the stage
      {2, 0, {4, 3, 9, 6}, 0, {6, 4, 7, 5}, 0},        {3, 0, {4, 3, 9, 6}, 0, {6, 4, 7, 5}, 0},
  };
  for (const ZoomSpec& z : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << z.number << " B opacity " << int(z.bOpacity)
                                    << " A opacity " << int(z.aOpacity));
    Make(13, 9);
    const uint32_t start = plat::Clock::Tick();
    ASSERT_EQ(WipeZoomStart(&dc, &ws, kT, nullptr, 0, z.number, z.bOpacity, z.b, z.aOpacity, z.a, z.colour),
              1);
    EXPECT_EQ(ws.Kind(), uint32_t{kWipeKindZoom});
    std::vector<uint32_t> times(kTimes.begin() + 1, kTimes.end());  // t = 0 has not moved: not drawn
    Drive(
        WipeZoomStep, times, [&](uint32_t t) { return ZoomModel(pics, z, 0, t, kT); }, start, kT);
  }
}

TEST_F(WipeEffectTest, ZoomFourGoesThroughTheColourInTwoPhases) {
  const ZoomSpec z{4, 60, {3, 2, 8, 6}, 30, {6, 1, 11, 4}, 0x00204080u};
  Make(13, 9);
  uint32_t start = plat::Clock::Tick();
  ASSERT_EQ(WipeZoomStart(&dc, &ws, kT, nullptr, 0, 4, z.bOpacity, z.b, z.aOpacity, z.a, z.colour), 1);
  for (uint32_t t : {1u, 400u, 999u}) {
    clock.clock().Advance(start + t - plat::Clock::Tick());
    ASSERT_EQ(WipeZoomStep(&dc, &ws, scene.data(), nullptr, 0, 0), 1);
    EXPECT_TRUE(SameFrame(pics, ws.pixels, Build(pics, ZoomModel(pics, z, 0, t, kT))));
  }
  // At T the first phase shows its last frame (B at B opacity over the colour) and the clock restarts.
  clock.clock().Advance(start + kT + 7 - plat::Clock::Tick());
  ASSERT_EQ(WipeZoomStep(&dc, &ws, scene.data(), nullptr, 0, 0), 1);
  EXPECT_TRUE(SameFrame(pics, ws.pixels, Build(pics, ZoomModel(pics, z, 0, kT, kT))));
  // The second phase counts from the tick of the step that ended the first, so the 7 ms by which
  // that step came late are not taken off it.
  start = plat::Clock::Tick();
  Drive(
      WipeZoomStep, {1, 300, 999}, [&](uint32_t t) { return ZoomModel(pics, z, 1, t, kT); }, start, kT);
}

TEST_F(WipeEffectTest, CrossFadeMatchesTheModel) {
  for (int depth : {24, 8}) {
    Make(7, 5, depth);
    const uint32_t start = plat::Clock::Tick();
    ASSERT_EQ(WipeCrossStart(&dc, &ws, kT, nullptr, 0), 1);
    EXPECT_EQ(ws.Kind(), uint32_t{kWipeKindCross});
    Drive(
        WipeCrossStep, kTimes, [&](uint32_t t) { return CrossModel(pics, t, kT); }, start, kT);
  }
}

TEST_F(WipeEffectTest, FadesThroughTakeTwoPhases) {
  struct Case {
    Tint tint;
    uint32_t colour;
    uint32_t kind;
  } cases[] = {{Tint::kBlack, 0, kWipeKindFadeThrough},
               {Tint::kWhite, 0xFFFFFF, kWipeKindFadeThrough},
               {Tint::kColour, 0x00336699u, kWipeKindFadeThroughColor}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "colour " << std::hex << c.colour << " kind " << c.kind);
    Make(7, 5);
    uint32_t start = plat::Clock::Tick();
    // Black and white share a step function and a kind and are told apart by the start's last
    // argument, 1 for black. The colour form has its own pair.
    const WipeStepFn step = c.kind == kWipeKindFadeThrough ? WipeFadeThroughStep : WipeFadeThroughColorStep;
    if (c.kind == kWipeKindFadeThrough) {
      ASSERT_EQ(WipeFadeThroughStart(&dc, &ws, kT, nullptr, 0, c.tint == Tint::kBlack ? 1 : 0), 1);
    } else {
      ASSERT_EQ(WipeFadeThroughColorStart(&dc, &ws, kT, nullptr, 0, c.colour), 1);
    }
    EXPECT_EQ(ws.Kind(), c.kind);
    for (uint32_t t : kTimes) {
      clock.clock().Advance(start + t - plat::Clock::Tick());
      ASSERT_EQ(step(&dc, &ws, scene.data(), nullptr, 0, 0), 1);
      EXPECT_TRUE(SameFrame(pics, ws.pixels, Build(pics, FadeModel(pics, c.tint, c.colour, 0, t, kT))));
    }
    // Phase 0 ends on the colour itself; phase 1 restarts the clock, so 1000 ms take 2000.
    clock.clock().Advance(start + kT - plat::Clock::Tick());
    ASSERT_EQ(step(&dc, &ws, scene.data(), nullptr, 0, 0), 1);
    EXPECT_TRUE(SameFrame(pics, ws.pixels, Build(pics, FadeModel(pics, c.tint, c.colour, 0, kT, kT))));
    EXPECT_TRUE(ShowsSurface(pics, dc, ws.pixels));
    // The model's time for phase 1 has to count from here, as the effect's own clock does.
    start = plat::Clock::Tick();
    Drive(
        step, kTimes, [&](uint32_t t) { return FadeModel(pics, c.tint, c.colour, 1, t, kT); }, start, kT);
  }
}

TEST_F(WipeEffectTest, FadesOutAndIn) {
  struct Case {
    std::string name;
    std::function<int(WipeSurface*)> start;
    WipeStepFn step;
    Tint tint;
    uint32_t colour, kind;
    int phase;
  };
  const uint32_t colour = 0x00A0B0C0u;
  const Case cases[] = {
      {"out black", [&](WipeSurface* w) { return WipeFadeOutStart(&dc, w, kT, nullptr, 0, 1); },
       WipeFadeOutStep, Tint::kBlack, 0, kWipeKindFadeOutBlack, 0},
      {"out white", [&](WipeSurface* w) { return WipeFadeOutStart(&dc, w, kT, nullptr, 0, 0); },
       WipeFadeOutStep, Tint::kWhite, 0xFFFFFF, kWipeKindFadeOutWhite, 0},
      {"out colour", [&](WipeSurface* w) { return WipeFadeOutColorStart(&dc, w, kT, nullptr, 0, colour); },
       WipeFadeOutColorStep, Tint::kColour, colour, kWipeKindFadeOutColor, 0},
      {"in black", [&](WipeSurface* w) { return WipeFadeInStart(&dc, w, kT, nullptr, 0, 1); }, WipeFadeInStep,
       Tint::kBlack, 0, kWipeKindFadeInBlack, 1},
      {"in white", [&](WipeSurface* w) { return WipeFadeInStart(&dc, w, kT, nullptr, 0, 0); }, WipeFadeInStep,
       Tint::kWhite, 0xFFFFFF, kWipeKindFadeInWhite, 1},
      {"in colour", [&](WipeSurface* w) { return WipeFadeInColorStart(&dc, w, kT, nullptr, 0, colour); },
       WipeFadeInColorStep, Tint::kColour, colour, kWipeKindFadeInColor, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(7, 5);
    const uint32_t start = plat::Clock::Tick();
    ASSERT_EQ(c.start(&ws), 1);
    EXPECT_EQ(ws.Kind(), c.kind);
    if (c.phase == 1) {  // a fade in starts from the colour
      // Phase 0 at t = T is the plain tint, the picture a fade in has to begin with.
      EXPECT_TRUE(SameFrame(pics, ws.pixels, Build(pics, FadeModel(pics, c.tint, c.colour, 0, kT, kT))));
    }
    if (c.phase == 0) {
      // A fade out leaves the colour in the scene too, which then is what the surface ends with.
      const std::vector<uint8_t> fill = Build(pics, FadeModel(pics, c.tint, c.colour, 0, kT, kT));
      for (uint32_t t : kTimes) {
        clock.clock().Advance(start + t - plat::Clock::Tick());
        ASSERT_EQ(c.step(&dc, &ws, scene.data(), nullptr, 0, 0), 1);
        EXPECT_TRUE(SameFrame(pics, ws.pixels, Build(pics, FadeModel(pics, c.tint, c.colour, 0, t, kT))));
      }
      clock.clock().Advance(start + kT - plat::Clock::Tick());
      ASSERT_EQ(c.step(&dc, &ws, scene.data(), nullptr, 0, 0), 0);
      EXPECT_TRUE(SameFrame(pics, scene.data(), fill));
      ExpectEnded();
    } else {
      Drive(
          c.step, kTimes, [&](uint32_t t) { return FadeModel(pics, c.tint, c.colour, 1, t, kT); }, start, kT);
    }
  }
}

TEST_F(WipeEffectTest, FadeInPrepareAndItsKinds) {
  Make(5, 3);
  ASSERT_EQ(WipeFadeInPrepare(&ws, nullptr, 0, 0), 1);
  EXPECT_EQ(ws.Kind(), uint32_t{kWipeKindFadeInWhite});
  EXPECT_NE(ws.flags & kWipeShown, 0u);
  EXPECT_EQ(ws.pixels[0], 255);
  // Starting with black over a surface prepared in white is accepted: the kind changes and the
  // pixels are filled again, so the first byte goes from 255 to 0.
  ASSERT_EQ(WipeFadeInStart(&dc, &ws, kT, nullptr, 0, 1), 1);  // from kind 7
  EXPECT_EQ(ws.Kind(), uint32_t{kWipeKindFadeInBlack});
  EXPECT_EQ(ws.pixels[0], 0);

  Make(5, 3);
  ASSERT_EQ(WipeFadeInColorPrepare(&ws, nullptr, 0, 0x00112233u), 1);
  EXPECT_EQ(ws.Kind(), 0u);
  EXPECT_EQ(ws.pixels[0], 0x11);  // blue
  EXPECT_EQ(ws.pixels[2], 0x33);  // red

  // A fade in does not start over another running kind, and releases the surface.
  Make(5, 3);
  ASSERT_EQ(WipeSlideStart(&dc, &ws, kT, nullptr, 0, 3), 1);
  // The slide still runs, so the start returns 0. The surface loses its shown flag, which also
  // ends the slide's showing.
  EXPECT_EQ(WipeFadeInStart(&dc, &ws, kT, nullptr, 0, 1), 0);
  EXPECT_EQ(ws.flags & kWipeShown, 0u);
}

TEST_F(WipeEffectTest, SkipInPhaseZeroStillShowsTheColour) {
  Make(7, 5);
  ASSERT_EQ(WipeFadeThroughStart(&dc, &ws, kT, nullptr, 0, 0), 1);
  clock.clock().Advance(100);
  // The skip ends the current phase and not the run, so the step returns 1 with the surface white.
  // A second skip is needed to reach the new scene.
  ASSERT_EQ(WipeFadeThroughStep(&dc, &ws, scene.data(), nullptr, 0, 1), 1);
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t i = 0; i < 21; ++i) EXPECT_EQ(ws.pixels[y * ws.stride + i], 255);
  EXPECT_TRUE(ShowsSurface(pics, dc, ws.pixels));
  ASSERT_EQ(WipeFadeThroughStep(&dc, &ws, scene.data(), nullptr, 0, 1), 0);
  ExpectEnded();
}

TEST_F(WipeEffectTest, SkipAndForeignKindsEndAtOnce) {
  // Skip ends every one-phase family with the new scene.
  WipePattern p;
  MakePattern(kPattern, &p);
  struct Case {
    std::function<int()> start;
    WipeStepFn step;
  };
  const Case cases[] = {
      {[&] { return WipeRuleStart(&dc, &ws, kT, nullptr, 0, &p, 0); }, WipeRuleStep},
      {[&] { return WipeRuleTileStart(&dc, &ws, kT, nullptr, 0, &p, 0); }, WipeRuleTileStep},
      {[&] { return WipeRuleSoftStart(&dc, &ws, kT, nullptr, 0, &p, 0, 9, 0); }, WipeRuleSoftStep},
      {[&] { return WipeRuleSoftTileStart(&dc, &ws, kT, nullptr, 0, &p, 0, 9, 0); }, WipeRuleSoftTileStep},
      {[&] { return WipeSlideStart(&dc, &ws, kT, nullptr, 0, 16); }, WipeSlideStep},
      {[&] {
         return WipeZoomStart(&dc, &ws, kT, nullptr, 0, 0, 0, {}, 0, {2, 2, 3, 3}, 0);
       },
       WipeZoomStep},
      {[&] { return WipeCrossStart(&dc, &ws, kT, nullptr, 0); }, WipeCrossStep},
      {[&] { return WipeFadeInStart(&dc, &ws, kT, nullptr, 0, 1); }, WipeFadeInStep},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // Three ways to end a run early: 0 passes the skip flag, 1 changes the kind behind the step's
    // back and 2 drops its work block.
    for (int how = 0; how < 3; ++how) {
      Make(11, 7);
      ASSERT_EQ(cases[i].start(), 1);
      // 300 of 1000 ms leaves the run unfinished by time, so the end seen below comes from the
      // chosen cause.
      clock.clock().Advance(300);
      if (how == 1) ws.flags = (ws.flags & ~kWipeKindMask) | 30;  // another kind took over
      if (how == 2) ws.work.reset();                              // the work block is gone
      ASSERT_EQ(cases[i].step(&dc, &ws, scene.data(), nullptr, 0, how == 0), 0);
      ExpectEnded();
    }
  }
  WipePatternFree(&p);
}

TEST_F(WipeEffectTest, DrawsOnlyWhenTheLevelGrew) {
  Make(11, 7);
  const uint32_t start = plat::Clock::Tick();
  ASSERT_EQ(WipeCrossStart(&dc, &ws, 2550, nullptr, 0), 1);
  // Read after the start, so puts made by the start itself do not count against the steps.
  const int puts = dc.puts;
  // At 2550 ms a level lasts 10 ms: steps within one level do not draw.
  clock.clock().Advance(start + 5 - plat::Clock::Tick());
  ASSERT_EQ(WipeCrossStep(&dc, &ws, scene.data(), nullptr, 0, 0), 1);
  EXPECT_EQ(dc.puts, puts);
  clock.clock().Advance(start + 10 - plat::Clock::Tick());
  ASSERT_EQ(WipeCrossStep(&dc, &ws, scene.data(), nullptr, 0, 0), 1);
  EXPECT_EQ(dc.puts, puts + 1);
  // The surface keeps the level last drawn. At 15 ms the level is 255 * 15 / 2550 = 1 again, so
  // the next step has nothing to draw.
  EXPECT_EQ(ws.progress, 1u);
  clock.clock().Advance(5);
  ASSERT_EQ(WipeCrossStep(&dc, &ws, scene.data(), nullptr, 0, 0), 1);
  EXPECT_EQ(dc.puts, puts + 1);
}

TEST_F(WipeEffectTest, TimeZeroEndsOnTheFirstStep) {
  Make(7, 5);
  // With a time of 0 the run is over before a level is computed. A one-phase effect then ends on
  // its first step, and zoom 4 needs one step for each of its phases.
  ASSERT_EQ(WipeSlideStart(&dc, &ws, 0, nullptr, 0, 5), 1);
  ASSERT_EQ(WipeSlideStep(&dc, &ws, scene.data(), nullptr, 0, 0), 0);
  ExpectEnded();
  Make(7, 5);
  ASSERT_EQ(WipeZoomStart(&dc, &ws, 0, nullptr, 0, 4, 0, {1, 1, 2, 2}, 0, {1, 1, 2, 2}, 0), 1);
  ASSERT_EQ(WipeZoomStep(&dc, &ws, scene.data(), nullptr, 0, 0), 1);  // the phase change
  ASSERT_EQ(WipeZoomStep(&dc, &ws, scene.data(), nullptr, 0, 0), 0);
  ExpectEnded();
}

TEST_F(WipeEffectTest, SetUpsThatCannotRun) {
  WipePattern p, empty;
  MakePattern(kPattern, &p);
  // Counted after the pattern is made, so whatever it holds is in both readings. The comparison at
  // the end shows that the refused starts left no block behind.
  const size_t blocks = plat::MemBlockCount();
  // Not shown.
  Make(7, 5);
  WipeSurfaceRelease(&ws);
  EXPECT_EQ(WipeCrossStart(&dc, &ws, kT, nullptr, 0), 0);
  EXPECT_EQ(WipeRuleStart(&dc, &ws, kT, nullptr, 0, &p, 0), 0);
  EXPECT_EQ(ws.Kind(), 0u);
  EXPECT_FALSE(ws.work);
  // Soft masks and colour fades need 24 bits; the surface is released.
  const std::function<int()> eightBit[] = {
      [&] { return WipeRuleSoftStart(&dc, &ws, kT, nullptr, 0, &p, 0, 9, 0); },
      [&] { return WipeRuleSoftTileStart(&dc, &ws, kT, nullptr, 0, &p, 0, 9, 0); },
      [&] { return WipeFadeThroughColorStart(&dc, &ws, kT, nullptr, 0, 0x123456); },
      [&] { return WipeFadeOutColorStart(&dc, &ws, kT, nullptr, 0, 0x123456); },
      [&] { return WipeFadeInColorStart(&dc, &ws, kT, nullptr, 0, 0x123456); },
  };
  for (const auto& start : eightBit) {
    // A refused start releases the surface, so each case needs a fresh one. Otherwise the next
    // start would be refused for not being shown.
    Make(7, 5, 8);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(ws.flags & kWipeShown, 0u);
  }
  // No cells, a slide or zoom number out of range.
  const std::function<int()> bad[] = {
      [&] { return WipeRuleStart(&dc, &ws, kT, nullptr, 0, &empty, 0); },
      [&] { return WipeRuleTileStart(&dc, &ws, kT, nullptr, 0, nullptr, 0); },
      [&] { return WipeSlideStart(&dc, &ws, kT, nullptr, 0, 20); },
      [&] { return WipeZoomStart(&dc, &ws, kT, nullptr, 0, 5, 0, {}, 0, {}, 0); },
  };
  for (const auto& start : bad) {
    Make(7, 5);
    EXPECT_EQ(start(), 0);
    EXPECT_EQ(ws.flags & kWipeShown, 0u);
  }
  EXPECT_EQ(plat::MemBlockCount(), blocks);
  WipePatternFree(&p);
}

TEST_F(WipeEffectTest, EightBitSurfaceTakesTheScenePalette) {
  Make(3, 2, 8);
  uint8_t colours[256 * 4] = {};
  // Entry i gets red 255 - i, so a canvas byte reveals which index was looked up; index 10 gives
  // 245.
  for (int i = 0; i < 256; ++i) colours[4 * i + 2] = static_cast<uint8_t>(255 - i);  // red ramp
  ASSERT_EQ(WipeSlideStart(&dc, &ws, kT, colours, 256, 9), 1);
  EXPECT_EQ(ws.colourTable[4 * 10 + 2], 245);
  clock.clock().Advance(kT);
  ASSERT_EQ(WipeSlideStep(&dc, &ws, scene.data(), colours, 256, 0), 0);
  // ShowsSurface passes 8-bit surfaces without looking, so the colours that reach the window are
  // checked here, on the first row.
  for (uint32_t x = 0; x < 3; ++x) EXPECT_EQ(dc.px[x * 3 + 2], 255 - scene[x]);
}

TEST_F(WipeEffectTest, WindowPaintsWhileAnEffectRuns) {
  // The window thread paints through the surface's lock while the scene thread draws the frames.
  Make(31, 17);
  CanvasTarget window(31, 17);
  std::atomic<bool> stop{false};
  std::atomic<int> painted{0};
  std::thread painter([&] {
    while (!stop) painted += WipeSurfacePaint(&window, &ws);
  });
  // It is declared after the painter and therefore destroyed first. That order matters because
  // destroying a thread that is still joinable ends the program.
  struct Stop {  // the painter ends with the test, also when an assertion returns early
    std::atomic<bool>& stop;
    std::thread& t;
    ~Stop() {
      stop = true;
      if (t.joinable()) t.join();
    }
  } stopper{stop, painter};
  ASSERT_EQ(WipeCrossStart(&dc, &ws, kT, nullptr, 0), 1);
  int running = 1;
  // At 5 ms a step the run takes about 200 steps; the limit keeps a run that never ends from
  // hanging the test.
  for (int steps = 0; running && steps < 100000; ++steps) {
    clock.clock().Advance(5);
    running = WipeCrossStep(&dc, &ws, scene.data(), nullptr, 0, 0);
  }
  EXPECT_EQ(running, 0);
  stop = true;
  // The painter is joined before the surface is inspected, so nothing else touches it during the
  // checks. The stopper then finds the thread no longer joinable and does not join it twice.
  painter.join();
  ExpectEnded();
  EXPECT_EQ(WipeSurfacePaint(&window, &ws), 0);  // over: the window paints the screen surface again
}

}  // namespace
}  // namespace zek
