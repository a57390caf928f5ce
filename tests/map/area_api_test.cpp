// The script's work map: sources, the computations over it, the fills from the map and the units, and
// the comparisons into a cell flag grid.
#include "map/area_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "area_fixture.h"
#include "base/engine_state.h"
#include "map/map_area.h"
#include "platform/msgbox.h"

namespace {

using namespace zek;

// Tests the work map, a shared grid with one value and one source mark per cell, and the calls
// that fill it from sources, the loaded map or the placed units. A typical test sets up sources or
// a fixture map, runs a fill, then reads cells through V or turns the values into bits of a
// separate flag array. The map, slots, hooks, box log and work map are global, so setup and
// teardown clear them around each test.
class AreaApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineStateReset();
    plat::BoxLogTake();
    CharaDispHooksGet() = CharaDispHooks{};
    CharaSlotsClearAll();
    MapAreaWorkMapClear();
  }
  void TearDown() override {
    CharaSlotsClearAll();
    MapInfoFree(&MapInfoGet());
    MapHooksGet() = MapHooks{};
    plat::BoxLogTake();
  }
  static int32_t V(int x, int y) { return AreaWorkMapGet().values[MapCellIndex(x, y)]; }
};

TEST_F(AreaApiTest, SourcesAndComputations) {
  // The call returns the value the cell held before, here 0 and then 5. A cell off the 17 × 17
  // grid gives -1 without a message box.
  EXPECT_EQ(MapAreaWorkMapSourceSet(3, 3, 5), 0);
  EXPECT_EQ(MapAreaWorkMapSourceSet(3, 3, 0), 5);  // one source, the second value
  EXPECT_EQ(MapAreaWorkMapSourceSet(17, 3, 1), -1);
  EXPECT_EQ(plat::BoxLogTake().size(), 0u);
  EXPECT_EQ(MapAreaWorkMapMoveCostSet(0, 0), 0);  // no map: untouched
  EXPECT_EQ(V(3, 3), 0);
  areatest::FlatMapSet(0);
  ASSERT_EQ(MapAreaWorkMapMoveCostSet(0, 0), 1);
  // The source at (3, 3) now starts at 0, and two flat floor steps at cost 2 each give 4.
  EXPECT_EQ(V(5, 3), 4);
  // Marking the reachable cells: unreached cells hold -1.
  areatest::MapDraw({"..#..............", "..#..............", "###..............", ".................",
                     ".................", ".................", ".................", ".................",
                     ".................", ".................", ".................", ".................",
                     ".................", ".................", ".................", ".................",
                     "................."});
  // No source may remain at (3, 3): it lies outside the walled 2 × 2 corner and would reach the
  // open cells, while only the four corner cells should end up with a value of 0 or more.
  MapAreaWorkMapClear();
  MapAreaWorkMapSourceSet(0, 0, 0);
  ASSERT_EQ(MapAreaWorkMapMoveCostSet(0, 0), 1);
  uint8_t flags[kMapCells] = {};
  AreaFlagSetGE(0, 0x02, flags);
  int marked = 0;
  for (uint8_t f : flags) marked += f == 0x02;
  EXPECT_EQ(marked, 4);
  // Without a source every value becomes -1.
  MapAreaWorkMapClear();
  // The result is 0 as in the case without a map, but there the values stayed untouched and here
  // they are overwritten.
  EXPECT_EQ(MapAreaWorkMapMoveCostSet(0, 0), 0);
  EXPECT_EQ(V(8, 8), -1);
  // The distance ignores the walls.
  MapAreaWorkMapSourceSet(0, 0, 0);
  ASSERT_EQ(MapAreaWorkMapDistanceSet(), 1);
  EXPECT_EQ(V(4, 4), 8);
}

TEST_F(AreaApiTest, FillsFromTheMap) {
  EXPECT_EQ(MapAreaWorkMapTerrainSet(nullptr), 0);
  EXPECT_EQ(MapAreaWorkMapCostSet(nullptr), 0);
  EXPECT_EQ(plat::BoxLogTake().size(), 2u);
  std::vector<int32_t> t(kMapCells, 1), h(kMapCells, 3);
  t[0] = -1;
  areatest::MapSet(t, h);
  // The second argument is subtracted from the height: 3 - 2 = 1 on an enabled cell. Cell 0 has
  // terrain -1, for which MapSet stores height 0, so it becomes 0 - 2 = -2.
  ASSERT_EQ(MapAreaWorkMapHeightSet(nullptr, 2), 1);
  EXPECT_EQ(V(0, 0), -2);  // disabled cells have height 0
  EXPECT_EQ(V(1, 0), 1);
  ASSERT_EQ(MapAreaWorkMapTerrainSet(nullptr), 1);
  EXPECT_EQ(V(0, 0), -1);
  EXPECT_EQ(V(1, 0), 1);
  ASSERT_EQ(MapAreaWorkMapEnableSet(nullptr), 1);
  EXPECT_EQ((std::vector<int32_t>{V(0, 0), V(1, 0)}), (std::vector<int32_t>{0, 1}));
  // The cost fill keeps the source marks.
  MapAreaWorkMapSourceSet(4, 4, 9);
  ASSERT_EQ(MapAreaWorkMapCostSet(nullptr), 1);
  // The sand cost 4 replaces the source value 9; only the mark survives.
  EXPECT_EQ(V(4, 4), 4);
  EXPECT_EQ(AreaWorkMapGet().sources[MapCellIndex(4, 4)], 1);
  EXPECT_EQ(V(0, 0), -1);
}

TEST_F(AreaApiTest, UnitCountsByFilter) {
  areatest::FlatMapSet(0);
  areatest::UnitPut(0, 1, 1, 0);
  areatest::UnitPut(1, 1, 1, 0, kCharaDown);
  areatest::UnitPut(2, 1, 1, 1, kCharaNoObstacle);  // counted all the same
  areatest::UnitPut(3, 1, 1, 1, kCharaDown);
  areatest::UnitPut(4, 1, 1, 1);
  // Slot 4 stays filled but is off the map, so side -1 with filter 15 finds four units and not
  // five.
  CharaSlotsGet()[4].flags &= ~kCharaOnMap;
  struct Case {
    int32_t side;
    uint32_t filter;
    int32_t count;
  } cases[] = {{-1, 15, 4}, {-1, 1, 2}, {-1, 2, 2}, {0, 1, 1}, {0, 4, 1}, {0, 8, 1}, {1, 5, 2}, {0, 0, 0}};
  for (const Case& c : cases) {
    // Nothing clears the grid between cases, so each fill has to replace the earlier count; the
    // last case takes the cell from 2 back to 0.
    ASSERT_EQ(MapAreaWorkMapCharaNumSet(c.side, c.filter), 1);
    EXPECT_EQ(V(1, 1), c.count) << c.side << " " << c.filter;
  }
}

TEST_F(AreaApiTest, FlagComparisons) {
  for (int i = 0; i < kMapCells; ++i) AreaWorkMapGet().values[i] = i % 5 - 1;  // -1..3
  uint8_t f[kMapCells] = {};
  auto count = [&](uint8_t bit) {
    int n = 0;
    for (uint8_t b : f) n += (b & bit) != 0;
    return n;
  };
  AreaFlagSetGE(2, 0x01, f);
  AreaFlagSetLE(0, 0x02, f);
  AreaFlagSetEQ(1, 0x04, f);
  AreaFlagSetNE(1, 0x08, f);
  const int perValue = kMapCells / 5;  // 57 or 58 of each value
  EXPECT_NEAR(count(0x01), 2 * perValue, 2);
  EXPECT_EQ(count(0x04) + count(0x08), kMapCells);
  // Each clear touches only its own bit. 0x02 was set for -1 and 0 and keeps -1; 0x08 was set for
  // all but 1 and loses -1; 0x04 loses its single value 1; 0x01 was set for 2 and 3 and keeps 3.
  AreaFlagClearGE(0, 0x02, f);
  AreaFlagClearLE(-1, 0x08, f);
  AreaFlagClearEQ(1, 0x04, f);
  AreaFlagClearNE(3, 0x01, f);
  for (int i = 0; i < kMapCells; ++i) {
    const int32_t v = i % 5 - 1;
    ASSERT_EQ(f[i], (v == 3 ? 0x01 : 0) | (v == -1 ? 0x02 : 0) | (v != 1 && v != -1 ? 0x08 : 0)) << i;
  }
  // The whole byte is replaced and the old one returned: cell 0 holds value -1, so only 0x02 was
  // left in it. Row 17 is off the grid, which gives 0 and one box.
  EXPECT_EQ(AreaFlagPut(nullptr, 0, 0, 0x55, f), 0x02);
  EXPECT_EQ(f[0], 0x55);
  EXPECT_EQ(AreaFlagPut(nullptr, 0, 17, 0x55, f), 0);
  EXPECT_EQ(plat::BoxLogTake().size(), 1u);
}

TEST_F(AreaApiTest, LoadAndInitClearTheWorkMap) {
  AreaApiInstall();
  MapAreaWorkMapSourceSet(2, 2, 7);
  MapInit();
  EXPECT_EQ(V(2, 2), 0);
  EXPECT_EQ(AreaWorkMapGet().sources[MapCellIndex(2, 2)], 0);
}

}  // namespace
