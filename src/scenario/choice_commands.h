// Choice commands: rectangle choices (up to 128 screen or sprite rectangles with choice numbers, a
// selection loop that answers a number or jumps to its label, a poll without a loop), text choice lists
// (up to 32 items with a value or a label, run in a message window or a temporary window), window
// choices of listed items, the one-shot mask and time-outs, and the click and cancel jumps.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "graphics/display_list.h"
#include "scenario/scn_codes.h"
#include "scenario/scn_machine.h"

namespace zek {

/// Entries of the rectangle choice, choice numbers, and items of the text choice list.
inline constexpr int kSelectEntryCount = 128;
inline constexpr int kSelectNumberCount = 128;
inline constexpr int kTextSelectItemCount = 32;

/// Flags of a SelectEntry.
enum SelectEntryFlag : uint32_t {
  kSelectEntryUsed = 0x1,
  kSelectEntryHover = 0x2,   ///< has a hover sprite
  kSelectEntryTarget = 0x4,  ///< has a target point for direction keys
};

/// One rectangle choice entry.
struct SelectEntry {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  ///< screen rectangle, normalised
  uint32_t flags = 0;
  int32_t number = 0;        ///< choice number 0..127
  uint32_t hoverSprite = 0;  ///< shown while highlighted, 0 none
  int32_t fadeTime = 0;      ///< ms for fading the hover sprites
  int32_t targetX = 0, targetY = 0;
};

/// The action of a choice number.
enum SelectAction : int32_t { kSelectDisabled = 0, kSelectAnswer = 1, kSelectJump = 2 };

/// The rectangle choice state.
struct RectSelectState {
  SelectEntry entries[kSelectEntryCount];
  int32_t count = 0;
  int32_t action[kSelectNumberCount] = {};
  int32_t target[kSelectNumberCount] = {};  ///< code address of a jump, -1 none, -2 answer
  int32_t returnPos = -1;                   ///< the 0x200 instruction's position, -1 before it ran
  int32_t lastNumber = -1, lastX = -1, lastY = -1;
  int32_t idleNext = -1;  ///< idle time-out of the next loop (ms, -1 none)
  int32_t keyModeNext = 0;
};
RectSelectState& RectSelectStateGet();

/// One item of the text choice list.
struct TextSelectItem {
  std::string text;
  int32_t target = -1;   ///< the value, or the label's code address
  bool isValue = false;  ///< set when the second operand was not a code address
};
struct TextSelectState {
  TextSelectItem items[kTextSelectItemCount];
  int32_t count = 0;
  int32_t returnPos = -1;  ///< the position after 0x208, -1 before it ran
};
TextSelectState& TextSelectStateGet();

/// The nearest key-reachable entry from entry `from` (-1: none highlighted) in direction `dir`
/// (0 up, 1 down, 2 left, 3 right) among `reachable` (an entry index list), by key points; ties go to
/// the earlier entry. -1 when there is no candidate.
int SelectNearest(const RectSelectState& st, const int* reachable, int reachableCount, int from, int dir);

/// Clears the registrations (a file became current; start-up): entries, numbers, results, both lists'
/// positions and the one-shot settings.
void ChoiceCommandsReset();
/// Installs the handlers of the choice commands and the chain's clear hook.
void ChoiceCommandsInstall();
/// Names and operand counts of these commands (for the assembler).
std::span<const ScnCodeInfo> ChoiceCommandCodeTable();
/// The handler of all of them (the code selects the command).
int ChoiceCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result);

}  // namespace zek
