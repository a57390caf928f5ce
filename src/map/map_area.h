// Grid computations over the loaded map's cell graph: which units stand in the way (the blocking rule),
// least step costs, movable areas, cost-to-go toward a goal, plain step distances, the event map of a
// walk, and the route builder and walk command (`CharaMove`).
#pragma once
#include <cstdint>

#include "map/chara_slots.h"
#include "map/map_grid.h"

namespace plat {
class Window;
}

namespace zek {

/// Blocking bits: which units stand in the way of a computation.
enum BlockBits : uint32_t {
  kBlockOwnStanding = 0x10,    ///< of the given side, standing
  kBlockOwnDown = 0x20,        ///< of the given side, down
  kBlockOtherStanding = 0x40,  ///< of another side, standing
  kBlockOtherDown = 0x80,      ///< of another side, down
};
/// Route event bits of `CharaMove` (the same selection, four bits higher): such units stop a walk in
/// front of them; kRouteMapEvents lets the map's events take part.
enum RouteBits : uint32_t {
  kRouteOwnStanding = 0x100,
  kRouteOwnDown = 0x200,
  kRouteOtherStanding = 0x400,
  kRouteOtherDown = 0x800,
  kRouteMapEvents = 0x1000,
};
/// Block grid mark of a cell with a blocking unit.
inline constexpr uint8_t kBlockedCell = 2;

/// The blocking rule: whether the unit is selected by the four bits `own standing` (`first`), `own
/// down` (first << 1), `other standing` (first << 2), `other down` (first << 3) of `bits`. With side -1
/// only the state counts. The unit's use, map and obstacle flags are not looked at.
bool CharaSelectedBy(const CharaSlot& unit, uint32_t bits, int32_t side, uint32_t first);

/// `MapBlockMake`: clears `block` (kMapCells bytes) and marks the cells of the units in use, on the map
/// and not marked as no obstacle that `bits` selects.
void MapBlockMake(uint32_t bits, int32_t side, uint8_t* block);

/// The four grid computations over `values` (kMapCells int32; -1 no value) from the cells marked 1 in
/// `sources`, whose values the caller has set. Each answers 0 when no map is loaded (the grid untouched)
/// or there is no source (every other cell -1); else 1.
/// `DistanceMoveCostSetup`: least total step cost.
int DistanceMoveCostSetup(uint32_t bits, int32_t side, int32_t* values, const uint8_t* sources);
/// `MoveableAreaSetup`: the most move points left on arrival (each source's value is its points).
int MoveableAreaSetup(uint32_t bits, int32_t side, int32_t* values, const uint8_t* sources);
/// `MoveRouteSetup`: per cell the least cost of walking from it to the goal (the only source, 0); blocked
/// cells other than start and goal end at -1. 0 without a map or with start or goal off the grid.
int MoveRouteSetup(uint32_t bits, int32_t side, int32_t* values, int32_t startX, int32_t startY,
                   int32_t goalX, int32_t goalY);
/// `DistanceSetup`: fewest steps over every grid neighbour, ignoring terrain, height and units; sources
/// can be lowered too.
int DistanceSetup(int32_t* values, const uint8_t* sources);

/// One cell of the route event map: flags (bit 0 event, bit 1 stop on the cell, bit 2 touch: stop in
/// front of it) and the event code (a unit's slot number for a unit).
struct RouteEventCell {
  uint8_t flags;
  int16_t code;
};
/// `MapRouteEventMake`: the info picture's events and the map events (with kRouteMapEvents), then the
/// units the route bits select as touch events.
void MapRouteEventMake(uint32_t bits, int32_t side, RouteEventCell* map);

/// What the route builder gives back.
struct RouteResult {
  int32_t route[kMapCells];  ///< per cell the direction stepped from it, -1 none
  int32_t endCell;           ///< where the walk ends
  int32_t finalDir;          ///< the final direction (a touch event turns the unit toward it)
  int32_t event;             ///< the event code met, -1 none
  int32_t cost;              ///< the walked cost
};
/// The route builder: from `start` (facing `dir`) to `goal` along the cost-to-go `values`, stopping at
/// the events of `events`. False when no step stays on a cheapest route before the goal (an internal
/// fault: the caller reports it); `out` then holds the route so far.
bool MapRouteBuild(const int32_t* values, const RouteEventCell* events, int32_t start, int32_t dir,
                   int32_t goal, int32_t finalDir, RouteResult* out);

/// `CharaMove`: walks the unit in `slot` to the goal along a cheapest route (blocking and route bits in
/// `bits`, the unit's side), stopping at events; `*event` the event code (-1 none), `*cost` the walked
/// cost. 1, or 0 after a box (bad values, no route, a failed route or walk). Either result may be null.
int CharaMove(plat::Window* window, uint32_t bits, int32_t slot, int32_t goalX, int32_t goalY,
              int32_t finalDir, int32_t* event, int32_t* cost);

/// Writes a grid to the debug trace (only with trace lines on): `label`, then 17 lines of `cellFormat`
/// per cell (" %3d" and the like).
void MapGridTraceWrite(const char* label, const int32_t* values, const char* cellFormat);

}  // namespace zek
