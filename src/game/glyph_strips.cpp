// The game's glyph strips (hook event 28) and the glyph scramble (hook event 30).
#include "game/glyph_strips.h"

#include <algorithm>
#include <new>

#include "base/utility.h"
#include "game/game_state.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap_slots.h"
#include "graphics/image_ops.h"
#include "graphics/mask.h"
#include "shell/glyph_font.h"
#include "shell/message_window.h"
#include "shell/text_markup.h"
#include "shell/text_renderer.h"

namespace kest {

namespace {

// Draws numbered glyph cells from two strips into a message window's picture and mask planes, and
// scrambles glyph rasters in place. GlyphStripEvent builds both strips and the target from the
// game state and the held window, and GlyphStripDraw picks the strip and the way of copying.
// GlyphScrambleEvent unpacks its record for GlyphScramble, which either turns 2 x 2 blocks or
// moves pixels by a table from ShuffleTableMake. That table lives in one shared cache, so a
// pointer to it holds good only until another size or level is asked for or the cache is freed.
constexpr int32_t kCell = kGlyphStripCell;

// The source x and width of glyph `number` of a strip, its width cut at the picture's right edge.
bool StripCell(const GlyphStrip& s, int32_t number, int32_t* sx, int32_t* w) {
  if (!s.picture || s.picture->width <= 0) return false;
  // A count that is not positive falls back to the whole cells in the picture. With 18-pixel cells
  // and a picture 100 wide that gives 5, so number 9 takes glyph 4 at x 72. With a count of 6,
  // glyph 5 starts at 90 and is 10 wide. A negative number is not caught here; GlyphStripDraw
  // turns it away first.
  int32_t count = s.count > 0 ? s.count : s.picture->width / kCell;
  if (count <= 0) return false;
  const int32_t n = std::min(number, count - 1);
  *sx = n * kCell;
  *w = std::min(kCell, s.picture->width - *sx);
  return *w > 0;
}

// Mask copy with the source rectangle cut to the source plane (the copy clips only to the target).
void MaskCellCopy(zek::MaskData* dst, int32_t x, int32_t y, int32_t w, int32_t h, zek::MaskData* src,
                  int32_t sx, int32_t sy) {
  if (!dst || !src || !dst->memory || !src->memory) return;
  w = std::min(w, src->width - sx);
  h = std::min(h, src->height - sy);
  // A negative source start is refused rather than shifted, unlike in MaskFromColorKey.
  if (w <= 0 || h <= 0 || sx < 0 || sy < 0) return;
  zek::MaskCopy(dst, x, y, w, h, src, sx, sy);
}

}  // namespace

void MaskFromColorKey(zek::MaskData* mask, int32_t x, int32_t y, zek::BitmapImage* picture, int32_t w,
                      int32_t h, int32_t px, int32_t py, uint32_t key) {
  if (!mask || !mask->memory || !picture) return;
  // Other depths give 0 and leave the mask untouched.
  const uint32_t bpp = picture->header.bitCount == 24 ? 3 : picture->header.bitCount == 8 ? 1 : 0;
  if (!bpp) return;
  // Clip against the picture (pixel indices from its origin) and the mask, moving both starts together.
  int32_t sx = px - picture->originX, sy = py - picture->originY;
  // Cutting the left edge moves the target by the same amount, so pixels keep their places: sx -3,
  // x 10, w 18 become sx 0, x 13, w 15. The mask's edge is cut the same way next, and the right
  // and bottom limits come last because they depend on the final starts.
  if (sx < 0) w += sx, x -= sx, sx = 0;
  if (sy < 0) h += sy, y -= sy, sy = 0;
  if (x < 0) w += x, sx -= x, x = 0;
  if (y < 0) h += y, sy -= y, y = 0;
  w = std::min({w, picture->width - sx, mask->width - x});
  h = std::min({h, picture->height - sy, mask->height - y});
  if (w <= 0 || h <= 0) return;
  // A plane whose pixels are already at hand is used as it is. Only locks taken here are released
  // at the end, even when the other lock failed.
  const bool lockPic = picture->pixels == nullptr;
  uint8_t* pix = lockPic ? zek::BitmapLock(picture) : picture->pixels;
  const bool lockMask = mask->pixels == nullptr;
  uint8_t* m = lockMask ? zek::MaskLock(mask) : mask->pixels;
  if (pix && m) {
    for (int32_t j = 0; j < h; ++j) {
      const uint8_t* s = pix + static_cast<size_t>(sy + j) * picture->stride + static_cast<size_t>(sx) * bpp;
      uint8_t* d = m + static_cast<size_t>(y + j) * mask->pitch + x;
      for (int32_t i = 0; i < w; ++i, s += bpp) {
        uint32_t c;
        if (bpp == 3) {
          // 24-bit pixels lie as blue, green, red in memory; both branches build 0x00BBGGRR so
          // that one comparison with the key serves them.
          c = static_cast<uint32_t>(s[2]) | static_cast<uint32_t>(s[1]) << 8 |
              static_cast<uint32_t>(s[0]) << 16;
        } else {
          const zek::PaletteEntry& e = picture->palette[*s];
          c = static_cast<uint32_t>(e.red) | static_cast<uint32_t>(e.green) << 8 |
              static_cast<uint32_t>(e.blue) << 16;
        }
        d[i] = c == (key & 0xFFFFFFu) ? 0 : 255;
      }
    }
  }
  if (lockMask && m) zek::MaskUnlock(mask);
  if (lockPic && pix) zek::BitmapUnlock(picture);
}

int GlyphStripDraw(const GlyphTarget& target, const GlyphStrip& plain, const GlyphStrip& masked, int32_t x,
                   int32_t y, int32_t number, uint32_t attributes) {
  if (number < 0 || !target.picture) return 0;
  int32_t sx = 0, w = 0;
  // A smooth window keeps coverage in its mask plane, so the cell is copied whole and the mask
  // filled beside it. The strip with its own mask is preferred; the plain one is the second
  // choice.
  if (attributes & kGlyphAttrSmooth) {
    if (StripCell(masked, number, &sx, &w)) {
      zek::BitmapRectCopy(target.picture, x, y, w, kCell, masked.picture, sx, 0);
      MaskCellCopy(target.mask, x, y, w, kCell, masked.mask, sx, 0);
      if (attributes & kGlyphAttrShadow)
        MaskCellCopy(target.shadow, x + 2, y + 2, w, kCell, masked.mask, sx, 0);
      return 1;
    }
    if (StripCell(plain, number, &sx, &w)) {
      zek::BitmapRectCopy(target.picture, x, y, w, kCell, plain.picture, sx, 0);
      // The plain strip has no mask, so one is made from its key colour: key pixels, which the
      // picture copy took along, get 0.
      MaskFromColorKey(target.mask, x, y, plain.picture, w, kCell, sx, 0, kGlyphStripKey);
      if (attributes & kGlyphAttrShadow)
        MaskFromColorKey(target.shadow, x + 2, y + 2, plain.picture, w, kCell, sx, 0, kGlyphStripKey);
      return 1;
    }
    return 0;
  }
  // Without the smooth bit the mask planes are not touched: the plain strip leaves out its key
  // colour while copying, and the masked strip is drawn through its own mask. The order of
  // preference is the reverse of the smooth case.
  if (StripCell(plain, number, &sx, &w)) {
    zek::BitmapRectCopyKey(target.picture, x, y, w, kCell, plain.picture, sx, 0, kGlyphStripKey);
    return 1;
  }
  if (StripCell(masked, number, &sx, &w)) {
    zek::MaskBitmapCopy(target.picture, x, y, w, kCell, masked.picture, sx, 0, masked.mask);
    return 1;
  }
  return 0;
}

int GlyphStripEvent(plat::Window* window, uint32_t handle, intptr_t record) {
  auto* rec = reinterpret_cast<zek::TextGlyphHookRec*>(record);
  if (!rec) return 0;
  if (rec->number < 0) return 0;
  // The renderer's look-ahead and length count ask with no window (handle 0, position -1): the glyph is
  // accepted and nothing is drawn (holding window 0 would report a bad handle).
  if (handle == 0) return 1;
  const zek::MessageWindowHold win(window, handle);
  // A window that cannot be held still counts as handled, as does a missing strip: the result of
  // GlyphStripDraw is not passed on.
  if (!win) return 1;
  GameState& g = G();
  // Slot 0 or an empty slot gives a strip with a null picture, which StripCell rejects, so the
  // other strip gets its turn.
  auto strip = [](uint32_t slot, int32_t count) {
    GlyphStrip s;
    if (zek::BitmapSlot* b = slot ? zek::BitmapSlotGet(slot) : nullptr) {
      s.picture = b->picture;
      s.mask = b->mask;
      s.count = count;
    }
    return s;
  };
  const GlyphTarget target{&win->textPicture, &win->textMask, &win->shadowMask};
  GlyphStripDraw(target, strip(g.glyphStrip, g.glyphCount), strip(g.glyphStrip2, g.glyphCount2), rec->x,
                 rec->y, rec->number, rec->windowFlags);
  return 1;
}

namespace {

// The start values match no request, since ShuffleTableMake turns away n <= 0 before it looks
// here.
struct ShuffleCache {
  int32_t n = 0, level = -1;
  std::vector<uint32_t> perm;
};
ShuffleCache& Cache() {
  static ShuffleCache c;
  return c;
}

// Swaps the two pixels of each pair in a one-bit row: 0x90 (1001 0000) becomes 0x60 (0110 0000).
// Pairs never cross a byte, so each byte can be done alone.
inline uint8_t PairSwap(uint8_t b) {
  return static_cast<uint8_t>(((b >> 1) & 0x55) | ((b & 0x55) << 1));
}

}  // namespace

const std::vector<uint32_t>* ShuffleTableMake(plat::Window*, int32_t n, int32_t level) {
  ShuffleCache& c = Cache();
  if (n <= 0) return nullptr;
  // Glyphs of the same size and level share one permutation until another pair of values replaces
  // it.
  if (c.n == n && c.level == level && c.perm.size() == static_cast<size_t>(n)) return &c.perm;
  try {
    std::vector<uint32_t> perm(n), work(n);
    for (int32_t i = 0; i < n; ++i) work[i] = static_cast<uint32_t>(i);
    // Draws without putting back: each index leaves `work` once taken, so the result holds every
    // index exactly once. The last one left needs no draw, which also covers n = 1.
    if (level >= 255) {
      for (int32_t k = 0; k < n - 1; ++k) {
        const int32_t b = zek::RandomGet(n - k);
        perm[k] = work[b];
        work.erase(work.begin() + b);
      }
      perm[n - 1] = work[0];
    } else {
      for (int32_t i = 0; i < n; ++i) perm[i] = static_cast<uint32_t>(i);
      // Each swap moves two pixels, so level / 255 of them move: 324 pixels at level 128 give
      // 41472 / 510 = 81 swaps, moving 162. The product is taken in 64 bits so that a large n
      // cannot overflow it. A negative level leaves the identity.
      const int64_t swaps = static_cast<int64_t>(n) * std::max(level, 0) / 510;
      for (int64_t k = 0; k < swaps && work.size() >= 2; ++k) {
        const int32_t r1 = zek::RandomGet(static_cast<int>(work.size()));
        const uint32_t i = work[r1];
        // Both partners leave `work`, so no pixel is swapped twice and a swap cannot be undone by
        // a later one.
        work.erase(work.begin() + r1);
        const int32_t r2 = zek::RandomGet(static_cast<int>(work.size()));
        const uint32_t j = work[r2];
        work.erase(work.begin() + r2);
        perm[i] = j;
        perm[j] = i;
      }
    }
    // The cache changes only once the new table is complete.
    c.perm = std::move(perm);
    c.n = n;
    c.level = level;
    return &c.perm;
  } catch (const std::bad_alloc&) {
    ShuffleTableFree();
    return nullptr;
  }
}

void ShuffleTableFree() {
  ShuffleCache& c = Cache();
  c.perm.clear();
  c.perm.shrink_to_fit();
  c.n = 0;
  c.level = -1;
}

int GlyphScramble(int32_t level, int32_t width, int32_t height, int32_t rowBytes, uint32_t format,
                  uint8_t* raster) {
  if (!raster || width <= 0 || height <= 0 || level < 0 || level > 255) return 0;
  const bool bits = format == zek::kGlyphBits;
  if (!bits && format != zek::kGlyphGrey) return 0;
  // Bytes of a row that hold pixels: 17 one-bit pixels need 3. Shorter rows are refused because
  // the loops would run into the next one.
  const int32_t used = bits ? (width + 7) / 8 : width;
  if (rowBytes < used) return 0;
  if (level == 0) {
    // Row pairs 0-1, 2-3, ...: an odd last row has no partner and is left as it is.
    for (int32_t y = 0; y + 1 < height; y += 2) {
      uint8_t* a = raster + static_cast<size_t>(y) * rowBytes;
      uint8_t* b = a + rowBytes;
      if (bits) {
        for (int32_t i = 0; i < used; ++i) {
          // Exchanging the two rows and swapping neighbours in each is the half turn.
          const uint8_t up = a[i];
          a[i] = PairSwap(b[i]);
          b[i] = PairSwap(up);
        }
      } else {
        int32_t x = 0;
        for (; x + 1 < width; x += 2) {
          // The pixels 1 2 over 3 4 become 4 3 over 2 1; all four are read before any is written.
          const uint8_t p = a[x], q = a[x + 1], r = b[x], s = b[x + 1];
          a[x] = s, a[x + 1] = r, b[x] = q, b[x + 1] = p;
        }
        if (x < width) a[x] = b[x] = 0;
      }
    }
    return 1;
  }
  // The hook event passes 16-bit sizes, so this product stays within 32 bits.
  const int32_t n = width * height;
  const std::vector<uint32_t>* perm = ShuffleTableMake(nullptr, n, level);
  if (!perm) return 0;
  // Pixels are read from a copy, because the raster is overwritten in an order that would destroy
  // sources still needed.
  std::vector<uint8_t> src(raster, raster + static_cast<size_t>(rowBytes) * height);
  for (int32_t i = 0; i < n; ++i) {
    // The table names the source of each target pixel. Indices count pixels without the row
    // padding, so each is split by width and placed by rowBytes.
    const uint32_t s = (*perm)[i];
    const int32_t sx = static_cast<int32_t>(s % width), sy = static_cast<int32_t>(s / width);
    const int32_t dx = i % width, dy = i / width;
    if (bits) {
      const uint8_t bit = (src[static_cast<size_t>(sy) * rowBytes + sx / 8] >> (7 - sx % 8)) & 1;
      uint8_t& d = raster[static_cast<size_t>(dy) * rowBytes + dx / 8];
      const uint8_t m = static_cast<uint8_t>(0x80 >> (dx % 8));
      d = bit ? (d | m) : (d & ~m);
    } else {
      raster[static_cast<size_t>(dy) * rowBytes + dx] = src[static_cast<size_t>(sy) * rowBytes + sx];
    }
  }
  return 1;
}

int GlyphScrambleEvent(plat::Window*, uint32_t, intptr_t record) {
  auto* rec = reinterpret_cast<zek::TextGlyphValueRec*>(record);
  if (!rec) return 1;
  // The 16-bit casts keep the sign: a value of 0xFFFF becomes level -1, which GlyphScramble
  // refuses, leaving the glyph as it was.
  GlyphScramble(static_cast<int16_t>(rec->value), static_cast<int16_t>(rec->width),
                static_cast<int16_t>(rec->height), static_cast<int16_t>(rec->rowBytes), rec->request & 0xF,
                rec->glyph);
  return 1;
}

}  // namespace kest
