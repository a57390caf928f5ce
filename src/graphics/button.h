// The three-state button: three sprites cut from one picture, one per state (such as normal, hover and
// pressed), of which at most one is shown; and a display object made an image of one colour.
#pragma once
#include <cstdint>

#include "graphics/sprite_slots.h"

namespace plat {
class Window;
}

namespace zek {

/// A button. Fields in the documented order.
struct ButtonSprt {
  int32_t state = -1;            ///< -1 none shown, else 0-2
  EngineHandle bitmap = 0;       ///< the picture's bitmap slot when the button owns it, else 0
  EngineHandle sprites[3] = {};  ///< one per state; 0 when that state has no sprite
};

/// Where a button's picture and states are. Fields in the documented order.
struct ButtonLayout {
  int32_t picture = 0;  ///< the system picture number ("\ZD\ZD%04d")
  int32_t x = 0, y = 0, width = 0, height = 0;
  struct Source {
    int32_t u = 0, v = 0;  ///< a negative u or v: no sprite for that state
  } states[3];
};

/// Builds the button's sprites (created hidden) at the given layer over `bitmap` (not owned) or, with
/// bitmap 0, over the system picture loaded with its mask into a new slot of `kind` (owned). 1, or 0 with
/// nothing left behind (but sprites whose release was refused for want of the surface lock, which stay in
/// `button` for ButtonRelease).
int ButtonCreate(plat::Window* window, ButtonSprt* button, int32_t kind, int32_t group, int32_t layer,
                 const ButtonLayout* layout, EngineHandle bitmap);
/// The same with the sprites added to display group `groupObj` at `layer`.
int ButtonCreateInLayer(plat::Window* window, DispObj* groupObj, ButtonSprt* button, int32_t kind,
                        int32_t group, int32_t layer, const ButtonLayout* layout, EngineHandle bitmap);
/// Shows the sprite of `state` (outside 0-2: none) and hides the previous one, without drawing; the
/// changed rectangles go to `rect` (zeroed first; may be null) for the caller to redraw. The old state.
int ButtonStateSet(plat::Window* window, int32_t state, ButtonSprt* button, DispRect* rect);
/// Releases the sprites with the sprite time argument `time` and an owned picture; the shown sprite's
/// rectangle is added to `rect` (may be null). A sprite whose release is refused (the surface lock timed
/// out) keeps its handle in the button, and the state while it is shown; call again to finish. The result
/// of releasing the owned picture (0 when none).
int ButtonRelease(plat::Window* window, ButtonSprt* button, int32_t time, DispRect* rect);

/// Makes `obj` an image of its own pixels: a new width x height 24-bit picture of `colour` (0x00RRGGBB)
/// at x, y with `flags`. 1, or 0 for a size <= 0 or when the picture
/// cannot be made.
int DispImageSolidInit(DispObj* obj, uint32_t flags, int32_t x, int32_t y, int32_t width, int32_t height,
                       uint32_t colour);

}  // namespace zek
