// The six wait buttons of the main message window (font-size mode 1) and the three root-layer buttons
// used while the window is hidden during map selections: their layout, enables, hover and states.
//
// Threads: the scene thread.
#pragma once
#include <cstdint>

#include "graphics/button.h"

namespace plat {
class Window;
}

namespace kest {

inline constexpr int kWaitButtonCount = 6;
inline constexpr int kRootButtonCount = 3;

/// The layout of button i (system picture 10, 32 x 20).
const zek::ButtonLayout& WaitButtonLayout(int i);

struct WaitButtonState {
  zek::ButtonSprt main[kWaitButtonCount];
  zek::ButtonSprt root[kRootButtonCount];
  uint32_t picture = 0;  ///< bitmap slot of system picture 10 (the buttons do not own it)
  bool created = false;  ///< the main buttons exist
  bool rootCreated = false;
  uint32_t window = 0;  ///< the message window they belong to
  bool enabled[kWaitButtonCount] = {};
  int hover = -1;
  int32_t lastX = -1, lastY = -1;
};
WaitButtonState& WaitButtons();

/// `WaitButtonCreate`: the six buttons in the window's layer group (band 12) and the three root ones.
void WaitButtonsCreate(plat::Window* window, uint32_t messageWindow);
/// System picture 10 loaded silently (a missing picture leaves the buttons out without a box): a
/// bitmap slot of `kind` with its mask, or 0.
uint32_t WaitButtonPictureLoad(plat::Window* window, int32_t kind);
/// Releases every button.
void WaitButtonsRelease(plat::Window* window);
/// `WaitButtonEnableUpdate`: button i is enabled by bit i of `enable`; button 3 also needs the message
/// window shown. Buttons past `count` are disabled.
void WaitButtonEnableUpdate(uint32_t enable, int count, bool windowShown);
/// The enabled button whose rectangle holds (x, y) among the first `count`, or -1.
int WaitButtonHit(int32_t x, int32_t y, int count);
/// Shows each button's state (2 hovered, 1 enabled, else 0; root buttons hidden instead of 0) and
/// redraws them. `root` picks the root buttons (the first `count`).
void WaitButtonStatesShow(plat::Window* window, int count, bool root);
/// Puts the main buttons back to state 0 (and hides the root ones with `root`).
void WaitButtonsIdle(plat::Window* window, bool root);

}  // namespace kest
