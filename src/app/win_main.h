// The program's start-up sequence, message loop and teardown, and its command line.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kest {

/// What the command line asked for.
struct AppOptions {
  bool headless = false;         ///< --headless
  bool transcript = false;       ///< --transcript
  bool closeAfterGiven = false;  ///< --close-after MS
  bool timings = false;          ///< --timings: timing lines on standard error
  bool autoplay = false;         ///< --autoplay: a window plays without a player, as a headless run does
  uint32_t closeAfterMs = 0;
  std::vector<int> choose;                 ///< --choose K1,K2,...: a headless run's answers, 1-based
  std::vector<std::pair<int, int>> cells;  ///< --cells X1,Y1;X2,Y2;...: a headless run's cells
  int saveAtWait = 0, saveAtSlot = 0;      ///< --save-at K:N: save into slot N at the K-th wait
  int loadSlot = -1;                       ///< --load N: start by loading slot N
  std::string commandLine;                 ///< the engine's own words (folder, /H N, /T), Shift-JIS
};

/// Reads argv: the portable layer's "--" options and the engine's words (a data folder's parent, /H N,
/// /T). 0 to run, 1 when help was asked for (printed), 2 after a message for a command line that is not
/// understood.
int AppOptionsParse(int argc, char** argv, AppOptions* out);

/// Start-up (program folder, another copy, command line and developer library, single instance,
/// tables, system, folders, scenario host, pack sets, the game's window set-up, settings, window),
/// the message loop from the first scene, and the teardown in reverse. The exit code.
int WinMain(const AppOptions& options);

}  // namespace kest
