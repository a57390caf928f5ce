// The blocking rule, the four sweep computations over the cell graph, the route event map, the route
// builder and the walk command.
#include "map/map_area.h"

#include <cstring>
#include <string>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/format.h"
#include "map/map_info.h"
#include "platform/text.h"
#include "scenario/cmd_handler.h"

namespace zek {

namespace {

using plat::Sjis;

// Computes value grids over the map's cell links and turns them into a walked route. The grid
// functions share one sweep that spreads values from source cells until nothing improves; they
// differ in the links followed and in whether costs are added or subtracted, and the source values
// must be set first. CharaMove chains the pieces in a fixed order: route grid, event map, route,
// then the walk itself, through a hook or by storing the new position. Units acting as obstacles
// or events are read from the shared slot table at the time of the call.
constexpr const char* kMapSourcePath = "..\\user\\map\\map";

enum : int { kBoxRange = 3420, kBoxUnused = 3421, kBoxNoRoute = 3422, kBoxRouteFault = 3423 };

bool TraceOn() {
  return (Engine().flags.load() & kEngineTraceLines) != 0;
}

bool MapLoaded() {
  return (MapInfoGet().flags & kMapInfoLoaded) != 0;
}

enum class Rule { Cost, Moveable, Route, Distance };

// The common frame's sweeps: cells in index order, a pending cell passes its value to its links by the
// rule; a blocked cell that is not a source passes nothing on. Repeats until a sweep changes nothing.
template <Rule R>
void Sweep(const MapInfo& m, int32_t* v, const uint8_t* src, const uint8_t* block) {
  bool pending[kMapCells];
  int count = 0;
  for (int i = 0; i < kMapCells; ++i) {
    pending[i] = src[i] == 1;
    count += pending[i];
  }
  while (count > 0) {
    for (int i = 0; i < kMapCells; ++i) {
      if (!pending[i]) continue;
      // Cleared before the cell is handled, so a later improvement can make it pending again;
      // count equals the number of pending cells and ends the loop at 0.
      pending[i] = false;
      --count;
      // A blocked cell keeps the value it received, which callers may still have to clear; a
      // source passes its value on even when a unit blocks it.
      if (block && block[i] && src[i] != 1) continue;
      const MapLink& l = m.link[i];
      const int32_t value = v[i];
      for (int d = 0; d < 4; ++d) {
        int32_t n, cand;
        bool better;
        if constexpr (R == Rule::Cost) {
          n = l.next[d];
          if (n < 0 || src[n] == 1) continue;
          cand = value + l.cost[d];
          better = v[n] == -1 || v[n] > cand;
        } else if constexpr (R == Rule::Moveable) {
          n = l.next[d];
          if (n < 0 || src[n] == 1) continue;
          // Points left after the step: from 5, a cost of 2 leaves 3, and a further cost of 4
          // gives -1 and is dropped.
          cand = value - l.cost[d];
          if (cand < 0) continue;
          better = v[n] == -1 || v[n] < cand;
        } else if constexpr (R == Rule::Route) {
          // Follows links backwards from the goal, so a value is the cost from that cell to the
          // goal, right even when going and coming back cost differently.
          n = l.back[d];
          if (n < 0 || src[n] == 1) continue;
          cand = value + l.backCost[d];
          better = v[n] == -1 || v[n] > cand;
        } else {
          n = l.adjacent[d];
          if (n < 0) continue;
          cand = value + 1;
          better = v[n] == -1 || v[n] > cand;
        }
        if (!better) continue;
        v[n] = cand;
        if (!pending[n]) {
          pending[n] = true;
          ++count;
        }
      }
    }
  }
}

// Steps 2 of the common frame: non-sources -1; false when there is no source.
bool Prepare(int32_t* v, const uint8_t* src) {
  bool any = false;
  for (int i = 0; i < kMapCells; ++i) {
    // Source values are left as the caller wrote them, so they must be set beforehand.
    if (src[i] == 1) {
      any = true;
    } else {
      v[i] = -1;
    }
  }
  return any;
}

template <Rule R>
int Run(uint32_t bits, int32_t side, int32_t* values, const uint8_t* sources, const char* label) {
  // Without a map the values are untouched; without a source they are all -1. Both answer 0.
  if (!MapLoaded()) return 0;
  if (!Prepare(values, sources)) return 0;
  uint8_t block[kMapCells];
  const uint8_t* blockGrid = nullptr;
  if constexpr (R != Rule::Distance) {
    MapBlockMake(bits, side, block);
    blockGrid = block;
  }
  Sweep<R>(MapInfoGet(), values, sources, blockGrid);
  MapGridTraceWrite(label, values, " %3d");
  return 1;
}

}  // namespace

void MapGridTraceWrite(const char* label, const int32_t* values, const char* cellFormat) {
  if (!TraceOn()) return;
  DebugTrace(label);
  for (int y = 0; y < kMapGridSize; ++y) {
    std::string line;
    for (int x = 0; x < kMapGridSize; ++x) line += StrFormat(cellFormat, values[MapCellIndex(x, y)]);
    DebugTrace(line);
  }
}

// The four bits from `first` upward stand for own standing, own down, other standing and other
// down; with `first` 1, bits 4 selects a standing unit of another side. Side -1 knows no own side,
// so either side's bit is enough.
bool CharaSelectedBy(const CharaSlot& unit, uint32_t bits, int32_t side, uint32_t first) {
  const bool down = (unit.flags & kCharaDown) != 0;
  if (side == -1) return (bits & (down ? (first << 1) | (first << 3) : first | (first << 2))) != 0;
  const bool own = unit.side == side;
  const uint32_t bit = own ? (down ? first << 1 : first) : (down ? first << 3 : first << 2);
  return (bits & bit) != 0;
}

void MapBlockMake(uint32_t bits, int32_t side, uint8_t* block) {
  std::memset(block, 0, kMapCells);
  const CharaSlot* slots = CharaSlotsGet();
  for (int s = 0; s < kCharaSlots; ++s) {
    const CharaSlot& u = slots[s];
    if ((u.flags & (kCharaUsed | kCharaOnMap | kCharaNoObstacle)) != (kCharaUsed | kCharaOnMap)) continue;
    if (!MapCoordValid(u.x) || !MapCoordValid(u.y)) continue;
    if (CharaSelectedBy(u, bits, side, kBlockOwnStanding)) block[MapCellIndex(u.x, u.y)] = kBlockedCell;
  }
}

int DistanceMoveCostSetup(uint32_t bits, int32_t side, int32_t* values, const uint8_t* sources) {
  return Run<Rule::Cost>(bits, side, values, sources, "DistanceMoveCostSetup");
}

int MoveableAreaSetup(uint32_t bits, int32_t side, int32_t* values, const uint8_t* sources) {
  return Run<Rule::Moveable>(bits, side, values, sources, "MoveableAreaSetup");
}

int DistanceSetup(int32_t* values, const uint8_t* sources) {
  return Run<Rule::Distance>(0, 0, values, sources, "DistanceSetup");
}

int MoveRouteSetup(uint32_t bits, int32_t side, int32_t* values, int32_t startX, int32_t startY,
                   int32_t goalX, int32_t goalY) {
  // The goal is checked as the start is: it becomes a cell index.
  if (!MapLoaded() || !MapCoordValid(startX) || !MapCoordValid(startY) || !MapCoordValid(goalX) ||
      !MapCoordValid(goalY))
    return 0;
  if (TraceOn()) DebugTrace(StrFormat("MoveRoute %d,%d => %d,%d", startX, startY, goalX, goalY));
  const int start = MapCellIndex(startX, startY), goal = MapCellIndex(goalX, goalY);
  uint8_t sources[kMapCells] = {};
  sources[goal] = 1;
  values[goal] = 0;
  Prepare(values, sources);
  uint8_t block[kMapCells];
  MapBlockMake(bits, side, block);
  Sweep<Rule::Route>(MapInfoGet(), values, sources, block);
  // Occupied cells got values in the sweep and would otherwise be taken as steps by MapRouteBuild.
  // The start is spared because the walker may itself count as blocked there, the goal because its
  // 0 ends the route.
  for (int i = 0; i < kMapCells; ++i)
    if (block[i] && i != start && i != goal) values[i] = -1;
  MapGridTraceWrite("MoveRouteSetup", values, " %3d");
  return 1;
}

// Written in layers, a later one replacing an earlier one on the same cell: the map's own events,
// the event table, then units, whose code is their slot number.
void MapRouteEventMake(uint32_t bits, int32_t side, RouteEventCell* map) {
  for (int i = 0; i < kMapCells; ++i) map[i] = RouteEventCell{0, 0};
  if (bits & kRouteMapEvents) {
    const MapInfo& m = MapInfoGet();
    for (int i = 0; i < kMapCells; ++i)
      if (m.eventType[i]) map[i] = RouteEventCell{m.eventType[i], m.eventCode[i]};
    const MapEvent* events = MapEventsGet();
    for (int e = 0; e < kMapEvents; ++e) {
      const MapEvent& ev = events[e];
      if (!(ev.flags & kMapEventUsed) || !MapCoordValid(ev.x) || !MapCoordValid(ev.y)) continue;
      map[MapCellIndex(ev.x, ev.y)] = RouteEventCell{
          static_cast<uint8_t>(kMapEventUsed | (ev.flags & (kMapEventStopBit | kMapEventTouchBit))), ev.code};
    }
  }
  if (bits & (kRouteOwnStanding | kRouteOwnDown | kRouteOtherStanding | kRouteOtherDown)) {
    const CharaSlot* slots = CharaSlotsGet();
    for (int s = 0; s < kCharaSlots; ++s) {
      const CharaSlot& u = slots[s];
      if ((u.flags & (kCharaUsed | kCharaOnMap | kCharaNoObstacle)) != (kCharaUsed | kCharaOnMap)) continue;
      if (!MapCoordValid(u.x) || !MapCoordValid(u.y)) continue;
      if (CharaSelectedBy(u, bits, side, kRouteOwnStanding))
        map[MapCellIndex(u.x, u.y)] = RouteEventCell{kMapEventTouch, static_cast<int16_t>(s)};
    }
  }
}

// Walks down the goal-cost grid and stores in route[cell] the direction in which that cell is
// left, -1 off the route. A step must lower the value by exactly its cost: from 7 over a cost of 2
// the next cell must hold 5.
bool MapRouteBuild(const int32_t* values, const RouteEventCell* events, int32_t start, int32_t dir,
                   int32_t goal, int32_t finalDir, RouteResult* out) {
  const MapInfo& m = MapInfoGet();
  for (int32_t& r : out->route) r = -1;
  out->endCell = start;
  out->finalDir = finalDir;
  out->event = -1;
  out->cost = 0;
  const int gx = goal % kMapGridSize, gy = goal / kMapGridSize;
  int cur = start;
  bool ended = false;
  // A cheapest route never comes back to a cell: more steps than cells mean an inconsistent grid.
  for (int steps = 0; cur != goal && !ended; ++steps) {
    if (steps >= kMapCells) return false;
    const MapLink& l = m.link[cur];
    int chosen = -1;
    int32_t best = 0;
    // The current direction is tried first and then the other three; since only a smaller distance
    // replaces the choice, going straight wins a tie.
    for (int k = -1; k < 4; ++k) {
      const int d = k < 0 ? dir : k;
      if (d < 0 || d > 3 || (k >= 0 && d == dir)) continue;
      const int n = l.next[d];
      // Only cells with a value: an unreached or occupied cell never lies on a route.
      if (n < 0 || values[n] < 0 || values[n] != values[cur] - l.cost[d]) continue;
      const int32_t ex = n % kMapGridSize - gx, ey = n / kMapGridSize - gy;
      // Squared straight distance to the goal: offsets 3 and 1 give 10, 2 and 2 give 8, so the
      // second is preferred.
      const int32_t dist = ex * ex + ey * ey;
      if (chosen < 0 || dist < best) {
        chosen = d;
        best = dist;
      }
    }
    if (chosen < 0) {
      out->endCell = cur;
      return false;
    }
    const int n = l.next[chosen];
    const RouteEventCell& ev = events[n];
    // Both bits set stop the route before the cell: it is neither entered nor paid for, and the
    // final direction becomes the one facing it.
    if ((ev.flags & 5) == 5) {
      out->event = ev.code;
      out->finalDir = chosen;
      break;
    }
    out->route[cur] = chosen;
    out->cost += l.cost[chosen];
    cur = n;
    dir = chosen;
    if ((events[cur].flags & 3) == 3) {
      out->event = events[cur].code;
      ended = true;
    }
  }
  out->endCell = cur;
  // An event on the last cell is reported when no event was recorded earlier on the route.
  if (out->event == -1 && (events[cur].flags & 1)) out->event = events[cur].code;
  return true;
}

// A failure leaves the event at -1 and the cost at 0, as the results are stored last. `bits`
// serves both the blocking rule and the event map.
int CharaMove(plat::Window* window, uint32_t bits, int32_t slot, int32_t goalX, int32_t goalY,
              int32_t finalDir, int32_t* event, int32_t* cost) {
  int32_t e0 = -1, c0 = 0;
  if (!event) event = &e0;
  if (!cost) cost = &c0;
  *event = -1;
  *cost = 0;
  if (slot < 0 || slot >= kCharaSlots || !MapCoordValid(goalX) || !MapCoordValid(goalY)) {
    InternalErrorBox(window, kBoxRange, kMapSourcePath, Sjis("与えられた数値が範囲外です。"));
    return 0;
  }
  CharaSlot& u = CharaSlotsGet()[slot];
  if (!(u.flags & kCharaUsed)) {
    InternalErrorBox(window, kBoxUnused, kMapSourcePath, Sjis("キャラクタスロットが初期化されていません。"));
    return 0;
  }
  // Already there: success without a walk, and `finalDir` is not applied.
  if (u.x == goalX && u.y == goalY) return 1;
  int32_t values[kMapCells];
  if (!MoveRouteSetup(bits, u.side, values, u.x, u.y, goalX, goalY)) return 0;
  const int start = MapCellIndex(u.x, u.y), goal = MapCellIndex(goalX, goalY);
  if (values[start] == -1) {
    InternalErrorBox(window, kBoxNoRoute, kMapSourcePath, Sjis("経路情報のエラーです。"));
    return 0;
  }
  RouteEventCell events[kMapCells];
  MapRouteEventMake(bits, u.side, events);
  RouteResult r;
  const bool built = MapRouteBuild(values, events, start, u.dir, goal, finalDir, &r);
  MapGridTraceWrite("routeTable", r.route, " %2d");
  if (!built) {
    // The route left the cheapest ways: reported as the walk's failure, nothing is walked.
    InternalErrorBox(window, kBoxRouteFault, kMapSourcePath, ErrorText(kErrProgram));
    return 0;
  }
  CharaDispHooks& h = CharaDispHooksGet();
  if (h.charaWalk) {
    // The hook receives the route, and its answer 0 makes the move fail; the position is written
    // here only when no hook is set.
    if (!h.charaWalk(window, slot, r.route, r.finalDir)) return 0;
  } else {
    u.x = r.endCell % kMapGridSize;
    u.y = r.endCell / kMapGridSize;
    // Outside 0 to 3 the unit keeps the direction it had.
    if (r.finalDir >= 0 && r.finalDir <= 3) u.dir = r.finalDir;
    if (h.charaDisp) h.charaDisp(window, slot, -1);
  }
  *event = r.event;
  *cost = r.cost;
  return 1;
}

}  // namespace zek
