// The game's scenes: scene 0 makes the scenario machine ready and runs the registration, scene 1 runs
// the boot, title or load scenario and starts itself again when the run ends well.
#include "game/game_scenes.h"

#include <cstring>

#include "base/engine_state.h"
#include "game/game_config.h"
#include "game/game_dispatch.h"
#include "game/game_module.h"
#include "game/game_pending.h"
#include "game/game_state.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scenario/cmd_handler.h"
#include "scenario/scenario_host.h"

namespace kest {

namespace {

// Runs the game as a chain of scenario runs, each started by a posted kSceneStart message with 1.
// The start mode carries control between runs: it picks the start label and whether the common
// area begins zeroed or with saved variables. The save mutex is held for a whole run, so GameExit
// waits there before freeing fonts and buffers.
constexpr uint32_t kSceneStart = 0x1400;
constexpr int32_t kCommonSize = 8192;
constexpr const char* kGameSourcePath = "kest\\kest";

void SceneNextPost(plat::Window* window) {
  if (window) window->Post(plat::EngineMsg(kSceneStart), 1, 0);
}

}  // namespace

zek::SceneRoutine GameSceneEntryGet(int32_t scene) {
  switch (scene) {
    case 0:
      return DecoderSetup;
    case 1:
      return GameScenarioRun;
    default:
      return nullptr;
  }
}

void DecoderSetup(plat::Window* window) {
  StartModeSet(kStartBoot);
  if (zek::ScenarioDecoderInit(window, 1, kCommonSize, 8, GameCommandCallback, 2048, 256, 2048, 0, 21, 152) !=
      1) {
    // No scene can follow a failed set-up: the program closes as after a failed run.
    if (!zek::Engine().quit.load()) {
      // The quit flag is set before Close is posted, and the test above keeps a shutdown already
      // under way from posting a second one.
      zek::Engine().quit = true;
      if (window) window->Post(plat::Msg::Close);
    }
    return;
  }
  SaveInvalidSweep(window);
  SceneNextPost(window);
}

void GameScenarioRun(plat::Window* window) {
  GameState& g = G();
  if (g.saveMutex) g.saveMutex->Wait(plat::kInfinite);

  bool haveData = false;
  const uint32_t wait = zek::ScnLock();
  uint8_t* common = zek::ScnCommonArea();
  // The size test guards the 8192-byte copy or fill below. A smaller area leaves haveData false,
  // and the run is replaced by the error box.
  if (common && zek::ScnCommonSize() >= static_cast<uint32_t>(kCommonSize)) {
    // Load mode without a saved block falls back to zeroed variables, as in the other modes.
    const uint8_t* saved = StartModeGet() == kStartLoad ? SaveBlockVariablesGet() : nullptr;
    if (saved)
      std::memcpy(common, saved, kCommonSize);
    else
      std::memset(common, 0, kCommonSize);
    haveData = true;
  }
  // Unlocked before ScenarioRun, so the lock covers only the preparation of the variables.
  zek::ScnUnlock(wait);

  int result = 0;
  if (!haveData) {
    zek::InternalErrorBox(window, __LINE__, kGameSourcePath,
                          plat::Sjis("※データエリアを取得できませんでした。"));
  } else {
    const GameConfig& c = GameConfigGet();
    const char* file = nullptr;
    switch (StartModeGet()) {
      case kStartBoot:
        // Moved on to title before the run, so a mode set during the run survives it; otherwise
        // the next run uses startLabels[1].
        StartModeSet(kStartTitle);
        file = c.startLabels[0].c_str();
        break;
      case kStartTitle:
        file = c.startLabels[1].c_str();
        break;
      case kStartLoad:
        file = c.startLabels[2].c_str();
        break;
      default:
        break;
    }
    if (file) {
      int32_t exitValue = 0;
      result = zek::ScenarioRun(window, file, nullptr, &exitValue);
    }
  }

  if (g.saveMutex) g.saveMutex->Release();

  // The mode is read again because the run may have changed it. Quit mode posts nothing here, not
  // even Close.
  if (zek::Engine().quit.load() || StartModeGet() == kStartQuit) return;
  if (result == 1) {
    SceneNextPost(window);
  } else {
    zek::Engine().quit = true;
    if (window) window->Post(plat::Msg::Close);
  }
}

}  // namespace kest
