// Screen modes around the stage: the monitor list, window mode and full screen on a monitor, the
// window's placement, the full-screen menu bar, the screen-saver modes, the engine menu items' check
// marks and grey states, and sound suspended while the program is inactive.
// Main thread, unless a function says otherwise.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/monitors.h"

namespace plat {
class Window;
struct Menu;
}  // namespace plat

namespace zek {

/// Display devices kept; only the first nine get a menu item and may be chosen (1393-1401).
inline constexpr int kDisplayDeviceMax = 10;
inline constexpr int kFullScreenMonitorMax = 9;
/// The client rows at the top that bring back the hidden full-screen menu bar.
inline constexpr int kMenuRevealRows = 8;

/// One display device of the list.
struct DisplayDevice {
  bool isMonitor = false;
  std::string name;
  plat::DesktopRect rect;
  plat::DesktopRect work;
};
/// The monitor list.
struct MonitorList {
  std::vector<DisplayDevice> devices;  ///< at most kDisplayDeviceMax
  int monitorCount = 0;
  plat::DesktopRect desktop;  ///< union of the monitors, or the primary screen when there is none
  plat::DesktopRect work;     ///< the primary monitor's work area (the desktop when none)
};
const MonitorList& MonitorListGet();
/// Whether several monitors can be told apart (true on this platform; tests may switch it off).
void MultiMonitorSupportSet(bool on);
bool MultiMonitorSupportGet();

/// Lists the monitors again and rebuilds the display submenu. 1.
int MonitorsList(plat::Window* window);
/// The name of the listed monitor whose rectangle is `rect`; 1, or 0 when none is.
int MonitorNameGet(std::string* name, const plat::DesktopRect& rect);
/// The rectangle of the listed monitor `name`: its index, or -1.
int MonitorRectGet(const std::string& name, plat::DesktopRect* rect);

/// -1 in window mode, else the full-screen monitor.
int DisplayModeGet();
/// Window mode (-1) or full screen on a monitor: -1, 0 without multi-monitor support, otherwise a
/// listed monitor 0-8. 1, or 0 when refused or cancelled (the window then stays as it was).
int FullScreenSet(plat::Window* window, int monitor);
/// Puts back a changed display mode. Full screen here never changes the display mode: nothing to do.
void DisplayModeRestore();
/// Asks before full screen on a monitor smaller than the stage (monitor number 0 when there is one).
/// 1 for OK.
int DisplayModeAsk(plat::Window* window, int monitorNumber, int width, int height);
/// Menu commands 1392 (window mode), 1393-1401 (full screen on monitor 0-8) and 1406 (list again).
void ScreenModeCommand(plat::Window* window, uint32_t id);

/// Where the main window opens: the saved position when some monitor shows the window there, else
/// centred on the desktop work area. `width` and `height` are the window's outer size.
void WindowPlacementGet(bool savedValid, int savedX, int savedY, int width, int height, int* x, int* y);
/// Remembers the window's position in the settings (window mode; in full screen the one it had
/// before). At close.
void WindowPositionRemember(plat::Window* window);

/// Keeps the client area at the stage size in window mode (after a size change).
void StageFit(plat::Window* window);
/// The height the menu bar covers at the top of the stage in full screen (0 when hidden).
void MenuOverlaySet(int height);
int MenuOverlayGet();
/// The full-screen menu bar follows the pointer: shown at the top rows, hidden by the next move below.
void FullScreenMouseMove(plat::Window* window, int x, int y);

/// Screen-saver modes 1 (the system's setting), 2 (off while auto mode is on), 3 (always off): stores
/// the mode, checks its item and sets the system's switch (`force`: even when the mode is unchanged).
void ScreenSaverModeSet(plat::Window* window, int mode, bool force);
/// Sets the switch again for the current mode (auto mode went on or off).
void ScreenSaverApply();
/// Puts back the system's setting as start-up found it (exit).
void ScreenSaverRestore();

/// The check marks and grey states of the engine's items from the current settings.
void MenuChecksUpdate(plat::Window* window);
/// Item 1302 (start skipping) enabled only while skipping is allowed.
void SkipMenuEnable(plat::Window* window, bool allowed);

/// At window creation: sound off (and its menus greyed) without a mixer; each kind whose pack set is
/// missing switched off and greyed.
void SoundAvailabilitySet(plat::Window* window, bool available);
/// Greys the volume item and every submenu holding the BGM, voice or SE items.
void SoundMenusDisable(plat::Window* window);
/// The program became inactive / active: the mixer's output paused / resumed (unless a box is open
/// or a movie plays); a device that cannot come back switches all sound off.
void SoundDeactivate(plat::Window* window);
void SoundActivate(plat::Window* window);
/// Tells the mixer to pause / resume; the same rules without the window-active flag.
void SoundSuspend(plat::Window* window);
void SoundResume(plat::Window* window);
/// A movie plays: sound stays suspended until it ends.
void MoviePlayingSet(bool playing);

/// Forgets the list, the mode and the flags (tests).
void ScreenModesReset();

}  // namespace zek
