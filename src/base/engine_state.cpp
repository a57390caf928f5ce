// The engine-wide state record.
#include "base/engine_state.h"

namespace zek {

EngineState& Engine() {
  static EngineState state;
  return state;
}

void EngineStateReset() {
  EngineState& e = Engine();
  e.quit = false;
  e.runAbort = false;
  e.flags = 0;
  e.exitCode = -1;
  e.mainWindow = nullptr;
}

}  // namespace zek
