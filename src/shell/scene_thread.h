// The scene thread and the shell's sync objects: the screen and scene-start mutexes (the other engine
// mutexes belong to their modules), the start of a scene on window message 0x1400 and the thread
// routine that runs the game's scene.
#pragma once
#include <cstdint>

#include "platform/sync.h"

namespace plat {
class Window;
}

namespace zek {

/// Window message: start scene wParam (-1 quits), lParam kept as the scene's argument.
inline constexpr uint32_t kSceneStartMsg = 0x1400;
/// How long the scene start waits for its mutex and for the previous scene thread.
inline constexpr uint32_t kSceneStartWaitMs = 5000;

/// Makes the sync objects ready (window creation). 1 (0 after closing those already made).
int SyncObjectsCreate();
/// Closes them (window close). Their storage stays, so a thread still holding one is not harmed.
void SyncObjectsClose();
/// The screen mutex (display list and screen surface; users wait 2000 ms), or null before
/// SyncObjectsCreate and after SyncObjectsClose.
plat::Mutex* ScreenMutex();
/// The scene-start mutex (5000 ms), or null as ScreenMutex.
plat::Mutex* SceneStartMutex();

/// What 0x1400 does: waits for the previous scene thread (serving messages meanwhile), then quits for
/// -1, starts the game's routine for the scene on a new thread, or reports a scene without one.
/// Main thread. Answers 0.
intptr_t SceneStart(plat::Window* window, uintptr_t wParam, intptr_t lParam);
/// The thread routine: seeds and stirs the random generator and runs the current scene's routine.
void SceneThread(plat::Window* window);

/// The scene number and argument of the last 0x1400 that started a scene.
int32_t SceneCurrentGet();
intptr_t SceneArgumentGet();
/// True while a scene thread exists that has not ended.
bool SceneThreadRunning();
/// Waits up to `ms` of the clock for the scene thread to end; on the main thread it goes on serving
/// posted and sent messages meanwhile (the scene thread may be inside a Send). True when no scene
/// thread is left running; the handle is then closed.
bool SceneThreadWait(uint32_t ms);
/// Forgets the scene state (tests). The previous thread must have ended.
void SceneStateReset();

}  // namespace zek
