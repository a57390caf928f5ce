// The three-state button over the sprite slots, and the one-colour image object.
#include "graphics/button.h"

#include <cstdio>

#include "graphics/bitmap_slots.h"
#include "graphics/sprite_anim.h"

namespace zek {

namespace {

// The system picture name of a number.
void PictureName(char (&out)[32], int32_t number) {
  // The number is padded to at least four digits, so 7 gives \ZD\ZD0007; even the longest int32_t
  // fits the 32 bytes.
  snprintf(out, sizeof out, "\\ZD\\ZD%04d", number);
}

// Grows the rectangle to cover the sprite's; a null `rect` or a sprite without a rectangle adds
// nothing.
void RectAdd(DispRect* rect, EngineHandle sprite) {
  DispRect r;
  if (rect && SprtRectGet(sprite, &r)) *rect = DispRectUnion(*rect, r);
}

// A null `groupObj` selects SprtCreateXY instead of SprtCreateInLayer. The record is reset without
// releasing what it held, so a button still in use must go through ButtonRelease first.
int Create(plat::Window* window, DispObj* groupObj, ButtonSprt* button, int32_t kind, int32_t group,
           int32_t layer, const ButtonLayout* layout, EngineHandle bitmap) {
  if (!button || !layout) return 0;
  *button = ButtonSprt{};
  EngineHandle owned = 0;
  if (!bitmap) {
    const SlotPictureOps& ops = SlotPictureOpsGet();
    char name[32];
    PictureName(name, layout->picture);
    owned = BitmapSlotAlloc(window, 0, kind);
    if (!owned) return 0;
    if (!ops.load || ops.load(window, 0, owned, name, 1) != 1) {
      BitmapSlotRelease(owned);
      return 0;
    }
    bitmap = owned;
  }
  ButtonSprt made;
  // Stays 0 when the caller passed a bitmap, so ButtonRelease leaves the caller's slot alone.
  made.bitmap = owned;
  for (int i = 0; i < 3; ++i) {
    const ButtonLayout::Source& s = layout->states[i];
    // The skipped state keeps handle 0 and the others keep their index: with only state 1
    // negative, sprites 0 and 2 are made.
    if (s.u < 0 || s.v < 0) continue;
    const EngineHandle h =
        groupObj ? SprtCreateInLayer(window, kind, group, nullptr, bitmap, groupObj, layer, kDispHidden,
                                     layout->x, layout->y, layout->width, layout->height, s.u, s.v, s.u, s.v)
                 : SprtCreateXY(window, kind, group, nullptr, bitmap, layer, kDispHidden, layout->x,
                                layout->y, layout->width, layout->height, s.u, s.v, s.u, s.v);
    if (!h) {  // leave nothing behind
      ButtonRelease(window, &made, -2, nullptr);
      *button = made;  // sprites whose release was refused stay in the record, for ButtonRelease
      return 0;
    }
    made.sprites[i] = h;
  }
  *button = made;
  return 1;
}

}  // namespace

int ButtonCreate(plat::Window* window, ButtonSprt* button, int32_t kind, int32_t group, int32_t layer,
                 const ButtonLayout* layout, EngineHandle bitmap) {
  return Create(window, nullptr, button, kind, group, layer, layout, bitmap);
}

int ButtonCreateInLayer(plat::Window* window, DispObj* groupObj, ButtonSprt* button, int32_t kind,
                        int32_t group, int32_t layer, const ButtonLayout* layout, EngineHandle bitmap) {
  // Create reads a null group as a request for ungrouped sprites, so it has to be refused here.
  if (!groupObj) return 0;
  return Create(window, groupObj, button, kind, group, layer, layout, bitmap);
}

int ButtonStateSet(plat::Window* /*window*/, int32_t state, ButtonSprt* button, DispRect* rect) {
  if (rect) *rect = DispRect{};
  if (!button) return -1;
  const int32_t old = button->state;
  // Folding every outside value to -1 lets the next test catch repeats: 7 on a button showing
  // nothing returns -1 at once, with `rect` left zeroed.
  if (state < 0 || state > 2) state = -1;
  if (state == old) return old;
  if (old >= 0 && old <= 2) {
    const EngineHandle h = button->sprites[old];
    if (h && SprtVisibleGet(h)) {
      SprtShow(h, 0, -2);
      RectAdd(rect, h);
    }
  }
  if (state >= 0) {
    const EngineHandle h = button->sprites[state];
    if (h && SprtSlotGet(h) && !SprtVisibleGet(h)) {
      SprtShow(h, 1, -2);
      RectAdd(rect, h);
    }
  }
  // Recorded even when that state has no sprite or its handle no longer names a slot; nothing is
  // shown then.
  button->state = state;
  return old;
}

int ButtonRelease(plat::Window* window, ButtonSprt* button, int32_t time, DispRect* rect) {
  if (!button) return 0;
  // The rectangle is read before the loop, while the handle still names the sprite.
  if (button->state >= 0 && button->state <= 2 && button->sprites[button->state]) {
    RectAdd(rect, button->sprites[button->state]);
  }
  // A release refused for want of the surface lock leaves its sprite in place: the button keeps the
  // handle (and, while it is still shown, the state) so that a later release finishes the work.
  for (EngineHandle& h : button->sprites) {
    // Only a sprite that was not released and still has its slot keeps its handle; a stale handle
    // is cleared like a released one.
    if (h && SprtSlotRelease(window, h, 0, time) != 1 && SprtSlotGet(h)) continue;
    h = 0;
  }
  const int32_t st = button->state;
  if (!(st >= 0 && st <= 2 && button->sprites[st] && SprtVisibleGet(button->sprites[st]))) button->state = -1;
  int result = 0;
  // The button's reference goes even if a sprite stayed, and the handle is zeroed, so a repeated
  // call cannot drop it twice.
  if (button->bitmap) result = BitmapSlotRelease(button->bitmap);
  button->bitmap = 0;
  return result;
}

int DispImageSolidInit(DispObj* obj, uint32_t flags, int32_t x, int32_t y, int32_t width, int32_t height,
                       uint32_t colour) {
  if (!obj || width <= 0 || height <= 0) return 0;
  BitmapImage image;
  // Masking off the top byte keeps it out of the fill flags: 0xFF102030 passes 0x102030.
  if (BitmapCreate(kBitmapFill | (colour & 0xFFFFFFu), 24, width, height, nullptr, 0, &image) != 1) return 0;
  // Once this succeeds the pixels belong to `obj`; only on failure are they freed here.
  if (!DispImageInit(obj, flags, x, y, &image)) {
    BitmapFree(&image);
    return 0;
  }
  return 1;
}

}  // namespace zek
