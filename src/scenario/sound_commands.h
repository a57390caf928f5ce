// The sound commands 0x700-0x7F0: BGM, voices and sound effects by name, the one-shot and looping SE,
// a movie with the background it leaves behind, play positions, the eight scenario sound channels, the
// four system sound slots and the codec check.
#pragma once
#include <cstdint>
#include <span>

#include "scenario/scn_codes.h"
#include "scenario/scn_machine.h"

namespace zek {

/// The eight scenario sound channels (0x750-0x754): slot handles of preloaded sounds, 0 for empty.
struct ScnSoundChannelTable {
  uint32_t handles[8] = {};
};
ScnSoundChannelTable& ScnSoundChannelTableGet();

/// The SE that 0x724 holds (one-shot) and the one 0x725 holds (looping).
struct ScnSESlots {
  uint32_t oneShot = 0;
  uint32_t loop = 0;
};
ScnSESlots& ScnSESlotsGet();

/// Installs the handlers of 0x700-0x7F0.
void SoundCommandsInstall();
/// Names and operand counts for the assembler.
std::span<const ScnCodeInfo> SoundCommandCodeTable();
/// Forgets the channels and held SE (no sound is touched; tests and the end of the host).
void SoundCommandsReset();

/// The handler of every sound command.
int SoundCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result);

}  // namespace zek
