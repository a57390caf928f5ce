// Helpers that the message-window code, the game module and the tactical map share: hit tests over
// rectangle arrays, blits between two bitmap slots (pixels and masks), and drawing a message window's
// rendered text into a picture or a bitmap slot in each of the window's text styles.
//
// Threads: the scene thread and the main thread call them. A message window is held by its own lock for
// the draw; bitmap slots are not locked here (callers hold the screen mutex and surface lock where the
// slot is on screen).
#pragma once
#include <cstdint>

#include "graphics/bitmap_slots.h"
#include "graphics/display_list.h"

namespace plat {
class Window;
}

namespace zek {

// ---- Hit tests (a point is inside when left <= x < right and top <= y < bottom) ----

/// The index of the first of at most `count` entries that contains (x, y); an entry with any coordinate
/// equal to -1 ends the list. -1 when none.
int RectListHitTest(const DispRect* rects, int count, int32_t x, int32_t y);
/// The same, skipping entries whose enable byte is 0 (an end entry still ends the list).
int RectListHitTestEnabled(const DispRect* rects, int count, int32_t x, int32_t y, const uint8_t* enabled);
/// Searches from entry count - 1 down to 0 (the one drawn last first); no end marker. -1 when none.
int RectListHitTestTop(const DispRect* rects, int count, int32_t x, int32_t y);
/// The same, skipping disabled entries.
int RectListHitTestTopEnabled(const DispRect* rects, int count, int32_t x, int32_t y, const uint8_t* enabled);

// ---- Blits between bitmap slots ----
// Each does nothing when either handle is invalid or either slot has no picture; otherwise it marks the
// destination slot drawn (kBitmapAttDrawn).

/// The pixels only. The destination slot, or null when nothing was done.
BitmapSlot* BitmapSlotBltPixels(EngineHandle dst, int32_t dx, int32_t dy, EngineHandle src, int32_t sx,
                                int32_t sy, int32_t width, int32_t height);
/// The pixels, and the mask bytes of the same rectangle when both slots have a mask.
void BitmapSlotBlt(EngineHandle dst, int32_t dx, int32_t dy, EngineHandle src, int32_t sx, int32_t sy,
                   int32_t width, int32_t height);
/// The pixels through the source's mask when it has one, else a plain copy; the destination mask stays.
void BitmapSlotBltMasked(EngineHandle dst, int32_t dx, int32_t dy, EngineHandle src, int32_t sx, int32_t sy,
                         int32_t width, int32_t height);
/// As BitmapSlotBltMasked, and when both have masks the destination mask takes the per-pixel maximum.
void BitmapSlotBltMaskedMax(EngineHandle dst, int32_t dx, int32_t dy, EngineHandle src, int32_t sx,
                            int32_t sy, int32_t width, int32_t height);

// ---- A message window's text into pictures ----
// The rectangle (x, y, width, height) of the destination receives the window's text from text-area
// point (sx, sy), that is text-picture point (sx + 8, sy + 8). The shadow and plain styles reach one
// pixel further right and down ((width + 2) x (height + 2)). A window that cannot be locked shows the
// lock-failure box and draws nothing.

/// Draws the text into `picture` as the window shows it: shadow (last shade colour through the shadow
/// mask) and text through the text mask, text through the mask alone, or the plain text picture keyed
/// on the background colour. Nothing for a null picture.
void MessageWindowTextDraw(plat::Window* window, BitmapImage* picture, int32_t x, int32_t y, int32_t width,
                           int32_t height, uint32_t messageWindow, int32_t sx, int32_t sy);
/// MessageWindowTextDraw into a bitmap slot's picture, then marks the slot drawn (nothing for an
/// invalid handle).
void MessageWindowSlotDraw(plat::Window* window, EngineHandle slot, int32_t x, int32_t y, int32_t width,
                           int32_t height, uint32_t messageWindow, int32_t sx, int32_t sy);
/// Builds a picture and mask pair showable as a sprite: the background colour goes to *colourOut (when
/// given); with a picture the rectangle gets the background and the text (with a mask: the text's
/// mask, and for the shadow style the shadow's too).
void MessageWindowMaskedDraw(plat::Window* window, BitmapImage* picture, MaskData* mask, int32_t x, int32_t y,
                             int32_t width, int32_t height, uint32_t messageWindow, int32_t sx, int32_t sy,
                             uint32_t* colourOut);
/// MessageWindowMaskedDraw into a bitmap slot's picture and mask (only the colour for an invalid
/// handle); marks a valid slot drawn.
void MessageWindowSlotMaskedDraw(plat::Window* window, EngineHandle slot, int32_t x, int32_t y, int32_t width,
                                 int32_t height, uint32_t messageWindow, int32_t sx, int32_t sy,
                                 uint32_t* colourOut);

}  // namespace zek
