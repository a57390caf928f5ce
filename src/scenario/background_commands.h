// The background commands 0x500-0x515: setting, changing with a transition, moving and redrawing the
// background, and the registry of background names through which showing a registered picture sets a
// flag of the system save (a gallery of seen pictures).
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "scenario/scn_codes.h"
#include "scenario/scn_machine.h"

namespace zek {

/// One registered name.
struct BGNameEntry {
  uint8_t sum = 0;             ///< 8-bit sum of the stored name's bytes
  const char* name = nullptr;  ///< the name in the text buffer (rebuilt after every reallocation)
  int32_t number = 0;          ///< the system flag it sets
  uint32_t offset = 0;         ///< the name's offset in the text buffer
};

/// The registry: on/off flag, entries with their capacity, and the text buffer with its capacity and
/// the bytes used. Names are stored upper-cased (single-byte letters only) and NUL-terminated.
struct BGNameRegistry {
  int flag = 0;
  std::vector<BGNameEntry> entries;  ///< size = capacity
  int32_t capacity = 0;
  int32_t used = 0;
  std::vector<char> text;  ///< size = text capacity
  int32_t textCapacity = 0;
  int32_t textUsed = 0;
};
BGNameRegistry& BGNameRegistryGet();
/// Frees both buffers and clears the registry (host start-up; 0x510 and 0x511 with a negative size).
void BGNameRegistryClear();
/// Adds a name with its flag number, growing the entries by 10 and the text by 128 bytes as often as
/// needed. 1, or 0 when memory runs out (nothing added).
int BGNameRegistryAdd(const char* name, int32_t number);

/// With the registry on and a non-empty name: the first entry whose name equals `name` (single-byte
/// letters compared without case) sets its system flag through command 0x303. 1 when one matched.
int BGNameHook(plat::Window* window, const char* name);

/// Installs the handlers of 0x500-0x506 and 0x510-0x515.
void BackgroundCommandsInstall();
/// Names and operand counts for the assembler.
std::span<const ScnCodeInfo> BackgroundCommandCodeTable();

/// The handler of every background command.
int BackgroundCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands,
                      int32_t* result);

}  // namespace zek
