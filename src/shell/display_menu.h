// The main window's menu bar and its display submenu: window mode (1392), a full-screen item per
// monitor (1393-1401) and the separator 1407, rebuilt whenever the monitor list changes.
#pragma once
#include <cstdint>

namespace plat {
class Window;
struct Menu;
}  // namespace plat

namespace zek {

/// Ids of the display submenu.
inline constexpr uint32_t kMenuWindowMode = 1392;
inline constexpr uint32_t kMenuFullScreenFirst = 1393;
inline constexpr uint32_t kMenuFullScreenLast = 1401;
inline constexpr uint32_t kMenuMonitorsList = 1406;
inline constexpr uint32_t kMenuDisplayLast = 1407;

/// The menu bar the main window shows (the game's; null for none). Set before the window is made.
void MainMenuSet(plat::Menu* menu);
plat::Menu* MainMenuGet();

/// Finds the submenu holding an item 1392-1407, deletes those items and appends window mode and a
/// full-screen item per monitor. 1 when the items were found and rebuilt, 0 when none was found.
int DisplayMenuBuild(plat::Window* window, plat::Menu* menu);
/// Rebuilds the display submenu of the main menu and checks the current mode.
void DisplayMenuUpdate(plat::Window* window);

}  // namespace zek
