// The engine's state for a test that watches what a player would see: the engine state (and input)
// reset, no scripted box answers, and an empty box log (and transcript, captured).
#pragma once

#include "base/engine_state.h"
#include "base/input.h"
#include "platform/msgbox.h"
#include "platform/transcript.h"

namespace testsup {

/// Resets the engine state, clears the box script and empties the box log.
inline void EngineBoxesFresh() {
  zek::EngineStateReset();
  plat::BoxScriptClear();
  plat::BoxLogTake();
}

/// EngineBoxesFresh, the input reset too, and the transcript capture started with nothing in it.
inline void EngineCaptureFresh() {
  EngineBoxesFresh();
  zek::InputReset();
  plat::TranscriptCaptureSet(true);
  plat::TranscriptTake();
}

}  // namespace testsup
