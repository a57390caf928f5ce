// The transition surface: its life, lock, capture and release, its copies to the window, and the mask
// patterns with their table.
#include "graphics/transition_surface.h"

#include <algorithm>
#include <cstring>

#include "base/utility.h"
#include "graphics/surface.h"

namespace zek {

namespace {

// The largest surface side; keeps every product of sizes well inside 32 bits.
constexpr uint32_t kMaxSide = 16384;
// The largest pattern: a cell per pixel of the largest surface.
constexpr uint64_t kMaxCells = uint64_t{kMaxSide} * kMaxSide;

// Serves both as the clean start of a create and as the end of a destroy, so it also frees what
// the record owns. No thread may hold or wait for the mutex when it runs.
void ZeroRecord(WipeSurface& s) {
  s.flags = 0;
  s.x = s.y = 0;
  s.width = s.height = s.displayWidth = s.displayHeight = 0;
  s.depth = s.bytesPerPixel = 0;
  s.stride = s.pixelSize = 0;
  s.mutex.reset();
  s.window = nullptr;
  s.target = nullptr;
  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
  // `pixels` points into this store, so it has to be nulled along with it.
  std::vector<uint8_t>().swap(s.pixelStore);
  s.pixels = nullptr;
  s.paletteSet = false;
  memset(s.colourTable, 0, sizeof s.colourTable);
  s.duration = s.startTick = s.progress = s.reserved = 0;
  s.work.reset();
}

void IdentityTable(uint8_t* table) {
  // Palette indices 0..255 stand for themselves until a colour table is given.
  for (int i = 0; i < 256; ++i) {
    table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<uint8_t>(i);
    table[4 * i + 3] = 0;
  }
}

// Writes surface pixel (x, y) as blue, green, red.
inline void PixelBgr(const WipeSurface& s, uint32_t x, uint32_t y, uint8_t* out) {
  const uint8_t* row = s.pixels + static_cast<size_t>(y) * s.stride;
  if (s.depth == 24) {
    memcpy(out, row + 3 * static_cast<size_t>(x), 3);
  } else {
    memcpy(out, s.colourTable + 4 * row[x], 3);
  }
}

// Copies a rectangle (clipped) to the target; a stretched surface is copied whole to its display size.
void Present(WipeSurface& s, SurfaceTarget& t, const DispRect& rect) {
  if (!s.pixels) return;
  const DispRect all{0, 0, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)};
  // Both display sizes are tested because the centre mapping below divides by them.
  const bool stretched = (s.flags & kWipeStretched) && s.displayWidth && s.displayHeight;
  // A stretched surface ignores `rect`, so even a small update redraws the whole display area.
  const DispRect clip = stretched ? all : DispRectIntersect(rect, all);
  if (clip.Empty()) return;
  // Only this case already has its pixels as blue, green, red at the right size, so the rows go
  // out straight from the surface. The others are first built in a temporary 24-bit block.
  if (!stretched && s.depth == 24) {
    t.Put(s.x + clip.left, s.y + clip.top, clip.Width(), clip.Height(),
          s.pixels + static_cast<size_t>(clip.top) * s.stride + 3 * static_cast<size_t>(clip.left),
          static_cast<int32_t>(s.stride));
    return;
  }
  const uint32_t dw = stretched ? s.displayWidth : static_cast<uint32_t>(clip.Width());
  const uint32_t dh = stretched ? s.displayHeight : static_cast<uint32_t>(clip.Height());
  const size_t rowBytes = static_cast<size_t>(dw) * 3;
  std::vector<uint8_t> block;
  try {
    block.resize(rowBytes * dh);
  } catch (...) {
    return;
  }
  // A stretched copy shows, for each client pixel, the surface pixel its centre falls on.
  auto source = [](uint32_t d, uint32_t from, uint32_t to) {
    // `from` is the destination size and `to` the source size. With from = 3 and to = 2,
    // destination pixels 0, 1, 2 give 2/6, 6/6, 10/6, so source pixels 0, 1, 1. The display size
    // has no upper limit here, hence the 64-bit product.
    return static_cast<uint32_t>((2 * uint64_t{d} + 1) * to / (2 * uint64_t{from}));
  };
  for (uint32_t dy = 0; dy < dh; ++dy) {
    // For d < from the quotient is already below the source size; the minimum merely restates that
    // bound.
    const uint32_t sy = stretched ? std::min(source(dy, dh, s.height), s.height - 1) : clip.top + dy;
    uint8_t* out = &block[rowBytes * dy];
    for (uint32_t dx = 0; dx < dw; ++dx) {
      const uint32_t sx = stretched ? std::min(source(dx, dw, s.width), s.width - 1) : clip.left + dx;
      PixelBgr(s, sx, sy, out + 3 * static_cast<size_t>(dx));
    }
  }
  const int32_t px = stretched ? s.x : s.x + clip.left;
  const int32_t py = stretched ? s.y : s.y + clip.top;
  t.Put(px, py, static_cast<int32_t>(dw), static_cast<int32_t>(dh), block.data(),
        static_cast<int32_t>(rowBytes));
}

// A DC from the caller wins over the window's own target. The result is null when there is
// neither, so callers must test it.
SurfaceTarget* TargetFor(SurfaceTarget* dc, WipeSurface& s) {
  return dc ? dc : s.target;
}

// Paints after a move or resize, with a DC, while shown.
void RepaintIfShown(SurfaceTarget* dc, WipeSurface& s) {
  // The window's own target is not used as a fallback here: without a DC the new position or size
  // shows at the next paint.
  if (dc && (s.flags & kWipeShown))
    Present(s, *dc, DispRect{0, 0, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)});
}

}  // namespace

// Whatever the record owned before is released first, so it must be a constructed record that
// nobody else is using.
int WipeSurfaceCreate(plat::Window* window, int32_t x, int32_t y, uint32_t width, uint32_t height,
                      int32_t depth, WipeSurface* record) {
  if (!record) return 0;
  WipeSurface& s = *record;
  ZeroRecord(s);
  if (depth != 8 && depth != 24) return 0;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return 0;
  const uint32_t bpp = static_cast<uint32_t>(depth) / 8;
  // Rounds the row up to a multiple of 4: 5 pixels at 24 bits are 15 bytes and give 16, at 8 bits
  // 5 bytes give 8.
  const uint32_t stride = (width * bpp + 3) & ~uint32_t{3};
  try {
    s.mutex = std::make_unique<plat::Mutex>();
    s.pixelStore.assign(static_cast<size_t>(stride) * height, 0);
  } catch (...) {
    // The mutex may already exist when the pixel allocation throws; zeroing the record releases it
    // too.
    ZeroRecord(s);
    return 0;
  }
  s.x = x;
  s.y = y;
  s.width = s.displayWidth = width;
  s.height = s.displayHeight = height;
  s.depth = static_cast<uint16_t>(depth);
  s.bytesPerPixel = static_cast<uint16_t>(bpp);
  s.stride = stride;
  // The largest case, 16384 × 3 × 16384 = 805306368 bytes, still fits 32 bits.
  s.pixelSize = stride * height;
  s.pixels = s.pixelStore.data();
  s.window = window;
  if (window) {
    SurfaceTargetFn fn = SurfaceDefaultTargetFn();
    s.target = fn ? fn(window) : nullptr;
  }
  if (depth == 8) IdentityTable(s.colourTable);
  return 1;
}

void WipeSurfaceDestroy(WipeSurface* record) {
  if (!record) return;
  // No mutex means the record was never made or is already destroyed, so only the zeroing remains.
  if (record->mutex) {
    const uint32_t r = WipeSurfaceLock(record);
    record->work.reset();
    record->pixels = nullptr;
    // The unlock has to come before ZeroRecord, which deletes the mutex; afterwards there would be
    // nothing left to release.
    WipeSurfaceUnlock(record, r);
  }
  ZeroRecord(*record);
}

uint32_t WipeSurfaceLock(WipeSurface* record) {
  if (!record || !record->mutex) return plat::kWaitDone;
  return record->mutex->Wait(kWipeLockWaitMs);
}

void WipeSurfaceUnlock(WipeSurface* record, uint32_t waitResult) {
  // After a time-out this thread does not own the mutex, so it must not release it. Each caller
  // therefore keeps the result of its own lock call and hands it back here.
  if (record && record->mutex && waitResult != plat::kWaitTimeout) record->mutex->Release();
}

uint32_t WipeSurfaceIsShown(WipeSurface* record) {
  if (!record) return 0;
  const uint32_t r = WipeSurfaceLock(record);
  // The answer is the bit itself, 0x80000000, not 1; test it against zero.
  const uint32_t shown = record->flags & kWipeShown;
  WipeSurfaceUnlock(record, r);
  return shown;
}

int WipeSurfaceCapture(WipeSurface* record, const uint8_t* pixels, const uint8_t* colours, int32_t count) {
  if (!record || !record->pixels) return 0;
  const uint32_t r = WipeSurfaceLock(record);
  record->flags |= kWipeShown;
  record->paletteSet = true;
  // At most 256 entries are taken. A shorter list replaces only the first ones: 16 entries
  // overwrite 64 bytes and the rest of the table stays.
  if (record->depth == 8 && colours && count > 0)
    memcpy(record->colourTable, colours, static_cast<size_t>(std::min(count, 256)) * 4);
  // Null `pixels` keeps the current picture, yet the surface is still marked shown. Otherwise the
  // source must hold pixelSize bytes, row padding included.
  if (pixels) memcpy(record->pixels, pixels, record->pixelSize);
  WipeSurfaceUnlock(record, r);
  return 1;
}

int WipeSurfaceRelease(WipeSurface* record) {
  if (!record) return 1;
  const uint32_t r = WipeSurfaceLock(record);
  if (record->flags & kWipeShown) {
    // The pixels and the colour table stay in place; only the showing ends.
    record->flags &= ~kWipeShown;
    record->paletteSet = false;
  }
  WipeSurfaceUnlock(record, r);
  return 1;
}

int WipeSurfacePaint(SurfaceTarget* dc, WipeSurface* record) {
  if (!record) return 0;
  const uint32_t r = WipeSurfaceLock(record);
  int painted = 0;
  if (record->flags & kWipeShown) {
    SurfaceTarget* t = TargetFor(dc, *record);
    if (t) {
      Present(*record, *t,
              DispRect{0, 0, static_cast<int32_t>(record->width), static_cast<int32_t>(record->height)});
      painted = 1;
    }
  }
  WipeSurfaceUnlock(record, r);
  return painted;
}

void WipeSurfaceDraw(SurfaceTarget* dc, WipeSurface* record) {
  if (!record) return;
  WipeSurfaceDrawRect(
      dc, record, DispRect{0, 0, static_cast<int32_t>(record->width), static_cast<int32_t>(record->height)});
}

void WipeSurfaceDrawRect(SurfaceTarget* dc, WipeSurface* record, const DispRect& rect) {
  if (!record) return;
  SurfaceTarget* t = TargetFor(dc, *record);
  if (t) Present(*record, *t, rect);
}

void WipeSurfaceMove(SurfaceTarget* dc, WipeSurface* record, int32_t x, int32_t y) {
  if (!record) return;
  const uint32_t r = WipeSurfaceLock(record);
  record->x = x;
  record->y = y;
  RepaintIfShown(dc, *record);
  WipeSurfaceUnlock(record, r);
}

void WipeSurfaceResize(SurfaceTarget* dc, WipeSurface* record, uint32_t displayWidth,
                       uint32_t displayHeight) {
  if (!record || displayWidth == 0 || displayHeight == 0) return;
  const uint32_t r = WipeSurfaceLock(record);
  record->displayWidth = displayWidth;
  record->displayHeight = displayHeight;
  // Going back to the surface's own size clears the bit, which restores clipping and the direct
  // 24-bit copy. This must precede the repaint, since Present chooses its path by the flag.
  if (displayWidth != record->width || displayHeight != record->height)
    record->flags |= kWipeStretched;
  else
    record->flags &= ~kWipeStretched;
  RepaintIfShown(dc, *record);
  WipeSurfaceUnlock(record, r);
}

// --- Patterns ---

int WipePatternMake(WipePattern* record, uint32_t width, uint32_t height) {
  if (!record) return 0;
  // The old block goes before the new size is checked, so a failed call loses the previous
  // pattern. The record must be initialised, as a stray block id would be freed.
  WipePatternFree(record);
  // In 32 bits 65537 × 65536 would wrap to 65536 and pass the limit.
  const uint64_t n = uint64_t{width} * height;
  if (n == 0 || n > kMaxCells) return 0;
  const plat::MemId block = plat::MemAlloc(static_cast<size_t>(n));
  if (!block) return 0;
  record->highest = 0;
  record->width = width;
  record->height = height;
  record->count = static_cast<uint32_t>(n);
  record->block = block;
  return 1;
}

// Draws each cell without replacement: pick a number among the cells still 0, find that cell
// through the tree, set its level, then take it out of the tree.
int WipePatternRandom(WipePattern* record, uint32_t width, uint32_t height) {
  if (!WipePatternMake(record, width, height)) return 0;
  uint8_t* cells = WipePatternLock(record);
  if (!cells) {
    WipePatternFree(record);
    return 0;
  }
  const uint32_t n = record->count;
  // Rounding up keeps `levels` at 256 or less, so a level fits a byte. For 80 × 60, n = 4800 gives
  // 19 cells per level and 252 levels; levels 1 to 251 use 4769 cells and 31 stay 0.
  const uint32_t perLevel = (n + 255) / 256;
  const uint32_t levels = n / perLevel;
  // The r-th cell still 0 (walking the grid in order) is found through a Fenwick tree of the zero
  // cells, so that large patterns do not take quadratic time.
  std::vector<uint32_t> tree;
  try {
    // Tree positions count from 1, so slot 0 is unused.
    tree.assign(static_cast<size_t>(n) + 1, 0);
  } catch (...) {
    WipePatternUnlock(record);
    WipePatternFree(record);
    return 0;
  }
  // Builds the tree in linear time: each node, complete when reached, adds its sum to its parent,
  // the index plus its lowest set bit (6 passes to 8).
  for (uint32_t i = 1; i <= n; ++i) {
    tree[i] += 1;
    const uint32_t up = i + (i & (0u - i));
    if (up <= n) tree[up] += tree[i];
  }
  uint32_t top = 1;
  while (top * 2 <= n) top *= 2;
  uint32_t remaining = n;
  for (uint32_t level = 1; level < levels; ++level) {
    for (uint32_t k = 0; k < perLevel; ++k) {
      // `remaining` cannot reach 0 here, because the loops set (levels − 1) × perLevel cells,
      // which is less than n.
      uint32_t r = static_cast<uint32_t>(RandomNext()) % remaining;
      // Descend to the last position whose prefix count is <= r; the cell after it is the one.
      uint32_t pos = 0;
      // With 8 cells of which 0 and 1 are taken, r = 0 rejects steps 8 and 4 (sums 6 and 2),
      // accepts step 2 (sum 0) and rejects step 1 (sum 1), leaving pos = 2, the first free cell.
      for (uint32_t step = top; step; step >>= 1) {
        if (pos + step <= n && tree[pos + step] <= r) {
          pos += step;
          r -= tree[pos];
        }
      }
      cells[pos] = static_cast<uint8_t>(level);  // cell index pos (tree position pos + 1)
      // Lowers every node that covers this cell, so it cannot be drawn again.
      for (uint32_t i = pos + 1; i <= n; i += i & (0u - i)) tree[i] -= 1;
      --remaining;
    }
  }
  // This also sets `highest`, so it must follow the last cell written.
  WipePatternUnlock(record);
  return 1;
}

int WipePatternFromBitmap(WipePattern* record, BitmapImage* picture) {
  if (!record || !picture || picture->header.bitCount != 8 || picture->width <= 0 || picture->height <= 0)
    return 0;
  const uint32_t w = static_cast<uint32_t>(picture->width), h = static_cast<uint32_t>(picture->height);
  // Makes sure that all h rows lie within the picture's bytes and that each holds w pixels, as the
  // copy below relies on both. A refusal up to this point leaves the old pattern untouched.
  if (uint64_t{static_cast<uint32_t>(picture->stride)} * h > picture->pixelBytes ||
      static_cast<uint32_t>(picture->stride) < w)
    return 0;
  // A picture the caller has already locked stays locked; only a lock taken here is undone at the
  // end.
  const bool wasLocked = picture->pixels != nullptr;
  const uint8_t* px = wasLocked ? picture->pixels : BitmapLock(picture);
  if (!px) return 0;
  int ok = 0;
  if (WipePatternMake(record, w, h)) {
    uint8_t* cells = WipePatternLock(record);
    if (cells) {
      // Copied row by row because the cells have no padding: with w = 5 and stride 8, row 1 goes
      // from byte 8 to cell 5.
      for (uint32_t yy = 0; yy < h; ++yy)
        memcpy(cells + static_cast<size_t>(yy) * w, px + static_cast<size_t>(yy) * picture->stride, w);
      WipePatternUnlock(record);
      ok = 1;
    } else {
      WipePatternFree(record);
    }
  }
  if (!wasLocked) BitmapUnlock(picture);
  return ok;
}

void WipePatternFree(WipePattern* record) {
  if (!record) return;
  // The record is reset afterwards, so freeing it a second time does nothing.
  if (record->block) GlobalMemFree(record->block);
  *record = WipePattern{};
}

uint8_t* WipePatternLock(WipePattern* record) {
  if (!record || !record->block) return nullptr;
  return plat::MemLock(record->block);
}

void WipePatternUnlock(WipePattern* record) {
  if (!record || !record->block) return;
  // The bytes are still locked by the caller's WipePatternLock; lock once more to read them safely.
  const uint8_t* cells = plat::MemLock(record->block);
  if (cells) {
    // Rescanned at each unlock, since the caller may have changed any cell; the smaller of the two
    // sizes keeps the scan inside the block.
    const size_t n = std::min<size_t>(record->count, plat::MemSize(record->block));
    record->highest = n ? *std::max_element(cells, cells + n) : 0;
    plat::MemUnlock(record->block);
  }
  // Ends the caller's own lock, even when the second lock above failed, so each successful
  // WipePatternLock needs exactly one unlock.
  plat::MemUnlock(record->block);
}

int WipePatternTableCreate(WipePatternTable* table) {
  if (!table) return 0;
  // The patterns must be initialised beforehand, because making one first frees the block it
  // names.
  bool ok = WipePatternRandom(&table->defaultPattern, 80, 60) && WipePatternMake(&table->second, 80, 60);
  for (int i = 0; ok && i < 8; ++i) ok = WipePatternRandom(&table->user[i], 8, 8);
  memset(table->invert, 0, sizeof table->invert);
  // Patterns not reached hold no block, so freeing the whole table works after a failure at any
  // step.
  if (!ok) WipePatternTableFree(table);
  return ok ? 1 : 0;
}

void WipePatternTableFree(WipePatternTable* table) {
  if (!table) return;
  WipePatternFree(&table->defaultPattern);
  WipePatternFree(&table->second);
  for (WipePattern& p : table->user) WipePatternFree(&p);
  memset(table->invert, 0, sizeof table->invert);
}

}  // namespace zek
