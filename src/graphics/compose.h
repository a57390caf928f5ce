// Composition: the walk of a display list into the screen surface, the renderer of each object type
// with the blend-mode decision table, and the copy of the changed rectangle to the window.
#pragma once
#include <cstdint>

#include "graphics/display_list.h"

namespace zek {

struct ScreenSurface;

/// The only entry: under the surface lock, composes `rect` (null: the whole surface) from `start` to the
/// end of its list, then with present 1 copies the composed rectangle to the window. Answers 1.
int SurfaceUpdate(int present, ScreenSurface* surface, const DispRect* rect, DispObj* start);

/// Draws every shown object from `node` to the end of its list into `clip` (entering shown groups). A
/// warp object widens `clip` to the whole surface for the rest of the walk.
void DispListDraw(DispObj* node, DispRect& clip, ScreenSurface& surface);

/// The renderers: each draws the object's part of `clip` (only on 8- and 24-bit surfaces).
void DispFillDraw(ScreenSurface& surface, const DispRect& clip, const DispObj& obj);
void DispImageDraw(ScreenSurface& surface, const DispRect& clip, const DispObj& obj);
void DispSprtDraw(ScreenSurface& surface, const DispRect& clip, const DispObj& obj);
void DispToneDraw(ScreenSurface& surface, const DispRect& clip, const DispObj& obj);
void DispMaskColorDraw(ScreenSurface& surface, const DispRect& clip, const DispObj& obj);
/// Draws the warp over the whole surface and widens `clip` to it.
void DispWarpDraw(ScreenSurface& surface, DispRect& clip, DispObj& obj);

/// The class of each blend sub-mode 0-17: 1 add, 2 normal, 3 dodge.
extern const uint8_t kBlendSubModeClass[18];

}  // namespace zek
