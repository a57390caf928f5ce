// The body commands 0x600-0x60A (0x606 is the batch entry of the sprite commands): character pictures
// as kind-4 sprites of group 1 on top of root band 6, one current body, free-standing bodies, one body
// cross-faded into another, and up to three bodies at the left, centre and right positions set at once
// with a cross-fade of the whole area.
#pragma once
#include <cstdint>
#include <span>

#include "graphics/bitmap_slots.h"
#include "scenario/scn_codes.h"
#include "scenario/scn_machine.h"

namespace zek {

/// Longest body picture name kept (terminator not counted).
inline constexpr int kBodyNameMax = 63;

/// One of the three positioned bodies (index 0 left, 1 centre, 2 right).
struct BodyEntry {
  EngineHandle sprite = 0;
  int32_t key = 0;     ///< order key: lower keys are drawn first (lowest)
  char name[64] = {};  ///< picture name; empty: no body
};

/// The body state the engine-state snapshot keeps.
struct BodyState {
  EngineHandle current = 0;      ///< current body (0 none)
  int32_t anchor = 0;            ///< its AnchorCode
  char name[64] = {};            ///< its picture name
  int32_t option = 0;            ///< body option word, only stored and reported
  int32_t word500 = 500;         ///< set at reset, kept in the snapshot
  int32_t mode = 0;              ///< three-body group: 0 none, 1 centre, 2 left and right, 3 free order
  int32_t order[3] = {0, 1, 2};  ///< drawing order (last on top)
  BodyEntry entries[3];
};
BodyState& BodyStateGet();

/// Puts the body and overlay state back to its defaults. The scenario host's CommandStateReset calls it
/// (CommandStateResetHookSet), as does 0x90B with mode 1.
void BodyCommandStateReset();

/// Installs the handlers of 0x600-0x605 and 0x607-0x60A (0x606 comes with SpriteCommandsInstall).
void BodyCommandsInstall();
/// Names and operand counts for the assembler (0x606 is in the sprite table).
std::span<const ScnCodeInfo> BodyCommandCodeTable();

/// The handler of every body command.
int BodyCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result);

}  // namespace zek
