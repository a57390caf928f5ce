// The screen surface: creation and fills, the recursive lock and its time-outs, holding the screen,
// painting into the window's shadow buffer, and the lock order of the window's paint.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"
#include "platform/clock.h"
#include "platform/present.h"
#include "platform/window.h"
#include "support/headless_window.h"
#include "support/lock_holder.h"
#include "support/pixel_tables.h"
#include "support/step_clock.h"

namespace zek {
namespace {

// Stands in for a window. It keeps the rectangle of each Put in rects and the first pixel of the
// latest one in first, so a test can count presentations, see where they landed and check a
// colour.
class CountTarget : public SurfaceTarget {
 public:
  // Turns origin and size into edges: a put of 8 × 6 at (3, 4) is stored as {3, 4, 11, 10}.
  void Put(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bgr, int32_t stride) override {
    rects.push_back(DispRect{x, y, x + w, y + h});
    first.assign(bgr, bgr + 3);
  }
  std::vector<DispRect> rects;
  std::vector<uint8_t> first;
};

using ForeignHolder = locktest::SurfaceLockHolder;

// The lock is recursive, so a try on the test's own thread would succeed even while that thread
// holds it. A new thread with a zero wait tells whether the lock is really free. That thread gives
// back what it took, because ownership belongs to a thread, and the join comes before r is read.
bool OtherThreadGets(ScreenSurface* s) {
  uint32_t r = 0;
  std::thread([&] {
    r = SurfaceLockWait(s, 0);
    if (r == plat::kWaitDone) SurfaceUnlock(s);
  }).join();
  return r == plat::kWaitDone;
}

class SurfaceTest : public ::testing::Test {
 protected:
  void SetUp() override { testsup::PixelTablesInit(); }
};

TEST_F(SurfaceTest, CreateTakesAbsoluteSizesAndFillsByDepth) {
  ScreenSurface a, b;
  ASSERT_TRUE(SurfaceCreate(nullptr, 0x80123456u, 24, 0, 0, 5, -480, nullptr, 0, &a));
  ASSERT_TRUE(SurfaceCreate(nullptr, 0x80123456u, 24, 0, 0, -5, 480, nullptr, 0, &b));
  EXPECT_EQ(a.height, 480);
  EXPECT_EQ(a.width, 5);
  // Five pixels of 3 bytes make 15 bytes, rounded up to a multiple of four.
  EXPECT_EQ(a.stride, 16);
  EXPECT_EQ(a.image.header.height, -480);
  EXPECT_EQ(a.image.pixels, a.pixels);
  EXPECT_EQ(a.pixelSize, b.pixelSize);
  EXPECT_EQ(a.displayWidth, 5);
  const uint8_t want[] = {0x56, 0x34, 0x12};
  // Offset 12 is the fifth and last pixel of the last row, so the far corner of the fill is
  // checked. The colour 0x123456 lies in memory low byte first: blue 0x56, green 0x34, red 0x12.
  EXPECT_EQ(memcmp(a.pixels + 479 * a.stride + 12, want, 3), 0);
  EXPECT_EQ(a.pixels[15], 0);  // row padding is not a pixel
  SurfaceDestroy(&a);
  SurfaceDestroy(&b);

  ScreenSurface c;
  ASSERT_TRUE(SurfaceCreate(nullptr, 0x80000007u, 8, 0, 0, 3, 2, nullptr, 0, &c));
  EXPECT_EQ(c.paletteCount, 224);
  // Three one-byte pixels take a stride of 4, so index 6 is column 2 of row 1, again the last
  // pixel.
  EXPECT_EQ(c.pixels[4 + 2], 7);
  SurfaceDestroy(&c);
  EXPECT_EQ(SurfaceCreate(nullptr, 0, 24, 0, 0, 0, 10, nullptr, 0, &c), nullptr);
  EXPECT_EQ(SurfaceCreate(nullptr, 0, 12, 0, 0, 4, 4, nullptr, 0, &c), nullptr);
}

TEST_F(SurfaceTest, LockIsRecursiveAndFreeOnlyAfterEveryRelease) {
  ScreenSurface s;
  ASSERT_TRUE(SurfaceCreate(nullptr, 0, 24, 0, 0, 4, 4, nullptr, 0, &s));
  // The same thread takes the lock twice here, so the first SurfaceUnlock below still leaves it
  // taken and the second one frees it.
  EXPECT_EQ(SurfaceLock(&s), plat::kWaitDone);
  EXPECT_EQ(SurfaceLockWait(&s, 0), plat::kWaitDone);  // at once, by the holder
  EXPECT_FALSE(OtherThreadGets(&s));
  SurfaceUnlockIf(&s, plat::kWaitTimeout);  // a timed-out wait releases nothing
  SurfaceUnlock(&s);
  EXPECT_FALSE(OtherThreadGets(&s));
  SurfaceUnlock(&s);
  EXPECT_TRUE(OtherThreadGets(&s));
  SurfaceUnlock(&s);  // not owned: harmless
  EXPECT_TRUE(OtherThreadGets(&s));

  ForeignHolder holder(&s);
  EXPECT_EQ(SurfaceLockWait(&s, 5), plat::kWaitTimeout);
  holder.Release();
  EXPECT_EQ(SurfaceLockWait(&s, 1000), plat::kWaitDone);
  SurfaceUnlock(&s);
  SurfaceDestroy(&s);
  EXPECT_EQ(SurfaceLock(&s), plat::kWaitDone);  // no lock any more: nothing to wait for
}

TEST_F(SurfaceTest, HoldSetsBothBitsAndReleaseRecomposesAndPaintsOnce) {
  ScreenSurface s;
  ASSERT_TRUE(SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, 6, 4, nullptr, 0, &s));
  CountTarget t;
  s.target = &t;
  DispObj anchors[3], fill;
  DispAnchorInit(anchors, 3);
  DispFillInit(&fill, 0x0000AA, 0, 0, 6, 4, 24);
  DispObjInsertBefore(0, &s, nullptr, &anchors[1], &fill);

  // SurfaceHold returns the state from before the call, which is why the four calls in this test
  // give 0, 3, 0 and 1. Asking for 2 sets the lower bit as well, so the state becomes 3.
  EXPECT_EQ(SurfaceHold(nullptr, 1, 2, &s, anchors), 0u);
  EXPECT_EQ(s.state, 3u);
  DispObjShow(1, &fill, 1, &s, anchors);  // held: neither composed nor presented
  EXPECT_EQ(s.pixels[0], 0);
  EXPECT_TRUE(t.rects.empty());
  EXPECT_EQ(SurfacePaint(nullptr, &s), 1);  // suppressed, still 1
  EXPECT_TRUE(t.rects.empty());

  // The fill was made visible while the screen was held, so its blue 0xAA reaches the pixels only
  // now, with one put for the whole 6 × 4 surface.
  EXPECT_EQ(SurfaceHold(&t, 0, 3, &s, anchors), 3u);
  EXPECT_EQ(s.state, 0u);
  EXPECT_EQ(s.pixels[0], 0xAA);
  ASSERT_EQ(t.rects.size(), 1u);
  EXPECT_EQ(t.rects[0].right, 6);

  EXPECT_EQ(SurfaceHold(nullptr, 1, 1, &s, anchors), 0u);
  EXPECT_EQ(s.state, 1u);
  // This release names no target and asks for nothing, so the count of puts stays at one.
  EXPECT_EQ(SurfaceHold(nullptr, 0, 0, &s, anchors), 1u);
  EXPECT_EQ(t.rects.size(), 1u);
  SurfaceDestroy(&s);
}

TEST_F(SurfaceTest, LinkChangesFailWhenTheLockTimesOut) {
  ScreenSurface s;
  ASSERT_TRUE(SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, 6, 4, nullptr, 0, &s));
  // With no waiting time the linking calls fail at once while another thread has the lock, instead
  // of stalling the test.
  s.lockWaitMs = 0;
  DispObj anchors[3], a, b, group, groupAnchors[2];
  DispAnchorInit(anchors, 3);
  DispFillInit(&a, 0x112233, 0, 0, 6, 4, 24);
  DispFillInit(&b, 0x445566, 0, 0, 2, 2, 24);
  DispGroupInit(&group, 0, 2, groupAnchors);
  ASSERT_TRUE(DispObjInsertBefore(0, &s, anchors, &anchors[1], &a));
  {
    ForeignHolder holder(&s);
    EXPECT_EQ(DispObjInsertBefore(1, &s, anchors, &anchors[2], &b), nullptr);
    EXPECT_FALSE(DispObjIsLinked(&b));
    EXPECT_EQ(DispObjUnlink(1, &s, anchors, &a), nullptr);
    EXPECT_TRUE(DispObjIsLinked(&a));
    // A failed call must leave the chain as it was: a is still the first anchor's neighbour and b
    // is still unlinked. The group call reports the failure as -1, the other two as a null
    // pointer.
    EXPECT_EQ(anchors[0].next, &a);
    EXPECT_EQ(DispGroupAdd(1, &s, anchors, &group, 1, &b), -1);
    EXPECT_FALSE(DispObjIsLinked(&b));
    // Composition goes on without the lock, as every caller expects.
    EXPECT_EQ(SurfaceUpdate(0, &s, nullptr, anchors), 1);
    // The object a was inserted without drawing, so this update is the first to compose it; 0x33
    // is the blue byte of 0x112233.
    EXPECT_EQ(s.pixels[0], 0x33);
  }
  EXPECT_TRUE(DispObjInsertBefore(1, &s, anchors, &anchors[2], &b));
  // The holder went out of scope, so the insert succeeds and draws. b is linked behind a and is
  // composed over it, which gives 0x66 in the corner both cover.
  EXPECT_EQ(s.pixels[0], 0x66);
  SurfaceDestroy(&s);
}

TEST_F(SurfaceTest, PaintsIntoTheWindowShadowAndKeepsTheLastFrameWhileHeld) {
  plat::Window* w = nullptr;
  // A fatal assertion inside the helper leaves only the helper, so the macro is needed to stop the
  // test before w is used.
  ASSERT_NO_FATAL_FAILURE(testsup::HeadlessWindowCreate(20, 12, &w));
  {
    ScreenSurface s;
    ASSERT_TRUE(SurfaceCreate(w, 0xC0000000u, 24, 2, 1, 16, 10, nullptr, 0, &s));
    EXPECT_TRUE(s.keepTarget);
    ASSERT_NE(s.target, nullptr);
    DispObj anchors[3], fill;
    DispAnchorInit(anchors, 3);
    DispFillInit(&fill, 0x00C080, 0, 0, 16, 10, 24);
    DispObjInsertBefore(1, &s, anchors, &anchors[1], &fill);
    uint8_t px[3];
    // Window coordinates are the surface's position (2, 1) plus the pixel, so this reads the
    // surface's bottom-right pixel (15, 9).
    ASSERT_TRUE(plat::PresentScreenRead(w, {2 + 15, 1 + 9, 1, 1}, px, 3));
    EXPECT_EQ(px[0], 0x80);
    EXPECT_EQ(px[1], 0xC0);

    // Frozen: the list changes, the window keeps showing the last frame, also on a repaint.
    SurfaceHold(nullptr, 1, 3, &s, anchors);
    DispFillColorSet(1, &fill, 0x000001, &s, anchors);
    EXPECT_EQ(SurfacePaint(nullptr, &s), 1);
    ASSERT_TRUE(plat::PresentScreenRead(w, {5, 5, 1, 1}, px, 3));
    EXPECT_EQ(px[0], 0x80);
    SurfaceHold(nullptr, 0, 1, &s, anchors);
    EXPECT_EQ(SurfaceWindowPaint(&s, nullptr, nullptr), 1);
    ASSERT_TRUE(plat::PresentScreenRead(w, {5, 5, 1, 1}, px, 3));
    EXPECT_EQ(px[0], 0x80);  // painted, but the surface was never recomposed while frozen
    SurfaceUpdate(1, &s, nullptr, anchors);
    ASSERT_TRUE(plat::PresentScreenRead(w, {5, 5, 1, 1}, px, 3));
    EXPECT_EQ(px[0], 0x01);

    // An 8-bit picture blitted straight to the window, clipped to the picture.
    BitmapImage im;
    PaletteEntry pal[256] = {};
    pal[3] = PaletteEntry{9, 8, 7, 0};
    ASSERT_TRUE(BitmapCreate(kBitmapFill | 3, 8, 4, 2, pal, 256, &im));
    // The source starts at column 2 of a picture 4 wide, so of the 10 columns asked for two are
    // copied. They land on window columns 2 and 3, and column 4 keeps the surface's colour.
    SurfaceImageBlit(nullptr, &s, 0, 0, 10, 10, 2, 1, &im);
    ASSERT_TRUE(plat::PresentScreenRead(w, {2, 1, 1, 1}, px, 3));
    EXPECT_EQ(px[0], 9);
    EXPECT_EQ(px[2], 7);
    ASSERT_TRUE(plat::PresentScreenRead(w, {4, 1, 1, 1}, px, 3));
    EXPECT_EQ(px[0], 0x01);  // only two columns were left in the picture
    BitmapFree(&im);

    // Moving the surface shows it at its new place and erases where it was.
    SurfacePosSet(1, &s, 4, 2);
    ASSERT_TRUE(plat::PresentScreenRead(w, {2, 1, 1, 1}, px, 3));
    EXPECT_EQ(px[0], 0);
    ASSERT_TRUE(plat::PresentScreenRead(w, {4, 2, 1, 1}, px, 3));
    EXPECT_EQ(px[0], 0x01);
    // The surface presents into the window, so it is destroyed before the window is.
    SurfaceDestroy(&s);
  }
  w->Destroy();
  plat::BackendShutdown();
}

// A clock whose sleeps run a test's callback on the sleeping thread.
using CallbackClock = testsup::StepClock;

TEST_F(SurfaceTest, WindowPaintTakesTheScreenMutexFirstAndWaitsForTheSurface) {
  ScreenSurface s;
  ASSERT_TRUE(SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, 4, 4, nullptr, 0, &s));
  CountTarget t;
  s.target = &t;
  plat::Mutex screen;
  CallbackClock clock;
  plat::Clock::Install(&clock);
  {
    // The painter sleeps between tries for the surface, holding the screen mutex; at its first sleep
    // the drawing thread lets go.
    ForeignHolder holder(&s);
    int sleeps = 0;
    bool screenHeld = false;
    // The callback runs inside the painter's sleep, on the painting thread. That makes
    // OwnedByCaller answer for the painter, and the release lets its next try succeed, so exactly
    // one sleep is expected.
    clock.onSleep = [&](uint32_t, uint32_t) {
      if (++sleeps == 1) {
        screenHeld = screen.OwnedByCaller();
        holder.Release();
      }
    };
    EXPECT_EQ(SurfaceWindowPaint(&s, &screen, nullptr), 1);
    EXPECT_EQ(sleeps, 1);
    EXPECT_TRUE(screenHeld);
  }
  EXPECT_EQ(t.rects.size(), 1u);
  EXPECT_FALSE(screen.OwnedByCaller());
  {
    // Quitting: the painter gives up.
    ForeignHolder holder(&s);
    // The callback refers to sleeps, screenHeld and the first holder, which ended with the block
    // above, so it is removed before the clock can call it again.
    clock.onSleep = nullptr;
    EXPECT_EQ(SurfaceWindowPaint(&s, &screen, [] { return true; }), 0);
  }
  // The clock is a local of this test and must be uninstalled before it goes out of scope.
  plat::Clock::Install(nullptr);
  SurfaceDestroy(&s);
}

TEST_F(SurfaceTest, PositionAndDisplaySizeRepaintTheWhole) {
  ScreenSurface s;
  ASSERT_TRUE(SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, 8, 6, nullptr, 0, &s));
  CountTarget t;
  s.target = &t;
  SurfacePosSet(1, &s, 0, 0);  // unchanged: nothing
  EXPECT_TRUE(t.rects.empty());
  SurfacePosSet(1, &s, 3, 4);
  ASSERT_EQ(t.rects.size(), 1u);
  EXPECT_EQ(t.rects[0].left, 3);
  EXPECT_EQ(t.rects[0].bottom, 10);
  // The edges follow from the position (3, 4) and the new size: 3 + 16 = 19 and 4 + 12 = 16.
  SurfaceDisplaySizeSet(1, &s, 16, 12);
  ASSERT_EQ(t.rects.size(), 2u);
  EXPECT_EQ(t.rects[1].right, 19);
  EXPECT_EQ(t.rects[1].bottom, 16);
  SurfaceClear(1, 0x0A0B0C, &s);
  ASSERT_EQ(t.rects.size(), 3u);
  EXPECT_EQ(t.first, (std::vector<uint8_t>{0x0C, 0x0B, 0x0A}));
  EXPECT_EQ(SurfacePaint(nullptr, nullptr), 0);
  s.target = nullptr;
  EXPECT_EQ(SurfacePaint(nullptr, &s), 0);  // nowhere to copy to
  SurfaceDestroy(&s);
}

TEST_F(SurfaceTest, EightBitSurfacesPresentThroughTheirPalette) {
  class Keep : public SurfaceTarget {
   public:
    void Put(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bgr, int32_t stride) override {
      // Keeps the first row, which is the whole picture for the 2 × 1 surface used here.
      px.assign(bgr, bgr + static_cast<size_t>(w) * 3);
    }
    std::vector<uint8_t> px;
  } t;
  uint8_t pal[256 * 4] = {};
  pal[4 * 5] = 1, pal[4 * 5 + 1] = 2, pal[4 * 5 + 2] = 3;
  ScreenSurface s;
  ASSERT_TRUE(SurfaceCreate(nullptr, 0x80000005u, 8, 0, 0, 2, 1, pal, 256, &s));
  s.target = &t;
  EXPECT_EQ(SurfacePaint(nullptr, &s), 1);
  EXPECT_EQ(t.px, (std::vector<uint8_t>{1, 2, 3, 1, 2, 3}));
  // Six entries are the fewest that still contain entry 5, the index the surface is filled with.
  uint8_t other[4 * 6] = {};
  other[4 * 5] = 9, other[4 * 5 + 3] = 77;  // the reserved byte is not kept
  SurfacePaletteSet(other, 6, &s);
  EXPECT_EQ(s.paletteCount, 6);
  EXPECT_EQ(s.palette[4 * 5 + 3], 0);
  SurfacePaint(nullptr, &s);
  EXPECT_EQ(t.px, (std::vector<uint8_t>{9, 0, 0, 9, 0, 0}));
  SurfaceDestroy(&s);
}

}  // namespace
}  // namespace zek
