// The computer-controlled unit's decision: which cell to walk to, whom to attack and with which motion,
// by one of six modes; the direction it faces at the end of its turn; and the grids and picks the rules
// use (movable area, move cost, distance from the enemies, the cells within a motion's range).
#pragma once
#include <cstdint>

#include "map/map_grid.h"

namespace plat {
class Window;
}

namespace zek {

/// Keyword indexes the rules name: the gun TYPE and the RANGE kinds.
inline constexpr int32_t kMotionTypeGun = 9;
inline constexpr int32_t kRangeNone = 0;
inline constexpr int32_t kRangeUnlimited = 7;
inline constexpr int32_t kRangeBow = 8;

/// Cell flags of the unit grid F.
enum EnemyCellBits : uint8_t {
  kCellAlly = 0x1,      ///< a unit of the deciding unit's side
  kCellEnemy = 0x2,     ///< a unit of another side
  kCellMarked = 0x4,    ///< that unit is marked
  kCellAttack = 0x8,    ///< an attack cell exists for this enemy
  kCellFlanked = 0x10,  ///< a unit of the deciding side stands next to this enemy
};

/// `EnemyThinkResult`.
struct EnemyThinkResult {
  int32_t target = -1;   ///< slot, -1 none
  int32_t motion = 0;    ///< motion id, 0 none
  int32_t x = 0, y = 0;  ///< destination
};

/// `EnemyThink`: decides for the unit in `slot` by `mode` (0-5; another mode decides nothing) with
/// `flag` (non-zero: try recovery, count the special shot). 1 with the results (each pointer may be
/// null), or 0 after the range box (or the unused-slot box). Writes "enemy SLOT -> X,Y TARGET MOTION"
/// to the transcript for each decision.
int EnemyThink(plat::Window* window, int32_t slot, int32_t mode, int32_t flag, int32_t* target,
               int32_t* motion, int32_t* destX, int32_t* destY);
/// `EnemyDirThink`: the direction toward the nearest enemy by move cost (the current one when no
/// neighbour has a distance). 1, or 0 after a box.
int EnemyDirThink(plat::Window* window, int32_t slot, int32_t* direction);

/// `CharaCompare`: 1 when a is the better target, -1 when b is, 0 when equal (marks first with
/// `useMark`; then lower current hit points, higher DEX, lower DEF, lower STR). Range box and 0.
int CharaCompare(plat::Window* window, int32_t a, int32_t b, int useMark);
/// `EnemyDistance`: least step cost from every enemy of the unit to each cell (blocking 0x40 with the
/// last enemy's side); cells of the unit's own side and of down units (the unit excepted) -1.
int EnemyDistance(plat::Window* window, int32_t slot, int32_t* values);
/// `EnemyDistanceSelfThrough`: the same from the enemy cells of `cells` with `enemySide`, while the unit
/// itself is taken off the map.
int EnemyDistanceSelfThrough(plat::Window* window, int32_t slot, int32_t* values, int32_t enemySide,
                             const int32_t* units, const uint8_t* cells);
/// `MoveableAreaMake`: the unit's movable area (its move points left on arrival); other units' cells -1.
int MoveableAreaMake(plat::Window* window, int32_t slot, int32_t* values);
/// `MoveCostMake`: least step cost from the unit's cell.
int MoveCostMake(plat::Window* window, int32_t slot, int32_t* values);
/// `RangeAreaMake`: the cells from which a motion of range `kind` reaches x, y, each with its step
/// distance (-1 elsewhere).
int RangeAreaMake(plat::Window* window, int32_t x, int32_t y, int32_t kind, int32_t* values);
/// `AreaRandomPick`: the index of one non-zero byte of `flags[0..n)`, chosen by RandomGet; -1 none.
int32_t AreaRandomPick(plat::Window* window, int32_t n, const uint8_t* flags);
/// `EnemyTargetPick`: the enemy to attack from x, y with range `kind` (marked ones first with
/// `preferMarked`), or -1.
int32_t EnemyTargetPick(plat::Window* window, int32_t x, int32_t y, int32_t kind, int preferMarked,
                        const int32_t* units, const uint8_t* cells);

}  // namespace zek
