// One step of an 800 × 600 cross-fade (the mix of the old and new pictures into the hidden page, then
// the flip that composes and presents the area), and its parts: the mix alone, the flip alone, and the
// flattening of a masked body-sized sprite into a fade picture.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "graphics/bitmap.h"
#include "graphics/cross_fade.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"

namespace {

using namespace zek;

constexpr int kW = 800, kH = 600;

// Fills a fade picture with colours and an alpha plane like flattened bodies: opaque inside an ellipse,
// a soft edge, transparent outside; the old and new ellipses overlap but differ.
void FillFade(FadePicture& p, double cx, double cy, std::mt19937& rng) {
  uint8_t* c = BitmapLock(&p.colour);
  uint8_t* a = MaskLock(&p.alpha);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* d = c + static_cast<size_t>(y) * p.colour.stride + 3 * x;
      d[0] = static_cast<uint8_t>(x * 7 + rng() % 16);
      d[1] = static_cast<uint8_t>(y * 3 + rng() % 16);
      d[2] = static_cast<uint8_t>(x + y);
      const double dx = (x - cx) / 260.0, dy = (y - cy) / 290.0;
      const double v = (1.0 - (dx * dx + dy * dy)) * 12.0;
      a[static_cast<size_t>(y) * p.alpha.pitch + x] = static_cast<uint8_t>(v <= 0   ? 0
                                                                           : v >= 1 ? 255
                                                                                    : v * 255);
    }
  MaskUnlock(&p.alpha);
  BitmapUnlock(&p.colour);
  p.flags |= kFadeHasContent;
}

struct Stage {
  ScreenSurface surface;
  DispObj anchors[8];
  DispObj bg;
  CrossFade cf;
  Stage() {
    BlendTablesInit();
    DodgeTableInit();
    LumaTablesInit();
    SurfaceCreate(nullptr, 0x80000000u | 0x336699u, 24, 0, 0, kW, kH, nullptr, 0, &surface);
    DispAnchorInit(anchors, 8);
    DispFillInit(&bg, 0x336699u, 0, 0, kW, kH, 24);
    DispObjInsertBefore(0, &surface, anchors, &anchors[2], &bg);
    CrossFadeCreate(0, 0, kW, kH, &cf, &surface, &anchors[7]);
    std::mt19937 rng(7);
    FillFade(cf.oldPicture, 300, 300, rng);
    FillFade(cf.newPicture, 480, 320, rng);
    CrossFadeMix(0, &cf);
    CrossFadeFlip(1, nullptr, anchors, &cf);
  }
  ~Stage() {
    CrossFadeFree(&cf);
    SurfaceDestroy(&surface);
  }
};

void BM_CrossFadeStep(benchmark::State& state) {
  Stage st;
  int level = 1;
  for (auto _ : state) {
    CrossFadeMix(level, &st.cf);
    CrossFadeFlip(1, nullptr, st.anchors, &st.cf);
    level = level % 254 + 1;
  }
  benchmark::DoNotOptimize(st.surface.pixels[0]);
}
BENCHMARK(BM_CrossFadeStep)->Unit(benchmark::kMillisecond);

void BM_CrossFadeMix(benchmark::State& state) {
  Stage st;
  int level = 1;
  for (auto _ : state) {
    CrossFadeMix(level, &st.cf);
    level = level % 254 + 1;
  }
  benchmark::DoNotOptimize(st.cf.page[0].alpha.memory);
}
BENCHMARK(BM_CrossFadeMix)->Unit(benchmark::kMillisecond);

void BM_CrossFadeFlip(benchmark::State& state) {
  Stage st;
  CrossFadeMix(128, &st.cf);
  CrossFadeFlip(1, nullptr, st.anchors, &st.cf);
  CrossFadeMix(129, &st.cf);
  for (auto _ : state) CrossFadeFlip(1, nullptr, st.anchors, &st.cf);
  benchmark::DoNotOptimize(st.surface.pixels[0]);
}
BENCHMARK(BM_CrossFadeFlip)->Unit(benchmark::kMillisecond);

// A 280 × 520 body with a soft-edged mask flattened over a picture that already holds one.
void BM_CrossFadeDrawBody(benchmark::State& state) {
  BlendTablesInit();
  constexpr int kBw = 280, kBh = 520;
  BitmapImage pic;
  MaskData mask;
  BitmapCreate(0, 24, kBw, kBh, nullptr, 0, &pic);
  MaskCreate(&mask, kBw, kBh, 0);
  std::mt19937 rng(3);
  uint8_t* p = BitmapLock(&pic);
  for (uint32_t i = 0; i < pic.pixelBytes; ++i) p[i] = static_cast<uint8_t>(rng());
  BitmapUnlock(&pic);
  uint8_t* m = MaskLock(&mask);
  for (int y = 0; y < kBh; ++y)
    for (int x = 0; x < kBw; ++x) {
      const double dx = (x - kBw / 2.0) / (kBw / 2.0), dy = (y - kBh / 2.0) / (kBh / 2.0);
      const double v = (1.0 - (dx * dx + dy * dy)) * 12.0;
      m[static_cast<size_t>(y) * mask.pitch + x] = static_cast<uint8_t>(v <= 0 ? 0 : v >= 1 ? 255 : v * 255);
    }
  MaskUnlock(&mask);
  DispObj body;
  DispSprtInit(&body, kDispHidden, 260, 80, kBw, kBh, &pic, 0, 0, &mask, 0, 0);
  FadePicture f;
  FadePictureCreate(kW, kH, &f);
  FillFade(f, 400, 300, rng);
  const DispRect area{0, 0, kW, kH};
  for (auto _ : state) benchmark::DoNotOptimize(CrossFadeDraw(&area, &f, &body));
  FadePictureFree(&f);
  MaskFree(&mask);
  BitmapFree(&pic);
}
BENCHMARK(BM_CrossFadeDrawBody)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
