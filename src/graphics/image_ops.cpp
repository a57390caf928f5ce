// Depth conversion, pixel reads, clipped rectangle copies, fills, mirroring and box blur on image
// records.
#include "graphics/image_ops.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "graphics/bitmap_access.h"
#include "graphics/pixel_kernels.h"

namespace zek {

namespace {

// Plain and keyed copies end in RectCopyAny and copies weighted by mask values in RectCopyMasked;
// both let CopyClip turn picture coordinates into pixel indices before a byte is touched. Pixels
// of a record are reached through a BitmapAccess, whose Ok is tested before Row is used. The blur
// runs from BitmapBlur through the four raw-pixel entry points into Blur, which alternates
// BlurPass between the image and a scratch buffer. Depth conversion is the one operation that
// gives a record a new pixel block instead of writing into the old one.
inline uint32_t ColorRef(uint8_t blue, uint8_t green, uint8_t red) {
  return static_cast<uint32_t>(red) | (static_cast<uint32_t>(green) << 8) | (static_cast<uint32_t>(blue) << 16);
}

// The clipped rectangle of a copy: destination pixel indices and the source pixel indices they take.
struct CopyRect {
  int32_t dx = 0, dy = 0;  // first destination pixel (index in the destination)
  int32_t sx = 0, sy = 0;  // first source pixel (index in the source)
  int32_t w = 0, h = 0;
};

// Clips (sx, sy, width, height) to the source, moves it to (dx, dy) and clips it to the destination,
// all in picture coordinates. False when nothing is left.
bool CopyClip(const BitmapImage& dst, int32_t dx, int32_t dy, int32_t width, int32_t height, const BitmapImage& src,
              int32_t sx, int32_t sy, CopyRect& out) {
  // The edges are 64-bit because sx + width, or an origin plus a size, may pass the int32 range; a
  // width or height of zero or less gives r <= l or b <= t and is rejected below.
  int64_t l = sx, t = sy, r = int64_t{sx} + width, b = int64_t{sy} + height;
  l = std::max<int64_t>(l, src.originX);
  t = std::max<int64_t>(t, src.originY);
  r = std::min<int64_t>(r, int64_t{src.originX} + src.width);
  b = std::min<int64_t>(b, int64_t{src.originY} + src.height);
  if (l >= r || t >= b) return false;
  // The move from source to destination coordinates is kept so that the second clip can be carried
  // back to the source.
  const int64_t mx = int64_t{dx} - sx, my = int64_t{dy} - sy;
  int64_t L = l + mx, T = t + my, R = r + mx, B = b + my;
  L = std::max<int64_t>(L, dst.originX);
  T = std::max<int64_t>(T, dst.originY);
  R = std::min<int64_t>(R, int64_t{dst.originX} + dst.width);
  B = std::min<int64_t>(B, int64_t{dst.originY} + dst.height);
  if (L >= R || T >= B) return false;
  out.dx = static_cast<int32_t>(L - dst.originX);
  out.dy = static_cast<int32_t>(T - dst.originY);
  // Undoing the move makes the source start follow a cut at the destination's edge. With both
  // images 10 wide at origin 0 and a copy of 10 pixels from 0 to -3, mx is -3, L rises from -3 to
  // 0 and R is 7, so dx = 0, sx = 3 and w = 7.
  out.sx = static_cast<int32_t>(L - mx - src.originX);
  out.sy = static_cast<int32_t>(T - my - src.originY);
  out.w = static_cast<int32_t>(R - L);
  out.h = static_cast<int32_t>(B - T);
  return true;
}

// Below 8 bits a pixel has no byte address of its own, so the byte-wise copy loops can't handle
// it.
bool Packed(const BitmapImage& b) { return b.header.bitCount < 8; }

// The key test of a keyed copy for one source pixel; false for copies without a key.
struct KeyTest {
  bool on = false;
  bool index = false;  // compare 8-bit indices with `idx`
  uint8_t idx = 0;
  bool colourKeyUsable = false;  // an 8-bit colour key can match (top byte 0)
  uint8_t r = 0, g = 0, b = 0;

  // An index key compares the index alone, so two entries of the same colour stay distinct; a
  // colour key compares the palette entry and also needs its reserved byte to be 0. A key with a
  // top byte of 2 or more matches nothing here.
  bool Skip8(const BitmapImage& src, uint8_t i) const {
    if (!on) return false;
    if (index) return i == idx;
    if (!colourKeyUsable) return false;
    const PaletteEntry& e = src.palette[i];
    return e.red == r && e.green == g && e.blue == b && e.reserved == 0;
  }
  // The key's top byte plays no part for 24-bit pixels: key 0x1000005 skips those with red 5,
  // green 0 and blue 0.
  bool Skip24(const uint8_t* p) const { return on && p[0] == b && p[1] == g && p[2] == r; }
};

// Both readings of the key are prepared, since the source depth decides later which test is used.
// 0x1000005 sets index with idx 5, 0x0000FF is the colour pure red, and 0x2000005 is neither for
// an 8-bit source.
KeyTest KeyFrom(uint32_t key) {
  KeyTest k;
  k.on = true;
  k.index = key >= 0x1000000 && key <= 0x1FFFFFF;
  k.idx = static_cast<uint8_t>(key);
  k.colourKeyUsable = (key >> 24) == 0;
  k.r = static_cast<uint8_t>(key);
  k.g = static_cast<uint8_t>(key >> 8);
  k.b = static_cast<uint8_t>(key >> 16);
  return k;
}

// Plain and keyed copies share this loop; a default KeyTest has `on` false and skips no pixel.
// Null records, packed depths and an empty clip return before either record is locked.
void RectCopyAny(BitmapImage* dst, int32_t dx, int32_t dy, int32_t width, int32_t height, BitmapImage* src,
                 int32_t sx, int32_t sy, const KeyTest& key) {
  if (!dst || !src || Packed(*dst) || Packed(*src)) return;
  CopyRect c;
  if (!CopyClip(*dst, dx, dy, width, height, *src, sx, sy, c)) return;
  const int sd = src->header.bitCount, dd = dst->header.bitCount;
  const bool sNative = sd == 8 || sd == 24;
  // An 8- or 24-bit source goes only to 8 or 24 bits; without this test such a pair would fall
  // into the raw byte copy at the end of the chain.
  if (sNative && dd != 8 && dd != 24) return;
  BitmapAccess sa(src), da(dst);
  if (!sa.Ok() || !da.Ok()) return;
  const uint32_t sb = src->bytesPerPixel, db = dst->bytesPerPixel;
  for (int32_t y = 0; y < c.h; ++y) {
    // c.sx and c.dx count pixels, so they are scaled by each record's own bytes per pixel.
    const uint8_t* s = sa.Row(c.sy + y) + static_cast<size_t>(c.sx) * sb;
    uint8_t* d = da.Row(c.dy + y) + static_cast<size_t>(c.dx) * db;
    if (sd == 8 && dd == 8) {
      for (int32_t x = 0; x < c.w; ++x)
        if (!key.Skip8(*src, s[x])) d[x] = s[x];
    } else if (sd == 8 && dd == 24) {
      for (int32_t x = 0; x < c.w; ++x) {
        if (key.Skip8(*src, s[x])) continue;
        const PaletteEntry& e = src->palette[s[x]];
        d[3 * x] = e.blue, d[3 * x + 1] = e.green, d[3 * x + 2] = e.red;
      }
    } else if (sd == 24 && dd == 24) {
      for (int32_t x = 0; x < c.w; ++x) {
        const uint8_t* p = s + 3 * x;
        if (key.Skip24(p)) continue;
        d[3 * x] = p[0], d[3 * x + 1] = p[1], d[3 * x + 2] = p[2];
      }
    } else if (sd == 24 && dd == 8) {
      for (int32_t x = 0; x < c.w; ++x)
        if (!key.Skip24(s + 3 * x)) d[x] = s[3 * x];
    } else {
      // Other depths: the first bytes of each pixel that both have, without a key.
      const uint32_t n = std::min(sb, db);
      for (int32_t x = 0; x < c.w; ++x)
        for (uint32_t k = 0; k < n; ++k) d[x * db + k] = s[x * sb + k];
    }
  }
}

// A copy through mask values: `maskAt(x, y)` gives the value for source pixel (x, y).
template <typename MaskAt>
void RectCopyMasked(BitmapImage* dst, int32_t dx, int32_t dy, int32_t width, int32_t height, BitmapImage* src,
                    int32_t sx, int32_t sy, MaskAt&& maskAt) {
  // Both records must be non-null here: the callers test that. Pairs other than the three listed,
  // such as 24 to 8, leave the destination untouched.
  const int sd = src->header.bitCount, dd = dst->header.bitCount;
  if (!((sd == 8 && dd == 8) || (sd == 8 && dd == 24) || (sd == 24 && dd == 24))) return;
  CopyRect c;
  if (!CopyClip(*dst, dx, dy, width, height, *src, sx, sy, c)) return;
  BitmapAccess sa(src), da(dst);
  if (!sa.Ok() || !da.Ok()) return;
  for (int32_t y = 0; y < c.h; ++y) {
    const uint8_t* s = sa.Row(c.sy + y) + static_cast<size_t>(c.sx) * src->bytesPerPixel;
    uint8_t* d = da.Row(c.dy + y) + static_cast<size_t>(c.dx) * dst->bytesPerPixel;
    for (int32_t x = 0; x < c.w; ++x) {
      // The mask is asked by source index, not by destination or picture coordinates, so it has to
      // cover the whole source image.
      const int a = maskAt(c.sx + x, c.sy + y);
      if (dd == 8) {
        // A palette index can't be blended, so the mask becomes a yes or no at 128.
        if (a >= 128) d[x] = s[x];
        continue;
      }
      if (a == 0) continue;
      uint8_t col[3];
      if (sd == 8) {
        const PaletteEntry& e = src->palette[s[x]];
        col[0] = e.blue, col[1] = e.green, col[2] = e.red;
      } else {
        col[0] = s[3 * x], col[1] = s[3 * x + 1], col[2] = s[3 * x + 2];
      }
      // The weights a and 255 - a add up to 255, and the division truncates: a = 128 with colour
      // 200 over 100 gives (25600 + 12700) / 255 = 150. Values 0 and 255 would come out the same
      // through the formula; testing them only saves the arithmetic.
      uint8_t* p = d + 3 * x;
      for (int k = 0; k < 3; ++k)
        p[k] = a == 255 ? col[k] : static_cast<uint8_t>((a * col[k] + (255 - a) * p[k]) / 255);
    }
  }
}

// --- Blur ---

// Exact division of sums up to 25 × 255 by 1-25: (sum × kRecip[n]) >> 24.
struct Reciprocals {
  uint32_t v[26] = {};
  Reciprocals() {
    // Rounding the reciprocal up keeps exact quotients from falling one short. For n = 9 it is
    // 1864136, and a white box of sum 2295 gives 255 after the shift; rounded down to 1864135 it
    // would give 254. Entry 0 stays 0 and isn't used, as a box holds at least one pixel.
    for (uint32_t n = 1; n < 26; ++n) v[n] = ((1u << 24) + n - 1) / n;
  }
};
const Reciprocals kRecip;

// Column sums change by one row in and one row out: blocks of 16 with a fixed count vectorise.
inline void ColumnAdd(uint16_t* col, const uint8_t* add, int32_t n) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (int k = 0; k < 16; ++k) col[i + k] = static_cast<uint16_t>(col[i + k] + add[i + k]);
  for (; i < n; ++i) col[i] = static_cast<uint16_t>(col[i] + add[i]);
}
// The row in `sub` must already be part of the column sums, so the result never drops below zero
// and fits 16 bits again.
inline void ColumnAddSub(uint16_t* col, const uint8_t* add, const uint8_t* sub, int32_t n) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (int k = 0; k < 16; ++k) col[i + k] = static_cast<uint16_t>(col[i + k] + add[i + k] - sub[i + k]);
  for (; i < n; ++i) col[i] = static_cast<uint16_t>(col[i] + add[i] - sub[i]);
}
// Used near the bottom edge, where a row leaves the box and no new one enters.
inline void ColumnSub(uint16_t* col, const uint8_t* sub, int32_t n) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (int k = 0; k < 16; ++k) col[i + k] = static_cast<uint16_t>(col[i + k] - sub[i + k]);
  for (; i < n; ++i) col[i] = static_cast<uint16_t>(col[i] - sub[i]);
}

// One pass of a (2R + 1)² box with `ch` channels from `in` to `out`: running column sums (at most
// 5 × 255, so 16 bits) and a sliding sum along the row; sum / count is an exact multiply and shift
// (sum × recip < 2^32 for every count).
template <int R, int ch>
void BlurPass(const uint8_t* in, uint8_t* out, int32_t w, int32_t h, int32_t stride, uint16_t* col) {
  const int32_t n = w * ch;
  // The column buffer is shared by all passes and still holds the previous pass's sums.
  std::fill(col, col + n, uint16_t{0});
  // Only the first R rows are summed beforehand; row R joins in the loop when y is 0, which
  // completes the box of the first row.
  for (int32_t y = 0; y < R && y < h; ++y) ColumnAdd(col, in + static_cast<size_t>(y) * stride, n);
  for (int32_t y = 0; y < h; ++y) {
    // At row y the box covers y - R to y + R, so row y + R enters and row y - R - 1 leaves; a null
    // pointer marks a row outside the image.
    const uint8_t* add = y + R < h ? in + static_cast<size_t>(y + R) * stride : nullptr;
    const uint8_t* sub = y - R - 1 >= 0 ? in + static_cast<size_t>(y - R - 1) * stride : nullptr;
    if (add && sub) ColumnAddSub(col, add, sub, n);
    else if (add) ColumnAdd(col, add, n);
    else if (sub) ColumnSub(col, sub, n);
    // Rows cut off by the edge are left out of the average rather than repeated. With R = 1 the
    // top row counts 2 rows, and its corner pixel divides by 2 × 2 = 4.
    const int32_t rowsIn = std::min(h - 1, y + R) - std::max(0, y - R) + 1;
    uint8_t* o = out + static_cast<size_t>(y) * stride;
    uint32_t sum[ch] = {};
    for (int32_t x = 0; x < R; ++x)
      for (int c = 0; c < ch; ++c) sum[c] += col[x * ch + c];
    // Left edge, interior (a full row of the box), right edge.
    int32_t x = 0;
    for (; x <= R; ++x) {
      // At x the box has x + R + 1 columns inside the image, from R + 1 at the left edge to the
      // full 2R + 1 at x = R.
      const uint32_t r = kRecip.v[rowsIn * (x + R + 1)];
      for (int c = 0; c < ch; ++c) {
        sum[c] += col[(x + R) * ch + c];
        if (x - R - 1 >= 0) sum[c] -= col[(x - R - 1) * ch + c];
        o[x * ch + c] = static_cast<uint8_t>((sum[c] * r) >> 24);
      }
    }
    // The column count is full in the interior, so one reciprocal serves the whole row; at the top
    // and bottom it still follows rowsIn.
    const uint32_t inner = kRecip.v[rowsIn * (2 * R + 1)];
    // The sums stay in registers: one variable per channel.
    uint32_t s0 = sum[0], s1 = sum[ch - 1 < 1 ? 0 : 1], s2 = sum[ch - 1];
    for (; x < w - R; ++x) {
      const uint16_t* addc = col + (x + R) * ch;
      const uint16_t* subc = col + (x - R - 1) * ch;
      uint8_t* oc = o + x * ch;
      // The difference may wrap below zero in uint32_t; adding it to the sum wraps back to the
      // right value.
      s0 += static_cast<uint32_t>(addc[0]) - subc[0];
      oc[0] = static_cast<uint8_t>((s0 * inner) >> 24);
      if constexpr (ch == 3) {
        s1 += static_cast<uint32_t>(addc[1]) - subc[1];
        s2 += static_cast<uint32_t>(addc[2]) - subc[2];
        oc[1] = static_cast<uint8_t>((s1 * inner) >> 24);
        oc[2] = static_cast<uint8_t>((s2 * inner) >> 24);
      }
    }
    // The right edge goes on from these sums, so they must return to the array first.
    sum[0] = s0;
    if constexpr (ch == 3) sum[1] = s1, sum[2] = s2;
    for (; x < w; ++x) {
      // Columns x - R to w - 1 remain, which is w - x + R of them: R + 1 at the last pixel. No
      // column enters any more, one leaves per step.
      const uint32_t r = kRecip.v[rowsIn * (w - x + R)];
      for (int c = 0; c < ch; ++c) {
        sum[c] -= col[(x - R - 1) * ch + c];
        o[x * ch + c] = static_cast<uint8_t>((sum[c] * r) >> 24);
      }
    }
  }
}

// R and ch are template arguments so that the inner loops get fixed counts. Bad geometry or a
// failed allocation returns before the first write to the pixels.
template <int R, int ch>
void Blur(int passes, int32_t w, int32_t h, int32_t stride, uint32_t pixelBytes, uint8_t* pixels) {
  if (!pixels || passes <= 0) return;
  if (w < 2 * R + 2 || h < 2 * R + 2) return;  // under 4 × 4 (3 × 3 box) or 6 × 6 (5 × 5 box)
  // Each row must hold w pixels and all h rows must fit pixelBytes, computed in 64 bits so a large
  // product can't wrap past the test. The signs are settled before the casts.
  if (stride < 0 || static_cast<uint64_t>(w) * ch > static_cast<uint64_t>(stride) ||
      static_cast<uint64_t>(stride) * static_cast<uint64_t>(h) > pixelBytes)
    return;
  std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[pixelBytes]);
  std::unique_ptr<uint16_t[]> col(new (std::nothrow) uint16_t[static_cast<size_t>(w) * ch]);
  if (!scratch || !col) return;
  memcpy(scratch.get(), pixels, pixelBytes);  // padding bytes stay as they are
  uint8_t* a = pixels;
  uint8_t* b = scratch.get();
  // A pass can't work in place, since rows it has already written would still have to be
  // subtracted in their old form. After each swap `a` is the newest result.
  for (int p = 0; p < passes; ++p) {
    BlurPass<R, ch>(a, b, w, h, stride, col.get());
    std::swap(a, b);
  }
  // An odd number of passes ends in the scratch buffer: with 3 passes the results go to scratch,
  // pixels, scratch. Only pixel bytes are copied back, not the row padding.
  if (a != pixels)
    for (int32_t y = 0; y < h; ++y)
      memcpy(pixels + static_cast<size_t>(y) * stride, a + static_cast<size_t>(y) * stride,
             static_cast<size_t>(w) * ch);
}

}  // namespace

// The new pixels are built in a separate block and the record is changed only once nothing can
// fail any more, so each return of 0 leaves its old pixels and fields in place.
int BitmapDepthConvert(int target, BitmapImage* record) {
  if (!record) return 0;
  const int from = record->header.bitCount;
  if (target == from) return 1;
  const bool toIndex = from == 24 && target == 8;
  const bool toRgb = (from == 1 || from == 4 || from == 8) && target == 24;
  if (!toIndex && !toRgb) return 0;
  if (record->owner == BitmapOwner::kForeign) return 0;  // pixels owned elsewhere can't be replaced
  const int32_t w = record->width, h = record->height;
  int32_t stride = 0;
  const uint32_t size = BitmapStrideSize(&stride, w, h, target);
  // A size of 0 is accepted only for an image with no width or no height; otherwise no usable size
  // came back.
  if (size == 0 && w != 0 && h != 0) return 0;
  // Must be read before the BitmapAccess below, which locks an unlocked record for its own use;
  // the value decides in which state the record is handed back.
  const bool wasLocked = record->pixels != nullptr;
  BitmapAccess in(record);
  if (!in.Ok()) return 0;
  const plat::MemId block = plat::MemAlloc(size);
  if (!block) return 0;
  uint8_t* out = plat::MemLock(block);
  if (!out) {
    plat::MemFree(block);
    return 0;
  }
  const CubeTables& cube = BitmapCubeTables();
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = in.Row(y);
    uint8_t* d = out + static_cast<size_t>(y) * stride;
    for (int32_t x = 0; x < w; ++x) {
      if (toIndex) {
        const uint8_t* p = s + 3 * x;
        // Each channel's table gives its share of the index and the sum picks the cube entry;
        // pixel bytes lie in the order blue, green, red.
        d[x] = static_cast<uint8_t>(cube.blue[p[0]] + cube.red[p[2]] + cube.green[p[1]]);
        continue;
      }
      uint8_t idx;
      // Packed pixels start at the top of the byte: at 4 bits pixel 3 is the low nibble of byte 1,
      // at 1 bit pixel 10 is bit 5 of byte 1.
      if (from == 8) idx = s[x];
      else if (from == 4) idx = (s[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
      else idx = (s[x >> 3] >> (7 - (x & 7))) & 1;  // leftmost pixel in the top bit
      const PaletteEntry& e = record->palette[idx];
      d[3 * x] = e.blue, d[3 * x + 1] = e.green, d[3 * x + 2] = e.red;
    }
  }
  // The access has to let go of the old block before that block is freed.
  in.Release();
  BitmapBlockFree(record->memory);
  // A record that came in locked leaves with a pointer into the new block, an unlocked one with
  // null, so the caller's own lock and unlock calls still pair up.
  if (wasLocked) {
    record->pixels = out;
  } else {
    plat::MemUnlock(block);
    record->pixels = nullptr;
  }
  record->owner = BitmapOwner::kBlock;
  record->memory = block;
  record->bytesPerPixel = target == 8 ? 1 : 3;
  record->stride = stride;
  record->pixelBytes = size;
  record->header.bitCount = static_cast<uint16_t>(target);
  record->header.sizeImage = size;
  record->header.clrUsed = kCubeColours;
  record->coloursUsed = kCubeColours;
  // This comes last because the loop above reads the old palette to resolve indices. The record
  // carries the cube palette after either conversion.
  BitmapCubePalette(record->palette);
  return 1;
}

uint32_t BitmapPixelGet(BitmapImage* record, int32_t x, int32_t y) {
  if (!record) return 0;
  // The subtraction is done in 64 bits, so a far-off coordinate can't wrap round into the image.
  const int64_t ix = int64_t{x} - record->originX, iy = int64_t{y} - record->originY;
  if (ix < 0 || iy < 0 || ix >= record->width || iy >= record->height) return 0;
  const int d = record->header.bitCount;
  if (d != 8 && d != 24) return 0;
  BitmapAccess a(record);
  if (!a.Ok()) return 0;
  const uint8_t* row = a.Row(static_cast<int32_t>(iy));
  if (d == 8) {
    const PaletteEntry& e = record->palette[row[ix]];
    return ColorRef(e.blue, e.green, e.red);
  }
  const uint8_t* p = row + 3 * ix;
  return ColorRef(p[0], p[1], p[2]);
}

void BitmapRectCopy(BitmapImage* dst, int32_t dx, int32_t dy, int32_t width, int32_t height, BitmapImage* src,
                    int32_t sx, int32_t sy) {
  RectCopyAny(dst, dx, dy, width, height, src, sx, sy, KeyTest{});
}

// The key is used only for 8- and 24-bit sources; for other depths the copy runs as if no key were
// given.
void BitmapRectCopyKey(BitmapImage* dst, int32_t dx, int32_t dy, int32_t width, int32_t height, BitmapImage* src,
                       int32_t sx, int32_t sy, uint32_t key) {
  if (!src) return;
  const int sd = src->header.bitCount;
  RectCopyAny(dst, dx, dy, width, height, src, sx, sy, sd == 8 || sd == 24 ? KeyFrom(key) : KeyTest{});
}

void BitmapRectCopyMask(BitmapImage* dst, int32_t dx, int32_t dy, int32_t width, int32_t height, BitmapImage* src,
                        int32_t sx, int32_t sy, const uint8_t* mask) {
  // The width test also protects the cast to size_t in the next step, where a negative value would
  // turn into a huge pitch.
  if (!dst || !src || !mask || src->width <= 0) return;
  // A source 5 pixels wide has mask rows 8 bytes apart. The mask's length isn't known here: the
  // caller must supply pitch × source height bytes.
  const size_t pitch = (static_cast<size_t>(src->width) + 3) & ~size_t{3};
  RectCopyMasked(dst, dx, dy, width, height, src, sx, sy,
                 [&](int32_t x, int32_t y) { return mask[static_cast<size_t>(y) * pitch + x]; });
}

void BitmapRectCopyLumaMask(BitmapImage* dst, int32_t dx, int32_t dy, int32_t width, int32_t height,
                            BitmapImage* src, int32_t sx, int32_t sy, BitmapImage* maskImage) {
  if (!dst || !src || !maskImage) return;
  // Equal sizes keep each source index valid in the mask image. The origins aren't compared: pixel
  // (0, 0) of the mask belongs to pixel (0, 0) of the source.
  if (maskImage->width != src->width || maskImage->height != src->height) return;
  const int md = maskImage->header.bitCount;
  if (md != 8 && md != 24) return;
  BitmapAccess ma(maskImage);
  if (!ma.Ok()) return;
  const LumaTables& t = LumaTablesGet();
  // For an 8-bit mask image the luminance is worked out once per palette entry, so each pixel
  // costs just one lookup.
  uint8_t palLuma[256];
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = maskImage->palette[i];
    palLuma[i] = static_cast<uint8_t>(LumaOf(t, e.blue, e.green, e.red));
  }
  RectCopyMasked(dst, dx, dy, width, height, src, sx, sy, [&](int32_t x, int32_t y) -> int {
    const uint8_t* row = ma.Row(y);
    if (md == 8) return palLuma[row[x]];
    const uint8_t* p = row + 3 * x;
    return LumaOf(t, p[0], p[1], p[2]);
  });
}

void BitmapFill(uint8_t* pixels, uint32_t colour, int32_t x, int32_t y, int32_t width, int32_t height,
                int32_t stride, uint32_t bytesPerPixel) {
  if (!pixels || width <= 0 || height <= 0) return;
  if (bytesPerPixel != 1 && bytesPerPixel != 3) return;
  // The offsets are widened to ptrdiff_t before multiplying, so a large y × stride isn't computed
  // in 32 bits.
  uint8_t* row = pixels + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * bytesPerPixel;
  for (int32_t r = 0; r < height; ++r, row += stride) {
    if (bytesPerPixel == 1) {
      memset(row, static_cast<uint8_t>(colour), static_cast<size_t>(width));
    } else {
      // Red and blue trade places for the kernel: 0x112233 becomes 0x332211, with blue in the low
      // byte. The kernel is called for one row at a time, as `row` advances in this loop.
      FillKernel(FillOp::kCopy, KernelFormats::k24, row, stride, width, 1,
                 ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF));
    }
  }
}

void BitmapRectFill(BitmapImage* record, uint32_t colour, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!record || width <= 0 || height <= 0) return;
  // A start left of or above the image is refused, not clipped; only the far edges are cut below.
  if (x < 0 || y < 0 || x >= record->width || y >= record->height) return;
  width = static_cast<int32_t>(std::min<int64_t>(width, int64_t{record->width} - x));
  height = static_cast<int32_t>(std::min<int64_t>(height, int64_t{record->height} - y));
  BitmapAccess a(record);
  if (!a.Ok()) return;
  const int d = record->header.bitCount;
  if (d == 1 || d == 4) {
    // Packed pixels: each pixel is a bit or a nibble of its row.
    for (int32_t r = 0; r < height; ++r) {
      uint8_t* row = a.Row(y + r);
      for (int32_t i = x; i < x + width; ++i) {
        if (d == 4) {
          // Even pixels sit in the high nibble, odd ones in the low. The mask clears just that
          // nibble, so a neighbour outside the rectangle keeps its value.
          const int shift = (i & 1) ? 0 : 4;
          row[i >> 1] = static_cast<uint8_t>((row[i >> 1] & ~(15 << shift)) | ((colour & 15) << shift));
        } else {
          const int bit = 7 - (i & 7);
          row[i >> 3] = static_cast<uint8_t>((row[i >> 3] & ~(1 << bit)) | ((colour & 1) << bit));
        }
      }
    }
    return;
  }
  // The rectangle is already cut to the image, which BitmapFill relies on; it starts from row 0
  // and adds x and y itself.
  BitmapFill(a.Row(0), colour, x, y, width, height, record->stride, record->bytesPerPixel);
}

void BitmapMirror(BitmapImage* record) {
  if (!record) return;
  const int d = record->header.bitCount;
  if (d != 8 && d != 24) return;
  BitmapAccess a(record);
  if (!a.Ok()) return;
  const int32_t w = record->width;
  for (int32_t y = 0; y < record->height; ++y) {
    uint8_t* row = a.Row(y);
    // Pixels swap pairwise from both ends, so the middle one of an odd width stays: at w = 5 the
    // pairs are 0 with 4 and 1 with 3. 24-bit pixels move as whole triples to keep their channel
    // order.
    for (int32_t j = 0; j < w / 2; ++j) {
      if (d == 8) {
        std::swap(row[j], row[w - 1 - j]);
      } else {
        uint8_t* p = row + 3 * j;
        uint8_t* q = row + 3 * (w - 1 - j);
        std::swap(p[0], q[0]), std::swap(p[1], q[1]), std::swap(p[2], q[2]);
      }
    }
  }
}

int BitmapBlur(int kind, int passes, BitmapImage* record) {
  if (!record) return 0;
  // Nothing to blur counts as success, even for a depth that would be refused below.
  if (kind <= 0) return 1;
  const int d = record->header.bitCount;
  if (d != 8 && d != 24) return 0;
  BitmapAccess a(record);
  if (!a.Ok()) return 0;
  uint8_t* p = a.Row(0);
  // The kernels check their geometry against this size, which covers whole rows including padding.
  const uint32_t bytes = static_cast<uint32_t>(static_cast<uint64_t>(record->stride) * record->height);
  if (d == 24) {
    if (kind == 1) BitmapBlur24Small(passes, record->width, record->height, record->stride, bytes, p);
    else BitmapBlur24Large(passes, record->width, record->height, record->stride, bytes, p);
  } else {
    if (kind == 1) BitmapBlur8Small(passes, record->width, record->height, record->stride, bytes, p);
    else BitmapBlur8Large(passes, record->width, record->height, record->stride, bytes, p);
  }
  return 1;
}

void BitmapBlur24Small(int passes, int32_t width, int32_t height, int32_t stride, uint32_t pixelBytes,
                       uint8_t* pixels) {
  Blur<1, 3>(passes, width, height, stride, pixelBytes, pixels);
}
void BitmapBlur24Large(int passes, int32_t width, int32_t height, int32_t stride, uint32_t pixelBytes,
                       uint8_t* pixels) {
  Blur<2, 3>(passes, width, height, stride, pixelBytes, pixels);
}
void BitmapBlur8Small(int passes, int32_t width, int32_t height, int32_t stride, uint32_t pixelBytes,
                      uint8_t* pixels) {
  Blur<1, 1>(passes, width, height, stride, pixelBytes, pixels);
}
void BitmapBlur8Large(int passes, int32_t width, int32_t height, int32_t stride, uint32_t pixelBytes,
                      uint8_t* pixels) {
  Blur<2, 1>(passes, width, height, stride, pixelBytes, pixels);
}

}  // namespace zek
