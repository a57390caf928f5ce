// The eight integer arrays that scenarios use as decks and queues, their commands 0x320-0x329, and the
// string comparisons 0x32A and 0x32B.
#pragma once
#include <cstdint>
#include <span>

#include "scenario/scn_codes.h"
#include "scenario/scn_machine.h"

namespace zek {

/// Number of arrays and values per array.
inline constexpr int kArrayCount = 8;
inline constexpr int kArrayCapacity = 256;

/// One array: its values, count (0-256) and whether it is attached (given a size or contents).
struct IntArray {
  int32_t values[kArrayCapacity] = {};
  int32_t count = 0;
  bool attached = false;
};
/// Array `n` (0-7), or nullptr.
IntArray* IntArrayGet(int n);
/// Detaches and clears all arrays (host start-up).
void ArrayCommandsReset();
/// Installs the handlers of 0x320-0x32B in the engine's command table.
void ArrayCommandsInstall();

/// Names and operand counts of 0x320-0x32B (for the assembler and the table of built commands).
std::span<const ScnCodeInfo> ArrayCommandCodeTable();

/// The handlers (host-callback form; the code selects the operation).
int ArrayCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result);
int StringCompareCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands,
                         int32_t* result);

}  // namespace zek
