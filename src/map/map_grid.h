// The battle map's grid geometry: cell numbers and directions of the 17 × 17 diamond, each cell's screen
// point, the drawing order of the cells, the script's cell conversions and steps, and the picture names.
#pragma once
#include <array>
#include <cstdint>

namespace plat {
class Window;
}

namespace zek {

/// Cells along each grid axis.
inline constexpr int kMapGridSize = 17;
/// Cells of the grid; a cell's index is x + 17y.
inline constexpr int kMapCells = kMapGridSize * kMapGridSize;

/// Directions: 0 up (y - 1), 1 right (x + 1), 2 down (y + 1), 3 left (x - 1).
enum MapDir : int { kMapDirUp = 0, kMapDirRight = 1, kMapDirDown = 2, kMapDirLeft = 3 };
/// The opposite direction.
constexpr int MapDirOpposite(int d) {
  return (d + 2) & 3;
}
/// A direction turned by n quarter steps (any n; the sum wraps like the stored 32-bit words).
constexpr int MapDirTurn(int d, int n) {
  return static_cast<int>((static_cast<uint32_t>(d) + static_cast<uint32_t>(n)) & 3u);
}
/// Grid steps of the four directions.
inline constexpr int kMapDirDx[4] = {0, 1, 0, -1};
inline constexpr int kMapDirDy[4] = {-1, 0, 1, 0};

/// True for a grid coordinate 0-16.
constexpr bool MapCoordValid(int32_t v) {
  return v >= 0 && v < kMapGridSize;
}
/// True for a cell index 0-288.
constexpr bool MapIndexValid(int32_t i) {
  return i >= 0 && i < kMapCells;
}
/// The index of an on-grid cell.
constexpr int MapCellIndex(int x, int y) {
  return x + kMapGridSize * y;
}
/// The neighbour of cell `index` in direction `d`, or -1 off the grid.
constexpr int MapNeighbour(int index, int d) {
  const int x = index % kMapGridSize + kMapDirDx[d & 3];
  const int y = index / kMapGridSize + kMapDirDy[d & 3];
  return MapCoordValid(x) && MapCoordValid(y) ? MapCellIndex(x, y) : -1;
}

/// A stage point.
struct MapPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend constexpr bool operator==(const MapPoint&, const MapPoint&) = default;
};

/// Distance across (x) and down (y) between neighbouring cells' points; each cell is a diamond of twice
/// that size around its point.
inline constexpr int kMapCellHalfWidth = 32;
inline constexpr int kMapCellHalfHeight = 16;
/// The point of cell (0, 0).
inline constexpr MapPoint kMapGridOrigin{399, 54};

/// The screen point of a cell: (399 + 32(x - y), 54 + 16(x + y)).
constexpr MapPoint MapGridPointOf(int x, int y) {
  return {kMapGridOrigin.x + kMapCellHalfWidth * (x - y), kMapGridOrigin.y + kMapCellHalfHeight * (x + y)};
}

namespace map_detail {
constexpr std::array<MapPoint, kMapCells> GridPoints() {
  std::array<MapPoint, kMapCells> t{};
  for (int i = 0; i < kMapCells; ++i) t[i] = MapGridPointOf(i % kMapGridSize, i / kMapGridSize);
  return t;
}
constexpr std::array<int16_t, kMapCells> Pri2Grid() {
  std::array<int16_t, kMapCells> t{};
  int p = 0;
  for (int s = 0; s <= 2 * (kMapGridSize - 1); ++s)
    for (int x = 0; x < kMapGridSize; ++x) {
      const int y = s - x;
      if (MapCoordValid(y)) t[p++] = static_cast<int16_t>(MapCellIndex(x, y));
    }
  return t;
}
constexpr std::array<int16_t, kMapCells> Grid2Pri() {
  std::array<int16_t, kMapCells> t{};
  const auto order = Pri2Grid();
  for (int p = 0; p < kMapCells; ++p) t[order[p]] = static_cast<int16_t>(p);
  return t;
}
}  // namespace map_detail

/// `MapGridPoint`: the screen point of every cell, by index.
inline constexpr std::array<MapPoint, kMapCells> MapGridPoint = map_detail::GridPoints();
/// `MapPri2Grid`: the cell index drawn at each priority (0 first, at the back): the anti-diagonals
/// x + y = 0 .. 32 in turn, each by increasing x.
inline constexpr std::array<int16_t, kMapCells> MapPri2Grid = map_detail::Pri2Grid();
/// `MapGrid2Pri`: the priority of each cell index (its inverse).
inline constexpr std::array<int16_t, kMapCells> MapGrid2Pri = map_detail::Grid2Pri();

/// Writes the three geometry tables to the debug trace (only with trace lines on): "MapGridPoint" and
/// 17 rows of " %3d,%-3d", "MapGrid2Pri" and 17 rows of " %3d", "MapPri2Grid" and 17 rows of " %2d,%-2d".
void MapGridTrace();

// ---- The script's cell operations (errors give the range box "与えられた数値が範囲外です。") ----

/// `MapIndex2Grid`: x = index % 17, y = index / 17 and 1; an index outside 0-288 gives the box,
/// x = y = -1 and 0. Result pointers may be null.
int MapIndex2Grid(plat::Window* window, int32_t* x, int32_t* y, int32_t index);
/// `MapGrid2Index`: index = x + 17y and 1; x or y outside 0-16 gives the box, index -1 and 0.
int MapGrid2Index(plat::Window* window, int32_t* index, int32_t x, int32_t y);
/// `MapGridStep`: steps the cell (*x, *y) once in direction (direction + turn) & 3. Off-grid on entry:
/// the box, in-grid 0, result 0 (the cell unchanged). Leaving the grid: x = y = -1, in-grid 0, result 1;
/// else the new cell, in-grid 1, result 1. `inGrid` may be null; null `x` or `y` give 0.
int MapGridStep(plat::Window* window, int32_t* x, int32_t* y, int32_t direction, int32_t turn,
                int32_t* inGrid);

// ---- Picture names (built in one shared buffer, valid until the next call of any of these) ----

/// Map picture parts: 0 the background, 1-34 foreground parts, 99 the info picture.
inline constexpr int kMapPartBackground = 0;
inline constexpr int kMapPartInfo = 99;
/// Map system pictures.
inline constexpr int kMapSysCursor = 9010;
inline constexpr int kMapSysMarker1 = 9011;
inline constexpr int kMapSysMarker2 = 9012;
inline constexpr int kMapSysMarker3 = 9013;
inline constexpr int kMapSysDirPicker = 9014;
inline constexpr int kMapSysCellShape = 9018;
inline constexpr int kMapSysNameLabel = 9020;
inline constexpr int kMapSysStatusPanel = 9021;

/// "\MAP\M%03d_%02d" with the map number and part.
const char* MapPictureNameMake(int32_t mapNo, int32_t part);
/// "\ZD\MAP\ZD%04d".
const char* MapSysPictureNameMake(int32_t number);
/// "\CHARA\%s%02d%02d" with a character's picture prefix, a pose and a direction.
const char* CharaPictureNameMake(const char* prefix, int32_t pose, int32_t direction);
/// "\CHARA\%s%02d" with a prefix and a motion's FILENO.
const char* MotionPictureNameMake(const char* prefix, int32_t fileNo);
/// "\CHARA\%s" with a motion's FILENAME.
const char* MotionPictureFileNameMake(const char* fileName);

}  // namespace zek
