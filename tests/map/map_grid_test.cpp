// The grid geometry: screen points, drawing order, directions, the script's cell conversions and steps
// at every corner and edge of the diamond and outside it, picture names and the geometry trace.
#include "map/map_grid.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/format.h"
#include "map/map_info.h"
#include "platform/msgbox.h"
#include "scenario/cmd_handler.h"

namespace {

using namespace zek;

// Gives each test a reset engine state and an empty box log, so a box counted in a test was raised
// by that test. The conversion and step tests run a table of cases and, after each case, compare
// the returned code, the written values and the number of range boxes. That makes an error report
// part of the expected result: one box for a refused call, none for an accepted one.
class MapGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineStateReset();
    plat::BoxScriptClear();
    // Taking the log empties it; the result is dropped because only boxes raised after this point
    // matter.
    plat::BoxLogTake();
  }
  void TearDown() override {
    // The trace test creates the ring, so it is released here for every test, whether or not that
    // test reached its end.
    DebugTraceRingFree();
    EngineStateReset();
  }
  // The number of range boxes shown since the last call (any other box fails the test).
  static int RangeBoxes() {
    int n = 0;
    for (const auto& b : plat::BoxLogTake()) {
      // Searching backwards from position 0 can match only at the very start, so this is a "begins
      // with" check on the range text and the blank line after it.
      EXPECT_EQ(b.textSjis.rfind(RangeText() + "\n\n", 0), 0u) << b.textSjis;
      EXPECT_NE(b.textSjis.find("\n..\\user\\map\\map"), std::string::npos);
      ++n;
    }
    return n;
  }
};

// The table follows one formula: screen x is 399 + 32 * (x - y) and screen y is 54 + 16 * (x + y).
// For cell (5, 3) that gives 399 + 64 = 463 and 54 + 128 = 182.
TEST_F(MapGridTest, ScreenPointsOfCornersEdgesAndNeighbours) {
  struct Case {
    int x, y, sx, sy;
  };
  const Case cases[] = {
      {0, 0, 399, 54},  {16, 0, 911, 310}, {0, 16, -113, 310}, {16, 16, 399, 566}, {8, 8, 399, 310},
      {8, 0, 655, 182}, {0, 8, 143, 182},  {16, 8, 655, 438},  {8, 16, 143, 438},  {5, 3, 463, 182},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MapGridPoint[MapCellIndex(c.x, c.y)], (MapPoint{c.sx, c.sy})) << c.x << "," << c.y;
  }
  // Neighbours are 32 across and 16 down in each direction.
  for (int i = 0; i < kMapCells; ++i) {
    for (int d = 0; d < 4; ++d) {
      const int o = MapNeighbour(i, d);
      // A negative index means the step leaves the grid, so there is no second point to compare.
      if (o < 0) continue;
      // Right (dx 1, dy 0) gives +32, +16 and down (dx 0, dy 1) gives -32, +16; left and up are
      // their negatives.
      const int ex = 32 * (kMapDirDx[d] - kMapDirDy[d]), ey = 16 * (kMapDirDx[d] + kMapDirDy[d]);
      EXPECT_EQ(MapGridPoint[o].x - MapGridPoint[i].x, ex);
      EXPECT_EQ(MapGridPoint[o].y - MapGridPoint[i].y, ey);
    }
  }
}

TEST_F(MapGridTest, DrawingOrderRunsAlongAntiDiagonals) {
  // Cells are ordered by x + y first and by x within one diagonal, so (0, 1) comes before (1, 0).
  const int first[][2] = {{0, 0}, {0, 1}, {1, 0}, {0, 2}, {1, 1}, {2, 0}, {0, 3}};
  for (int p = 0; p < 7; ++p) EXPECT_EQ(MapPri2Grid[p], MapCellIndex(first[p][0], first[p][1])) << p;
  EXPECT_EQ(MapPri2Grid[288], MapCellIndex(16, 16));
  EXPECT_EQ(MapPri2Grid[287], MapCellIndex(16, 15));
  EXPECT_EQ(MapPri2Grid[286], MapCellIndex(15, 16));
  // x + y = 16, the longest diagonal, starts at (0, 16) after the 136 cells of 0..15.
  EXPECT_EQ(MapPri2Grid[136], MapCellIndex(0, 16));
  // The diagonal has 17 cells, so its last one, (16, 0), sits at 136 + 16 = 152.
  EXPECT_EQ(MapPri2Grid[152], MapCellIndex(16, 0));
  std::vector<bool> seen(kMapCells);
  for (int p = 0; p < kMapCells; ++p) {
    // This stops the test on a bad index, because the value is used as a subscript in the lines
    // below.
    ASSERT_TRUE(MapIndexValid(MapPri2Grid[p]));
    // With 289 positions, all valid and none repeated, the order visits each cell exactly once;
    // the check at the end of the loop then proves that the two tables are inverses.
    EXPECT_FALSE(seen[MapPri2Grid[p]]);
    seen[MapPri2Grid[p]] = true;
    EXPECT_EQ(MapGrid2Pri[MapPri2Grid[p]], p);
  }
  // Cells lower on the screen (right and down neighbours) are drawn later.
  for (int i = 0; i < kMapCells; ++i)
    for (int d : {kMapDirRight, kMapDirDown}) {
      // A right or down neighbour has x + y larger by one, so it lies on the next diagonal and
      // gets a higher position.
      if (const int o = MapNeighbour(i, d); o >= 0) {
        EXPECT_GT(MapGrid2Pri[o], MapGrid2Pri[i]);
      }
    }
}

TEST_F(MapGridTest, DirectionsAndNeighbours) {
  EXPECT_EQ(MapDirOpposite(0), 2);
  EXPECT_EQ(MapDirOpposite(1), 3);
  EXPECT_EQ(MapDirOpposite(3), 1);
  EXPECT_EQ(MapDirTurn(0, 3), 3);
  EXPECT_EQ(MapDirTurn(3, 1), 0);
  EXPECT_EQ(MapDirTurn(1, -1), 0);
  // Turns count modulo 4 and may be negative: -5 is the same as three turns forward, so 0 becomes
  // 3.
  EXPECT_EQ(MapDirTurn(0, -5), 3);
  EXPECT_EQ(MapDirTurn(INT_MAX, 1), 0);  // wraps like the stored word, no overflow
  struct Case {
    int x, y, up, right, down, left;
  };
  // An index is x + 17 * y, so up and down differ by 17 and left and right by 1; -1 marks a
  // neighbour outside the grid. From (16, 0), index 16, down is 33 and left is 15, while index 17
  // is no right neighbour although it is a valid cell.
  const Case cases[] = {
      {0, 0, -1, 1, 17, -1},
      {16, 0, -1, -1, 16 + 17, 15},
      {0, 16, 16 * 17 - 17, 16 * 17 + 1, -1, -1},
      {16, 16, 288 - 17, -1, -1, 287},
      {8, 0, -1, 9, 25, 7},
      {16, 8, 16 + 7 * 17, -1, 16 + 9 * 17, 15 + 8 * 17},
  };
  for (const Case& c : cases) {
    const int i = MapCellIndex(c.x, c.y);
    EXPECT_EQ(MapNeighbour(i, kMapDirUp), c.up) << c.x << "," << c.y;
    EXPECT_EQ(MapNeighbour(i, kMapDirRight), c.right);
    EXPECT_EQ(MapNeighbour(i, kMapDirDown), c.down);
    EXPECT_EQ(MapNeighbour(i, kMapDirLeft), c.left);
  }
}

TEST_F(MapGridTest, IndexAndGridConversions) {
  struct Case {
    int32_t index, x, y, result;
  };
  const Case toGrid[] = {{0, 0, 0, 1},     {16, 16, 0, 1},       {17, 0, 1, 1},
                         {288, 16, 16, 1}, {144, 8, 8, 1},       {289, -1, -1, 0},
                         {-1, -1, -1, 0},  {INT_MIN, -1, -1, 0}, {INT_MAX, -1, -1, 0}};
  for (const Case& c : toGrid) {
    // The 99s show that the outputs are written on a refused index too: they must come back as -1.
    int32_t x = 99, y = 99;
    EXPECT_EQ(MapIndex2Grid(nullptr, &x, &y, c.index), c.result) << c.index;
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(RangeBoxes(), c.result ? 0 : 1);
  }
  // Both outputs are optional; a valid index still returns 1.
  EXPECT_EQ(MapIndex2Grid(nullptr, nullptr, nullptr, 5), 1);

  // The same struct read the other way: x and y are the input and index is the expected output, -1
  // when either coordinate is outside 0..16.
  const Case toIndex[] = {{0, 0, 0, 1},     {16, 16, 0, 1}, {272, 0, 16, 1},
                          {288, 16, 16, 1}, {-1, 17, 0, 0}, {-1, 0, 17, 0},
                          {-1, -1, 5, 0},   {-1, 5, -1, 0}, {-1, INT_MIN, INT_MAX, 0}};
  for (const Case& c : toIndex) {
    int32_t index = 99;
    EXPECT_EQ(MapGrid2Index(nullptr, &index, c.x, c.y), c.result) << c.x << "," << c.y;
    EXPECT_EQ(index, c.index);
    EXPECT_EQ(RangeBoxes(), c.result ? 0 : 1);
  }
}

// Two outcomes must stay apart. Walking off the edge is a normal result: it returns 1, clears the
// in-grid flag, sets both coordinates to -1 and shows no box. Starting outside the grid is an
// error: it returns 0, keeps the coordinates and shows one box. The direction used is dir + turn
// modulo 4, so direction 6 is down and 1 with turn -2 is left.
TEST_F(MapGridTest, StepsAtEveryCornerAndEdge) {
  struct Case {
    int32_t x, y, dir, turn;
    int32_t ex, ey, inGrid, result;
  };
  const Case cases[] = {
      {16, 5, 1, 0, -1, -1, 0, 1},  // off the right edge
      {16, 5, 0, 3, 15, 5, 1, 1},   // up turned three times: left
      {0, 0, 0, 0, -1, -1, 0, 1},     {0, 0, 3, 0, -1, -1, 0, 1},   {0, 0, 1, 0, 1, 0, 1, 1},
      {0, 0, 2, 0, 0, 1, 1, 1},       {16, 0, 0, 0, -1, -1, 0, 1},  {16, 0, 1, 0, -1, -1, 0, 1},
      {16, 0, 2, 0, 16, 1, 1, 1},     {16, 0, 3, 0, 15, 0, 1, 1},   {0, 16, 2, 0, -1, -1, 0, 1},
      {0, 16, 3, 0, -1, -1, 0, 1},    {0, 16, 0, 0, 0, 15, 1, 1},   {16, 16, 1, 0, -1, -1, 0, 1},
      {16, 16, 2, 0, -1, -1, 0, 1},   {16, 16, 3, 0, 15, 16, 1, 1}, {8, 0, 0, 0, -1, -1, 0, 1},
      {8, 16, 2, 0, -1, -1, 0, 1},    {8, 8, 6, 0, 8, 9, 1, 1},     {8, 8, 1, -2, 7, 8, 1, 1},
      {8, 8, INT_MAX, 1, 8, 7, 1, 1}, {17, 5, 0, 0, 17, 5, 0, 0},  // off the grid on entry: unchanged
      {5, -1, 2, 0, 5, -1, 0, 0},
  };
  for (const Case& c : cases) {
    // The flag starts at 7, a value no case expects, so a call that forgets to write it fails.
    int32_t x = c.x, y = c.y, in = 7;
    EXPECT_EQ(MapGridStep(nullptr, &x, &y, c.dir, c.turn, &in), c.result)
        << c.x << "," << c.y << " d" << c.dir;
    EXPECT_EQ(x, c.ex);
    EXPECT_EQ(y, c.ey);
    EXPECT_EQ(in, c.inGrid);
    EXPECT_EQ(RangeBoxes(), c.result ? 0 : 1);
  }
  int32_t x = 3, y = 3;
  // The in-grid output may be null, but a coordinate may not: the second call below is refused.
  EXPECT_EQ(MapGridStep(nullptr, &x, &y, 2, 0, nullptr), 1);
  EXPECT_EQ(y, 4);
  EXPECT_EQ(MapGridStep(nullptr, nullptr, &y, 2, 0, nullptr), 0);
}

// Numbers are padded to a minimum width, not cut to it: map 7 becomes 007, while 1234 keeps its
// four digits.
TEST_F(MapGridTest, PictureNames) {
  EXPECT_STREQ(MapPictureNameMake(7, kMapPartInfo), "\\MAP\\M007_99");
  EXPECT_STREQ(MapPictureNameMake(12, 0), "\\MAP\\M012_00");
  EXPECT_STREQ(MapPictureNameMake(1234, 5), "\\MAP\\M1234_05");
  EXPECT_STREQ(MapSysPictureNameMake(kMapSysCellShape), "\\ZD\\MAP\\ZD9018");
  EXPECT_STREQ(MapSysPictureNameMake(7), "\\ZD\\MAP\\ZD0007");
  EXPECT_STREQ(CharaPictureNameMake("KES", 1, 2), "\\CHARA\\KES0102");
  EXPECT_STREQ(MotionPictureNameMake("KES", 12), "\\CHARA\\KES12");
  EXPECT_STREQ(MotionPictureFileNameMake("SLASH"), "\\CHARA\\SLASH");
  EXPECT_STREQ(MotionPictureFileNameMake(nullptr), "\\CHARA\\");
  // One shared buffer: the previous name is gone.
  const char* a = MapPictureNameMake(1, 1);
  MapSysPictureNameMake(9010);
  EXPECT_STREQ(a, "\\ZD\\MAP\\ZD9010");
  // A long prefix is kept to 255 bytes and the name stays terminated.
  const std::string prefix(600, 'A');
  EXPECT_EQ(std::string(CharaPictureNameMake(prefix.c_str(), 9, 3)),
            "\\CHARA\\" + std::string(255, 'A') + "0903");
}

TEST_F(MapGridTest, GeometryTraceLines) {
  // Both flags are set here; the end of the test shows that debug mode alone writes no line.
  Engine().flags = kEngineTraceLines | kEngineDebugMode;
  ASSERT_EQ(DebugTraceRingCreate(), 1);
  MapGridTrace();
  const DebugTraceRing* ring = DebugTraceRingGet();
  ASSERT_NE(ring, nullptr);
  // Each table takes 1 + 17 lines, so the labels stand at 0, 18 and 36 and the last row at 53.
  ASSERT_EQ(ring->next, 54u);  // three labels and 3 × 17 rows
  EXPECT_STREQ(ring->lines[0], "MapGridPoint");
  std::string row0;
  // The second number is left-aligned in three places, which is why 54 is followed by two spaces
  // before 431.
  for (int x = 0; x < 17; ++x) row0 += StrFormat(" %3d,%-3d", 399 + 32 * x, 54 + 16 * x);
  EXPECT_EQ(row0.substr(0, 16), " 399,54  431,70 ");
  EXPECT_EQ(std::string(ring->lines[1]), row0);
  EXPECT_EQ(std::string(ring->lines[17]).substr(0, 17), " -113,310 -81,326");  // row 16 begins at x -113
  EXPECT_STREQ(ring->lines[18], "MapGrid2Pri");
  // Row 0 holds the drawing positions of (0, 0), (1, 0), (2, 0) and (3, 0). Each starts after all
  // shorter diagonals and ends its own, giving 0, 2, 5 and 9.
  EXPECT_EQ(std::string(ring->lines[19]).substr(0, 16), "   0   2   5   9");
  EXPECT_STREQ(ring->lines[36], "MapPri2Grid");
  EXPECT_EQ(std::string(ring->lines[37]).substr(0, 18), "  0,0   0,1   1,0 ");
  EXPECT_EQ(std::string(ring->lines[53]).substr(std::string(ring->lines[53]).size() - 6), " 16,16");

  // Without trace lines nothing is written.
  Engine().flags = kEngineDebugMode;
  MapGridTrace();
  EXPECT_EQ(DebugTraceRingGet()->next, 54u);
}

}  // namespace
