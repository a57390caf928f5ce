// Display objects that carry pictures, masks and maps: their constructors, the setters that read the
// picture, the opacity test behind the redraw start rule, and release.
#include <algorithm>
#include <cstring>
#include <new>

#include "graphics/bitmap.h"
#include "graphics/compose.h"
#include "graphics/disp_internal.h"
#include "graphics/display_list.h"
#include "graphics/image_ops.h"
#include "graphics/mask.h"
#include "graphics/surface.h"
#include "graphics/warp.h"

namespace zek {

using namespace disp;

namespace {

// A missing picture reports depth 0, so callers may ask for the depth before they test the
// pointer.
int Depth(const BitmapImage* image) {
  return image ? image->header.bitCount : 0;
}

// Callers subtract offsets from sizes in 64 bits and pass the result here. A picture 100 wide read
// from offset 120 gives -20, which becomes a drawn size of 0.
int32_t NonNegative(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX));
}

void PictureDefaults(DispObj* obj) {
  obj->opacity = 255;
  obj->subMode = 0;
}

// Makes obj a whole-picture object of `type` at (x, y): the picture (null: an empty rectangle), the
// flags, full opacity and the colour key taken from the flags through the depth's key mask.
DispObj* PictureObjSet(DispObj* obj, int32_t type, uint32_t flags, int32_t x, int32_t y, BitmapImage* image,
                       uint32_t keyMask) {
  obj->image = image;
  obj->flags = flags;
  // The far edges are exclusive: a 40 by 30 picture at (10, 5) gives left 10, top 5, right 50,
  // bottom 35.
  obj->rect = image ? DispRect{x, y, x + image->width, y + image->height} : DispRect{};
  PictureDefaults(obj);
  obj->key = flags & keyMask;
  obj->type = type;
  return obj;
}

// For pictures whose record the object allocated itself: the pixels go first, while the record
// still describes them, then the record. Clearing the pointer makes a second call harmless.
// Borrowed pictures must not come here.
void OwnedImageFree(DispObj* obj) {
  if (!obj->image) return;
  BitmapFree(obj->image);
  delete obj->image;
  obj->image = nullptr;
}

}  // namespace

// Returns 0 only when the object is known to cover its whole rectangle. Null, a member of a group
// and types without a case here answer 1, the cautious result.
int DispObjIsTransparent(const DispObj* obj) {
  if (!obj) return 1;
  if (obj->parent) return 1;
  const uint32_t f = obj->flags;
  const bool keyOrBlend = (f & (kDispKeyOn | kDispBlendBits)) != 0;
  switch (obj->type) {
    case kDispFill:
      return keyOrBlend ? 1 : 0;
    case kDispImage:
    case kDispDib:
    case kDispBitmap: {
      if (obj->opacity != 255 || keyOrBlend) return 1;
      // A picture smaller than its rectangle, or one that is not drawn, does not cover it.
      const BitmapImage* im = obj->image;
      const int d = Depth(im);
      // A picture 64 wide in a rectangle 80 wide leaves 16 columns showing what lies below.
      if (!im || (d != 8 && d != 24) || im->width < obj->rect.Width() || im->height < obj->rect.Height())
        return 1;
      return 0;
    }
    case kDispSprt: {
      if (keyOrBlend || obj->mask || obj->opacity != 255) return 1;
      // The drawn size is compared instead of the picture's own, because it is already cut by the
      // offset into the picture.
      const int d = Depth(obj->image);
      if (!obj->image || (d != 8 && d != 24) || obj->drawWidth < obj->rect.Width() ||
          obj->drawHeight < obj->rect.Height())
        return 1;
      return 0;
    }
    default:
      return 1;
  }
}

// Ownership decides what happens for each type: image and dib objects free their picture, a warp
// frees its snapshot but forgets its map, and the other picture and mask pointers are simply
// dropped because the caller owns them. Returns 0 for null, or for a group whose surface lock is
// not held; that group keeps its type and members, so the release can be tried again.
int DispObjRelease(DispObj* obj, ScreenSurface* surface) {
  if (!obj) return 0;
  switch (obj->type) {
    case kDispImage:
    case kDispDib:
      OwnedImageFree(obj);
      break;
    case kDispSprt:
      obj->image = nullptr;
      obj->mask = nullptr;
      break;
    case kDispBitmap:
      obj->image = nullptr;
      break;
    case kDispMaskColor:
      obj->mask = nullptr;
      break;
    case kDispWarp:
      obj->warpWidth = obj->warpHeight = obj->snapStride = 0;
      obj->snapSize = 0;
      obj->map = nullptr;
      delete[] obj->snapshot;
      obj->snapshot = nullptr;
      break;
    case kDispGroup: {
      SurfaceLockHold hold(surface);
      if (!hold.Held()) return 0;
      DispObj* n = obj->anchors;
      while (n) {
        // The successor is read before the unlink, which takes n out of the list being walked.
        DispObj* next = n->next;
        // Anchors are skipped, and so are nodes with another parent. Members are detached, not
        // deleted, so their storage stays with whoever holds it.
        if (!DispIsAnchor(*n) && n->parent == obj) {
          DispObjUnlink(0, surface, nullptr, n);
          n->parent = nullptr;
        }
        n = next;
      }
      break;
    }
    default:
      break;
  }
  obj->type = kDispNone;
  obj->rect = DispRect{};
  return 1;
}

void DispObjKeySet(int redraw, DispObj* obj, uint32_t key, ScreenSurface* surface, DispObj* list) {
  if (!obj) return;
  // The top 8 bits hold options and survive; the low 24 are replaced. Flags 0x12000005 with key
  // 0x00FF8040 become 0x12FF8040.
  obj->flags = (obj->flags & 0xFF000000u) | (key & 0x00FFFFFFu);
  uint32_t mask = 0;
  switch (obj->type) {
    case kDispImage:
    case kDispDib:
    case kDispBitmap:
    case kDispSprt:
      // With no picture, or a depth that has no key mask, the old key stays, though the flags
      // already carry the new one.
      if (obj->image && DepthKeyMask(Depth(obj->image), mask)) obj->key = key & mask;
      break;
    case kDispMaskColor:
      obj->colour = key & 0x00FFFFFFu;
      break;
    default:
      break;
  }
  Redraw(redraw, surface, list, obj->rect, StartOf(obj, list));
}

// The low 24 bits of flags are the colour to paint. The mask is borrowed and must outlive its use
// by the object; a null mask still gives a valid object, with an empty rectangle.
DispObj* DispMaskColorInit(DispObj* obj, uint32_t flags, int32_t x, int32_t y, int32_t width, int32_t height,
                           MaskData* mask, int32_t mu, int32_t mv) {
  if (!obj) return nullptr;
  obj->flags = flags;
  obj->colour = flags & 0x00FFFFFFu;
  obj->opacity = 255;
  obj->subMode = 0;
  obj->mask = mask;
  if (mask) {
    obj->rect = DispRect{x, y, x + width, y + height};
    obj->mu = mu;
    obj->mv = mv;
    if (mask->memory) {
      // The drawn part ends where the mask does, while the rectangle keeps the requested size. A
      // mask 100 wide read from mu 30 for a width of 90 draws min(70, 90) = 70 columns.
      obj->drawWidth = NonNegative(std::min<int64_t>(int64_t{mask->width} - mu, width));
      obj->drawHeight = NonNegative(std::min<int64_t>(int64_t{mask->height} - mv, height));
    } else {
      obj->drawWidth = obj->drawHeight = 0;
    }
  } else {
    obj->rect = DispRect{};
    obj->mu = obj->mv = obj->drawWidth = obj->drawHeight = 0;
  }
  obj->type = kDispMaskColor;
  return obj;
}

// Takes the picture over from the caller. The depth check and the allocation come first, so a null
// return leaves the caller's record untouched.
DispObj* DispImageInit(DispObj* obj, uint32_t flags, int32_t x, int32_t y, BitmapImage* image) {
  uint32_t mask = 0;
  if (!obj || !image || !DepthKeyMask(Depth(image), mask)) return nullptr;
  BitmapImage* own = new (std::nothrow) BitmapImage(*image);
  if (!own) return nullptr;
  // The object owns the pixels from now on; the caller's record no longer refers to them.
  *image = BitmapImage{};
  return PictureObjSet(obj, kDispImage, flags, x, y, own, mask);
}

// Works for the two types that own their picture; a null return means there is nothing to unlock.
// Pair each successful call with DispImageUnlock.
uint8_t* DispImageLock(DispObj* obj) {
  if (!obj || (obj->type != kDispImage && obj->type != kDispDib) || !obj->image) return nullptr;
  return BitmapLock(obj->image);
}

int DispImageUnlock(DispObj* obj) {
  if (!obj || (obj->type != kDispImage && obj->type != kDispDib) || !obj->image) return 0;
  return BitmapUnlock(obj->image);
}

DispObj* DispDibInit(DispObj* obj, uint32_t flags, int32_t x, int32_t y, const BitmapImage* image) {
  uint32_t mask = 0;
  if (!obj || !image || !DepthKeyMask(Depth(image), mask)) return nullptr;
  BitmapImage* own = new (std::nothrow) BitmapImage();
  if (!own) return nullptr;
  // The count is limited to the 256 palette entries: 300 becomes 256 and -1 becomes 0. A count of
  // 0 passes no palette to BitmapCreate.
  const int count = std::clamp(image->coloursUsed, 0, 256);
  if (!BitmapCreate(0, Depth(image), image->width, image->height, count ? image->palette : nullptr, count,
                    own)) {
    delete own;
    return nullptr;
  }
  // The picture's palette is kept whole, whatever its colours-used count says.
  memcpy(own->palette, image->palette, sizeof own->palette);
  return PictureObjSet(obj, kDispDib, flags, x, y, own, mask);
}

DispObj* DispDibPaletteSet(DispObj* obj, const uint8_t* colours, int count) {
  if (!obj || obj->type != kDispDib || !obj->image) return nullptr;
  // Pictures deeper than 8 bits do not index a palette, so the call succeeds without changing
  // anything.
  if (Depth(obj->image) > 8) return obj;
  if (!colours || count < 0) return nullptr;
  const int n = std::min(count, 256);
  for (int i = 0; i < n; ++i)
    obj->image->palette[i] = PaletteEntry{colours[4 * i], colours[4 * i + 1], colours[4 * i + 2], 0};
  // A count above 256 still sets the first 256 entries but returns null, so null does not prove
  // that the palette is unchanged.
  return n == count ? obj : nullptr;
}

DispObj* DispBitmapInit(DispObj* obj, uint32_t flags, int32_t x, int32_t y, BitmapImage* image) {
  if (!obj) return nullptr;
  // Used when there is no picture, since the depth lookup is then skipped; the key keeps all 24
  // low bits of the flags.
  uint32_t mask = 0xFFFFFF;
  if (image && !DepthKeyMask(Depth(image), mask)) return nullptr;
  return PictureObjSet(obj, kDispBitmap, flags, x, y, image, mask);
}

DispObj* DispBitmapSet(int redraw, DispObj* obj, BitmapImage* image, ScreenSurface* surface, DispObj* list) {
  if (!obj || obj->type != kDispBitmap) return nullptr;
  // Saved before the rectangle changes, so that the area the old picture occupied is repainted
  // too.
  const DispRect old = obj->rect;
  obj->image = image;
  obj->rect.right = obj->rect.left + (image ? image->width : 0);
  obj->rect.bottom = obj->rect.top + (image ? image->height : 0);
  uint32_t mask = 0;
  // The key is derived again from the flags, because the new picture may have another depth and so
  // another key mask.
  if (image && DepthKeyMask(Depth(image), mask)) obj->key = obj->flags & mask;
  if (DispObjShown(*obj)) {
    const DispRect u = DispRectUnion(old, obj->rect);
    // If the union equals the new rectangle, the redraw can start where this object allows. Going
    // from 50 by 50 to 30 by 30 uncovers an area outside the object, so the union differs and the
    // redraw starts from the list head.
    const bool isNew = u.left == obj->rect.left && u.top == obj->rect.top && u.right == obj->rect.right &&
                       u.bottom == obj->rect.bottom;
    Redraw(redraw, surface, list, u, isNew ? StartOf(obj, list) : list);
  }
  return obj;
}

// Shows a window of a borrowed picture, starting at (u, v), optionally through a borrowed mask
// read from (mu, mv). The rectangle keeps the requested size; the drawn size shrinks to what
// picture and mask can both supply.
DispObj* DispSprtInit(DispObj* obj, uint32_t flags, int32_t x, int32_t y, int32_t width, int32_t height,
                      BitmapImage* image, int32_t u, int32_t v, MaskData* mask, int32_t mu, int32_t mv) {
  if (!obj) return nullptr;
  obj->flags = flags;
  PictureDefaults(obj);
  obj->image = image;
  obj->mask = mask;
  if (image) {
    obj->rect = DispRect{x, y, x + width, y + height};
    obj->u = u;
    obj->v = v;
    obj->drawWidth = NonNegative(std::min<int64_t>(int64_t{image->width} - u, width));
    obj->drawHeight = NonNegative(std::min<int64_t>(int64_t{image->height} - v, height));
  } else {
    obj->rect = DispRect{};
    obj->u = obj->v = obj->drawWidth = obj->drawHeight = 0;
  }
  if (mask) {
    obj->mu = mu;
    obj->mv = mv;
    if (mask->memory) {
      // Cuts the size already limited by the picture: 80 columns left there and 50 in the mask
      // give 50. A mask without memory cuts nothing.
      obj->drawWidth = NonNegative(std::min<int64_t>(obj->drawWidth, int64_t{mask->width} - mu));
      obj->drawHeight = NonNegative(std::min<int64_t>(obj->drawHeight, int64_t{mask->height} - mv));
    }
    obj->key = flags & 0xFF;
  } else {
    obj->mu = obj->mv = 0;
    const int d = Depth(image);
    obj->key = flags & (d == 4 ? 0xFu : d == 8 ? 0xFFu : 0xFFFFFFu);
  }
  obj->type = kDispSprt;
  return obj;
}

namespace {
// Lowers an offset so that offset + size stays inside `extent`, then raises it to 0.
int32_t ClampOffset(int32_t offset, int32_t size, int32_t extent) {
  // The sum is taken in 64 bits so it cannot overflow. Offset 90, size 40, extent 100 gives 60;
  // size 120 gives -20, which is then raised to 0.
  if (int64_t{offset} + size > extent)
    offset = static_cast<int32_t>(std::max<int64_t>(int64_t{extent} - size, INT32_MIN));
  return std::max(offset, 0);
}
}  // namespace

// Unlike DispSprtInit, this moves offsets back inside the picture and mask instead of letting them
// run past the edge. They are settled before the drawn sizes, which are computed from them and
// still shrink when the rectangle is larger than the source.
void DispSprtUVSet(int redraw, DispObj* obj, int32_t u, int32_t v, int32_t mu, int32_t mv,
                   ScreenSurface* surface, DispObj* list) {
  if (!obj || obj->type != kDispSprt || !obj->image) return;
  const int32_t w = obj->rect.Width(), h = obj->rect.Height();
  const BitmapImage& im = *obj->image;
  obj->u = ClampOffset(u, w, im.width);
  obj->v = ClampOffset(v, h, im.height);
  obj->drawWidth = NonNegative(std::min<int64_t>(int64_t{im.width} - obj->u, w));
  obj->drawHeight = NonNegative(std::min<int64_t>(int64_t{im.height} - obj->v, h));
  if (obj->mask) {
    const MaskData& m = *obj->mask;
    obj->mu = ClampOffset(mu, w, m.width);
    obj->mv = ClampOffset(mv, h, m.height);
    if (m.memory) {
      obj->drawWidth = NonNegative(std::min<int64_t>(obj->drawWidth, int64_t{m.width} - obj->mu));
      obj->drawHeight = NonNegative(std::min<int64_t>(obj->drawHeight, int64_t{m.height} - obj->mv));
    }
  } else {
    obj->mu = obj->mv = 0;
  }
  if (DispObjShown(*obj)) Redraw(redraw, surface, list, obj->rect, StartOf(obj, list));
}

void DispSprtMirror(int redraw, DispObj* obj, ScreenSurface* surface, DispObj* list) {
  if (!obj || obj->type != kDispSprt) return;
  // The shared picture and mask are mirrored themselves, so other objects that use them change as
  // well. The offsets stay as they were.
  if (obj->image) BitmapMirror(obj->image);
  if (obj->mask && obj->mask->memory) MaskMirror(obj->mask);
  if (DispObjShown(*obj)) Redraw(redraw, surface, list, obj->rect, StartOf(obj, list));
}

DispObj* DispWarpInit(DispObj* obj, uint32_t flags, ScreenSurface* surface, WarpMap* map) {
  if (!obj) return nullptr;
  // The map must match the surface exactly in width and height. On failure the object is reset,
  // not left with its former contents.
  if (!surface || !map || map->width != surface->width || map->height != surface->height ||
      !surface->pixels) {
    DispObjReset(obj);
    return nullptr;
  }
  uint8_t* snap = new (std::nothrow) uint8_t[surface->pixelSize];
  if (!snap) {
    DispObjReset(obj);
    return nullptr;
  }
  {
    SurfaceLockHold hold(surface);  // a read of the pixels: a time-out goes on without the lock
    memcpy(snap, surface->pixels, surface->pixelSize);
  }
  obj->flags = flags;
  obj->rect = DispRect{0, 0, surface->width, surface->height};
  obj->warpWidth = surface->width;
  obj->warpHeight = surface->height;
  obj->snapStride = surface->stride;
  obj->snapSize = surface->pixelSize;
  // The old snapshot is freed only once the new one is filled. The field must therefore be null or
  // hold an earlier snapshot on entry, never an uninitialised value.
  delete[] obj->snapshot;
  obj->snapshot = snap;
  obj->map = map;
  obj->type = kDispWarp;
  return obj;
}

}  // namespace zek
