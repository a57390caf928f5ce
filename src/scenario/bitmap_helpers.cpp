// Rectangle hit tests, blits between bitmap slots and message-window text drawn into pictures.
#include "scenario/bitmap_helpers.h"

#include "base/errors.h"
#include "graphics/image_ops.h"
#include "graphics/mask.h"
#include "platform/text.h"
#include "shell/message_window.h"

namespace zek {

namespace {

// Finds the rectangle under a point, copies pixels and masks between two bitmap slots, and draws
// the text of a message window into pictures. Slot copies resolve both handles first and stop if a
// picture is missing, then mark the destination drawn. Text drawing is split in two:
// TextDrawLocked and MaskedDrawLocked expect a window that is already held, and the public
// functions hold it, call them and let go on return. In the hit tests the right and bottom edges
// lie outside, so of two rectangles sharing an edge one alone contains a point on it.
bool Contains(const DispRect& r, int32_t x, int32_t y) {
  return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}
// One coordinate of -1 is enough, so a rectangle that really starts at -1 cannot be listed where
// end markers count.
bool IsEnd(const DispRect& r) {
  return r.left == -1 || r.top == -1 || r.right == -1 || r.bottom == -1;
}

// The slot of a valid handle that holds a picture.
BitmapSlot* PictureSlot(EngineHandle handle) {
  BitmapSlot* s = BitmapSlotGet(handle);
  return (s && s->picture) ? s : nullptr;
}
// A mask whose memory is 0 counts as no mask, which sends the callers to their unmasked path.
MaskData* SlotMask(BitmapSlot* s) {
  return (s->mask && s->mask->memory != 0) ? s->mask : nullptr;
}

// The number tells which function failed to lock: 345, 406 and 501 are passed below.
void LockFailBox(plat::Window* window, int number) {
  ErrorBox(window, AppTitle(), 3, number, plat::Sjis("ロックできませんでした。\n"));
}

// Shadow counts only together with smooth: a window with kMsgWinShadow alone gives 0 and is drawn
// as plain text.
uint32_t StyleOf(const MessageWindowRec* rec) {
  const uint32_t s = rec->flags & kMsgWinStyleBits;
  return (s & kMsgWinSmooth) ? s : 0u;
}

// The text of a locked window into a picture (MessageWindowTextDraw without the lock).
void TextDrawLocked(MessageWindowRec* rec, BitmapImage* picture, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t sx, int32_t sy) {
  const int32_t px = sx + kMessageMargin, py = sy + kMessageMargin;
  switch (StyleOf(rec)) {
    case kMsgWinSmooth | kMsgWinShadow:
      // The shadow goes down first and the text over it; the other way round it would cover the
      // letters.
      MaskFill(picture, x, y, width + 2, height + 2, &rec->shadowMask, px, py, rec->shade[3]);
      MaskBitmapCopy(picture, x, y, width, height, &rec->textPicture, px, py, &rec->textMask);
      break;
    case kMsgWinSmooth:
      MaskBitmapCopy(picture, x, y, width, height, &rec->textPicture, px, py, &rec->textMask);
      break;
    default:
      BitmapRectCopyKey(picture, x, y, width + 2, height + 2, &rec->textPicture, px, py, rec->background);
      break;
  }
}

void MaskedDrawLocked(MessageWindowRec* rec, BitmapImage* picture, MaskData* mask, int32_t x, int32_t y,
                      int32_t width, int32_t height, int32_t sx, int32_t sy, uint32_t* colourOut) {
  // Written before the picture test, so a caller without a picture still learns the colour.
  if (colourOut) *colourOut = rec->background;
  if (!picture) return;
  const int32_t px = sx + kMessageMargin, py = sy + kMessageMargin;
  if (mask && mask->memory == 0) mask = nullptr;
  switch (StyleOf(rec)) {
    case kMsgWinSmooth | kMsgWinShadow:
      BitmapRectFill(picture, rec->background, x, y, width + 2, height + 2);
      // Takes sx and sy, not px and py, because it adds the margin itself.
      TextDrawLocked(rec, picture, x, y, width, height, sx, sy);
      if (mask) {
        // The copy must come first, since it replaces the mask bytes that MaskMax then raises.
        // Shadow 200 and text 80 give 200; shadow 0 and text 255 give 255.
        MaskCopy(mask, x, y, width + 2, height + 2, &rec->shadowMask, px, py);
        MaskMax(mask, x, y, width, height, &rec->textMask, px, py);
      }
      break;
    case kMsgWinSmooth:
      // With a mask the soft edges are kept in it, so the text pixels are copied unblended.
      // Without one they have to be blended onto the background here.
      if (mask) {
        BitmapRectCopy(picture, x, y, width, height, &rec->textPicture, px, py);
        MaskCopy(mask, x, y, width, height, &rec->textMask, px, py);
      } else {
        BitmapRectFill(picture, rec->background, x, y, width, height);
        MaskBitmapCopy(picture, x, y, width, height, &rec->textPicture, px, py, &rec->textMask);
      }
      break;
    default:
      // This style leaves the mask as it was and marks the empty parts by the background colour
      // alone.
      BitmapRectFill(picture, rec->background, x, y, width + 2, height + 2);
      BitmapRectCopyKey(picture, x, y, width + 2, height + 2, &rec->textPicture, px, py, rec->background);
      break;
  }
}

}  // namespace

// ---- Hit tests ----

int RectListHitTest(const DispRect* rects, int count, int32_t x, int32_t y) {
  return RectListHitTestEnabled(rects, count, x, y, nullptr);
}

// The lowest index wins where rectangles overlap. With count 5 and an end marker at index 2,
// entries 3 and 4 are not looked at.
int RectListHitTestEnabled(const DispRect* rects, int count, int32_t x, int32_t y, const uint8_t* enabled) {
  if (!rects) return -1;
  for (int i = 0; i < count; ++i) {
    if (IsEnd(rects[i])) return -1;
    if (enabled && enabled[i] == 0) continue;
    if (Contains(rects[i], x, y)) return i;
  }
  return -1;
}

int RectListHitTestTop(const DispRect* rects, int count, int32_t x, int32_t y) {
  return RectListHitTestTopEnabled(rects, count, x, y, nullptr);
}

// Here -1 has no special meaning, so count must be the real number of entries. Where entries 0 and
// 2 overlap, 2 is found.
int RectListHitTestTopEnabled(const DispRect* rects, int count, int32_t x, int32_t y,
                              const uint8_t* enabled) {
  if (!rects) return -1;
  for (int i = count - 1; i >= 0; --i) {
    if (enabled && enabled[i] == 0) continue;
    if (Contains(rects[i], x, y)) return i;
  }
  return -1;
}

// ---- Blits ----

BitmapSlot* BitmapSlotBltPixels(EngineHandle dst, int32_t dx, int32_t dy, EngineHandle src, int32_t sx,
                                int32_t sy, int32_t width, int32_t height) {
  BitmapSlot* d = PictureSlot(dst);
  BitmapSlot* s = PictureSlot(src);
  if (!d || !s) return nullptr;
  BitmapRectCopy(d->picture, dx, dy, width, height, s->picture, sx, sy);
  d->attributes |= kBitmapAttDrawn;
  return d;
}

void BitmapSlotBlt(EngineHandle dst, int32_t dx, int32_t dy, EngineHandle src, int32_t sx, int32_t sy,
                   int32_t width, int32_t height) {
  BitmapSlot* d = BitmapSlotBltPixels(dst, dx, dy, src, sx, sy, width, height);
  if (!d) return;
  // Cannot be null, as the pixel copy has just succeeded with the same handle.
  BitmapSlot* s = PictureSlot(src);
  MaskData* dm = SlotMask(d);
  MaskData* sm = SlotMask(s);
  if (dm && sm) MaskCopy(dm, dx, dy, width, height, sm, sx, sy);
}

namespace {
void BltMasked(EngineHandle dst, int32_t dx, int32_t dy, EngineHandle src, int32_t sx, int32_t sy,
               int32_t width, int32_t height, bool max) {
  BitmapSlot* d = PictureSlot(dst);
  BitmapSlot* s = PictureSlot(src);
  if (!d || !s) return;
  MaskData* sm = SlotMask(s);
  if (sm) {
    MaskBitmapCopy(d->picture, dx, dy, width, height, s->picture, sx, sy, sm);
    MaskData* dm = SlotMask(d);
    // The maximum keeps what was opaque: destination 255 and source 40 stay 255, while 100 and 180
    // become 180.
    if (max && dm) MaskMax(dm, dx, dy, width, height, sm, sx, sy);
  } else {
    // A source without a mask leaves the destination mask alone, in the max form too.
    BitmapRectCopy(d->picture, dx, dy, width, height, s->picture, sx, sy);
  }
  d->attributes |= kBitmapAttDrawn;
}
}  // namespace

void BitmapSlotBltMasked(EngineHandle dst, int32_t dx, int32_t dy, EngineHandle src, int32_t sx, int32_t sy,
                         int32_t width, int32_t height) {
  BltMasked(dst, dx, dy, src, sx, sy, width, height, false);
}

void BitmapSlotBltMaskedMax(EngineHandle dst, int32_t dx, int32_t dy, EngineHandle src, int32_t sx,
                            int32_t sy, int32_t width, int32_t height) {
  BltMasked(dst, dx, dy, src, sx, sy, width, height, true);
}

// ---- Message-window text ----

void MessageWindowTextDraw(plat::Window* window, BitmapImage* picture, int32_t x, int32_t y, int32_t width,
                           int32_t height, uint32_t messageWindow, int32_t sx, int32_t sy) {
  const MessageWindowHold rec(window, messageWindow);
  if (!rec) {
    LockFailBox(window, 345);
    return;
  }
  if (picture) TextDrawLocked(rec.Get(), picture, x, y, width, height, sx, sy);
}

void MessageWindowSlotDraw(plat::Window* window, EngineHandle slot, int32_t x, int32_t y, int32_t width,
                           int32_t height, uint32_t messageWindow, int32_t sx, int32_t sy) {
  BitmapSlot* s = BitmapSlotGet(slot);
  if (!s) return;
  MessageWindowTextDraw(window, s->picture, x, y, width, height, messageWindow, sx, sy);
  s->attributes |= kBitmapAttDrawn;
}

void MessageWindowMaskedDraw(plat::Window* window, BitmapImage* picture, MaskData* mask, int32_t x, int32_t y,
                             int32_t width, int32_t height, uint32_t messageWindow, int32_t sx, int32_t sy,
                             uint32_t* colourOut) {
  const MessageWindowHold rec(window, messageWindow);
  if (!rec) {
    LockFailBox(window, 406);
    return;
  }
  MaskedDrawLocked(rec.Get(), picture, mask, x, y, width, height, sx, sy, colourOut);
}

void MessageWindowSlotMaskedDraw(plat::Window* window, EngineHandle slot, int32_t x, int32_t y, int32_t width,
                                 int32_t height, uint32_t messageWindow, int32_t sx, int32_t sy,
                                 uint32_t* colourOut) {
  const MessageWindowHold rec(window, messageWindow);
  if (!rec) {
    // Reported here, before the inner call, so a failed lock shows box 501 and not 406 as well.
    LockFailBox(window, 501);
    return;
  }
  BitmapSlot* s = BitmapSlotGet(slot);
  // The inner call takes the window's lock again (it is recursive).
  MessageWindowMaskedDraw(window, s ? s->picture : nullptr, s ? s->mask : nullptr, x, y, width, height,
                          messageWindow, sx, sy, colourOut);
  if (s) s->attributes |= kBitmapAttDrawn;
}

}  // namespace zek
