// Benchmark of the per-cell sweeps of a map load: the whole info picture decoding on an 800 × 600 stage
// (cells, hit map, cell graph), and the hit map painting alone.
#include <benchmark/benchmark.h>

#include <memory>

#include "lib/map_info_fixture.h"
#include "map/map_info.h"

namespace {

using namespace zek;

// Generated map and shape pictures are read into bitmaps once, and the timed loops then either
// decode a whole map from them or paint only the hit map. Heights and terrains cycle through six
// values each, so neighbouring cells differ: cell (2, 1) gets height 13 % 6 = 1 and terrain 4.
maptest::InfoPicture HillyMap() {
  maptest::InfoPicture pic(800, 600);
  for (int i = 0; i < kMapCells; ++i) {
    const int x = i % kMapGridSize, y = i / kMapGridSize;
    pic.Cell(x, y, maptest::HeightRgb((x * 5 + y * 3) % 6), maptest::TerrainRgb((x + 2 * y) % 6),
             maptest::kNoEvent);
  }
  return pic;
}

BitmapImage Read(const std::vector<uint8_t>& bmp) {
  BitmapImage b{};
  BitmapBmpRead(&b, bmp.data(), bmp.size(), 0);
  return b;
}

void BM_MapInfoDecode(benchmark::State& state) {
  BitmapImage info = Read(HillyMap().Bmp24());
  BitmapImage shape = Read(maptest::ShapeBmp(static_cast<int>(state.range(0))));
  // One MapInfo serves all iterations and is freed once after the loop.
  auto m = std::make_unique<MapInfo>();
  for (auto _ : state) {
    if (!MapInfoDecode(nullptr, &info, &shape, 800, 600, m.get())) state.SkipWithError("decode failed");
    // Cell 144 is the centre of the 17 x 17 grid: 8 * 17 + 8.
    benchmark::DoNotOptimize(m->link[144].cost[0]);
  }
  MapInfoFree(m.get());
  BitmapFree(&shape);
  BitmapFree(&info);
}
BENCHMARK(BM_MapInfoDecode)->Arg(8)->Arg(24)->Unit(benchmark::kMicrosecond);

void BM_HitMapPaintAllCells(benchmark::State& state) {
  BitmapImage shape = Read(maptest::ShapeBmp(24));
  BitmapImage hit{};
  BitmapCreate(kBitmapFill | 0xFFFFFF, 24, 800, 600, nullptr, 0, &hit);
  // Both bitmaps are locked ahead of the loop, so the timing covers the painting alone.
  BitmapLock(&hit);
  BitmapLock(&shape);
  for (auto _ : state) {
    for (int p = 0; p < kMapCells; ++p) {
      // p counts places in the painting order and i is the grid cell there.
      const int i = MapPri2Grid[p];
      HitMapPaint(&hit, &shape, MapGridPoint[i].x - 32, MapGridPoint[i].y - 32, i % kMapGridSize,
                  i / kMapGridSize);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kMapCells);
  BitmapFree(&shape);
  BitmapFree(&hit);
}
BENCHMARK(BM_HitMapPaintAllCells)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
