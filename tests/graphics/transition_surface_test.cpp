// The transition surface and the mask patterns: creation and its failures, capture, paint and release,
// moves and stretched paints, and the random dissolve against a literal walk of its rule.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "base/utility.h"
#include "graphics/bitmap.h"
#include "graphics/surface.h"
#include "graphics/transition_surface.h"
#include "platform/memblock.h"
#include "platform/present.h"
#include "platform/window.h"
#include "support/headless_window.h"
#include "transition_canvas.h"

namespace zek {
namespace {

// Fills a buffer of ws.pixelSize bytes, so row padding is included and it can be handed straight
// to WipeSurfaceCapture. Neighbouring bytes differ by 37 or 38, and the i >> 3 term shifts the
// sequence as it goes on, so a paint that is off by a pixel or a row fails the comparison. The
// seed gives each test its own picture.
std::vector<uint8_t> Picture(const WipeSurface& ws, uint32_t seed) {
  std::vector<uint8_t> p(ws.pixelSize);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<uint8_t>((i * 37 + seed * 11 + (i >> 3)) & 0xFF);
  return p;
}

TEST(WipeSurfaceTest, CreateChecksDepthAndSize) {
  WipeSurface ws;
  EXPECT_EQ(WipeSurfaceCreate(nullptr, 0, 0, 800, 600, 16, &ws), 0);
  EXPECT_EQ(ws.pixels, nullptr);
  EXPECT_EQ(ws.width, 0u);
  EXPECT_FALSE(ws.mutex);
  // A zero side is refused, and so is a width of 100000, although its 180,000,000 bytes would
  // still fit in 32 bits.
  EXPECT_EQ(WipeSurfaceCreate(nullptr, 0, 0, 0, 600, 24, &ws), 0);
  EXPECT_EQ(WipeSurfaceCreate(nullptr, 0, 0, 100000, 600, 24, &ws), 0);

  ASSERT_EQ(WipeSurfaceCreate(nullptr, 3, 4, 801, 2, 24, &ws), 1);
  // Rows are padded to a multiple of four bytes: 801 pixels take 2403 bytes, rounded up to 2404,
  // and two rows make 4808.
  EXPECT_EQ(ws.stride, 2404u);
  EXPECT_EQ(ws.pixelSize, 4808u);
  EXPECT_EQ(ws.bytesPerPixel, 3);
  EXPECT_EQ(ws.displayWidth, 801u);
  EXPECT_EQ(ws.flags, 0u);
  EXPECT_EQ(ws.x, 3);
  WipeSurfaceDestroy(&ws);
  EXPECT_EQ(ws.pixels, nullptr);
  EXPECT_FALSE(ws.mutex);

  ASSERT_EQ(WipeSurfaceCreate(nullptr, 0, 0, 5, 3, 8, &ws), 1);
  EXPECT_EQ(ws.stride, 8u);
  EXPECT_EQ(ws.colourTable[4 * 200], 200);  // identity table
  WipeSurfaceDestroy(&ws);
}

TEST(WipeSurfaceTest, PaintsOnlyWhileShown) {
  WipeSurface ws;
  ASSERT_EQ(WipeSurfaceCreate(nullptr, 2, 1, 5, 3, 24, &ws), 1);
  CanvasTarget dc(10, 6);
  EXPECT_EQ(WipeSurfacePaint(&dc, &ws), 0);
  EXPECT_EQ(dc.puts, 0);
  EXPECT_EQ(WipeSurfaceIsShown(&ws), 0u);

  const std::vector<uint8_t> pic = Picture(ws, 1);
  ASSERT_EQ(WipeSurfaceCapture(&ws, pic.data(), nullptr, 0), 1);
  EXPECT_NE(WipeSurfaceIsShown(&ws), 0u);
  EXPECT_TRUE(ws.paletteSet);
  EXPECT_EQ(WipeSurfacePaint(&dc, &ws), 1);
  // Compares 15 visible bytes a row while stepping through the source by its stride of 16; the
  // target is offset by the surface position (2, 1).
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(memcmp(dc.At(x + 2, y + 1), &pic[y * ws.stride + 3 * x], 3), 0);
  EXPECT_EQ(dc.At(0, 0)[0], 0xEE);               // outside the surface: untouched
  EXPECT_EQ(WipeSurfacePaint(nullptr, &ws), 0);  // no DC and no window: nowhere to paint

  EXPECT_EQ(WipeSurfaceRelease(&ws), 1);
  EXPECT_FALSE(ws.paletteSet);
  // Clears the count left by the earlier paint, so that the zero below speaks only for the paint
  // after release.
  dc.puts = 0;
  EXPECT_EQ(WipeSurfacePaint(&dc, &ws), 0);
  EXPECT_EQ(dc.puts, 0);
  WipeSurfaceDestroy(&ws);
}

TEST(WipeSurfaceTest, EightBitPaintsThroughItsColourTable) {
  WipeSurface ws;
  ASSERT_EQ(WipeSurfaceCreate(nullptr, 0, 0, 3, 1, 8, &ws), 1);
  // Each colour takes four bytes, of which the first three reach the target.
  uint8_t colours[3 * 4] = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0};
  // Three indices and one padding byte, since the row is padded to four. Index 2 comes first, so
  // the first painted pixel must be 70, 80, 90.
  const uint8_t pixels[4] = {2, 0, 1, 0};
  ASSERT_EQ(WipeSurfaceCapture(&ws, pixels, colours, 3), 1);
  CanvasTarget dc(3, 1);
  ASSERT_EQ(WipeSurfacePaint(&dc, &ws), 1);
  const std::vector<uint8_t> want = {70, 80, 90, 10, 20, 30, 40, 50, 60};
  EXPECT_EQ(dc.px, want);
  WipeSurfaceDestroy(&ws);
}

TEST(WipeSurfaceTest, MoveAndResizeRepaintWhileShown) {
  WipeSurface ws;
  ASSERT_EQ(WipeSurfaceCreate(nullptr, 0, 0, 3, 2, 24, &ws), 1);
  CanvasTarget dc(12, 8);
  WipeSurfaceMove(&dc, &ws, 1, 1);  // not shown: no paint
  EXPECT_EQ(dc.puts, 0);
  EXPECT_EQ(ws.x, 1);
  const std::vector<uint8_t> pic = Picture(ws, 2);
  WipeSurfaceCapture(&ws, pic.data(), nullptr, 0);
  WipeSurfaceMove(&dc, &ws, 2, 3);
  EXPECT_EQ(dc.puts, 1);
  EXPECT_EQ(memcmp(dc.At(2, 3), &pic[0], 3), 0);

  WipeSurfaceResize(&dc, &ws, 6, 4);  // twice the size: each pixel shows as 2 × 2
  EXPECT_NE(ws.flags & kWipeStretched, 0u);
  // Each target pixel maps back by halving its coordinates: (5, 3) comes from source pixel (2, 1),
  // at byte 1 * 12 + 3 * 2 = 18.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(memcmp(dc.At(x + 2, y + 3), &pic[(y / 2) * ws.stride + 3 * (x / 2)], 3), 0) << x << "," << y;
  // A part of a stretched surface is copied whole.
  dc.puts = 0;
  WipeSurfaceDrawRect(&dc, &ws, DispRect{0, 0, 1, 1});
  EXPECT_EQ(dc.puts, 1);
  // Going back to the captured size must clear the stretched flag, not just change the display
  // size.
  WipeSurfaceResize(&dc, &ws, 3, 2);
  EXPECT_EQ(ws.flags & kWipeStretched, 0u);
  WipeSurfaceResize(&dc, &ws, 0, 2);  // refused
  EXPECT_EQ(ws.displayWidth, 3u);
  WipeSurfaceDestroy(&ws);
}

// Each lock result goes back to its own unlock, because the unlock decides from it whether there
// is anything to release. Two locks are held, b drops one, the timeout drops none, and only a
// frees the mutex.
TEST(WipeSurfaceTest, LockIsRecursive) {
  WipeSurface ws;
  ASSERT_EQ(WipeSurfaceCreate(nullptr, 0, 0, 2, 2, 24, &ws), 1);
  const uint32_t a = WipeSurfaceLock(&ws);
  const uint32_t b = WipeSurfaceLock(&ws);
  EXPECT_EQ(a, plat::kWaitDone);
  EXPECT_EQ(b, plat::kWaitDone);
  EXPECT_EQ(WipeSurfaceIsShown(&ws), 0u);  // takes it once more
  WipeSurfaceUnlock(&ws, b);
  WipeSurfaceUnlock(&ws, plat::kWaitTimeout);  // a timed-out wait releases nothing
  EXPECT_TRUE(ws.mutex->OwnedByCaller());
  WipeSurfaceUnlock(&ws, a);
  EXPECT_FALSE(ws.mutex->OwnedByCaller());
  WipeSurfaceDestroy(&ws);
}

TEST(WipeSurfaceTest, PaintsIntoTheWindowShadowWithoutADc) {
  plat::Window* w = nullptr;
  // A fatal assertion inside a helper returns from the helper alone; this wrapper also stops the
  // test, so w is not used after a failed creation.
  ASSERT_NO_FATAL_FAILURE(testsup::HeadlessWindowCreate(12, 8, &w));
  {
    WipeSurface ws;
    ASSERT_EQ(WipeSurfaceCreate(w, 1, 2, 4, 3, 24, &ws), 1);
    ASSERT_NE(ws.target, nullptr);
    const std::vector<uint8_t> pic = Picture(ws, 5);
    EXPECT_EQ(WipeSurfacePaint(nullptr, &ws), 0);  // not shown
    WipeSurfaceCapture(&ws, pic.data(), nullptr, 0);
    EXPECT_EQ(WipeSurfacePaint(nullptr, &ws), 1);
    uint8_t px[3];
    // Reads the single screen pixel (4, 4), which is surface pixel (3, 2) moved by the position
    // (1, 2). Its source is 9 bytes into the third row.
    ASSERT_TRUE(plat::PresentScreenRead(w, {1 + 3, 2 + 2, 1, 1}, px, 3));
    EXPECT_EQ(memcmp(px, &pic[2 * ws.stride + 9], 3), 0);
    WipeSurfaceDestroy(&ws);
  }
  // The surface made for this window is already destroyed at the end of the block above; then the
  // window goes, and the backend last.
  w->Destroy();
  plat::BackendShutdown();
}

// The random dissolve exactly as its rule reads: walk the grid for the r-th cell still 0.
std::vector<uint8_t> LiteralDissolve(uint32_t n) {
  std::vector<uint8_t> cells(n, 0);
  // k is the number of cells per level, rounded up so that there are at most 256 levels and i fits
  // in a byte. For 4800 cells k is 19 and levels is 252, so 251 is the highest value. n must not
  // be zero, or the division fails.
  const uint32_t k = (n + 255) / 256, levels = n / k;
  uint32_t zeros = n;
  for (uint32_t i = 1; i < levels; ++i)
    for (uint32_t j = 0; j < k; ++j) {
      // One random number is drawn per filled cell, so both sides must draw in the same order to
      // agree. zeros never reaches 0 here, as at least k cells are left over.
      uint32_t r = static_cast<uint32_t>(RandomNext()) % zeros;
      for (uint32_t c = 0; c < n; ++c) {
        if (cells[c]) continue;
        // Only cells still 0 count r down; the one met when r is 0 gets the level.
        if (r-- == 0) {
          cells[c] = static_cast<uint8_t>(i);
          break;
        }
      }
      --zeros;
    }
  return cells;
}

// Copies the cells out and releases the block directly rather than through WipePatternUnlock,
// which refreshes p.highest, so that reading leaves the pattern as it was. The pattern must hold a
// block, as the lock result is used unchecked.
std::vector<uint8_t> Cells(WipePattern& p) {
  const uint8_t* c = WipePatternLock(&p);
  std::vector<uint8_t> out(c, c + p.count);
  plat::MemUnlock(p.block);
  return out;
}

TEST(WipePatternTest, RandomDissolveFollowsItsRule) {
  // Expected figures per size. For 80 x 60, levels 1 to 251 get 19 cells each, 4769 in all, which
  // leaves 31 at zero.
  struct Case {
    uint32_t w, h, highest, perLevel, zeros;
  } cases[] = {{80, 60, 251, 19, 31},
               {8, 8, 63, 1, 1},
               {7, 3, 20, 1, 1},
               {300, 1, 149, 2, 2},
               {800, 600, 255, 1875, 1875}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    RandomSeedSet(12345);
    WipePattern p;
    ASSERT_EQ(WipePatternRandom(&p, c.w, c.h), 1);
    EXPECT_EQ(p.highest, c.highest);
    EXPECT_EQ(p.count, c.w * c.h);
    const std::vector<uint8_t> cells = Cells(p);
    std::vector<uint32_t> hist(256, 0);
    for (uint8_t v : cells) ++hist[v];
    EXPECT_EQ(hist[0], c.zeros);
    // Together with the zeros these counts add up to every cell, so no value above highest can
    // occur.
    for (uint32_t l = 1; l <= c.highest; ++l) EXPECT_EQ(hist[l], c.perLevel) << l;
    // Back to the same seed, so that the literal walk draws the numbers the pattern was built
    // from.
    RandomSeedSet(12345);
    if (c.w * c.h <= 5000) {  // the walk is quadratic
      EXPECT_EQ(cells, LiteralDissolve(c.w * c.h));
    }
    WipePatternFree(&p);
    EXPECT_EQ(p.block, 0u);
  }
}

TEST(WipePatternTest, MakeFromBitmapLockAndFree) {
  // Taken before any pattern exists and compared at the end, so a block leaked by any step in
  // between shows up.
  const size_t blocks = plat::MemBlockCount();
  WipePattern p;
  EXPECT_EQ(WipePatternMake(&p, 0, 4), 0);
  // The product is 2^32, which wraps to 0 in 32 bits, so the size has to be refused rather than
  // multiplied blindly.
  EXPECT_EQ(WipePatternMake(&p, 0x10000, 0x10000), 0);
  ASSERT_EQ(WipePatternMake(&p, 3, 2), 1);
  EXPECT_EQ(p.highest, 0u);
  EXPECT_EQ(Cells(p), std::vector<uint8_t>(6, 0));
  uint8_t* c = WipePatternLock(&p);
  ASSERT_NE(c, nullptr);
  // The larger value is written first, so the 77 expected after the unlock must be the maximum
  // over the cells and not the last one written.
  c[4] = 77;
  c[1] = 9;
  WipePatternUnlock(&p);
  EXPECT_EQ(p.highest, 77u);
  EXPECT_EQ(plat::MemLockCount(p.block), 0);

  BitmapImage im;
  ASSERT_EQ(BitmapCreate(0, 8, 3, 2, nullptr, 0, &im), 1);
  uint8_t* px = BitmapLock(&im);
  const uint8_t rows[2][3] = {{5, 200, 1}, {0, 17, 3}};
  // Bitmap rows are copied by stride because they may be padded, while the pattern compared below
  // holds its six cells without gaps.
  for (int y = 0; y < 2; ++y) memcpy(px + y * im.stride, rows[y], 3);
  BitmapUnlock(&im);
  // p still holds its earlier block here; the final block count only matches if that one is freed
  // as well.
  ASSERT_EQ(WipePatternFromBitmap(&p, &im), 1);
  EXPECT_EQ(p.highest, 200u);
  EXPECT_EQ(p.width, 3u);
  EXPECT_EQ(Cells(p), (std::vector<uint8_t>{5, 200, 1, 0, 17, 3}));
  EXPECT_EQ(im.pixels, nullptr);  // the picture is left unlocked as it was
  BitmapFree(&im);
  ASSERT_EQ(BitmapCreate(0, 24, 3, 2, nullptr, 0, &im), 1);
  // Only the 8-bit picture is accepted as a pattern in this test; the same size at 24 bits is
  // refused.
  EXPECT_EQ(WipePatternFromBitmap(&p, &im), 0);
  BitmapFree(&im);

  WipePatternFree(&p);
  WipePatternFree(&p);  // twice is harmless
  EXPECT_EQ(WipePatternLock(&p), nullptr);
  EXPECT_EQ(plat::MemBlockCount(), blocks);
}

TEST(WipePatternTest, TableStartsWithItsPatterns) {
  const size_t blocks = plat::MemBlockCount();
  WipePatternTable table;
  ASSERT_EQ(WipePatternTableCreate(&table), 1);
  EXPECT_EQ(table.defaultPattern.width, 80u);
  // The same size and highest level as the 80 x 60 case of the random dissolve, whereas the second
  // pattern has as many cells but all of them at 0.
  EXPECT_EQ(table.defaultPattern.highest, 251u);
  EXPECT_EQ(table.second.count, 4800u);
  EXPECT_EQ(table.second.highest, 0u);
  // 64 cells with highest 63 match the 8 x 8 dissolve, where each level from 1 to 63 has one cell.
  for (const WipePattern& u : table.user) {
    EXPECT_EQ(u.count, 64u);
    EXPECT_EQ(u.highest, 63u);
  }
  WipePatternTableFree(&table);
  EXPECT_EQ(plat::MemBlockCount(), blocks);
}

}  // namespace
}  // namespace zek
