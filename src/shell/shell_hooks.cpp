// The hooks the game module installs into the shell, and the stage size it chose.
#include "shell/shell_hooks.h"

#include <atomic>
#include <memory>

#include "shell/main_window.h"

namespace zek {

namespace {
// Holds the callbacks a game installs and the stage size it chooses, each behind a setter that
// replaces the value. The function pointers and the three size numbers are atomics and can be read
// from other threads, while the window procedure stays on the main thread.
std::atomic<SceneEntryGetFn> g_sceneEntry{nullptr};
std::atomic<GameScreenInitFn> g_screenInit{nullptr};
// Main thread only.
std::shared_ptr<plat::WindowProc> g_gameProc;
std::atomic<int32_t> g_width{640}, g_height{480}, g_depth{24};
}  // namespace

void SceneEntryHookSet(SceneEntryGetFn fn) {
  g_sceneEntry = fn;
}
SceneEntryGetFn SceneEntryHookGet() {
  return g_sceneEntry.load();
}

void GameScreenInitHookSet(GameScreenInitFn fn) {
  g_screenInit = fn;
}
GameScreenInitFn GameScreenInitHookGet() {
  return g_screenInit.load();
}

void GameWndProcSet(plat::WindowProc proc) {
  // An empty procedure is stored as a null pointer, so callers need to test only the pointer. A
  // caller holding the shared pointer keeps its procedure alive across a replacement.
  g_gameProc = proc ? std::make_shared<plat::WindowProc>(std::move(proc)) : nullptr;
}
std::shared_ptr<plat::WindowProc> GameWndProcGet() {
  return g_gameProc;
}

void StageSizeSet(int32_t width, int32_t height, int32_t depth) {
  g_width = width;
  g_height = height;
  g_depth = depth;
}

void StageSizeGet(int32_t* width, int32_t* height, int32_t* depth) {
  if (width) *width = g_width.load();
  if (height) *height = g_height.load();
  if (depth) *depth = g_depth.load();
}

void ShellHooksReset() {
  g_sceneEntry = nullptr;
  g_screenInit = nullptr;
  g_gameProc.reset();
  StageSizeSet(640, 480, 24);
}

}  // namespace zek
