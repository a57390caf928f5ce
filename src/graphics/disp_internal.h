// Helpers shared by the display-list files: the redraw convention and the subtree walks.
#pragma once
#include <cstdint>

#include "graphics/display_list.h"

namespace zek::disp {

/// The colour-key mask of a picture depth (4, 8 or 24 bits); false for depths that have none.
inline bool DepthKeyMask(int depth, uint32_t& mask) {
  switch (depth) {
    case 4:
      mask = 0xF;
      return true;
    case 8:
      mask = 0xFF;
      return true;
    case 24:
      mask = 0xFFFFFF;
      return true;
    default:
      return false;
  }
}

/// How deep groups may nest; deeper subtrees are not walked (a guard against a list that loops).
inline constexpr int kMaxGroupDepth = 64;

/// With redraw 1 and both surface and list given, recomposes and presents `rect` from `start` (null:
/// the list).
void Redraw(int redraw, ScreenSurface* surface, DispObj* list, const DispRect& rect, DispObj* start);
/// The object itself when it is shown and opaque (a redraw may begin at it), else the list.
DispObj* StartOf(DispObj* obj, DispObj* list);
/// Sets or clears the hidden-by-group bit through a group's subtree from its own hidden bits.
void SubtreeMark(DispObj* group, int depth);
/// The rectangle a redraw of obj must cover: for a group, everywhere its subtree is or was (the bounds
/// are brought up to date on the way).
DispRect RedrawRect(DispObj* obj);
/// Recomputes the bounds of a group and of every group inside it.
void BoundsDeep(DispObj* group, int depth);

}  // namespace zek::disp
