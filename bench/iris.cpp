// WipeIrisMake at the stage size: an 800 x 600 opening-rectangle pattern from a point (aim: under
// 10 ms).
#include <benchmark/benchmark.h>

#include "graphics/transition_surface.h"
#include "scenario/screen_commands.h"

namespace {

using namespace zek;

void BM_IrisStage(benchmark::State& state) {
  WipePattern p;
  WipePatternMake(&p, 800, 600);
  int32_t x = 0;
  for (auto _ : state) {
    WipeIrisMake(&p, 300 + (x++ & 63), 200, 800, 600);
    benchmark::DoNotOptimize(p.highest);
  }
  WipePatternFree(&p);
}
BENCHMARK(BM_IrisStage)->Unit(benchmark::kMillisecond);

void BM_IrisUserSlot(benchmark::State& state) {
  WipePattern p;
  WipePatternMake(&p, 8, 8);
  for (auto _ : state) {
    WipeIrisMake(&p, 400, 300, 800, 600);
    benchmark::DoNotOptimize(p.highest);
  }
  WipePatternFree(&p);
}
BENCHMARK(BM_IrisUserSlot);

}  // namespace

BENCHMARK_MAIN();
