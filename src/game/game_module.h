// The game module's hooks into the engine: its life-cycle calls, the scene table and its start mode.
#pragma once
#include <cstdint>

namespace plat {
class Window;
}

namespace kest {

/// Installs the game's hooks into the scenario host and the shell. Call once, before ScenarioHostInit.
void GameModuleInstall();

int GameInit();
/// From WinMain before the window exists: sets the stage size, builds the menu bar and the game's
/// mutexes, registers its settings block. The first scene, or -1 to end the program.
int32_t GameWindowSetup(plat::Window* window);
int GameScreenInit(plat::Window* window);
void GameExit(plat::Window* window);

/// `StartMode`: 0 boot, 1 title, 2 load, 3 quit.
enum StartModeValue : int32_t { kStartBoot = 0, kStartTitle = 1, kStartLoad = 2, kStartQuit = 3 };
int32_t StartModeGet();
void StartModeSet(int32_t mode);

}  // namespace kest
