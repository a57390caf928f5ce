// The engine-wide state that many parts read and a few set: quit and run-abort flags, EngineFlags, the
// exit code and the main window. Later parts (start-up, the window procedure) fill it.
#pragma once
#include <atomic>
#include <cstdint>

namespace plat {
class Window;
}

namespace zek {

/// Bits of `EngineFlags`.
enum EngineFlagBits : uint32_t {
  kEngineFolderFromCommandLine = 1u << 0,
  kEngineWaitHandleAtStart = 1u << 1,
  kEngineMovieVolume = 1u << 2,
  kEngineWindowPosValid = 1u << 14,
  kEngineRegistryFolderValid = 1u << 15,
  kEngineTraceLines = 1u << 20,
  kEngineNoBodyFadeHandleBox = 1u << 29,
  kEngineOptionT = 1u << 30,
  kEngineDebugMode = 1u << 31,
};

/// The engine-wide state. Fields are atomics: any thread reads them.
struct EngineState {
  /// Set once the program is closing; never cleared. Every wait and the scenario callback end on it.
  std::atomic<bool> quit{false};
  /// Set by menu command 1281: the running scenario ends.
  std::atomic<bool> runAbort{false};
  /// `EngineFlags` (EngineFlagBits).
  std::atomic<uint32_t> flags{0};
  /// The exit code, -1 until a scenario or the shell sets it.
  std::atomic<int> exitCode{-1};
  /// The main window, once created.
  std::atomic<plat::Window*> mainWindow{nullptr};
};

/// The one engine state.
EngineState& Engine();

/// Puts the state back as start-up leaves it (tests use it between cases).
void EngineStateReset();

}  // namespace zek
