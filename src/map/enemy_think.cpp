// The enemy's decision by mode, its facing, and the grids and random picks the rules are built from.
#include "map/enemy_think.h"

#include <cstdlib>
#include <cstring>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/format.h"
#include "base/utility.h"
#include "map/battle_tables.h"
#include "map/chara_slots.h"
#include "map/map_area.h"
#include "map/map_info.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/cmd_handler.h"

namespace zek {

namespace {

using plat::Sjis;

// Decides a computer-controlled unit's turn by filling grids with one value per map cell and
// picking the best cell, ties broken at random. EnemyThink checks the slot, builds the grids,
// handles the special shot, then goes by mode: stay, recover or flee, or choose a target and walk
// into range of it. Its results leave through one closing step that applies the no-attack flag and
// writes the transcript line. In the value grids -1 means no value. Units and terrain come from
// the shared slot table and map info, and a decision may change the unit's shot counter.
constexpr const char* kMapSourcePath = "..\\user\\map\\map";
enum : int { kBoxRange = 3440, kBoxUnused = 3441, kBoxUnknownId = 3442 };

constexpr uint32_t kEnemyBlock = kBlockOtherStanding;

bool TraceOn() {
  return (Engine().flags.load() & kEngineTraceLines) != 0;
}

void RangeBox(plat::Window* w) {
  InternalErrorBox(w, kBoxRange, kMapSourcePath, Sjis("与えられた数値が範囲外です。"));
}

bool SlotValid(int32_t s) {
  return s >= 0 && s < kCharaSlots;
}

CharaSlot& Slot(int32_t s) {
  return CharaSlotsGet()[s];
}

bool OnMap(const CharaSlot& u) {
  return (u.flags & (kCharaUsed | kCharaOnMap)) == (kCharaUsed | kCharaOnMap) && MapCoordValid(u.x) &&
         MapCoordValid(u.y);
}
bool Standing(const CharaSlot& u) {
  return OnMap(u) && !(u.flags & kCharaDown);
}
int CellOf(const CharaSlot& u) {
  return MapCellIndex(u.x, u.y);
}

bool Holy(int cell) {
  return MapInfoGet().terrain[cell] == kTerrainHoly;
}

// The best-cell pattern: cells in index order, ties collected, a better value clears the collection.
struct BestCells {
  uint8_t mark[kMapCells] = {};
  bool any = false;
  int32_t best = 0;
  // `better` > 0: the cell beats the best so far; 0 ties with it.
  void Offer(int cell, int better) {
    if (!any || better > 0) {
      std::memset(mark, 0, sizeof mark);
      any = true;
      mark[cell] = 1;
    } else if (better == 0) {
      mark[cell] = 1;
    }
  }
  void OfferLow(int cell, int32_t v) {
    // Worked out before Offer sets `any`, or the first value would be compared with the initial 0.
    // Values 5, 3, 4, 3 leave the second and fourth cells marked.
    const int better = !any || v < best ? 1 : v == best ? 0 : -1;
    Offer(cell, better);
    if (better > 0) best = v;
  }
  void OfferHigh(int cell, int32_t v) {
    const int better = !any || v > best ? 1 : v == best ? 0 : -1;
    Offer(cell, better);
    if (better > 0) best = v;
  }
  // Draws a random number even for a single candidate, but none when nothing was offered.
  int Pick(plat::Window* w) { return any ? AreaRandomPick(w, kMapCells, mark) : -1; }
};

// The first attack motion A of a unit.
struct Attack {
  int32_t id = 0;
  int32_t kind = kRangeNone;
  int32_t type = -1;
};

Attack FirstAttack(plat::Window* window, const CharaSlot& u) {
  Attack a;
  for (int32_t id : u.data.attack) {
    if (id <= 0) continue;
    const MotionData* m = MotionDataAt(MotionDataFind(id));
    if (!m) {
      InternalErrorBox(window, kBoxUnknownId, kMapSourcePath, Sjis("セット情報に存在しないID です。"));
      return a;
    }
    a.id = id;
    a.kind = m->range;
    a.type = m->type;
    return a;
  }
  return a;
}

// The first attack id of the unit whose motion row is marked special and matches `match`.
template <typename Match>
int32_t SpecialAttack(const CharaSlot& u, Match&& match) {
  for (int32_t id : u.data.attack) {
    if (id <= 0) continue;
    const MotionData* m = MotionDataAt(MotionDataFind(id));
    if (m && (m->flags & 1) && match(*m)) return id;
  }
  return 0;
}

// Every cell of another unit in use and on the map set to -1.
void OtherUnitsClear(int32_t slot, int32_t* v) {
  for (int s = 0; s < kCharaSlots; ++s)
    if (s != slot && OnMap(Slot(s))) v[CellOf(Slot(s))] = -1;
}

// The distance grid's post-processing: cells of the unit's own side and of down units (itself
// excepted) -1.
void OwnAndDownClear(int32_t slot, int32_t* v) {
  const CharaSlot& me = Slot(slot);
  for (int s = 0; s < kCharaSlots; ++s) {
    if (s == slot) continue;
    const CharaSlot& u = Slot(s);
    if (OnMap(u) && (u.side == me.side || (u.flags & kCharaDown))) v[CellOf(u)] = -1;
  }
}

// The grids of one decision.
struct ThinkGrids {
  int32_t M[kMapCells];
  int32_t C[kMapCells];
  // C with the cells of other units set to -1: the places where the unit could stand.
  int32_t C2[kMapCells];
  int32_t U[kMapCells];
  uint8_t F[kMapCells];
  // Side of the last enemy found in slot order; it stays 0 when there is none.
  int32_t enemySide = 0;
};

void GridsBuild(plat::Window* window, int32_t slot, ThinkGrids& g) {
  MoveableAreaMake(window, slot, g.M);
  MoveCostMake(window, slot, g.C);
  std::memcpy(g.C2, g.C, sizeof g.C);
  // Cleared after the sweep, so a cell beyond a unit that may be passed keeps its cost.
  OtherUnitsClear(slot, g.C2);
  const CharaSlot& me = Slot(slot);
  for (int i = 0; i < kMapCells; ++i) g.U[i] = -1;
  std::memset(g.F, 0, sizeof g.F);
  for (int s = 0; s < kCharaSlots; ++s) {
    const CharaSlot& u = Slot(s);
    if (s == slot || !Standing(u)) continue;
    const int c = CellOf(u);
    if (g.U[c] != -1) continue;
    g.U[c] = s;
    if (u.side == me.side) {
      g.F[c] |= kCellAlly;
    } else {
      g.F[c] |= kCellEnemy;
      g.enemySide = u.side;
    }
    if (u.flags & kCharaMarked) g.F[c] |= kCellMarked;
  }
}

bool EnemyCell(const ThinkGrids& g, int c) {
  return (g.F[c] & kCellEnemy) && g.U[c] >= 0;
}

// Units compared for targeting without marks.
int Compare(int32_t a, int32_t b) {
  return CharaCompare(nullptr, a, b, 0);
}

}  // namespace

// Counts the set flags, draws a number below that count and walks to that flag. With flags 0, 1,
// 0, 1 the count is 2, and a draw of 1 passes index 1 and answers 3. Only set flags lower r,
// because && skips the decrement for the others.
int32_t AreaRandomPick(plat::Window*, int32_t n, const uint8_t* flags) {
  int count = 0;
  for (int32_t i = 0; i < n; ++i) count += flags[i] != 0;
  if (count == 0) return -1;
  int r = RandomGet(count);
  for (int32_t i = 0; i < n; ++i)
    if (flags[i] && r-- == 0) return i;
  return -1;
}

// The first criterion that differs decides and later ones are not looked at: with 20 hit points
// against 30 the first unit wins even if its DEX is lower. Marks take part only when `useMark` is
// exactly 1.
int CharaCompare(plat::Window* window, int32_t a, int32_t b, int useMark) {
  if (!SlotValid(a) || !SlotValid(b)) {
    RangeBox(window);
    return 0;
  }
  const CharaSlot& x = Slot(a);
  const CharaSlot& y = Slot(b);
  if (useMark == 1) {
    const bool mx = (x.flags & kCharaMarked) != 0, my = (y.flags & kCharaMarked) != 0;
    if (mx != my) return mx ? 1 : -1;
  }
  if (x.curHp != y.curHp) return x.curHp < y.curHp ? 1 : -1;
  if (x.data.dex != y.data.dex) return x.data.dex > y.data.dex ? 1 : -1;
  if (x.data.def != y.data.def) return x.data.def < y.data.def ? 1 : -1;
  if (x.data.str != y.data.str) return x.data.str < y.data.str ? 1 : -1;
  return 0;
}

// Seeds the unit's cell with its move points and lets the sweep subtract step costs. Invalid
// coordinates give a grid of -1 and the answer 0, without a box.
int MoveableAreaMake(plat::Window* window, int32_t slot, int32_t* values) {
  if (!SlotValid(slot)) {
    RangeBox(window);
    return 0;
  }
  DebugTrace("MoveableAreaMake");
  const CharaSlot& me = Slot(slot);
  uint8_t src[kMapCells] = {};
  for (int i = 0; i < kMapCells; ++i) values[i] = -1;
  if (!MapCoordValid(me.x) || !MapCoordValid(me.y)) return 0;
  src[CellOf(me)] = 1;
  values[CellOf(me)] = me.movePoints;
  const int r = MoveableAreaSetup(kEnemyBlock, me.side, values, src);
  // The sweep gives a blocked cell a value and merely passes none on, so occupied cells must be
  // taken out afterwards or they would look like free destinations.
  OtherUnitsClear(slot, values);
  MapGridTraceWrite("MoveableArea", values, " %3d");
  return r;
}

// Counts up from 0 and does not end at the move points. Occupied cells keep their cost here;
// GridsBuild clears them in its copy.
int MoveCostMake(plat::Window* window, int32_t slot, int32_t* values) {
  if (!SlotValid(slot)) {
    RangeBox(window);
    return 0;
  }
  DebugTrace("MoveCostMake");
  const CharaSlot& me = Slot(slot);
  uint8_t src[kMapCells] = {};
  for (int i = 0; i < kMapCells; ++i) values[i] = -1;
  if (!MapCoordValid(me.x) || !MapCoordValid(me.y)) return 0;
  src[CellOf(me)] = 1;
  values[CellOf(me)] = 0;
  return DistanceMoveCostSetup(kEnemyBlock, me.side, values, src);
}

// Sweeps outward from the standing units of other sides, which start at 0. The side handed to the
// blocking rule is the enemy's, so the deciding unit and its companions are the obstacles.
int EnemyDistance(plat::Window* window, int32_t slot, int32_t* values) {
  if (!SlotValid(slot)) {
    RangeBox(window);
    return 0;
  }
  DebugTrace("EnemyDistance");
  const CharaSlot& me = Slot(slot);
  uint8_t src[kMapCells] = {};
  for (int i = 0; i < kMapCells; ++i) values[i] = -1;
  int32_t side = 0;
  for (int s = 0; s < kCharaSlots; ++s) {
    const CharaSlot& u = Slot(s);
    if (!Standing(u) || u.side == me.side) continue;
    src[CellOf(u)] = 1;
    values[CellOf(u)] = 0;
    side = u.side;
  }
  const int r = DistanceMoveCostSetup(kEnemyBlock, side, values, src);
  OwnAndDownClear(slot, values);
  return r;
}

// Used for fleeing. Left on the map, the unit would block the sweep at its own cell and distort
// the distances behind it.
int EnemyDistanceSelfThrough(plat::Window* window, int32_t slot, int32_t* values, int32_t enemySide,
                             const int32_t* units, const uint8_t* cells) {
  if (!SlotValid(slot)) {
    RangeBox(window);
    return 0;
  }
  DebugTrace("EnemyDistanceSelfThrough");
  uint8_t src[kMapCells] = {};
  for (int i = 0; i < kMapCells; ++i) values[i] = -1;
  for (int c = 0; c < kMapCells; ++c) {
    if ((cells[c] & kCellEnemy) && units[c] >= 0) {
      src[c] = 1;
      values[c] = 0;
    }
  }
  CharaSlot& me = Slot(slot);
  const uint32_t saved = me.flags & kCharaOnMap;
  // MapBlockMake skips units without this flag. No return may come before the saved bit is put
  // back, and a unit that was off the map stays off it.
  me.flags &= ~kCharaOnMap;
  const int r = DistanceMoveCostSetup(kEnemyBlock, enemySide, values, src);
  me.flags |= saved;
  OwnAndDownClear(slot, values);
  return r;
}

int RangeAreaMake(plat::Window* window, int32_t x, int32_t y, int32_t kind, int32_t* values) {
  if (TraceOn()) DebugTrace(StrFormat("RangeAreaMake %d on %d,%d", kind, x, y));
  for (int i = 0; i < kMapCells; ++i) values[i] = -1;
  if (!MapCoordValid(x) || !MapCoordValid(y)) {
    RangeBox(window);
    return 0;
  }
  const int centre = MapCellIndex(x, y);
  // A motion without range or a centre on holy ground gives an empty area, which is a valid answer
  // and not an error.
  if (kind <= kRangeNone || kind > kRangeBow || Holy(centre)) return 1;
  uint8_t src[kMapCells] = {};
  src[centre] = 1;
  values[centre] = 0;
  if (!DistanceSetup(values, src)) return 0;
  const MapInfo& m = MapInfoGet();
  // The bow covers 2 to 4 steps, so it cannot hit a neighbour; kind 3 covers 1 to 3. The unlimited
  // kind skips this test and thus keeps the centre with its 0.
  const int32_t lo = kind == kRangeBow ? 2 : 1, hi = kind == kRangeBow ? 4 : kind;
  for (int i = 0; i < kMapCells; ++i) {
    if (values[i] < 0) continue;
    if (std::abs(m.height[i] - m.height[centre]) > 3 || Holy(i) ||
        (kind != kRangeUnlimited && (values[i] < lo || values[i] > hi)))
      values[i] = -1;
  }
  MapGridTraceWrite("RangeArea", values, " %3d");
  return 1;
}

// Makes the area round the attacker and reads it at the enemies' cells. Among the enemies in range
// the farthest one wins; CharaCompare's order settles equal distances, and full ties are drawn at
// random.
int32_t EnemyTargetPick(plat::Window* window, int32_t x, int32_t y, int32_t kind, int preferMarked,
                        const int32_t* units, const uint8_t* cells) {
  int32_t range[kMapCells];
  RangeAreaMake(window, x, y, kind, range);
  for (int round = preferMarked ? 0 : 1; round < 2; ++round) {
    BestCells best;
    int bestCell = -1;
    for (int c = 0; c < kMapCells; ++c) {
      if (!(cells[c] & kCellEnemy) || units[c] < 0 || range[c] < 0) continue;
      if (round == 0 && !(cells[c] & kCellMarked)) continue;
      int better;
      if (bestCell < 0 || range[c] > range[bestCell]) {
        better = 1;
      } else if (range[c] < range[bestCell]) {
        better = -1;
      } else {
        better = Compare(units[c], units[bestCell]);
      }
      best.Offer(c, better);
      if (better > 0) bestCell = c;
    }
    const int picked = best.Pick(window);
    if (picked >= 0) return units[picked];
  }
  return -1;
}

int EnemyThink(plat::Window* window, int32_t slot, int32_t mode, int32_t flag, int32_t* target,
               int32_t* motion, int32_t* destX, int32_t* destY) {
  if (!SlotValid(slot)) {
    RangeBox(window);
    return 0;
  }
  CharaSlot& me = Slot(slot);
  if (!(me.flags & kCharaUsed) || !MapCoordValid(me.x) || !MapCoordValid(me.y)) {
    InternalErrorBox(window, kBoxUnused, kMapSourcePath, Sjis("キャラクタスロットが初期化されていません。"));
    return 0;
  }
  EnemyThinkResult res;
  res.x = me.x;
  res.y = me.y;
  auto finish = [&] {
    if (me.flags & kCharaNoAttack) res.motion = 0;
    if (target) *target = res.target;
    if (motion) *motion = res.motion;
    if (destX) *destX = res.x;
    if (destY) *destY = res.y;
    plat::TranscriptLine(StrFormat("enemy %d -> %d,%d %d %d", slot, res.x, res.y, res.target, res.motion));
    return 1;
  };
  // Another mode decides nothing: the start values are the answer.
  if (mode < 0 || mode > 5) return finish();
  const int self = CellOf(me);
  auto destSet = [&](int cell) {
    if (cell < 0) return;
    res.x = cell % kMapGridSize;
    res.y = cell / kMapGridSize;
  };

  // 1. The grids.
  static thread_local ThinkGrids g;
  // The grids outlive the call, and GridsBuild writes enemySide only when it meets an enemy, so
  // they are cleared for each decision.
  g = ThinkGrids{};
  GridsBuild(window, slot, g);
  Attack a = FirstAttack(window, me);

  // 2. Recovery: the holy-ground cell with the highest move cost (kept as documented).
  int recovery = -1;
  if (flag) {
    DebugTrace("Recovery check");
    BestCells best;
    // The unit's own cell, if holy, takes part with cost 0, and a dearer holy cell beats it.
    for (int c = 0; c < kMapCells; ++c)
      if (Holy(c) && g.C2[c] != -1) best.OfferHigh(c, g.C2[c]);
    recovery = best.Pick(window);
    if (recovery < 0) DebugTrace("Recovery cancel");
  }

  // 3. The special shot of a gun unit that saves its ordinary shot.
  if (a.type == kMotionTypeGun && (me.flags & kCharaSpecialShot)) {
    // With the id gone attackFrom does nothing, while a.kind and a.type stay and still steer the
    // walk.
    a.id = 0;
    if (!(me.flags & kCharaNoSpecial)) {
      bool fires = true;
      if (flag) {
        // The chance grows with each decision that does not fire: from a count of 0, c is 1 and
        // only a draw of 0 fires; from 3, c is 4 and every draw from 0 to 3 does. Firing returns
        // the count to 0.
        const int32_t c = me.shotCount + 1;
        me.shotCount = static_cast<int16_t>(c);
        fires = RandomGet(4) < c;
        if (fires) me.shotCount = 0;
      }
      if (fires) {
        const int32_t shot = SpecialAttack(me, [](const MotionData& m) { return m.type == kMotionTypeGun; });
        if (shot) {
          res.motion = shot;
          return finish();
        }
      }
    }
  }

  int32_t work[kMapCells];
  for (int32_t& w : work) w = -1;
  // Destination among the cells with an M value by a grid: the lowest (or highest) value.
  auto destByGrid = [&](const int32_t* v, bool highest, bool needValue, bool noHoly) {
    BestCells best;
    for (int c = 0; c < kMapCells; ++c) {
      if (g.M[c] == -1) continue;
      if (needValue && v[c] == -1) continue;
      if (noHoly && Holy(c)) continue;
      if (highest) {
        best.OfferHigh(c, v[c]);
      } else {
        best.OfferLow(c, v[c]);
      }
    }
    destSet(best.Pick(window));
  };
  auto attackFrom = [&](int32_t x, int32_t y) {
    if (!a.id || a.kind == kRangeNone) return;
    res.target = EnemyTargetPick(window, x, y, a.kind, 0, g.U, g.F);
    if (res.target >= 0) res.motion = a.id;
  };

  if (mode == 0) {
    attackFrom(me.x, me.y);
    return finish();
  }
  if (mode == 1 || mode == 2) {
    if (recovery >= 0) {
      DebugTrace("Recovery");
      // The values are the cost still to go to the recovery cell, which itself holds 0, so the
      // lowest one within this turn's reach brings the unit as near as it can get.
      MoveRouteSetup(kEnemyBlock, me.side, work, me.x, me.y, recovery % kMapGridSize,
                     recovery / kMapGridSize);
      destByGrid(work, false, true, false);
    } else {
      // Fleeing: the farthest reachable cell from the enemies (unreached cells hold -1, so they never win).
      EnemyDistanceSelfThrough(window, slot, work, g.enemySide, g.U, g.F);
      destByGrid(work, true, false, false);
    }
    if (mode == 1) attackFrom(res.x, res.y);
    return finish();
  }

  // 6. Modes 3-5: each enemy's distance D and reach R.
  int32_t D[kMapCells], R[kMapCells];
  // D is the least walking cost to a free cell from which the enemy can be attacked, R the step
  // distance from that cell to the enemy. Move points set no limit, so an enemy several turns away
  // can have a D.
  for (int c = 0; c < kMapCells; ++c) D[c] = R[c] = -1;
  for (int e = 0; e < kMapCells; ++e) {
    if (!EnemyCell(g, e)) continue;
    if (a.kind != kRangeNone && a.kind != 1) {
      RangeAreaMake(window, e % kMapGridSize, e / kMapGridSize, a.kind, work);
      for (int c = 0; c < kMapCells; ++c) {
        if (work[c] < 0 || g.C2[c] == -1) continue;
        if (D[e] == -1 || g.C2[c] < D[e]) {
          D[e] = g.C2[c];
          R[e] = work[c];
        }
      }
    }
    for (int d = 0; d < 4; ++d) {
      const int n = MapNeighbour(e, d);
      if (n < 0) continue;
      // The deciding unit is not in F, so standing beside the enemy itself does not flank it.
      if (g.F[n] & kCellAlly) g.F[e] |= kCellFlanked;
      if (a.kind == 1 && g.C2[n] != -1 && !Holy(e) && !Holy(n) && (D[e] == -1 || g.C2[n] < D[e])) {
        D[e] = g.C2[n];
        R[e] = 1;
      }
    }
    if (D[e] != -1) {
      g.F[e] |= kCellAttack;
      if (TraceOn())
        DebugTrace(StrFormat("Enemy on %d,%d  Att 0x%08X ,diatance %d ,reach %d", e % kMapGridSize,
                             e / kMapGridSize, static_cast<unsigned>(g.F[e] & (kCellAttack | kCellFlanked)),
                             D[e], R[e]));
    }
  }

  // 7. The target among the enemies with a D.
  {
    BestCells best;
    int bestCell = -1;
    for (int e = 0; e < kMapCells; ++e) {
      if (!EnemyCell(g, e) || D[e] == -1) continue;
      // Mode 3 puts marked enemies first and mode 5 those without a flanking companion; mode 4
      // starts directly with the cost. Then lower D, lower R and CharaCompare's order decide: D 4
      // beats D 6 whatever the reach.
      int better = 1;
      if (bestCell >= 0) {
        const uint8_t fe = g.F[e], fb = g.F[bestCell];
        if (mode == 3 && (fe & kCellMarked) != (fb & kCellMarked)) {
          better = (fe & kCellMarked) ? 1 : -1;
        } else if (mode == 5 && (fe & kCellFlanked) != (fb & kCellFlanked)) {
          better = (fe & kCellFlanked) ? -1 : 1;
        } else if (D[e] != D[bestCell]) {
          better = D[e] < D[bestCell] ? 1 : -1;
        } else if (R[e] != R[bestCell]) {
          better = R[e] < R[bestCell] ? 1 : -1;
        } else {
          better = Compare(g.U[e], g.U[bestCell]);
        }
      }
      best.Offer(e, better);
      if (better > 0) bestCell = e;
    }
    const int picked = best.Pick(window);
    if (picked >= 0) res.target = g.U[picked];
  }

  if (res.target < 0) {
    // 8. No target: toward the nearest enemy, else toward the own side. Without any source the
    // distances stay -1 and the unit stays where it is.
    uint8_t src[kMapCells] = {};
    bool any = false;
    for (int c = 0; c < kMapCells; ++c)
      if (EnemyCell(g, c)) src[c] = 1, work[c] = 0, any = true;
    if (!any)
      for (int c = 0; c < kMapCells; ++c)
        if (g.F[c] & kCellAlly) src[c] = 1, work[c] = 0;
    for (int c = 0; c < kMapCells; ++c)
      if (!src[c]) work[c] = -1;
    DistanceSetup(work, src);
    // These distances count steps and ignore units and step costs; holy ground is left out as a
    // place to stop.
    destByGrid(work, false, true, true);
  } else {
    // 9. A target: the nearest reachable cell in range of it.
    const CharaSlot& t = Slot(res.target);
    if (TraceOn()) DebugTrace(StrFormat("Target %d on %d,%d", res.target, t.x, t.y));
    int32_t range[kMapCells];
    RangeAreaMake(window, t.x, t.y, a.kind, range);
    BestCells best;
    // The value is the step distance to the target, not the walking cost: a bow goes for a cell 2
    // steps away before one 4 steps away.
    for (int c = 0; c < kMapCells; ++c)
      if (range[c] >= 0 && g.M[c] != -1) best.OfferLow(c, range[c]);
    if (best.any) {
      // Already on one of the best cells: the unit stays without a draw and may use a special
      // attack of the same range and type.
      if (best.mark[self] && !(me.flags & kCharaNoSpecial)) {
        const int32_t special =
            SpecialAttack(me, [&](const MotionData& m) { return m.range == a.kind && m.type == a.type; });
        res.motion = special ? special : a.id;
      } else {
        if (!best.mark[self]) destSet(best.Pick(window));
        res.motion = a.id;
      }
    } else {
      // No attack cell lies within this turn's move, so the one nearest the target among those
      // reachable at any cost becomes a waypoint, and the unit goes as far toward it as it can.
      BestCells way;
      for (int c = 0; c < kMapCells; ++c)
        if (range[c] >= 0 && g.C2[c] != -1) way.OfferLow(c, range[c]);
      const int waypoint = way.Pick(window);
      if (waypoint >= 0) {
        MoveRouteSetup(kEnemyBlock, me.side, work, me.x, me.y, waypoint % kMapGridSize,
                       waypoint / kMapGridSize);
        destByGrid(work, false, true, false);
      }
      // The chosen target is out of reach this turn; clearing it lets step 10 look for another
      // enemy from the destination.
      res.target = -1;
    }
  }

  // 10. No target yet: whoever is in reach of the destination.
  if (res.target < 0) attackFrom(res.x, res.y);
  return finish();
}

// Ranks the four neighbours by the cost from the nearest enemy and faces the lowest. With 3, -1,
// 2, 2 directions 2 and 3 tie and one is drawn. The position is read from the slot, so the walk
// has to be carried out first.
int EnemyDirThink(plat::Window* window, int32_t slot, int32_t* direction) {
  if (!SlotValid(slot)) {
    RangeBox(window);
    return 0;
  }
  const CharaSlot& me = Slot(slot);
  if (!(me.flags & kCharaUsed) || !MapCoordValid(me.x) || !MapCoordValid(me.y)) {
    InternalErrorBox(window, kBoxUnused, kMapSourcePath, Sjis("キャラクタスロットが初期化されていません。"));
    return 0;
  }
  int32_t v[kMapCells];
  for (int i = 0; i < kMapCells; ++i) v[i] = -1;
  EnemyDistance(window, slot, v);
  uint8_t mark[4] = {};
  bool any = false;
  int32_t best = 0;
  for (int d = 0; d < 4; ++d) {
    const int n = MapNeighbour(CellOf(me), d);
    if (n < 0 || v[n] == -1) continue;
    if (!any || v[n] < best) {
      std::memset(mark, 0, sizeof mark);
      best = v[n];
      any = true;
    }
    if (v[n] == best) mark[d] = 1;
  }
  const int32_t pick = any ? AreaRandomPick(window, 4, mark) : -1;
  if (direction) *direction = pick >= 0 ? pick : me.dir;
  return 1;
}

}  // namespace zek
