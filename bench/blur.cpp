// BitmapBlur on an 800 × 600 × 24 picture: 1, 16 and 255 passes of the 3 × 3 and the 5 × 5 box.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/image_ops.h"

namespace {

// Fills one 24-bit bitmap with seeded noise while it is locked, then blurs that same bitmap in
// every iteration, so later iterations start from an already smoothed picture.
void BM_Blur(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const int passes = static_cast<int>(state.range(1));
  zek::BitmapImage b;
  zek::BitmapCreate(0, 24, 800, 600, nullptr, 0, &b);
  uint8_t* p = zek::BitmapLock(&b);
  std::mt19937 rng(3);
  for (uint32_t i = 0; i < b.pixelBytes; ++i) p[i] = static_cast<uint8_t>(rng());
  for (auto _ : state) {
    zek::BitmapBlur(kind, passes, &b);
    benchmark::DoNotOptimize(p[0]);
  }
  // The inverted rate is seconds per pixel and pass, printed with an SI suffix: 16 passes count
  // 7,680,000 pixels, so 7.68 ms an iteration shows as 1n.
  state.counters["ns_per_px_pass"] = benchmark::Counter(800.0 * 600 * passes, benchmark::Counter::kIsIterationInvariantRate |
                                                                                  benchmark::Counter::kInvert);
  zek::BitmapUnlock(&b);
  zek::BitmapFree(&b);
}
BENCHMARK(BM_Blur)->ArgsProduct({{1, 2}, {1, 16, 255}})->ArgNames({"kind", "passes"})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
