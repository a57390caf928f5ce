// The display submenu built from the monitor list, and the main window's menu bar.
#include "shell/display_menu.h"

#include <atomic>
#include <cstdio>

#include "platform/menu.h"
#include "shell/screen_modes.h"

namespace zek {

namespace {
// Holds the menu bar pointer and rebuilds its display items from the monitor list.
// DisplayMenuUpdate builds first and checks the current mode afterwards, since the rebuild
// replaces the items. The atomic covers the pointer only, not the menu behind it.
std::atomic<plat::Menu*> g_mainMenu{nullptr};
}  // namespace

void MainMenuSet(plat::Menu* menu) {
  g_mainMenu = menu;
}

plat::Menu* MainMenuGet() {
  return g_mainMenu.load();
}

int DisplayMenuBuild(plat::Window*, plat::Menu* menu) {
  plat::Menu* holder = plat::MenuHolderFind(menu, kMenuWindowMode, kMenuDisplayLast);
  if (!holder) return 0;
  // Deleting first avoids duplicate ids. Window mode is appended again on each path, which lets
  // the next rebuild find the holder.
  plat::MenuDeleteRange(holder, kMenuWindowMode, kMenuDisplayLast);
  plat::MenuAppend(holder, kMenuWindowMode, "Window Mode (&W)");
  if (!MultiMonitorSupportGet()) {
    plat::MenuAppend(holder, kMenuFullScreenFirst, "Full Screen (&F)");
    return 1;
  }
  plat::MenuAppendSeparator(holder, kMenuDisplayLast);
  const MonitorList& list = MonitorListGet();
  // Only devices 0-8 have a command (1393-1401) and a one-digit access key.
  const int n = std::min(static_cast<int>(list.devices.size()), kFullScreenMonitorMax);
  for (int i = 0; i < n; ++i) {
    // Skipped devices leave gaps: with monitors at devices 0 and 2 the items are 1393 "Monitor 1"
    // and 1395 "Monitor 3".
    if (!list.devices[static_cast<size_t>(i)].isMonitor) continue;
    char text[64];
    if (list.monitorCount == 1)
      std::snprintf(text, sizeof text, "Full Screen (&F)");
    else
      std::snprintf(text, sizeof text, "Monitor %d (&%c)", i + 1, static_cast<char>('0' + i + 1));
    plat::MenuAppend(holder, kMenuFullScreenFirst + static_cast<uint32_t>(i), text);
  }
  return 1;
}

void DisplayMenuUpdate(plat::Window* window) {
  plat::Menu* menu = MainMenuGet();
  if (!menu) return;
  DisplayMenuBuild(window, menu);
  // Negative means window mode; otherwise it is the device index, so mode 2 checks 1395.
  const int mode = DisplayModeGet();
  plat::MenuCheck(menu, kMenuWindowMode, mode < 0);
  for (uint32_t id = kMenuFullScreenFirst; id <= kMenuFullScreenLast; ++id)
    plat::MenuCheck(menu, id, mode >= 0 && id == kMenuFullScreenFirst + static_cast<uint32_t>(mode));
}

}  // namespace zek
