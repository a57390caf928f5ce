// A full 800 × 600 stage composed by SurfaceUpdate (an opaque background, four masked sprites, a
// message-window group with a blend-mode-4 backdrop, text through a mask and its shadow), beside pixman
// compositing the same layers from the same pixels into an r8g8b8 picture of the same layout, and beside
// the physical floor, a memcpy of the frame.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "compose_stage.h"
#include "graphics/bitmap.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"

namespace {

using namespace zek;
using kestbench::kH;
using kestbench::kSprH;
using kestbench::kSprites;
using kestbench::kSprW;
using kestbench::kText;
using kestbench::kW;
using kestbench::kWindow;
using kestbench::Stage;

// The same layers for pixman: the same pixel buffers wrapped as pixman pictures.
struct PixmanStage {
  Stage& st;
  pixman_image_t* dst;
  pixman_image_t* bg;
  pixman_image_t* spr[kSprites];
  pixman_image_t* sprMask[kSprites];
  pixman_image_t* textMask;
  pixman_image_t* backdrop;
  pixman_image_t* white;
  pixman_image_t* black;
  std::vector<uint8_t> out;

  static pixman_image_t* Wrap(pixman_format_code_t f, int w, int h, uint8_t* p, int stride) {
    return pixman_image_create_bits(f, w, h, reinterpret_cast<uint32_t*>(p), stride);
  }
  static pixman_image_t* Solid(uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
    const pixman_color_t c{r, g, b, a};
    return pixman_image_create_solid_fill(&c);
  }
  explicit PixmanStage(Stage& s) : st(s), out(s.surface.pixelSize) {
    dst = Wrap(PIXMAN_r8g8b8, kW, kH, out.data(), s.surface.stride);
    bg = Wrap(PIXMAN_r8g8b8, kW, kH, BitmapLock(&s.background), s.background.stride);
    for (int i = 0; i < kSprites; ++i) {
      spr[i] = Wrap(PIXMAN_r8g8b8, kSprW, kSprH, BitmapLock(&s.sprite[i]), s.sprite[i].stride);
      sprMask[i] =
          Wrap(PIXMAN_a8, kSprW, kSprH, MaskLock(&s.spriteMask[i]), static_cast<int>(s.spriteMask[i].pitch));
    }
    textMask = Wrap(PIXMAN_a8, kText.Width(), kText.Height(), MaskLock(&s.textMask),
                    static_cast<int>(s.textMask.pitch));
    // pixman has no saturating subtract: the backdrop darkens through OVER of translucent black.
    backdrop = Solid(0, 0, 0, 0x6060);
    white = Solid(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF);
    black = Solid(0, 0, 0, 0xFFFF);
  }
  ~PixmanStage() {
    for (pixman_image_t* i : {dst, bg, textMask, backdrop, white, black}) pixman_image_unref(i);
    for (int i = 0; i < kSprites; ++i) {
      pixman_image_unref(spr[i]);
      pixman_image_unref(sprMask[i]);
      BitmapUnlock(&st.sprite[i]);
      MaskUnlock(&st.spriteMask[i]);
    }
    BitmapUnlock(&st.background);
    MaskUnlock(&st.textMask);
  }
  void Compose() {
    pixman_image_composite32(PIXMAN_OP_SRC, bg, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
    for (int i = 0; i < kSprites; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, spr[i], sprMask[i], dst, 0, 0, 0, 0, st.spr[i].rect.left,
                               st.spr[i].rect.top, std::min(kSprW, kW - st.spr[i].rect.left), kSprH);
    pixman_image_composite32(PIXMAN_OP_OVER, backdrop, nullptr, dst, 0, 0, 0, 0, kWindow.left, kWindow.top,
                             kWindow.Width(), kWindow.Height());
    pixman_image_composite32(PIXMAN_OP_OVER, black, textMask, dst, 0, 0, 0, 0, kText.left + 2, kText.top + 2,
                             kText.Width() - 2, kText.Height() - 2);
    pixman_image_composite32(PIXMAN_OP_OVER, white, textMask, dst, 0, 0, 0, 0, kText.left, kText.top,
                             kText.Width(), kText.Height());
  }
};

Stage& TheStage() {
  static Stage s;
  return s;
}

void BM_ComposeStage(benchmark::State& state) {
  Stage& s = TheStage();
  for (auto _ : state) {
    s.Compose();
    benchmark::DoNotOptimize(s.surface.pixels[0]);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_ComposeStage)->Unit(benchmark::kMillisecond);

void BM_PixmanStage(benchmark::State& state) {
  PixmanStage p(TheStage());
  for (auto _ : state) {
    p.Compose();
    benchmark::DoNotOptimize(p.out[0]);
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_PixmanStage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!kestbench::ReportRun(&argc, argv)) return 1;
  Stage& s = TheStage();
  PixmanStage p(s);
  const double ours = kestbench::MedianTime<std::milli>(101, [&] { s.Compose(); });
  const double peer = kestbench::MedianTime<std::milli>(101, [&] { p.Compose(); });
  // The physical floor: one copy of the 1.44 MB frame, between buffers of the stage's size.
  std::vector<uint8_t> from(s.surface.pixelSize, 1), to(s.surface.pixelSize);
  const double copy = kestbench::MedianTime<std::milli>(101, [&] {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  });
  std::printf("compose_stage_800x600 %.3f ms, pixman %.3f ms, memcpy of the frame %.3f ms\n", ours, peer,
              copy);
  kestbench::RatioPrint("compose_stage_800x600", ours, peer);
  kestbench::RatioPrint("compose_stage_vs_memcpy", ours, copy);
  return 0;
}
