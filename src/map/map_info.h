// The loaded battle map (`MapInfo`): terrain kinds, the step-cost rule, the decoding of the map's info
// picture into heights, terrain, costs, events, the hit map and the cell graph, and the module's
// start-up, load and release with the hooks through which picture loading and the later map parts plug in.
#pragma once
#include <cstdint>

#include "graphics/bitmap.h"
#include "map/map_grid.h"

namespace plat {
class Window;
}

namespace zek {

/// One terrain kind: its step cost (-1 impassable), the colour that marks it in the info picture and
/// its name (Shift-JIS).
struct TerrainInfo {
  int32_t cost;
  uint8_t red, green, blue;
  const char* name;
};
/// Terrain kinds.
inline constexpr int kTerrainCount = 12;
/// Rows the other map parts name.
inline constexpr int kTerrainHoly = 10;
inline constexpr int kTerrainExit = 11;
/// `TerrainInfo`: the 12 kinds, by index.
extern const TerrainInfo kTerrainInfo[kTerrainCount];
/// `TerrainFind`: the index of the kind whose info colour is (red, green, blue), or -1.
int TerrainFind(uint8_t red, uint8_t green, uint8_t blue);

/// `MapLink`: one cell of the cell graph. Every array is by direction; -1 where a step is impossible
/// and in all five arrays where the neighbour lies off the grid.
struct MapLink {
  int32_t index;        // the cell's index
  int32_t linkCount;    // always 4
  int32_t cost[4];      // cost of stepping from this cell into the neighbour
  int32_t next[4];      // the neighbour when that step is possible
  int32_t backCost[4];  // cost of stepping from the neighbour into this cell
  int32_t back[4];      // the neighbour when the step into this cell is possible
  int32_t adjacent[4];  // the neighbour whenever it lies on the grid
};

/// `MapInfo` flag: a map is loaded.
inline constexpr uint32_t kMapInfoLoaded = 1;

/// Event types an info picture can give a cell (route event bits: 1 event, 2 stop on it, 4 touch).
inline constexpr uint8_t kMapEventPlain = 1;
inline constexpr uint8_t kMapEventStop = 3;
inline constexpr uint8_t kMapEventTouch = 5;

/// `MapInfo`: the one loaded map, all zero while none is loaded. Scene thread only.
struct MapInfo {
  uint32_t flags;
  int32_t mapNo;
  uint8_t enabled[kMapCells];    // 1: the cell belongs to the map
  int32_t height[kMapCells];     // 0-5
  int32_t cost[kMapCells];       // the terrain's step cost; -1 impassable (and for disabled cells)
  int32_t terrain[kMapCells];    // TerrainInfo index; -1 for disabled cells
  uint8_t eventType[kMapCells];  // 0 none, or kMapEventPlain/Stop/Touch
  int16_t eventCode[kMapCells];  // 1000 + green, 2000 + blue or 3000 + red
  MapLink link[kMapCells];       // the cell graph
  int32_t lifted[kMapCells][2];  // the screen point raised by the height: (x, y - 10 × height)
  BitmapImage hitMap;            // stage-sized, 24 bits: red = x, green = y, blue = 0; white: no cell
};

/// The loaded map record. Other map parts read it (and lock its hit map to read pixels).
MapInfo& MapInfoGet();

/// `MapStepCost`: the cost of stepping from cell `from` into cell `to` with c = costs[to] and
/// d = heights[to] - heights[from]: -1 when c is -1; c for d 0; c × 15 / 10 one level up; c × 5 / 10
/// one or two levels down; -1 otherwise. Indices outside 0-288 give -1.
int32_t MapStepCost(int32_t to, int32_t from, const int32_t* costs, const int32_t* heights);

// ---- Hooks installed by the parts built above this one ----

/// Reads a picture by name into a caller's record, with the loader's retry box for a missing or damaged
/// file (`BitmapFileRead` form: window, loader flags, record, name, width and height out, both
/// optional). 1 read, 0 failed with the record freed.
using MapPictureReadFn = int (*)(plat::Window* window, uint32_t flags, BitmapImage* record, const char* name,
                                 int32_t* width, int32_t* height);

/// What the map module calls in the other map parts and the picture loader. Every entry may be null:
/// no picture reader fails every load; a null sprite maker counts as success.
struct MapHooks {
  MapPictureReadFn pictureRead = nullptr;
  /// Builds the map's display state for the loaded map: 1, or 0 after releasing what was built.
  int (*spriteMake)(plat::Window* window, MapInfo* info) = nullptr;
  /// Frees the map's display state: 1 when there was one.
  int (*spriteFree)(plat::Window* window) = nullptr;
  /// Empties the display state at start-up.
  void (*spriteReset)() = nullptr;
  /// Clears the script's work map.
  void (*workMapClear)() = nullptr;
  /// Zeroes all unit slots and map events.
  void (*unitsClear)() = nullptr;
};
/// The installed hooks (set them at start-up, before MapInit).
MapHooks& MapHooksGet();

/// The stage size that the info picture's edge test and the hit map use (640 × 480 until set; the game
/// sets its own at start-up). Sizes ≤ 0 are ignored.
void MapStageSizeSet(int32_t width, int32_t height);
int32_t MapStageWidth();
int32_t MapStageHeight();

// ---- The module ----

/// `MapInit`: at game start. Empties the battle tables, `MapInfo`, the display state, the work map, the
/// unit slots and map events; writes the geometry tables to the debug trace.
void MapInit();
/// `MapLoad`: releases any map, decodes map `mapNo` into `MapInfo` (`MapInfoMake`), builds its display
/// state and clears the work map. 1, or 0 when either step failed (a failed display step leaves the map
/// loaded).
int MapLoad(plat::Window* window, int32_t mapNo);
/// `MapRelease`: frees the display state and the map record, then zeroes the unit slots and events.
/// 1 only when both the display state and a map were present.
int MapRelease(plat::Window* window);
/// `MapNoGet`: the loaded map's number, -1 when none.
int32_t MapNoGet();
/// `MapGridInfoGet`: the cell's lifted point, height, terrain index and step cost (every pointer
/// optional); without a map 0, 0, 0, -1, -1. x or y outside 0-16: the range box and 0; else 1.
int MapGridInfoGet(plat::Window* window, int32_t x, int32_t y, int32_t* screenX, int32_t* screenY,
                   int32_t* height, int32_t* terrain, int32_t* cost);

/// `MapInfoMake`: reads map `mapNo`'s info picture and the cell shape picture through the picture hook
/// and decodes them into `out` (`MapInfoDecode`). The pictures are freed in every case; 1 or 0.
int MapInfoMake(plat::Window* window, int32_t mapNo, MapInfo* out);
/// Decodes an info picture and the cell shape picture into `out` for a stage of the given size: cells,
/// events and lifted points, the hit map and the cell graph. Pixels outside the info picture read as 0
/// (black). A badly coloured pixel gives its cell the fallback values; all such pixels of one decoding
/// make one box (the first cells and their count). `out` is written only on success (without the loaded
/// flag or map number, which the caller sets) and then owns the hit map. 0, after a box, for a picture of
/// a depth other than 1, 4, 8 or 24 bits or a hit map that cannot be made. Both pictures may be converted
/// to 24 bits in place.
int MapInfoDecode(plat::Window* window, BitmapImage* info, BitmapImage* shape, int32_t stageWidth,
                  int32_t stageHeight, MapInfo* out);
/// `MapInfoFree`: frees the hit map's pixels and zeroes the record.
void MapInfoFree(MapInfo* info);

/// `HitMapPaint`: lays `shape` with its top-left corner at (left, top) of the 24-bit `hitMap` (clipped):
/// white shape pixels write (red x, green y, blue 0), other non-black ones white, black ones nothing.
/// The shape is 8 or 24 bits (others paint nothing). 0 when either record's pixels cannot be reached.
int HitMapPaint(BitmapImage* hitMap, BitmapImage* shape, int32_t left, int32_t top, int x, int y);

}  // namespace zek
