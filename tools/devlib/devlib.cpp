// Our own developer library: loaded by the program from its folder when it is put there, it switches
// debug mode on (loose data folders, the trace ring and the debug tools).
#include <cstdint>

#include "base/engine_state.h"
#include "shell/startup_config.h"

extern "C" __attribute__((visibility("default"))) void OpenTheSesame(uint32_t* engineFlags,
                                                                     const zek::DeveloperBlock* block) {
  if (!engineFlags || !block || block->size < sizeof(uint32_t) * 2) return;
  *engineFlags |= zek::kEngineDebugMode;
}
