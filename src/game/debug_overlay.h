// The debug overlay (F7 in debug mode): a thread that prints the scenario position and the ten debug
// values into the window every 100 ms.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace plat {
class Window;
}

namespace kest {

/// `DebugValueTable`: ten values the scenario may set, all 0 at start.
std::array<std::atomic<int32_t>, 10>& DebugValueTable();
/// The lines the overlay prints now (Shift-JIS): the position line while the machine has a data area,
/// then "Debug = ..." with values 0-4 and with 5-9.
std::vector<std::string> DebugOverlayLines();
/// `DebugOverlayThread`: until the program quits or the stop flag is set, prints the lines at (10, 16),
/// 16 pixels apart, in a 16 × 8 "ＭＳ ゴシック" font on the window's picture.
void DebugOverlayThread(plat::Window* window);
/// F7: stops the running overlay (waits up to 5000 ms, then leaves it detached) and has the window
/// painted again, or starts it.
void DebugOverlayToggle(plat::Window* window);
bool DebugOverlayRunning();

}  // namespace kest
