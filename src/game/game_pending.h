// Game operations whose modules are still to be written: each stands here with its final name and form,
// does nothing and answers success, so that the hooks, scenes and dispatcher call them already. Each is
// filled in (and moved to its own file) when its module is built.
#pragma once
#include <cstdint>

namespace plat {
class Window;
}

namespace kest {

/// Clears save slots that no longer match the system save (at decoder set-up).
int SaveInvalidSweep(plat::Window* window);
/// Takes the save-point snapshot before instruction `code`.
int SaveSnapshot(plat::Window* window, int32_t code);
/// The live save block's variable area (8192 bytes) after a load, or null when there is none.
const uint8_t* SaveBlockVariablesGet();

/// Applies a pending message font face / text display attribute to the message windows.
int MessageFontApply(plat::Window* window);
int TextAttrApply(plat::Window* window);
/// Loads / frees the message-window layers: the frame template and the click-wait mark.
int MessageLayerLoad(plat::Window* window);
void MessageLayerFree(plat::Window* window, int redraw);
/// Switches the message-window layout (0 or 1) over `time` ms. The previous mode.
int32_t FontSizeModeSet(plat::Window* window, int32_t mode, int32_t time);

/// Auto mode: on >= 0 switches it on, < 0 off. The previous state (-1 off, 0 on).
int32_t MessageAutoSet(int32_t on, int32_t value);

/// The wait buttons.
void WaitButtonsRelease(plat::Window* window);

}  // namespace kest
