// The game's scene table and its two scene routines: machine set-up with the registration run, and the
// scenario runs from the boot, title or load scenario.
#pragma once
#include <cstdint>

#include "shell/shell_hooks.h"

namespace kest {

/// The routine of scene `scene`: 0 DecoderSetup, 1 GameScenarioRun, others none.
zek::SceneRoutine GameSceneEntryGet(int32_t scene);
/// Scene 0: start mode 0, the machine made ready with the game's sizes, the invalid-save sweep, then
/// 0x1400 with 1. When the set-up fails the program closes (quit flag and WM_CLOSE).
void DecoderSetup(plat::Window* window);
/// Scene 1: one scenario run from the start mode's scenario; then 0x1400 with 1, or the program closes
/// after a failed run.
void GameScenarioRun(plat::Window* window);

}  // namespace kest
