// The game's command callback, its table of command codes and the run-start and run-end resets.
#include "game/game_dispatch.h"

#include <algorithm>
#include <vector>

#include "base/engine_state.h"
#include "game/backlog.h"
#include "game/battle_commands.h"
#include "game/bg_effect.h"
#include "game/game_dialogs.h"
#include "game/game_message_commands.h"
#include "game/game_module.h"
#include "game/game_pending.h"
#include "game/game_state.h"
#include "game/picture_choice.h"
#include "game/save_file.h"
#include "game/save_lists.h"
#include "game/save_point.h"
#include "map/map_info.h"
#include "platform/window.h"
#include "scenario/cmd_chain.h"
#include "scenario/cmd_handler.h"

namespace kest {

namespace {

using zek::ScnOperand;

// This bit of the permission word is tested before a snapshot. SysPermitSet always sets it
// together with 0x04, so a script that passes 0x04 alone ends up with 0x44 and permits snapshots
// too.
constexpr uint32_t kPermitSave = 0x40;
// Has to stay the greatest code in kTable, because its entry stands last and the lookup relies on
// ascending order.
constexpr int32_t kExitQuestion = 0xFFFD;

// Code 79: reserved; result 0.
int CmdReserved79(plat::Window*, int32_t, int32_t, ScnOperand*, int32_t* result) {
  if (result) *result = 0;
  return 1;
}

// Code 102: reserved; reads one integer operand, result 0.
int CmdReserved102(plat::Window* window, int32_t, int32_t count, ScnOperand* operands, int32_t* result) {
  // A failed count check returns 1 and leaves the result untouched, while an unreadable operand
  // returns 0.
  if (!zek::CmdCountCheck(window, count, 1, 1, __LINE__)) return 1;
  int32_t value = 0;
  // The value itself is dropped. The read is kept because its failure decides the return value.
  if (!zek::CmdIntGet(window, operands[0], &value)) return 0;
  if (result) *result = 0;
  return 1;
}

constexpr uint32_t S = kGameCmdSnapshot;

// Every code of the game's dispatcher, sorted. A handler left null is not built yet: its code goes on to
// the engine like a code the game does not know.
constexpr GameCommandEntry kTable[] = {
    {64, "CmdStrSet", CmdStrSet, 0},
    {65, "CmdMessageNameVoiceSet", CmdMessageNameVoiceSet, 0},
    {66, "CmdMessageNameDisp", CmdMessageNameDisp, 0},
    {67, "CmdSysPermitSet", CmdSysPermitSet, 0},
    {68, "CmdBacklogClear", CmdBacklogClear, 0},
    {69, "CmdMessageFrameTimeSet", CmdMessageFrameTimeSet, 0},
    {70, "CmdBgEffectStart", CmdBgEffectStart, 0},
    {71, "CmdBacklogRecordSet", CmdBacklogRecordSet, 0},
    {72, "CmdSaveTitleSet", CmdSaveTitleSet, 0},
    {73, "CmdNamePlateText", CmdNamePlateText, 0},
    {74, "CmdNamePlateDisp", CmdNamePlateDisp, 0},
    {75, "CmdPlayerNameSet", CmdPlayerNameSet, 0},
    {76, "CmdStatusPanelDisp", CmdStatusPanelDisp, 0},
    {77, "CmdPictureSelect", CmdPictureSelect, 0},
    {78, "CmdPlayerNameInput", CmdPlayerNameInput, 0},
    {79, "CmdReserved79", CmdReserved79, 0},
    {88, "RegistMessageFrameValiable", RegistMessageFrameValiable, 0},
    {89, "CmdFontSizeMode", CmdFontSizeMode, 0},
    {90, "CmdSnapHoldSet", CmdSnapHoldSet, 0},
    {91, "CmdSnapHoldGet", CmdSnapHoldGet, 0},
    {93, "CmdSnapHoldRelease", CmdSnapHoldRelease, 0},
    {95, "CmdLoadRestore", CmdLoadRestore, 0},
    {96, "CmdSaveSlot", CmdSaveSlot, 0},
    {97, "CmdLoadSlot", CmdLoadSlot, 0},
    {98, "CmdSaveExist", CmdSaveExist, 0},
    {99, "CmdLoadMenu", CmdLoadMenu, 0},
    {100, "CmdSaveMenu", CmdSaveMenu, 0},
    {101, "CmdSaveLoadMenu", CmdSaveLoadMenu, 0},
    {102, "CmdReserved102", CmdReserved102, 0},
    // Message output: with a pending voice or speaker name CmdMessageOutVoice takes it.
    {0x100, nullptr, GameMessageOut, S},
    {0x105, nullptr, nullptr, S},
    {0x106, nullptr, nullptr, S},
    {0x200, nullptr, nullptr, S},
    {0x208, nullptr, nullptr, S | kGameCmdMotionReset},
    {0x302, nullptr, nullptr, S},
    {0x1000, "CmdCharaTableLoad", CmdCharaTableLoad, 0},
    {0x1001, "CmdMotionTableLoad", CmdMotionTableLoad, 0},
    {0x1003, "CmdTableFree", CmdTableFree, 0},
    {0x1100, "CmdCharaSlotSet", CmdCharaSlotSet, 0},
    {0x1101, "CmdCharaSlotGet", CmdCharaSlotGet, 0},
    {0x1102, "CmdCharaSlotUsed", CmdCharaSlotUsed, 0},
    {0x1108, "CmdMotionSet", CmdMotionSet, 0},
    {0x1109, "CmdMotionGet", CmdMotionGet, 0},
    {0x110A, "CmdMotionChoiceAdd", CmdMotionChoiceAdd, 0},
    {0x1110, "CmdCharaSlotRemove", CmdCharaSlotRemove, 0},
    {0x1111, "CmdCharaPut", CmdCharaPut, 0},
    {0x1112, "CmdCharaPutCustom", CmdCharaPutCustom, 0},
    {0x1113, "CmdCharaRedraw", CmdCharaRedraw, 0},
    {0x1118, "CmdCharaPosSet", CmdCharaPosSet, 0},
    {0x1119, "CmdCharaMove", CmdCharaMove, 0},
    {0x111A, "CmdCharaDirSet", CmdCharaDirSet, 0},
    {0x111B, "CmdCharaFaceTo", CmdCharaFaceTo, 0},
    {0x111C, "CmdCharaMoveV", CmdCharaMoveV, 0},
    {0x111E, "CmdCharaAtCell", CmdCharaAtCell, 0},
    {0x111F, "CmdMapFreeMove", CmdMapFreeMove, S},
    {0x1120, "CmdTargetClear", CmdTargetClear, 0},
    {0x1121, "CmdTargetAdd", CmdTargetAdd, 0},
    {0x1122, "CmdActionPlay", CmdActionPlay, 0},
    {0x1128, "CmdEnemyThink", CmdEnemyThink, 0},
    {0x1129, "CmdEnemyTarget", CmdEnemyTarget, 0},
    {0x1200, "CmdMapLoad", CmdMapLoad, 0},
    {0x1201, "CmdMapRelease", CmdMapRelease, 0},
    {0x1202, "CmdMapDisp", CmdMapDisp, 0},
    {0x1203, "CmdMapNumGet", CmdMapNumGet, 0},
    {0x1204, "CmdMapCellInfo", CmdMapCellInfo, 0},
    {0x1205, "CmdMapCellMark", CmdMapCellMark, 0},
    {0x1208, "CmdMapEventSet", CmdMapEventSet, 0},
    {0x1209, "CmdMapEventClear", CmdMapEventClear, 0},
    {0x120D, "CmdMapStep", CmdMapStep, 0},
    {0x120E, "CmdMapGrid2Cell", CmdMapGrid2Cell, 0},
    {0x120F, "CmdMapCell2Grid", CmdMapCell2Grid, 0},
    {0x1210, "CmdAreaWorkClear", CmdAreaWorkClear, 0},
    {0x1211, "CmdAreaWorkSet", CmdAreaWorkSet, 0},
    {0x1212, "CmdAreaMoveable", CmdAreaMoveable, 0},
    {0x1213, "CmdAreaSource", CmdAreaSource, 0},
    {0x1214, "CmdAreaMoveCost", CmdAreaMoveCost, 0},
    {0x1215, "CmdAreaSource2", CmdAreaSource2, 0},
    {0x1216, "CmdAreaDistance", CmdAreaDistance, 0},
    {0x121B, "CmdAreaTerrain", CmdAreaTerrain, 0},
    {0x121C, "CmdAreaHeight", CmdAreaHeight, 0},
    {0x121D, "CmdAreaCharaNum", CmdAreaCharaNum, 0},
    {0x121E, "CmdAreaEnable", CmdAreaEnable, 0},
    {0x121F, "CmdAreaCost", CmdAreaCost, 0},
    {0x1220, "CmdCellSelect", CmdCellSelect, S},
    {0x1221, "CmdMarkClear", CmdMarkClear, 0},
    // CmdAreaFlag serves eight codes and tells them apart by the code.
    {0x1222, "CmdAreaFlag", CmdAreaFlag, 0},
    {0x1223, "CmdAreaFlag", CmdAreaFlag, 0},
    {0x1224, "CmdAreaFlag", CmdAreaFlag, 0},
    {0x1225, "CmdAreaFlag", CmdAreaFlag, 0},
    {0x1226, "CmdAreaFlagPut", CmdAreaFlagPut, 0},
    {0x1227, "CmdAreaFlag", CmdAreaFlag, 0},
    {0x1228, "CmdAreaFlag", CmdAreaFlag, 0},
    {0x1229, "CmdAreaFlag", CmdAreaFlag, 0},
    {0x122A, "CmdAreaFlag", CmdAreaFlag, 0},
    {0x1230, "CmdDirSelect", CmdDirSelect, S},
    {kExitQuestion, nullptr, nullptr, kGameCmdExitConfirm},
};

// Carries both codes that have no table entry and entries whose handler is null. GameMessageOut
// makes the same engine call itself when no name or voice is waiting.
int EngineExec(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result) {
  return zek::ScenarioCommandExec(window, code, count, operands, result);
}

}  // namespace

// The span views a constant array, so it stays valid for the whole program and callers own
// nothing.
std::span<const GameCommandEntry> GameCommandTable() {
  return kTable;
}

// Binary search, so kTable must stay in ascending order: an entry out of place could be missed and
// its code would go to the engine without a word. For code 92 the search stops at 93, the codes
// differ and the answer is null. A code above the last entry yields the end, which is tested
// before it is dereferenced.
const GameCommandEntry* GameCommandFind(int32_t code) {
  const auto* end = std::end(kTable);
  const auto* it = std::lower_bound(std::begin(kTable), end, code,
                                    [](const GameCommandEntry& e, int32_t c) { return e.code < c; });
  return it != end && it->code == code ? it : nullptr;
}

// Built on the first call and never changed afterwards, so the returned span stays valid. Entries
// without a name are left out, which keeps the wrapped engine commands from being listed as the
// game's own. A name may come up under several codes, as CmdAreaFlag does.
std::span<const zek::ScnCodeInfo> GameCommandCodeTable() {
  static const std::vector<zek::ScnCodeInfo> table = [] {
    std::vector<zek::ScnCodeInfo> t;
    for (const GameCommandEntry& e : kTable)
      if (e.name) t.push_back({e.code, e.name, -1, -1, e.handler != nullptr});
    return t;
  }();
  return table;
}

// Runs the end check first, then the pending font, then the pending attribute, and only then the
// command, so a change that could be applied is in force before the command starts.
int GameCommandCallback(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands,
                        int32_t* result) {
  const zek::EngineState& engine = zek::Engine();
  // Once a quit or an abort is flagged, the incoming command is dropped and the end command runs
  // in its place. When ScnEndGet already reports the end, commands pass through as usual, so the
  // end is not issued again.
  if ((engine.quit.load() || engine.runAbort.load()) && !zek::ScnEndGet())
    return zek::ScnCoreExec(window, zek::kScnEnd, 0, nullptr, result);

  GameState& g = G();
  if (g.fontMutex) {
    // The wait is bounded by 100. If the mutex is not obtained, the pending flag is not even read,
    // the command runs with the old font and the next command tries again. The hold ends with this
    // block, so the two mutexes are never held together here and neither is held while the command
    // runs.
    plat::MutexHold hold(*g.fontMutex, 100);
    if (hold.Held() && g.facePending) MessageFontApply(window);
  }
  if (g.attrMutex) {
    plat::MutexHold hold(*g.attrMutex, 100);
    // A value of -1 means that no attribute is waiting, and it is read only with the mutex held.
    if (hold.Held() && g.pendingAttr != -1) TextAttrApply(window);
  }
  return GameCommandDispatch(window, code, count, operands, result);
}

// The flags are acted on before the handler is looked at, so they work for wrapped engine commands
// as well. Code 0x105, for example, has no handler: it takes its snapshot if saving is permitted
// and then goes to the engine.
int GameCommandDispatch(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands,
                        int32_t* result) {
  const GameCommandEntry* e = GameCommandFind(code);
  if (!e) return EngineExec(window, code, count, operands, result);
  GameState& g = G();
  if (e->flags & kGameCmdMotionReset) g.motionChoiceCount = 0;
  // Has to come before the command, so that the snapshot holds the state from before its effects.
  if ((e->flags & kGameCmdSnapshot) && (g.sysPermit.load() & kPermitSave)) SaveSnapshot(window, code);
  if (e->handler) return e->handler(window, code, count, operands, result);

  const int r = EngineExec(window, code, count, operands, result);
  // Only the engine's own exit question confirms: without its handler the code was never asked.
  if ((e->flags & kGameCmdExitConfirm) && r == 1 && result && *result == 1 && zek::CommandHandlerGet(code)) {
    // The start mode and exit code are set before Close is posted, so both are in place when the
    // window handles the message. Without a window they are still set and nothing is posted.
    StartModeSet(kStartQuit);
    zek::Engine().exitCode = 0;
    if (window) window->Post(plat::Msg::Close);
  }
  return r;
}

int GameRunStartReset(plat::Window* window) {
  GameState& g = G();
  // With the word at 0 the snapshot flag has no effect until bit 0x40 is set again.
  g.sysPermit = 0;
  SaveLiveGet().hold = 0;
  // Clears texts and pending names but removes no sprites. The name plate and status panel are
  // taken down by GameRunEndReset.
  GameMessageStateReset();
  BacklogClear();
  MessageAutoSet(-1, 0);
  BgEffectStart(window, 0);
  FontSizeModeSet(window, 0, 0);
  return 1;
}

int GameRunEndReset(plat::Window* window) {
  BgEffectStart(window, 0);
  // Also zeroes the stored panel mask and values, since hiding goes through StatusPanelDisp.
  StatusPanelHide(window);
  // Null hides the plate but leaves its text stored. The text is cleared by GameMessageStateReset
  // at the next run start.
  NamePlateDisp(window, nullptr);
  zek::MapRelease(window);
  FontSizeModeSet(window, 0, 0);
  return 1;
}

}  // namespace kest
