// The stage made when the main window is created: the screen surface, the root display list with its 32
// anchors, the background fill, the colour fill and tone objects, the transition surface and its
// patterns, the engine's default glyph font; and the hooks through which the graphics, message-window
// and sound modules reach them.
#pragma once
#include <cstdint>

#include "graphics/display_list.h"
#include "graphics/surface.h"
#include "graphics/transition_surface.h"

namespace plat {
class Window;
}

namespace zek {

struct FontRec;

/// The stage's objects (main thread makes and frees them; the modules reach them through their hooks).
struct ScreenStage {
  ScreenSurface surface;
  DispObj anchors[32];  ///< the root display list
  DispObj fill;         ///< black background fill, after root anchor 1
  DispObj colourFill;   ///< hidden white colour fill (0x80FFFFFF), after root anchor 10
  DispObj tone;         ///< hidden tone over the stage, directly after root anchor 10
  WipeSurface wipe;
  WipePatternTable patterns;
  bool made = false;
};
/// The one stage.
ScreenStage& ScreenStageGet();

/// The engine's default glyph font: the game may set its own before the screen set-up ends; otherwise
/// ScreenInit makes "ＭＳ ゴシック" in 16 x 16 cells.
FontRec* ScreenFontGet();
void ScreenFontSet(FontRec* font);

/// Builds the stage of the stage size for `window` (WM_CREATE), clears the engine tables, installs the
/// stage hooks and calls the game's screen set-up. 1, or 0 after a box (window creation then fails).
int ScreenInit(plat::Window* window);
/// Takes the hooks away and frees the stage (window close). Only when no scene thread is left.
void ScreenRelease();

/// Points the pictures and the three sound kinds at their pack sets and (debug mode) loose folders,
/// once the sets are open.
void DataSourcesInstall();

}  // namespace zek
