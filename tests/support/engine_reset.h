// The engine's state for a test that watches what a player would see: the engine state and input
// reset, no scripted box answers, and empty box and transcript logs with the transcript captured.
#pragma once

#include "base/engine_state.h"
#include "base/input.h"
#include "platform/msgbox.h"
#include "platform/transcript.h"

namespace testsup {

/// Resets the engine state and input, clears the box script and empties the box log, and starts the
/// transcript capture with nothing in it.
inline void EngineCaptureFresh() {
  zek::EngineStateReset();
  zek::InputReset();
  plat::BoxScriptClear();
  plat::BoxLogTake();
  plat::TranscriptCaptureSet(true);
  plat::TranscriptTake();
}

}  // namespace testsup
