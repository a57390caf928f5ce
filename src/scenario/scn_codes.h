// The declarative table of instruction codes: code, name, operand counts and whether it is built. The
// dispatchers, the scenario assembler's names and the list of what is not built yet all read it.
#pragma once
#include <cstdint>
#include <span>

namespace zek {

/// One entry of a code table.
struct ScnCodeInfo {
  int32_t code;      // instruction code
  const char* name;  // assembler name (ASCII, matched without regard to case)
  int16_t minCount;  // fewest operands (-1: any count)
  int16_t maxCount;  // most operands (-1: any count)
  bool built;        // false while the instruction is only reserved
};

/// The machine's core instructions (codes 0-63 that have an operation, and the end-of-code marker);
/// the reserved codes, which answer error 24, have no entry.
std::span<const ScnCodeInfo> ScnCoreCodeTable();

/// The entry for `code` in `table`, or nullptr.
const ScnCodeInfo* ScnCodeFind(std::span<const ScnCodeInfo> table, int32_t code);

}  // namespace zek
