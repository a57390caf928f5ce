// A composed stage (a background, two masked sprites and a tone layer) presented through a desktop
// window reads back from the renderer equal to the screen surface. Needs a display (xvfb-run).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "desktop_support.h"
#include "graphics/bitmap.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"
#include "platform/clock.h"
#include "platform/present.h"
#include "platform/window.h"

namespace zek {
namespace {

using namespace desktop_support;

TEST(DesktopComposedStage, TheWindowShowsTheComposedSurface) {
  if (!DisplayPresent()) GTEST_SKIP() << "no display (run under xvfb-run)";
  // A fatal check inside a helper only leaves the helper; this wrapper makes its failure end the
  // test as well.
  ASSERT_NO_FATAL_FAILURE(DesktopStart());
  PixelTablesInit();

  // The stage sits centred in the client area: 8 + 320 + 8 = 336 across and 6 + 240 + 6 = 252
  // down.
  constexpr int kCw = 336, kCh = 252, kW = 320, kH = 240, kX = 8, kY = 6;
  plat::Window* w = nullptr;
  ASSERT_NO_FATAL_FAILURE(ExposedWindowCreate(kCw, kCh, w));

  {
    ScreenSurface s;
    ASSERT_TRUE(SurfaceCreate(w, 0x80000000u, 24, kX, kY, kW, kH, nullptr, 0, &s));
    ASSERT_NE(s.target, nullptr);
    DispObj anchors[8], bg, spr[2], tone;
    DispAnchorInit(anchors, 8);

    BitmapImage back, pic[2];
    MaskData mask[2];
    ASSERT_TRUE(BitmapCreate(0, 24, kW, kH, nullptr, 0, &back));
    uint8_t* p = BitmapLock(&back);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        // Each pixel takes three bytes, and rows are `stride` bytes apart. Pixel (5, 3) becomes 5,
        // 3, 6, and x wraps past 255, so x = 300 stores 44. Neighbouring rows and columns differ,
        // so a shifted picture would not compare equal.
        uint8_t* q = p + static_cast<size_t>(y) * back.stride + 3 * x;
        q[0] = static_cast<uint8_t>(x), q[1] = static_cast<uint8_t>(y), q[2] = static_cast<uint8_t>(x ^ y);
      }
    BitmapUnlock(&back);
    DispBitmapInit(&bg, 0, 0, 0, &back);
    // The anchors set the drawing order: the background goes in after anchor 1, the sprites before
    // anchors 3 and 4, and the tone before anchor 6.
    DispObjInsertAfter(0, &s, anchors, &anchors[1], &bg);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(BitmapCreate(kBitmapFill | (i ? 0x20C040u : 0xE03010u), 24, 120, 150, nullptr, 0, &pic[i]));
      ASSERT_TRUE(MaskCreate(&mask[i], 120, 150, 0));
      uint8_t* m = MaskLock(&mask[i]);
      // The mask runs through the whole byte range and wraps: at (100, 100) the sum 300 becomes
      // 44.
      for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 120; ++x)
          m[static_cast<size_t>(y) * mask[i].pitch + x] = static_cast<uint8_t>((x * 2 + y) % 256);
      MaskUnlock(&mask[i]);
      // The sprites start at (30, 40) and (130, 70), so they overlap in columns 130 to 149, and
      // both reach into the toned lower half, which starts at row 120.
      DispSprtInit(&spr[i], i ? kDispMaskOnOff : 0, 30 + i * 100, 40 + i * 30, 120, 150, &pic[i], 0, 0,
                   &mask[i], 0, 0);
      DispObjInsertBefore(0, &s, anchors, &anchors[3 + i], &spr[i]);
    }
    uint8_t sepia[1024];
    // Four bytes per level, 256 levels: level 200 maps to 150, 175, 200, 0.
    for (int i = 0; i < 256; ++i) {
      sepia[4 * i] = static_cast<uint8_t>(i * 3 / 4), sepia[4 * i + 1] = static_cast<uint8_t>(i * 7 / 8);
      sepia[4 * i + 2] = static_cast<uint8_t>(i), sepia[4 * i + 3] = 0;
    }
    DispToneInit(&tone, 0, 0, kH / 2, kW, kH / 2, sepia);
    DispObjInsertBefore(0, &s, anchors, &anchors[6], &tone);

    SurfaceUpdate(1, &s, nullptr, anchors);
    plat::ShadowBuffer* b = plat::PresentBuffer(w);
    ASSERT_NE(b, nullptr);
    // The screen may be read only once no damage is pending; before that it could still show older
    // pixels.
    ASSERT_TRUE(Loop([&] { return !b->DamagePending(); }));
    std::vector<uint8_t> screen(static_cast<size_t>(kW) * kH * 3);
    ASSERT_TRUE(plat::PresentScreenRead(w, {kX, kY, kW, kH}, screen.data(), kW * 3));
    // Compares row by row, because `screen` is packed at 960 bytes a row while the surface has its
    // own stride.
    for (int y = 0; y < kH; ++y)
      ASSERT_EQ(memcmp(&screen[static_cast<size_t>(y) * kW * 3], s.pixels + static_cast<size_t>(y) * s.stride,
                       kW * 3),
                0)
          << "row " << y;

    // A redraw of one rectangle reaches the screen too.
    DispObjMove(1, &spr[0], 7, 5, &s, anchors);
    // The whole stage is compared again, so pixels left behind at the sprite's old place would
    // fail too.
    ASSERT_TRUE(Loop([&] { return !b->DamagePending(); }));
    ASSERT_TRUE(plat::PresentScreenRead(w, {kX, kY, kW, kH}, screen.data(), kW * 3));
    for (int y = 0; y < kH; ++y)
      ASSERT_EQ(memcmp(&screen[static_cast<size_t>(y) * kW * 3], s.pixels + static_cast<size_t>(y) * s.stride,
                       kW * 3),
                0)
          << "row " << y << " after the move";

    // The display objects were given pointers to these images and masks, so they are freed only
    // after the last redraw.
    BitmapFree(&back);
    for (int i = 0; i < 2; ++i) {
      BitmapFree(&pic[i]);
      MaskFree(&mask[i]);
    }
    SurfaceDestroy(&s);
  }
  // The surface was created on this window, so the inner block destroys it first; the backend
  // shuts down last.
  w->Destroy();
  plat::BackendShutdown();
}

}  // namespace
}  // namespace zek
