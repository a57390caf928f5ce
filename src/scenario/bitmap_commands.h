// The bitmap commands 0x800-0x809: pictures loaded into kind-4 bitmap slots and released, one picture
// drawn into another (plain, through a mask, with a colour key, or a message window's text), blur and
// mirror, and two commands that work on the screen directly (palette, a picture drawn to the window).
#pragma once
#include <cstdint>
#include <span>

#include "scenario/scn_codes.h"
#include "scenario/scn_machine.h"

namespace zek {

/// The colour key of 0x804 when the scenario gives none: pure green (0x00BBGGRR).
inline constexpr uint32_t kBitmapDefaultKey = 0x0000FF00;
/// The largest blur kind and pass count of 0x805.
inline constexpr int32_t kBlurKindMax = 15;
inline constexpr int32_t kBlurPassesMax = 255;

/// Installs the handlers of 0x800-0x809.
void BitmapCommandsInstall();
/// Names and operand counts for the assembler.
std::span<const ScnCodeInfo> BitmapCommandCodeTable();

/// The handler of every bitmap command.
int BitmapCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result);

}  // namespace zek
