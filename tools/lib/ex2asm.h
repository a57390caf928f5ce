// The scenario assembler: turns a text source (syntax in tools/ex2asm/README.md) into a "*.EX2" file,
// and the table of instruction names it knows.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scenario/scn_codes.h"

namespace kesttools {

/// Settings of one assembly.
struct Ex2AsmOptions {
  /// The common size that variable names in the data area are placed after (the machine's common size).
  uint32_t commonSize = 8192;
  /// Name tables besides the default ones (Ex2AsmNameTables), searched after them.
  std::vector<std::span<const zek::ScnCodeInfo>> extraNames;
};

/// The outcome: the file's bytes, or an error "LINE: message" (line 0 for the whole source).
struct Ex2AsmResult {
  bool ok = false;
  std::vector<uint8_t> bytes;
  std::string error;
};

/// Assembles a source (UTF-8 text; strings are stored as Shift-JIS).
Ex2AsmResult Ex2Assemble(std::string_view source, const Ex2AsmOptions& options = {});

/// The instruction name tables the assembler always knows: the core instructions first, then each
/// command family's table as the families are built.
std::vector<std::span<const zek::ScnCodeInfo>> Ex2AsmNameTables();

/// Shortest encoding of `value` for operand class `cls` (0-15): the code byte followed by value bytes.
std::vector<uint8_t> Ex2OperandEncode(unsigned cls, int32_t value);

/// Packs operand items into the machine's operand byte stream: bytes share kept 32-bit words, a
/// whole-word value (low nibble 7) takes the next word of its own. `items` holds each operand's code
/// byte and value as Ex2OperandEncode gives them.
std::vector<uint8_t> Ex2OperandStream(const std::vector<std::vector<uint8_t>>& items);

}  // namespace kesttools
