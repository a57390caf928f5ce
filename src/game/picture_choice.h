// Command 77: a choice of the engine's registered choice items shown as up to eight picture buttons
// (system picture 90, the item's text on it), picked with the mouse, Tab, the arrow keys, Enter or Space.
#pragma once
#include <cstdint>

#include "graphics/button.h"
#include "graphics/display_list.h"

namespace plat {
class Window;
}
namespace zek {
struct ScnOperand;
}

namespace kest {

inline constexpr int kPictureChoiceMax = 8;
/// The item picture: system picture 90.
inline constexpr int32_t kPictureChoicePicture = 90;

/// The buttons of one picture choice: a button and its own bitmap slot per item, and its rectangle
/// (empty for an item without a button).
struct PictureChoiceButtons {
  int32_t count = 0;
  zek::ButtonSprt buttons[kPictureChoiceMax];
  zek::EngineHandle bitmaps[kPictureChoiceMax] = {};
  zek::DispRect rects[kPictureChoiceMax];
};

/// The name of system picture n ("\ZD\ZD%04d").
const char* SysBitmapNameMake(int32_t n, char out[16]);

/// Builds the buttons for `count` items (above 7: 8) with `texts`. 1, or 0 for a negative count. Without
/// the item picture no button is made (all rectangles empty) and the result is still 1.
int PictureSelectBuild(plat::Window* window, int32_t count, const char* const* texts,
                       PictureChoiceButtons* out);
/// The same over the item picture in bitmap slot `picture` (0: none; the caller keeps it).
int PictureSelectBuildFrom(plat::Window* window, int32_t count, const char* const* texts,
                           zek::EngineHandle picture, PictureChoiceButtons* out);
/// Releases the buttons and their bitmaps.
void PictureSelectRelease(plat::Window* window, PictureChoiceButtons* b);

/// The next item for a key among the enabled ones: Tab (forward 1 or back -1) cycles; the arrows
/// (0 up, 1 down, 2 left, 3 right) go to the nearest enabled earlier (up, left) or later item. -1 when
/// there is none; `from` -1 means no item is highlighted.
int PictureChoiceTab(const bool* enabled, int count, int from, int forward);
int PictureChoiceArrow(const bool* enabled, int count, int from, int dir);

/// Runs the choice over the registered items. *chosen = the item index, -1 cancelled or aborted, -2 none.
int PictureSelect(plat::Window* window, int cancellable, int32_t* chosen);

/// Command 77 (i unused, i cancellable): the chosen item's value, -1 cancelled or aborted, -2 nothing
/// chosen, or the result of the jump to a code-address item.
int CmdPictureSelect(plat::Window* window, int32_t code, int32_t count, zek::ScnOperand* operands,
                     int32_t* result);

}  // namespace kest
