// The desktop back end's translation of SDL events into our messages, and its key table.
// Pure functions (no SDL call), so that tests can feed them events without a display.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "platform/window.h"

namespace plat::detail {

/// What the translation remembers between events of one window.
struct DesktopInput {
  uint32_t buttons = 0;  // MouseLeft / MouseRight / MouseMiddle held
  int x = 0, y = 0;      // last pointer position, client coordinates
  uint16_t mods = 0;     // SDL modifier state (KMOD_*) when the event came
  // Where the stage is drawn in the window (full screen scales it); client size.
  int viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  int clientWidth = 0, clientHeight = 0;
};

/// One translated message.
struct DesktopMsg {
  Msg msg = Msg::None;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

/// The Windows virtual-key code of an SDL scancode (0 for keys without one). Keypad digits follow the
/// Num Lock state in `mods` as they do on Windows.
uint32_t DesktopVkFromScancode(SDL_Scancode scancode, uint16_t mods);

/// Translates one SDL event addressed to a window into up to `kDesktopMsgMax` messages; answers how
/// many. Events that carry none (text input, unknown keys, ...) answer 0.
constexpr int kDesktopMsgMax = 4;
int DesktopEventTranslate(const SDL_Event& event, DesktopInput& state, DesktopMsg out[kDesktopMsgMax]);

}  // namespace plat::detail
