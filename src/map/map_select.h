// The player's picks on the battle map: a cell (mouse over the hit map, Tab and the arrow keys, Enter,
// Space or a click), one of four directions around a cell, and the status panel's texts; the answers of a
// headless run.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "map/map_grid.h"

namespace plat {
class Window;
}

namespace zek {

/// Option bits of `MapGridSelect` and `MapDirSelect`.
inline constexpr uint32_t kMapSelCancel = 0x1;       ///< Esc or a right click cancels (-1)
inline constexpr uint32_t kMapSelHook = 0x2;         ///< the hook gets events 512, 513, 514
inline constexpr uint32_t kMapSelEventLabel = 0x10;  ///< named map events get a label
inline constexpr uint32_t kMapSelUnitLabel = 0x20;   ///< units get a label with their NAME
inline constexpr uint32_t kMapSelStatus = 0x40;      ///< the status panel follows the cursor
/// `MapDirSelect`: bit 0x100 << d disables the button of direction d.
inline constexpr uint32_t kMapSelDirDisable0 = 0x100;

/// Cell flag bits (`CellFlagGrid`).
inline constexpr uint8_t kCellSelectable = 1;
inline constexpr uint8_t kCellLayer1 = 2;  ///< show selection layer 9011
inline constexpr uint8_t kCellLayer2 = 4;  ///< show selection layer 9012

/// Message-window hook events of a map selection.
inline constexpr int kMapEventSelectBegin = 512;
inline constexpr int kMapEventSelectPass = 513;
inline constexpr int kMapEventSelectEnd = 514;

/// `MapGridSelect`: runs the cell selection over the `CellFlagGrid` `cellFlags` (289 bytes). The chosen
/// cell index, or -1 when cancelled, ended by the hook, quitting or aborting, or without a loaded map and
/// built map display. A headless run takes the next answer of HeadlessCellsSet when that cell is
/// selectable, else the first selectable cell in index order (-1 when none). Each chosen cell writes the
/// transcript line "select X,Y".
int MapGridSelect(plat::Window* window, uint32_t options, const uint8_t* cellFlags);

/// `MapDirSelect`: picks one of the four direction buttons around cell (x, y). 0-3, or -1 (cancelled,
/// the hook, quitting, aborting; at once without a map or display, or for a cell outside the grid). A
/// headless run takes the first enabled direction.
int MapDirSelect(plat::Window* window, int32_t x, int32_t y, uint32_t options);

/// `CharaFreeMove`: lets the player walk unit `slot` cell by cell (cells reachable by move cost, every
/// unit blocking) until a walk meets an event. 1 with the event code in `*event`, or 0 with -1 when a
/// selection is cancelled or a walk fails; a slot outside 0-31 gives the range box and -1. A headless run
/// that picks the unit's own cell ends as cancelled (it would be asked again for ever).
int CharaFreeMove(plat::Window* window, uint32_t options, int32_t slot, int32_t* event);

/// The answers of a headless run's cell selections in order (grid x, y).
void HeadlessCellsSet(std::vector<std::pair<int, int>> cells);

/// The cell under stage point (x, y) by the hit map: -1 outside the hit map, for white or off-grid
/// colours, or without a map.
int MapHitCellGet(int32_t x, int32_t y);

/// The nearest of `candidates` (cell indices) from cell `from` (-1: none) in direction `dir` (0 up,
/// 1 down, 2 left, 3 right) by the navigation `points` (by cell index): strictly on that side; |dy| or
/// |dx| on a shared column or row, else the straight distance; earlier candidates win ties. Without a
/// current cell: Up the largest y, Down the smallest, Left the largest x, Right the smallest. -1 none.
int MapNearestInDirection(const int32_t (*points)[2], const std::vector<int>& candidates, int from, int dir);

/// The status panel's texts for a cell (Shift-JIS), as drawn by `MapStatusDisp`; `unit` false for a
/// cell without a unit (only terrain and height then).
struct MapStatusTexts {
  bool unit = false;
  std::string name, side, weapon, hitPoints, stats, terrain, height;
};
/// Builds them: `hp`, `hpMax`, `str`, `def`, `dex` above 999 show as 999.
MapStatusTexts MapStatusTextsMake(bool unit, const char* name, int32_t side, bool marked, const char* armName,
                                  int32_t hp, int32_t hpMax, int32_t str, int32_t def, int32_t dex,
                                  const char* terrainName, int32_t height);
/// Where the panel goes for a cell whose lifted point is (x, y): (480, 499) when x <= 354 and y >= 496,
/// else (16, 499).
MapPoint MapStatusPanelPos(int32_t x, int32_t y);

/// Checks a map system picture's size once per picture number: 9020 at least 26 x 26, 9021 304 x 104,
/// 9014 64 x 256. A wrong size is reported once (a warning box); 1 when the size fits.
int MapUiPictureSizeCheck(plat::Window* window, int32_t picture, int32_t width, int32_t height);
/// Forgets which pictures were reported (tests).
void MapUiPictureReportsReset();

}  // namespace zek
