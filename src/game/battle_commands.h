// The game's battle commands: battle tables, units, the map, areas, cell and direction selections,
// targets of an action and the enemy's choices; each reads and checks its operands and calls one
// operation of the map module.
#pragma once
#include <cstdint>

#include "map/chara_anim.h"
#include "map/map_grid.h"
#include "scenario/scn_machine.h"

namespace plat {
class Window;
}

namespace kest {

/// The game's map state: an action's target list, the cell flag grid of a selection and the
/// motion-choice item texts (their count lives in GameState::motionChoiceCount).
struct BattleState {
  zek::MapTarget targets[zek::kMapTargetMax];
  int32_t targetCount = 0;
  uint8_t cellFlags[zek::kMapCells] = {};
  char motionItems[4][160] = {};
};
BattleState& Battle();

/// Installs the map's display, animation, unit and area hooks (at start-up, before MapInit; once).
void BattleCommandsInstall();

// The handlers (engine handler form). Each returns 1 to go on, 0 after an unreadable operand.
#define KEST_BATTLE_CMD(name) \
  int name(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands, int32_t* result)
KEST_BATTLE_CMD(CmdCharaTableLoad);
KEST_BATTLE_CMD(CmdMotionTableLoad);
KEST_BATTLE_CMD(CmdTableFree);
KEST_BATTLE_CMD(CmdCharaSlotSet);
KEST_BATTLE_CMD(CmdCharaSlotGet);
KEST_BATTLE_CMD(CmdCharaSlotUsed);
KEST_BATTLE_CMD(CmdMotionSet);
KEST_BATTLE_CMD(CmdMotionGet);
KEST_BATTLE_CMD(CmdMotionChoiceAdd);
KEST_BATTLE_CMD(CmdCharaSlotRemove);
KEST_BATTLE_CMD(CmdCharaPut);
KEST_BATTLE_CMD(CmdCharaPutCustom);
KEST_BATTLE_CMD(CmdCharaRedraw);
KEST_BATTLE_CMD(CmdCharaPosSet);
KEST_BATTLE_CMD(CmdCharaMove);
KEST_BATTLE_CMD(CmdCharaDirSet);
KEST_BATTLE_CMD(CmdCharaFaceTo);
KEST_BATTLE_CMD(CmdCharaMoveV);
KEST_BATTLE_CMD(CmdCharaAtCell);
KEST_BATTLE_CMD(CmdMapFreeMove);
KEST_BATTLE_CMD(CmdTargetClear);
KEST_BATTLE_CMD(CmdTargetAdd);
KEST_BATTLE_CMD(CmdActionPlay);
KEST_BATTLE_CMD(CmdEnemyThink);
KEST_BATTLE_CMD(CmdEnemyTarget);
KEST_BATTLE_CMD(CmdMapLoad);
KEST_BATTLE_CMD(CmdMapRelease);
KEST_BATTLE_CMD(CmdMapDisp);
KEST_BATTLE_CMD(CmdMapNumGet);
KEST_BATTLE_CMD(CmdMapCellInfo);
KEST_BATTLE_CMD(CmdMapCellMark);
KEST_BATTLE_CMD(CmdMapEventSet);
KEST_BATTLE_CMD(CmdMapEventClear);
KEST_BATTLE_CMD(CmdMapStep);
KEST_BATTLE_CMD(CmdMapGrid2Cell);
KEST_BATTLE_CMD(CmdMapCell2Grid);
KEST_BATTLE_CMD(CmdAreaWorkClear);
KEST_BATTLE_CMD(CmdAreaWorkSet);
KEST_BATTLE_CMD(CmdAreaMoveable);
KEST_BATTLE_CMD(CmdAreaSource);
KEST_BATTLE_CMD(CmdAreaMoveCost);
KEST_BATTLE_CMD(CmdAreaSource2);
KEST_BATTLE_CMD(CmdAreaDistance);
KEST_BATTLE_CMD(CmdAreaTerrain);
KEST_BATTLE_CMD(CmdAreaHeight);
KEST_BATTLE_CMD(CmdAreaCharaNum);
KEST_BATTLE_CMD(CmdAreaEnable);
KEST_BATTLE_CMD(CmdAreaCost);
KEST_BATTLE_CMD(CmdCellSelect);
KEST_BATTLE_CMD(CmdMarkClear);
KEST_BATTLE_CMD(CmdAreaFlag);
KEST_BATTLE_CMD(CmdAreaFlagPut);
KEST_BATTLE_CMD(CmdDirSelect);
#undef KEST_BATTLE_CMD

}  // namespace kest
