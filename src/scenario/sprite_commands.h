// The scenario's sprite commands 0x900-0x915, their system forms 0x924-0x933 and the body batch entry
// 0x606: creating, showing, moving, fading, scrolling and restyling the scenario's sprites (kind 4,
// group 2), and batches of up to 16 simultaneous moves.
#pragma once
#include <cstdint>
#include <span>

#include "graphics/sprite_anim.h"
#include "scenario/scn_codes.h"
#include "scenario/scn_machine.h"

namespace zek {

/// The top byte of a sprite's flags for attribute index 0-12.
inline constexpr uint32_t SprtAttTable[13] = {
    0x00000000, 0x10000000, 0x20000000, 0x30000000, 0x40000000, 0x80000000, 0x01000000,
    0x11000000, 0x21000000, 0x31000000, 0x41000000, 0x50000000, 0x60000000,
};
/// The colour key of a new sprite when the scenario gives none: pure green (0x00RRGGBB).
inline constexpr uint32_t kSprtDefaultKey = 0x0000FF00;
/// Entries of the batch of simultaneous moves.
inline constexpr int kSprtBatchMax = 16;

/// The batch filled by the entry commands and consumed by 0x90A: its entries and count.
std::span<const SprtBatchEntry> SprtBatchGet();
/// Empties the batch (host start-up, tests).
void SprtBatchClear();

/// Installs the handlers of 0x900-0x915, 0x924-0x933 and 0x606 in the engine's command table, and the
/// sprite-table query behind SprtHandleIsBody and SprtHandleIsBG.
void SpriteCommandsInstall();
/// Names and operand counts for the assembler.
std::span<const ScnCodeInfo> SpriteCommandCodeTable();

/// The handler of every sprite command (the code selects the operation).
int SpriteCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result);

}  // namespace zek
