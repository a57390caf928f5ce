// The screen effect commands 0x400-0x419: freezing and transitions, transition patterns and settings,
// the full-screen colour layer, the tone and warp objects of the root list, a colour flash, a screen
// quake and a timed colour overlay; with the scenario's effect numbers, the opening-rectangle pattern
// and the tone tables.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "graphics/transition_surface.h"
#include "scenario/scn_codes.h"
#include "scenario/scn_machine.h"

namespace zek {

struct ArcSet;
struct DispObj;

/// The transition code (`WipeEffectCode`) of a scenario effect number; -1 for a number without one.
int32_t WipeEffectNumber(int32_t number);

/// Makes `pattern` an opening rectangle from stage point (x, y): the point's cell 0, then rings of rising
/// levels out to 255 at the grid's edges. The point is clamped into the transition surface of
/// `stageWidth` x `stageHeight`; the grid keeps the pattern's size. 1, or 0 for an empty pattern.
int WipeIrisMake(WipePattern* pattern, int32_t x, int32_t y, int32_t stageWidth, int32_t stageHeight);

/// A tone table: 256 entries blue, green, red, 0.
struct ToneTable {
  uint8_t bytes[256 * 4] = {};
};
/// Loads a tone source: a string names a colour table (".ACT": red, green, blue triples, at most 256)
/// or else a picture whose palette is used; numbers make a gradient from the dark end (default black) to
/// the light one. Warns as the commands do. 1 with `out` filled, 0 when nothing was loaded, -1 when an
/// operand could not be read (ScenarioErrorBox shown; the run stops).
int ToneTableLoad(plat::Window* window, int32_t count, ScnOperand* operands, ToneTable* out);

/// The objects and sources the screen commands use; set by the program's start-up. The colour layer and
/// the tone object are the stage's (null: the commands that need them do nothing); `set` and
/// `looseFolder` are where ".ACT" and ".TRF" files are found (the graphics pack set and folder).
struct ScreenCommandStage {
  DispObj* colourLayer = nullptr;
  DispObj* tone = nullptr;
  ArcSet* set = nullptr;
  std::string looseFolder;
};
void ScreenCommandStageSet(const ScreenCommandStage& stage);
/// The objects and sources set last (the engine-state snapshot keeps the colour layer and the tone).
const ScreenCommandStage& ScreenCommandStageGet();

/// The warp the engine-state snapshot keeps: its picture name (empty: none) and layer.
struct WarpState {
  std::string name;
  int32_t layer = 0;
};
const WarpState& WarpStateGet();
/// Removes the warp object (without redraw) and frees its map.
void WarpRemove();

/// Installs the handlers of 0x400-0x40D, 0x410-0x414, 0x418 and 0x419.
void ScreenCommandsInstall();
/// Names and operand counts for the assembler.
std::span<const ScnCodeInfo> ScreenCommandCodeTable();

/// The handler of every screen effect command.
int ScreenCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result);

}  // namespace zek
