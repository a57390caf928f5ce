// The scenario host's life cycle: set-up at program start, the machine made ready with the game's
// sizes and its registration run, every scenario run prepared, run and put back to the defaults, and
// the shutdown that writes the read-log. The game module plugs in through ScenarioGameHooks.
#pragma once
#include <cstdint>

#include "scenario/scn_machine.h"

namespace plat {
class Window;
}

namespace zek {

/// What the host calls in the game module (installed before ScenarioHostInit; a null entry is skipped
/// and counts as success).
struct ScenarioGameHooks {
  int (*init)() = nullptr;                          ///< GameInit: at the end of ScenarioHostInit
  void (*exit)(plat::Window* window) = nullptr;     ///< GameExit: at the end of ScenarioHostExit
  int (*runStart)(plat::Window* window) = nullptr;  ///< GameRunStartReset: last step of a run's set-up
  int (*runEnd)(plat::Window* window) = nullptr;    ///< GameRunEndReset: inside a run's tear-down
};
void ScenarioGameHooksSet(const ScenarioGameHooks& hooks);

/// Asked before every run the host starts (the registration run too) with the file name: 0 skips the
/// run, which then gives 0 without an error box. Null lets every run go.
using ScenarioRunGateFn = int (*)(plat::Window* window, const char* file);
void ScenarioRunGateSet(ScenarioRunGateFn fn);

class ScenarioFileSource;

/// The default background a run's end puts back (anchor 33, ".rgb0,0,0" at start-up).
void ScenarioDefaultBGSet(int32_t anchor, const char* name);
int32_t ScenarioDefaultBGAnchorGet();
const char* ScenarioDefaultBGNameGet();

/// The eight extra sound channel handles of the sound commands (0 = none); a run's end frees them.
uint32_t* ScenarioExtraChannels();

/// The closing screen effect's time that a run's end passes with 0x401 (the game's configuration; 500).
void ScenarioRunEndFadeSet(int32_t ms);

/// Resets the body and overlay state of the body commands: CommandStateReset calls it (none: nothing).
using CommandStateResetFn = void (*)();
void CommandStateResetHookSet(CommandStateResetFn fn);

/// The scenario file source ScenarioDecoderInit installs. Null (the default): the data-file search over
/// the scenario pack set and the loose scenario folder.
void ScenarioHostFileSourceSet(ScenarioFileSource* source);

int ScenarioHostInit();
int ScenarioDecoderInit(plat::Window* window, int32_t instructionSet, int32_t commonSize, int32_t depth,
                        ScnHostCallback gameDispatcher, int32_t flagBits, int32_t integerCount,
                        int32_t seenBits, int32_t byteAreaSize, int32_t slotCount, int32_t slotDataSize);
int ScenarioRun(plat::Window* window, const char* file, const char* label, int32_t* exitValue);
/// A run's set-up: the default message window when there is none, skip off, the game's run-start hook.
/// 1, or 0 (the run is not started).
int ScenarioRunPrepare(plat::Window* window);
/// A run's tear-down: screen effects, the game's run-end hook, the default window hidden, the default
/// background, bodies, extra channels and sounds, the command state, the closing effect.
void ScenarioRunEnd(plat::Window* window);
void ScenarioHostExit(plat::Window* window);
void CommandStateReset();
/// Puts everything this module keeps back as at program start, without running anything (tests).
void ScenarioHostReset();

}  // namespace zek
