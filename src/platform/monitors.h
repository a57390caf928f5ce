// Monitors and the screen saver: the list of the displays the desktop has (name, rectangle, work area),
// and the system's screen-saver switch.
// Desktop back end: SDL's displays. Headless back end: the list a test sets (one 1024 x 768 monitor
// until then). Main thread.
#pragma once
#include <string>
#include <vector>

namespace plat {

/// A rectangle on the desktop: left, top, width, height.
struct DesktopRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

/// One display.
struct MonitorInfo {
  std::string name;  ///< the device name, unique in the list ("DISPLAY1", ...)
  DesktopRect rect;  ///< where it lies on the desktop
  DesktopRect work;  ///< its area without panels and docks
};

/// The displays as the system lists them now (the primary first).
std::vector<MonitorInfo> MonitorsEnumerate();
/// Headless: the list MonitorsEnumerate gives from now on (an empty list means no display is known).
void MonitorsHeadlessSet(const std::vector<MonitorInfo>& monitors);

/// The system's screen-saver switch: true when the screen saver may start.
bool ScreenSaverEnabledGet();
void ScreenSaverEnable(bool enabled);

}  // namespace plat
