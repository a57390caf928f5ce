// One quake step at the stage size: the 800 x 600 stage shifted and presented to a shadow buffer of the
// window's size (aim: under 2 ms).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "graphics/stage_quake.h"
#include "graphics/surface.h"
#include "platform/present.h"

namespace {

using namespace zek;

constexpr int kW = 800, kH = 600;

class ShadowTarget : public SurfaceTarget {
 public:
  ShadowTarget() { buffer.Resize(kW, kH); }
  void Put(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bgr, int32_t stride) override {
    buffer.Blit(x, y, w, h, bgr, static_cast<size_t>(stride));
    buffer.DamageTake();
  }
  plat::ShadowBuffer buffer;
};

void BM_QuakeStep(benchmark::State& state) {
  ScreenSurface s;
  SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, kW, kH, nullptr, 0, &s);
  std::mt19937 rng(3);
  for (uint32_t i = 0; i < s.pixelSize; ++i) s.pixels[i] = static_cast<uint8_t>(rng());
  ShadowTarget target;
  std::vector<uint8_t> scratch;
  int step = 0;
  for (auto _ : state) {
    const int dx = (step & 1) ? -9 : 7, dy = (step % 3) - 1;
    ++step;
    StageQuakePresent(&s, nullptr, &target, dx, dy, scratch);
  }
  SurfaceDestroy(&s);
}
BENCHMARK(BM_QuakeStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
