// The screen surface: creation, palette, clearing, its lock and its copies to the presentation target.
#include "graphics/surface.h"

#include <algorithm>
#include <cstring>

#include "graphics/bitmap.h"
#include "graphics/compose.h"
#include "platform/clock.h"

namespace zek {

namespace {

// Keeps one picture in memory as padded, top-down rows and copies rectangles of it, converted to
// BGR24, to a window's target. SurfaceCreate comes first: it allocates the store, makes the mutex
// and finds the target through gTargetFn or the default. Later changes and copies run under that
// recursive mutex, so a method holding it can call another that takes it. Copies of the surface go
// through SurfacePresentRect, which clips, stretches and converts, while SurfaceImageBlit sends a
// foreign picture straight to the target. Two state bits hold back composing and presenting until
// SurfaceHold clears them.
SurfaceTargetFn gTargetFn = nullptr;

SurfaceTarget* TargetOf(plat::Window* window) {
  if (!window) return nullptr;
  SurfaceTargetFn fn = gTargetFn ? gTargetFn : SurfaceDefaultTargetFn();
  return fn ? fn(window) : nullptr;
}

// Fills every pixel of a row-padded picture with the clear colour, by depth.
void FillPixels(ScreenSurface& s, uint32_t colour) {
  if (!s.pixels) return;
  for (int32_t y = 0; y < s.height; ++y) {
    uint8_t* row = s.pixels + static_cast<size_t>(y) * s.stride;
    switch (s.depth) {
      case 4:
        // Two pixels share a byte, so the colour index is doubled into both nibbles: index 7 gives
        // 0x77. An odd width rounds up, so 5 pixels fill 3 bytes.
        memset(row, static_cast<int>((colour & 0xF) * 0x11), static_cast<size_t>(s.width + 1) / 2);
        break;
      case 8:
        memset(row, static_cast<int>(colour & 0xFF), static_cast<size_t>(s.width));
        break;
      case 16:
        for (int32_t x = 0; x < s.width; ++x) {
          // The low 16 bits are stored as they are, low byte first. The caller passes a ready
          // 5-5-5 value here, not 0x00RRGGBB.
          row[2 * x] = static_cast<uint8_t>(colour);
          row[2 * x + 1] = static_cast<uint8_t>(colour >> 8);
        }
        break;
      case 24:
      case 32: {
        const int bpp = s.depth / 8;
        for (int32_t x = 0; x < s.width; ++x) {
          uint8_t* p = row + static_cast<size_t>(x) * bpp;
          // Taking 0x00RRGGBB from its low byte up stores blue, green, red, the order PixelBgr
          // copies out. Bits 24-31 are dropped, so flag bits in SurfaceCreate's `clear` never
          // reach the pixels.
          p[0] = static_cast<uint8_t>(colour);
          p[1] = static_cast<uint8_t>(colour >> 8);
          p[2] = static_cast<uint8_t>(colour >> 16);
          if (bpp == 4) p[3] = 0;
        }
        break;
      }
      default:
        break;
    }
  }
}

// Reads surface pixel (x, y) as blue, green, red.
inline void PixelBgr(const ScreenSurface& s, int32_t x, int32_t y, uint8_t* out) {
  // x and y are not checked here; SurfacePresentRect clamps both before it calls.
  const uint8_t* row = s.pixels + static_cast<size_t>(y) * s.stride;
  switch (s.depth) {
    case 24:
      memcpy(out, row + 3 * static_cast<size_t>(x), 3);
      return;
    case 32:
      memcpy(out, row + 4 * static_cast<size_t>(x), 3);
      return;
    case 8:
      memcpy(out, s.palette + 4 * row[x], 3);
      return;
    case 4: {
      const uint8_t b = row[x / 2];
      // The left pixel of a pair is in the high nibble: x = 4 reads the high half of byte 2, x = 5
      // its low half.
      memcpy(out, s.palette + 4 * ((x & 1) ? (b & 0xF) : (b >> 4)), 3);
      return;
    }
    case 16: {  // 5-5-5
      const uint16_t w = static_cast<uint16_t>(row[2 * x] | (row[2 * x + 1] << 8));
      // Five bits widen to eight by a shift alone, so the brightest value, 31, comes out as 248
      // and not 255.
      out[0] = static_cast<uint8_t>((w & 0x1F) << 3);
      out[1] = static_cast<uint8_t>(((w >> 5) & 0x1F) << 3);
      out[2] = static_cast<uint8_t>(((w >> 10) & 0x1F) << 3);
      return;
    }
    default:
      out[0] = out[1] = out[2] = 0;
  }
}

}  // namespace

void SurfaceTargetFnSet(SurfaceTargetFn fn) {
  gTargetFn = fn;
}

ScreenSurface* SurfaceCreate(plat::Window* window, uint32_t clear, int32_t depth, int32_t x, int32_t y,
                             int32_t width, int32_t height, const uint8_t* colours, int32_t count,
                             ScreenSurface* surface) {
  if (!surface) return nullptr;
  // A refused depth returns before a field is touched; the later failures leave the record partly
  // rewritten.
  if (depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) return nullptr;
  ScreenSurface& s = *surface;
  s.state = 0;
  s.window = window;
  s.x = x;
  s.y = y;
  // |INT_MIN| does not fit; such a size cannot be made anyway.
  if (width == INT32_MIN || height == INT32_MIN) return nullptr;
  // The sign of a size is dropped: a negative height does not flip the picture, whose rows stay
  // top-down.
  s.width = width < 0 ? -width : width;
  s.height = height < 0 ? -height : height;
  s.displayWidth = s.width;
  s.displayHeight = s.height;
  s.pixels = nullptr;
  s.pixelStore.clear();
  s.mutex = std::make_unique<plat::Mutex>();
  s.depth = depth;
  s.bytesPerPixel = depth < 16 ? 1 : depth / 8;
  const uint64_t rowBytes = depth == 4 ? (static_cast<uint64_t>(s.width) + 1) / 2
                                       : static_cast<uint64_t>(s.width) * static_cast<uint64_t>(depth / 8);
  // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes and get a stride
  // of 16. The sums are done in 64 bits so that the limits below are tested on the true size,
  // before it is narrowed to the 32-bit fields.
  const uint64_t stride = (rowBytes + 3) & ~uint64_t{3};
  const uint64_t size = stride * static_cast<uint64_t>(s.height);
  if (s.width == 0 || s.height == 0 || stride > INT32_MAX || size > UINT32_MAX / 2) {
    // Without a mutex SurfaceLock answers done at once, and with `pixels` null the painting
    // methods copy nothing, so a failed surface can still be passed to them.
    s.mutex.reset();
    return nullptr;
  }
  s.stride = static_cast<int32_t>(stride);
  s.pixelSize = static_cast<uint32_t>(size);
  try {
    s.pixelStore.assign(static_cast<size_t>(size), 0);
  } catch (...) {
    s.mutex.reset();
    return nullptr;
  }
  s.pixels = s.pixelStore.data();
  memset(s.palette, 0, sizeof s.palette);
  if (colours && count > 0) {
    s.paletteCount = std::min(count, 256);
    memcpy(s.palette, colours, static_cast<size_t>(s.paletteCount) * 4);
  } else {
    // The cube is filled in at every depth, but it only counts as a palette where pixels are
    // indices, at 8 bits or less.
    BitmapCubePalette(s.palette);
    s.paletteCount = depth <= 8 ? 224 : 0;
  }
  // The image record describes the pixels for the code that reads the surface as a picture.
  s.image = BitmapImage{};
  BitmapCreate(kBitmapHeaderOnly, depth, s.width, s.height, reinterpret_cast<const PaletteEntry*>(s.palette),
               depth <= 8 ? s.paletteCount : 0, &s.image);
  // The image borrows the surface's pixels, so the two always show the same picture; its palette
  // is a separate copy that SurfacePaletteSet has to keep in step.
  BitmapPixelsSet(&s.image, s.pixels);
  memcpy(s.image.palette, s.palette, sizeof s.palette);
  s.target = TargetOf(window);
  // Asking for the target to be kept has no effect when the window gave none.
  s.keepTarget = (clear & 0x40000000u) && s.target;
  if (clear & 0x80000000u) FillPixels(s, clear);
  return surface;
}

void SurfaceDestroy(ScreenSurface* surface) {
  if (!surface) return;
  {
    // The inner scope matters: the hold's destructor releases through surface->mutex, so it must
    // run before the mutex is destroyed below.
    SurfaceLockHold hold(surface);
    surface->pixels = nullptr;
    surface->image = BitmapImage{};
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    // SurfacePixelsLock also relies on the store being empty to answer null from now on.
    std::vector<uint8_t>().swap(surface->pixelStore);
    surface->target = nullptr;
    surface->keepTarget = false;
  }
  surface->mutex.reset();
}

ScreenSurface* SurfaceKeepDC(ScreenSurface* surface) {
  if (!surface) return nullptr;
  SurfaceLockHold hold(surface);
  if (!surface->window) return nullptr;
  // A target that was already found is kept; the window is only asked again when there is none.
  if (!surface->target) surface->target = TargetOf(surface->window);
  if (!surface->target) return nullptr;
  surface->keepTarget = true;
  return surface;
}

namespace {
// Presents the whole client area again: the surface where it lies, the rest black.
void RepaintClient(ScreenSurface& s) {
  if (!s.target || (s.state & kSurfaceNoPresent) || !s.pixels) return;
  // The surface may have left or shrunk away from part of its old area, which the copy below would
  // not cover. The caller holds the lock.
  s.target->Erase();
  SurfacePresentRect(s, *s.target, DispRect{0, 0, s.width, s.height});
}
}  // namespace

void SurfacePosSet(int repaint, ScreenSurface* surface, int32_t x, int32_t y) {
  if (!surface) return;
  SurfaceLockHold hold(surface);
  // An unchanged position returns before the repaint, even when `repaint` is 1.
  if (surface->x == x && surface->y == y) return;
  surface->x = x;
  surface->y = y;
  if (repaint == 1) RepaintClient(*surface);
}

void SurfaceDisplaySizeSet(int repaint, ScreenSurface* surface, int32_t width, int32_t height) {
  if (!surface) return;
  SurfaceLockHold hold(surface);
  if (width <= 0 || height <= 0) return;  // a surface cannot be shown at no size
  if (surface->displayWidth == width && surface->displayHeight == height) return;
  surface->displayWidth = width;
  surface->displayHeight = height;
  if (repaint == 1) RepaintClient(*surface);
}

void SurfacePaletteSet(const uint8_t* colours, int32_t count, ScreenSurface* surface) {
  if (!surface || !colours || count < 0) return;
  SurfaceLockHold hold(surface);
  // Entries from `count` upward keep their old colours, though paletteCount no longer includes
  // them. The pixels are not presented here, so at 4 and 8 bits new colours show with the next
  // copy.
  count = std::min(count, 256);
  memcpy(surface->palette, colours, static_cast<size_t>(count) * 4);
  for (int i = 0; i < count; ++i) surface->palette[4 * i + 3] = 0;
  surface->paletteCount = count;
  memcpy(surface->image.palette, surface->palette, sizeof surface->palette);
  surface->image.coloursUsed = count;
  surface->image.header.clrUsed = static_cast<uint32_t>(count);
}

int SurfacePaletteRealize(SurfaceTarget*, ScreenSurface* surface) {
  // Colours are looked up while pixels are converted in PixelBgr, so the target needs no palette
  // of its own.
  SurfaceLockHold hold(surface);
  return 1;
}

int SurfacePaint(SurfaceTarget* target, ScreenSurface* surface) {
  if (!surface) return 0;
  SurfaceLockHold hold(surface);
  // While presenting is held the target keeps the last frame it was given, so an expose re-presents it.
  if (surface->state & kSurfaceNoPresent) return 1;
  SurfaceTarget* t = target ? target : surface->target;
  if (!t || !surface->pixels) return 0;
  SurfacePresentRect(*surface, *t, DispRect{0, 0, surface->width, surface->height});
  return 1;
}

void SurfaceClear(int present, uint32_t colour, ScreenSurface* surface) {
  if (!surface) return;
  SurfaceLockHold hold(surface);
  // Held composing skips the copy as well as the fill, whatever `present` says.
  if (surface->state & kSurfaceNoCompose) return;
  FillPixels(*surface, colour);
  if (present == 1 && !(surface->state & kSurfaceNoPresent) && surface->target)
    SurfacePresentRect(*surface, *surface->target, DispRect{0, 0, surface->width, surface->height});
}

void SurfaceImageBlit(plat::Window* window, ScreenSurface* surface, int32_t x, int32_t y, int32_t width,
                      int32_t height, int32_t sx, int32_t sy, const BitmapImage* image) {
  if (!surface || !image) return;
  SurfaceLockHold hold(surface);
  SurfaceTarget* t = surface->target ? surface->target : TargetOf(window);
  if (!t) return;
  const int depth = image->header.bitCount;
  if (depth != 8 && depth != 24) return;
  // Only the part of the rectangle that lies inside the picture is copied.
  const DispRect src = DispRectIntersect(DispRect{sx, sy, sx + width, sy + height},
                                         DispRect{0, 0, image->width, image->height});
  if (src.Empty()) return;
  BitmapImage* im = const_cast<BitmapImage*>(image);
  // Pixels that were already reachable are left so at the end; only a lock taken here is undone.
  const bool wasLocked = im->pixels != nullptr;
  const uint8_t* px = wasLocked ? im->pixels : BitmapLock(im);
  if (!px) return;
  // Copies only when the buffer is large enough for all the rows the header promises, which keeps
  // the loops inside it.
  if (static_cast<uint64_t>(im->stride) * static_cast<uint64_t>(im->height) <= im->pixelBytes) {
    const size_t rowBytes = static_cast<size_t>(src.Width()) * 3;
    std::vector<uint8_t> block(rowBytes * static_cast<size_t>(src.Height()));
    for (int32_t yy = src.top; yy < src.bottom; ++yy) {
      const uint8_t* r = px + static_cast<size_t>(yy) * im->stride;
      uint8_t* out = &block[rowBytes * static_cast<size_t>(yy - src.top)];
      for (int32_t xx = src.left; xx < src.right; ++xx) {
        uint8_t* o = out + 3 * static_cast<size_t>(xx - src.left);
        if (depth == 24) {
          memcpy(o, r + 3 * static_cast<size_t>(xx), 3);
        } else {
          // An 8-bit picture is converted with its own palette, not the surface's.
          const PaletteEntry& e = im->palette[r[xx]];
          o[0] = e.blue;
          o[1] = e.green;
          o[2] = e.red;
        }
      }
    }
    // What was clipped off on the left or top shifts the destination by as much: with sx = -5,
    // src.left is 0 and the block lands 5 pixels further right.
    t->Put(surface->x + x + (src.left - sx), surface->y + y + (src.top - sy), src.Width(), src.Height(),
           block.data(), static_cast<int32_t>(rowBytes));
  }
  if (!wasLocked) BitmapUnlock(im);
}

uint8_t* SurfacePixelsLock(ScreenSurface* surface) {
  if (!surface) return nullptr;
  // Only the pointer is restored and answered. The mutex is not taken, so a caller that needs
  // exclusion uses SurfaceLock as well.
  if (!surface->pixels && !surface->pixelStore.empty()) surface->pixels = surface->pixelStore.data();
  return surface->pixels;
}

uint32_t SurfaceLock(ScreenSurface* surface) {
  // A surface without a mutex counts as locked; SurfaceUnlock does nothing for it, so the pair
  // stays balanced.
  if (!surface || !surface->mutex) return plat::kWaitDone;
  return surface->mutex->Wait(surface->lockWaitMs);
}

uint32_t SurfaceLockWait(ScreenSurface* surface, uint32_t ms) {
  if (!surface || !surface->mutex) return plat::kWaitDone;
  return surface->mutex->Wait(ms);
}

void SurfaceUnlock(ScreenSurface* surface) {
  if (surface && surface->mutex) surface->mutex->Release();
}

void SurfaceUnlockIf(ScreenSurface* surface, uint32_t waitResult) {
  // A time-out means this caller gained no level, and releasing one could take away a level held
  // further up the same thread.
  if (waitResult != plat::kWaitTimeout) SurfaceUnlock(surface);
}

uint32_t SurfaceHold(SurfaceTarget* target, int set, uint32_t bits, ScreenSurface* surface, DispObj* list) {
  if (!surface) return 0;
  SurfaceLockHold hold(surface);
  const uint32_t old = surface->state & 3;
  if (set == 1) {
    uint32_t add = bits & 3;
    // Holding composing holds presenting too: from state 0, bits = 2 sets state to 3 and answers
    // 0.
    if (add & kSurfaceNoCompose) add |= kSurfaceNoPresent;
    surface->state |= add;
    return old;
  }
  // Both bits are cleared whatever `bits` says; `bits` only picks the refresh that follows. This
  // comes before SurfacePaint, which copies nothing while the present bit is set, and recomposing
  // comes before painting so that the target gets the new picture.
  surface->state &= ~uint32_t{3};
  if ((bits & kSurfaceNoCompose) && list) SurfaceUpdate(0, surface, nullptr, list);
  if ((bits & kSurfaceNoPresent) && target) SurfacePaint(target, surface);
  return old;
}

int SurfaceWindowPaint(ScreenSurface* surface, plat::Mutex* screenMutex, bool (*quitting)()) {
  if (!surface) return 0;
  // The screen mutex comes first, as everywhere else; a time-out goes on without it.
  const uint32_t screen = screenMutex ? screenMutex->Wait(2000) : plat::kWaitTimeout;
  int painted = 0;
  const uint32_t start = plat::Clock::Tick();
  for (;;) {
    // Short tries replace the long wait of SurfaceLock so that `quitting` is asked between them.
    // Once this succeeds, SurfacePaint takes a second level of the same lock without waiting.
    if (SurfaceLockWait(surface, 1) == plat::kWaitDone) {
      painted = SurfacePaint(nullptr, surface);
      SurfaceUnlock(surface);
      break;
    }
    if ((quitting && quitting()) || plat::Clock::Tick() - start >= 8000) break;
    plat::Clock::Sleep(1);
  }
  // Released only if the wait got it; with no mutex `screen` was preset to the time-out value.
  if (screenMutex && screen == plat::kWaitDone) screenMutex->Release();
  return painted;
}

DispRect SurfaceDisplayRect(const ScreenSurface& s, const DispRect& r) {
  if (s.displayWidth == s.width && s.displayHeight == s.height)
    return DispRect{r.left + s.x, r.top + s.y, r.right + s.x, r.bottom + s.y};
  auto scale = [](int32_t v, int32_t to, int32_t from) {
    return static_cast<int32_t>(static_cast<int64_t>(v) * to / from);
  };
  // Edges round down on their own: 640 shown at 800 puts columns 100..101 on 125..126 and 101..102
  // on 126..127. When shrinking, a thin rectangle can vanish: at half size 100..101 becomes
  // 50..50.
  return DispRect{scale(r.left, s.displayWidth, s.width) + s.x, scale(r.top, s.displayHeight, s.height) + s.y,
                  scale(r.right, s.displayWidth, s.width) + s.x,
                  scale(r.bottom, s.displayHeight, s.height) + s.y};
}

void SurfacePresentRect(ScreenSurface& s, SurfaceTarget& target, const DispRect& rect) {
  const DispRect clip = DispRectIntersect(rect, DispRect{0, 0, s.width, s.height});
  // Reads through s.pixels and not pixelStore, because StageQuakePresent points it at a shifted
  // frame for one call.
  if (clip.Empty() || !s.pixels) return;
  const bool same = s.displayWidth == s.width && s.displayHeight == s.height;
  if (same && s.depth == 24) {
    // At 24 bits and natural size the rows are already in the target's format, so they are handed
    // over in place with the surface's own stride.
    target.Put(clip.left + s.x, clip.top + s.y, clip.Width(), clip.Height(),
               s.pixels + static_cast<size_t>(clip.top) * s.stride + 3 * static_cast<size_t>(clip.left),
               s.stride);
    return;
  }
  const DispRect d = SurfaceDisplayRect(s, clip);
  if (d.Empty()) return;
  const size_t rowBytes = static_cast<size_t>(d.Width()) * 3;
  std::vector<uint8_t> block(rowBytes * static_cast<size_t>(d.Height()));
  // Each client pixel shows the surface pixel its centre falls on.
  auto source = [](int32_t dst, int32_t from, int32_t to) {
    return static_cast<int32_t>((2 * static_cast<int64_t>(dst) + 1) * to / (2 * static_cast<int64_t>(from)));
  };
  for (int32_t dy = d.top; dy < d.bottom; ++dy) {
    // The rectangle is in client coordinates, so the surface's corner comes off first. For 640
    // shown at 800, offset 3 reads (2*3+1)*640/1600 = 2. The clamp keeps the result on an existing
    // row.
    const int32_t sy =
        std::clamp(same ? dy - s.y : source(dy - s.y, s.displayHeight, s.height), 0, s.height - 1);
    uint8_t* row = &block[rowBytes * static_cast<size_t>(dy - d.top)];
    for (int32_t dx = d.left; dx < d.right; ++dx) {
      const int32_t sx =
          std::clamp(same ? dx - s.x : source(dx - s.x, s.displayWidth, s.width), 0, s.width - 1);
      PixelBgr(s, sx, sy, row + 3 * static_cast<size_t>(dx - d.left));
    }
  }
  target.Put(d.left, d.top, d.Width(), d.Height(), block.data(), static_cast<int32_t>(rowBytes));
}

}  // namespace zek
