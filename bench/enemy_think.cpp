// Benchmark of the enemy's decision: modes 3-5 of a bow unit (range kind 8) and of a sword unit (kind
// 1) on a 17 × 17 maze with 31 units of the other side (aim: under 5 ms a decision).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/map/area_fixture.h"
#include "base/utility.h"
#include "map/enemy_think.h"
#include "platform/msgbox.h"

namespace {

using namespace zek;

// Corridors one cell wide with walls that leave a gap at alternate ends: long routes everywhere.
std::vector<std::string> Maze() {
  std::vector<std::string> rows(kMapGridSize, std::string(kMapGridSize, '.'));
  for (int y = 1; y < kMapGridSize; y += 2)
    for (int x = 0; x < kMapGridSize; ++x)
      if ((y / 2) % 2 == 0 ? x != kMapGridSize - 1 : x != 0) rows[y][x] = '#';
  rows[4][8] = 's';
  rows[8][3] = 'h';
  return rows;
}

void Setup(int32_t attack) {
  areatest::MapDraw(Maze());
  CharaSlotsClearAll();
  areatest::UnitPut(0, 0, 0, 1);
  CharaSlot& me = CharaSlotsGet()[0];
  me.movePoints = 12;
  me.data.attack[0] = attack;
  me.data.attackCount = 1;
  // 31 units of the other side along the corridors, away from the thinker.
  int placed = 0;
  for (int y = 16; y >= 0 && placed < 31; y -= 2)
    for (int x = (y * 3) % 4; x < kMapGridSize && placed < 31; x += 4) {
      if (x == 0 && y == 0) continue;
      areatest::UnitPut(1 + placed, x, y, 0, placed % 5 == 0 ? uint32_t{kCharaMarked} : 0u);
      CharaSlotsGet()[1 + placed].curHp = static_cast<int16_t>(10 + placed % 7);
      ++placed;
    }
}

void BM_EnemyThink(benchmark::State& state) {
  static const bool loaded =
      areatest::MotionsLoad({{"101", "弓", "弓", "通常"}, {"102", "ソード", "射程１", "通常"}});
  if (!loaded) {
    state.SkipWithError("motion table");
    return;
  }
  const int mode = static_cast<int>(state.range(0));
  Setup(state.range(1) == 8 ? 101 : 102);
  RandomSeedSet(1);
  for (auto _ : state) {
    int32_t t, m, x, y;
    if (!EnemyThink(nullptr, 0, mode, 0, &t, &m, &x, &y)) state.SkipWithError("refused");
    benchmark::DoNotOptimize(x);
  }
  plat::BoxLogTake();
}
BENCHMARK(BM_EnemyThink)
    ->ArgsProduct({{3, 4, 5}, {8, 1}})
    ->ArgNames({"mode", "range"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
