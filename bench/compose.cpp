// A full 800 × 600 stage composed by SurfaceUpdate (an opaque background, four masked sprites, a
// message-window group with a blend-mode-4 backdrop, text through a mask and its shadow), beside pixman
// compositing the same layers from the same pixels into an r8g8b8 picture of the same layout.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "graphics/bitmap.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"

namespace {

using namespace zek;

constexpr int kW = 800, kH = 600;
constexpr int kSprites = 4;
constexpr int kSprW = 280, kSprH = 520;
constexpr DispRect kWindow{20, 400, 780, 580};
constexpr DispRect kText{40, 420, 760, 560};

void FillPicture(BitmapImage& im, std::mt19937& rng) {
  uint8_t* p = BitmapLock(&im);
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width * 3; ++x)
      p[static_cast<size_t>(y) * im.stride + x] = static_cast<uint8_t>((x * 7 + y * 3 + rng() % 16) & 0xFF);
  BitmapUnlock(&im);
}

// A sprite-like mask: opaque inside an ellipse, a soft edge, transparent outside.
void FillSpriteMask(MaskData& m) {
  uint8_t* p = MaskLock(&m);
  const double cx = m.width / 2.0, cy = m.height / 2.0;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      const double d = ((x - cx) * (x - cx)) / (cx * cx) + ((y - cy) * (y - cy)) / (cy * cy);
      const double a = std::clamp((1.0 - d) * 12.0, 0.0, 1.0);
      p[static_cast<size_t>(y) * m.pitch + x] = static_cast<uint8_t>(a * 255);
    }
  MaskUnlock(&m);
}

// A text-like mask: rows of glyph-sized blocks with anti-aliased edges, mostly empty.
void FillTextMask(MaskData& m, std::mt19937& rng) {
  uint8_t* p = MaskLock(&m);
  memset(p, 0, m.size);
  for (int line = 0; line + 24 <= m.height; line += 32)
    for (int gx = 0; gx + 22 <= m.width; gx += 24)
      for (int y = 2; y < 22; ++y)
        for (int x = 2; x < 20; ++x) {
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
      DispSprtInit(&spr[i], 0, 10 + i * 190, 60, kSprW, kSprH, &sprite[i], 0, 0, &spriteMask[i], 0, 0);
      DispObjInsertBefore(0, &surface, anchors, &anchors[5 + i], &spr[i]);
    }
    DispGroupInit(&window, 0, 16, windowAnchors);
    DispObjInsertBefore(0, &surface, anchors, &anchors[20], &window);
    DispFillInit(&backdrop, (4u << 28) | 0x606060, kWindow.left, kWindow.top, kWindow.Width(),
                 kWindow.Height(), 24);
    DispGroupAdd(0, &surface, anchors, &window, 1, &backdrop);
    MaskCreate(&textMask, kText.Width(), kText.Height(), 0);
    FillTextMask(textMask, rng);
    DispMaskColorInit(&shadow, 0x000000, kText.left + 2, kText.top + 2, kText.Width(), kText.Height(),
                      &textMask, 0, 0);
    DispGroupAdd(0, &surface, anchors, &window, 2, &shadow);
    DispMaskColorInit(&text, 0xFFFFFF, kText.left, kText.top, kText.Width(), kText.Height(), &textMask, 0, 0);
    DispGroupAdd(0, &surface, anchors, &window, 3, &text);
  }
  ~Stage() {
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
  std::printf("compose_stage_800x600 %.3f ms, pixman %.3f ms\n", ours, peer);
  kestbench::RatioPrint("compose_stage_800x600", ours, peer);
  return 0;
}
