// The slot lists for saving and loading, drawn in the system font, and their confirm box.
#pragma once
#include <cstdint>
#include <string>

namespace plat {
class Window;
}
namespace zek {
struct ScnOperand;
}

namespace kest {

/// The list line of `slot` for `mode` (1 the save list, else the load list). 1 when the slot holds data.
int SaveSlotLabelMake(plat::Window* window, int mode, int32_t slot, std::string* text);
/// A yes/no question over a half-black veil, in a window centred in the stage's lower half. 1 for yes.
int ConfirmBox(plat::Window* window, const char* text);
/// The save list (slots 0-19): a chosen slot is written after its confirm box. 1 when saved.
int SaveMenuRun(plat::Window* window);
/// The load list (slots 0-20, only those with data selectable). 1 when a load began.
int LoadMenuRun(plat::Window* window, int inGame);
/// Mode 1 runs the save list, any other mode the load list.
int SaveLoadMenuRun(plat::Window* window, int mode, int inGame);

/// Commands 99 `CmdLoadMenu`, 100 `CmdSaveMenu`, 101 `CmdSaveLoadMenu`.
int CmdLoadMenu(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                int32_t* result);
int CmdSaveMenu(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                int32_t* result);
int CmdSaveLoadMenu(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                    int32_t* result);

}  // namespace kest
