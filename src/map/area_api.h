// The script's area operations: the work map (a value per cell on which the grid computations run from
// its marked sources), its fills from the map and the units, and the comparisons that set or clear bits
// of a cell flag grid (`CellFlagGrid`) for cell selection.
#pragma once
#include <cstdint>

#include "map/map_grid.h"

namespace plat {
class Window;
}

namespace zek {

/// `AreaWorkMap`: values and source marks (1: a source of the next computation). Scene thread only.
struct AreaWorkMap {
  int32_t values[kMapCells];
  uint8_t sources[kMapCells];
};
/// The one work map.
AreaWorkMap& AreaWorkMapGet();
/// Installs the work map's clearing as the map module's `workMapClear` hook (MapInit, MapLoad).
void AreaApiInstall();

/// `MapAreaWorkMapClear`: all values and source marks 0.
void MapAreaWorkMapClear();
/// `MapAreaWorkMapSourceSet`: sets the cell's value and marks it as a source; the old value, or -1 (and
/// nothing changed, no box) off the grid.
int32_t MapAreaWorkMapSourceSet(int32_t x, int32_t y, int32_t value);
/// The three computations over the work map from its sources: 1, or 0 without a map or a source.
int MapAreaWorkMapMoveableSet(uint32_t bits, int32_t side);
int MapAreaWorkMapMoveCostSet(uint32_t bits, int32_t side);
int MapAreaWorkMapDistanceSet();
/// Clear, then each value the cell's terrain index (-1 disabled) / height minus n / enabled flag. 1, or
/// "マップが初期化されていません。" and 0 without a map (the work map cleared anyway).
int MapAreaWorkMapTerrainSet(plat::Window* window);
int MapAreaWorkMapHeightSet(plat::Window* window, int32_t n);
int MapAreaWorkMapEnableSet(plat::Window* window);
/// Clear, then each value the number of units in use and on the map on the cell that the filter admits
/// (1 given side standing, 2 given side down, 4 other sides standing, 8 other sides down; side -1: by
/// state alone). Units marked as no obstacle count too. 1.
int MapAreaWorkMapCharaNumSet(int32_t side, uint32_t filter);
/// Each value the cell's step cost (-1 impassable); source marks kept. 1, or the box and 0 (nothing
/// changed) without a map.
int MapAreaWorkMapCostSet(plat::Window* window);

/// For every cell whose work-map value is >= n, <= n, == n or != n, ORs `bits` into / clears them from
/// its byte of `flags` (kMapCells bytes).
void AreaFlagSetGE(int32_t n, uint8_t bits, uint8_t* flags);
void AreaFlagSetLE(int32_t n, uint8_t bits, uint8_t* flags);
void AreaFlagSetEQ(int32_t n, uint8_t bits, uint8_t* flags);
void AreaFlagSetNE(int32_t n, uint8_t bits, uint8_t* flags);
void AreaFlagClearGE(int32_t n, uint8_t bits, uint8_t* flags);
void AreaFlagClearLE(int32_t n, uint8_t bits, uint8_t* flags);
void AreaFlagClearEQ(int32_t n, uint8_t bits, uint8_t* flags);
void AreaFlagClearNE(int32_t n, uint8_t bits, uint8_t* flags);
/// `AreaFlagPut`: replaces the cell's flag byte; the old byte, or "与えられた数値が範囲外です。" and 0.
int32_t AreaFlagPut(plat::Window* window, int32_t x, int32_t y, uint8_t byte, uint8_t* flags);

}  // namespace zek
