// System commands 0x300-0x352: waits, random numbers, the persistent flags, integers and seen bits of the
// system save, input and window state, timers, the custom cursors of the seven cursor slots, skip
// control, absolute values, and key and click state.
#pragma once
#include <cstdint>
#include <span>

#include "scenario/scn_codes.h"
#include "scenario/scn_machine.h"

namespace zek {

/// Installs the handlers of the system commands in the engine's command table, and the cursor-slot test
/// that the choices use.
void SystemCommandsInstall();
/// Destroys the cursors that 0x30A loaded and empties their slots (exit and tests).
void SystemCommandsReset();
/// Names and operand counts of the system commands (for the assembler).
std::span<const ScnCodeInfo> SystemCommandCodeTable();

/// The one handler of every system command (host-callback form; the code selects the operation).
int SystemCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result);

}  // namespace zek
