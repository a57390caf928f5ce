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
  int (*init)() = nullptr;                         ///< GameInit: at the end of ScenarioHostInit
  void (*exit)(plat::Window* window) = nullptr;    ///< GameExit: at the end of ScenarioHostExit
  int (*runStart)(plat::Window* window) = nullptr; ///< GameRunStartReset: last step of a run's set-up
  int (*runEnd)(plat::Window* window) = nullptr;   ///< GameRunEndReset: inside a run's tear-down
};
void ScenarioGameHooksSet(const ScenarioGameHooks& hooks);

/// Asked before every run the host starts (the registration run too) with the file name: 0 skips the
/// run, which then gives 0 without an error box. Null lets every run go.
using ScenarioRunGateFn = int (*)(plat::Window* window, const char* file);
void ScenarioRunGateSet(ScenarioRunGateFn fn);

int ScenarioHostInit();
int ScenarioDecoderInit(plat::Window* window, int32_t instructionSet, int32_t commonSize, int32_t depth,
                        ScnHostCallback gameDispatcher, int32_t flagBits, int32_t integerCount,
                        int32_t seenBits, int32_t byteAreaSize, int32_t slotCount, int32_t slotDataSize);
int ScenarioRun(plat::Window* window, const char* file, const char* label, int32_t* exitValue);
void ScenarioHostExit(plat::Window* window);
void CommandStateReset();

}  // namespace zek
