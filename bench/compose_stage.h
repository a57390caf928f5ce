// The full 800 × 600 stage that bench/compose times and bench/transition composes beside each step: an
// opaque background, four masked sprites, a message-window group with a blend-mode-4 backdrop, text
// through a mask and its shadow.
#pragma once
#include <algorithm>
#include <cstring>
#include <random>

#include "graphics/bitmap.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"

namespace kestbench {

using namespace zek;

// Builds a scene once and redraws it on demand: Compose passes only the surface and the anchors,
// so a layer shows only if the constructor linked it in. All pixels come from one generator with a
// fixed seed, drawn in a fixed order, so each run composes the same picture; moving a fill call
// changes the pictures filled after it. The blend tables are set up before any object is made.
constexpr int kW = 800, kH = 600;
constexpr int kSprites = 4;
constexpr int kSprW = 280, kSprH = 520;
constexpr DispRect kWindow{20, 400, 780, 580};
constexpr DispRect kText{40, 420, 760, 560};

// Writes three bytes a pixel, so the picture must be 24-bit. Rows are addressed through the stride
// and the padding after the last pixel is left alone.
inline void FillPicture(BitmapImage& im, std::mt19937& rng) {
  uint8_t* p = BitmapLock(&im);
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width * 3; ++x)
      p[static_cast<size_t>(y) * im.stride + x] = static_cast<uint8_t>((x * 7 + y * 3 + rng() % 16) & 0xFF);
  BitmapUnlock(&im);
}

// A sprite-like mask: opaque inside an ellipse, a soft edge, transparent outside.
inline void FillSpriteMask(MaskData& m) {
  uint8_t* p = MaskLock(&m);
  const double cx = m.width / 2.0, cy = m.height / 2.0;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      // Squared distance from the centre measured in half-axes, so 1 lies on the ellipse. Opacity
      // stays full up to 11/12 and reaches zero at 1: a distance of 0.96 gives 0.48, stored as
      // 122.
      const double d = ((x - cx) * (x - cx)) / (cx * cx) + ((y - cy) * (y - cy)) / (cy * cy);
      const double a = std::clamp((1.0 - d) * 12.0, 0.0, 1.0);
      p[static_cast<size_t>(y) * m.pitch + x] = static_cast<uint8_t>(a * 255);
    }
  MaskUnlock(&m);
}

// A text-like mask: rows of glyph-sized blocks with anti-aliased edges, mostly empty.
inline void FillTextMask(MaskData& m, std::mt19937& rng) {
  uint8_t* p = MaskLock(&m);
  memset(p, 0, m.size);
  // A block that would cross the right or bottom edge is not started. The 720 × 140 text area gets
  // four lines of 30 blocks.
  for (int line = 0; line + 24 <= m.height; line += 32)
    for (int gx = 0; gx + 22 <= m.width; gx += 24)
      for (int y = 2; y < 22; ++y)
        for (int x = 2; x < 20; ++x) {
          // Of eight equally likely values three leave the pixel empty, three make it solid and
          // two give it random coverage, so blending meets all three cases in short, irregular
          // runs.
          const uint32_t r = rng() % 8;
          p[static_cast<size_t>(line + y) * m.pitch + gx + x] = r < 3   ? 0
                                                                : r < 6 ? 255
                                                                        : static_cast<uint8_t>(rng());
        }
  MaskUnlock(&m);
}

struct Stage {
  ScreenSurface surface;
  BitmapImage background;
  BitmapImage sprite[kSprites];
  MaskData spriteMask[kSprites];
  MaskData textMask;
  DispObj anchors[32];
  DispObj bg, spr[kSprites], window, windowAnchors[16], backdrop, shadow, text;

  Stage() {
    BlendTablesInit();
    DodgeTableInit();
    LumaTablesInit();
    BitmapCubeInit();
    std::mt19937 rng(5);
    SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, kW, kH, nullptr, 0, &surface);
    DispAnchorInit(anchors, 32);
    BitmapCreate(0, 24, kW, kH, nullptr, 0, &background);
    FillPicture(background, rng);
    DispBitmapInit(&bg, 0, 0, 0, &background);
    DispObjInsertAfter(0, &surface, anchors, &anchors[1], &bg);
    for (int i = 0; i < kSprites; ++i) {
      BitmapCreate(0, 24, kSprW, kSprH, nullptr, 0, &sprite[i]);
      FillPicture(sprite[i], rng);
      MaskCreate(&spriteMask[i], kSprW, kSprH, 0);
      FillSpriteMask(spriteMask[i]);
      // The left edges are 10, 200, 390 and 580, so neighbours overlap by 90 pixels. The last
      // sprite would end at 860, which leaves 60 of its columns to be clipped at the stage edge.
      DispSprtInit(&spr[i], 0, 10 + i * 190, 60, kSprW, kSprH, &sprite[i], 0, 0, &spriteMask[i], 0, 0);
      DispObjInsertBefore(0, &surface, anchors, &anchors[5 + i], &spr[i]);
    }
    DispGroupInit(&window, 0, 16, windowAnchors);
    DispObjInsertBefore(0, &surface, anchors, &anchors[20], &window);
    // The top four bits of the colour argument carry the blend mode and the low 24 bits the
    // colour, which makes 0x40606060 here.
    DispFillInit(&backdrop, (4u << 28) | 0x606060, kWindow.left, kWindow.top, kWindow.Width(),
                 kWindow.Height(), 24);
    DispGroupAdd(0, &surface, anchors, &window, 1, &backdrop);
    MaskCreate(&textMask, kText.Width(), kText.Height(), 0);
    FillTextMask(textMask, rng);
    // The shadow uses the same mask as the text, two pixels further right and down, so textMask
    // has to outlive both objects.
    DispMaskColorInit(&shadow, 0x000000, kText.left + 2, kText.top + 2, kText.Width(), kText.Height(),
                      &textMask, 0, 0);
    DispGroupAdd(0, &surface, anchors, &window, 2, &shadow);
    DispMaskColorInit(&text, 0xFFFFFF, kText.left, kText.top, kText.Width(), kText.Height(), &textMask, 0, 0);
    DispGroupAdd(0, &surface, anchors, &window, 3, &text);
  }
  ~Stage() {
    // The window group is released while the pictures and masks given to its children still exist;
    // the surface is destroyed last.
    DispObjRelease(&window);
    BitmapFree(&background);
    for (int i = 0; i < kSprites; ++i) {
      BitmapFree(&sprite[i]);
      MaskFree(&spriteMask[i]);
    }
    MaskFree(&textMask);
    SurfaceDestroy(&surface);
  }
  void Compose() { SurfaceUpdate(0, &surface, nullptr, anchors); }
};

}  // namespace kestbench
