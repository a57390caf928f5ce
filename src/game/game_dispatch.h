// The game's command callback and dispatcher: pending font and attribute changes, the game's own command
// codes in one table, save-point snapshots before the engine commands that wait for the player, and the
// reset hooks at the start and end of every run.
#pragma once
#include <cstdint>
#include <span>

#include "scenario/scn_codes.h"
#include "scenario/scn_machine.h"

namespace kest {

/// One entry of the game's table. A code without a handler goes on to the engine.
struct GameCommandEntry {
  int32_t code;
  const char* name;              ///< the handler's name; null for the engine commands the game wraps
  zek::ScnHostCallback handler;  ///< null while not built (or for a wrapped engine command)
  uint32_t flags;                ///< GameCommandFlags
};
enum GameCommandFlags : uint32_t {
  kGameCmdSnapshot = 1,     ///< save-point snapshot first (when SysPermit allows saving)
  kGameCmdMotionReset = 2,  ///< the motion-choice item count goes back to 0 first
  kGameCmdExitConfirm = 4,  ///< the engine's exit question: a confirmed exit ends the game
};

/// The table, sorted by code.
std::span<const GameCommandEntry> GameCommandTable();
/// The entry of `code`, or null.
const GameCommandEntry* GameCommandFind(int32_t code);
/// The game's own codes with their names, for the scenario assembler (any operand count).
std::span<const zek::ScnCodeInfo> GameCommandCodeTable();

int GameCommandCallback(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                        int32_t* result);
int GameCommandDispatch(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                        int32_t* result);
int GameRunStartReset(plat::Window* window);
int GameRunEndReset(plat::Window* window);

}  // namespace kest
