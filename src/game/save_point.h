// The save point: before every command that waits for the player the whole game state is copied into
// the live save block, and a load rebuilds the game from a loaded block ("\ZD\LOAD" and command 95).
#pragma once
#include <cstdint>

namespace plat {
class Window;
}
namespace zek {
struct ScnOperand;
}

namespace kest {

/// Takes the save-point snapshot before instruction `code`. 1 taken, 0 refused or failed (the live
/// save point is then the previous one).
int SaveSnapshot(plat::Window* window, int32_t code);
/// Rebuilds the game from the loaded slot. 1 or 0.
int SaveRestore(plat::Window* window);
/// The live save block's common data area after a load, or null when no load is under way.
const uint8_t* SaveBlockVariablesGet();
/// Whether the restore hid the message window of a map selection (cleared by taking it).
int SaveHiddenByRestoreTake();

/// Headless runs: after the `wait`-th save point (from 1) the game saves into `slot` (0: never).
void SaveAtSet(int32_t wait, int32_t slot);

/// Commands 90 `CmdSnapHoldSet`, 91 `CmdSnapHoldGet`, 93 `CmdSnapHoldRelease`, 95 `CmdLoadRestore`.
int CmdSnapHoldSet(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                   int32_t* result);
int CmdSnapHoldGet(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                   int32_t* result);
int CmdSnapHoldRelease(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                       int32_t* result);
int CmdLoadRestore(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                   int32_t* result);

}  // namespace kest
