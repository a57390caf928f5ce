// What the shell asks of the game module above it, installed by the game at start-up: the routine of
// each scene, the game's screen set-up at window creation and its window procedure in front of the
// engine's. The shell calls none of them before they are installed.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace zek {

/// A scene routine: runs on its own scene thread with the main window.
using SceneRoutine = void (*)(plat::Window* window);
/// The game's scene table: the routine of scene `scene`, or null when the game has none.
using SceneEntryGetFn = SceneRoutine (*)(int32_t scene);
void SceneEntryHookSet(SceneEntryGetFn fn);

/// The game's part of the screen set-up, called at window creation once the screen surface exists:
/// 0 fails the window's creation.
using GameScreenInitFn = int (*)(plat::Window* window);
void GameScreenInitHookSet(GameScreenInitFn fn);

/// The game's window procedure, put in front of MainWndProc: it passes what it does not handle to
/// MainWndProc. Null leaves MainWndProc alone.
void GameWndProcSet(plat::WindowProc proc);

/// The stage size the game chose (before the window is created; 640 x 480 x 24 until then).
void StageSizeSet(int32_t width, int32_t height, int32_t depth);
void StageSizeGet(int32_t* width, int32_t* height, int32_t* depth);

}  // namespace zek
