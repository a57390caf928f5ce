// Mask planes: life, masks from pictures and keys, combining masks, pictures and colours through them.
#include "graphics/mask.h"

#include <algorithm>
#include <cstring>

#include "graphics/bitmap_access.h"
#include "graphics/block_record.h"
#include "graphics/image_ops.h"
#include "graphics/pixel_kernels.h"

namespace zek {

namespace {

// Masks are 8-bit planes in memory blocks, and the operations here validate a record's geometry
// before they touch its bytes. MaskAccess pairs lock and unlock around one operation, ClipRect
// cuts a rectangle to both planes, and Combine applies a per-pixel rule to the result; the copy,
// level, maximum and add functions differ only in that rule. A mask may own its block or, after
// MaskFromGrey, share it with the image it came from, which matters when either is freed.
// Coordinates in a mask start at 0, while those in an image are offset by its origin.
void Zero(MaskData* m) { *m = MaskData{}; }

// The fields must agree with each other and with the block: rows at least as wide as the picture,
// all rows within `size`, and `size` within the allocation. Negative sizes are rejected first, as
// the casts would turn them into large values.
bool MaskGeometryOk(const MaskData& m) {
  if (m.width < 0 || m.height < 0 || m.pitch < static_cast<uint32_t>(m.width)) return false;
  if (uint64_t{m.pitch} * static_cast<uint64_t>(m.height) > m.size) return false;
  return m.memory != 0 && plat::MemSize(m.memory) >= m.size;
}

// A mask's bytes for one operation: locked here when the record is not locked, unlocked after.
class MaskAccess {
 public:
  // Ok stays false for a null record, bad geometry or a failed lock. The record must outlive this
  // object, whose destructor uses it again.
  explicit MaskAccess(MaskData* m) : m_(m) {
    if (!m || !MaskGeometryOk(*m)) return;
    p_ = m->pixels;
    if (!p_) {
      p_ = MaskLock(m);
      // Remembers that the lock was taken here; a mask the caller had locked is left locked by the
      // destructor.
      here_ = p_ != nullptr;
    }
  }
  ~MaskAccess() {
    if (here_) MaskUnlock(m_);
  }
  // A copy would unlock the same mask a second time.
  MaskAccess(const MaskAccess&) = delete;
  MaskAccess& operator=(const MaskAccess&) = delete;
  bool Ok() const { return p_ != nullptr; }
  uint8_t* Row(int32_t y) const { return p_ + static_cast<size_t>(y) * m_->pitch; }

 private:
  MaskData* m_;
  uint8_t* p_ = nullptr;
  bool here_ = false;
};

// A clipped rectangle: the first pixel in the source's and the destination's own indices, and its size.
struct Clipped {
  int32_t sx = 0, sy = 0, dx = 0, dy = 0, w = 0, h = 0;
};

// Clips (sx, sy, w, h) to the source extent [sl, sr) × [st, sb), moves it by (dx − sx, dy − sy), clips
// it to the destination extent; indices come out relative to each extent's left and top.
bool ClipRect(int64_t sx, int64_t sy, int64_t w, int64_t h, int64_t sl, int64_t st, int64_t sr, int64_t sb,
              int64_t dx, int64_t dy, int64_t dl, int64_t dt, int64_t dr, int64_t db, Clipped& out) {
  // The arguments are 64-bit, so int32 sums from the callers can't overflow. A width or height of
  // zero or less leaves an empty range and returns false.
  int64_t l = std::max(sx, sl), t = std::max(sy, st), r = std::min(sx + w, sr), b = std::min(sy + h, sb);
  if (l >= r || t >= b) return false;
  const int64_t mx = dx - sx, my = dy - sy;
  int64_t L = std::max(l + mx, dl), T = std::max(t + my, dt), R = std::min(r + mx, dr), B = std::min(b + my, db);
  if (L >= R || T >= B) return false;
  out.dx = static_cast<int32_t>(L - dl);
  out.dy = static_cast<int32_t>(T - dt);
  // The source start is derived from the clipped destination. With a 10-wide mask, an image
  // covering 100 to 150, sx = 2, w = 20 and dx = 95: the source clips to 2..10, which moves to
  // 95..103 and clips to 100..103, giving dx = 0, sx = 7 and w = 3.
  out.sx = static_cast<int32_t>(L - mx - sl);
  out.sy = static_cast<int32_t>(T - my - st);
  out.w = static_cast<int32_t>(R - L);
  out.h = static_cast<int32_t>(B - T);
  return true;
}

template <typename Op>
void Combine(MaskData* dst, int32_t dx, int32_t dy, int32_t width, int32_t height, MaskData* src, int32_t sx,
             int32_t sy, Op op) {
  // Clipping comes before locking, so a rectangle that misses either mask costs no lock. The rule
  // `op` receives the destination value first, then the source value.
  if (!dst || !src) return;
  Clipped c;
  if (!ClipRect(sx, sy, width, height, 0, 0, src->width, src->height, dx, dy, 0, 0, dst->width, dst->height, c))
    return;
  MaskAccess sa(src), da(dst);
  if (!sa.Ok() || !da.Ok()) return;
  for (int32_t y = 0; y < c.h; ++y) {
    const uint8_t* s = sa.Row(c.sy + y) + c.sx;
    uint8_t* d = da.Row(c.dy + y) + c.dx;
    for (int32_t x = 0; x < c.w; ++x) d[x] = op(d[x], s[x]);
  }
}

// Shared by MaskFromKey and MaskFromKeyAdd. Mask pixels outside the clipped rectangle keep their
// values.
void FromKey(MaskData* mask, int32_t mx, int32_t my, int32_t width, int32_t height, const BitmapImage* image,
             int32_t ix, int32_t iy, uint32_t key, bool add) {
  if (!mask || !image) return;
  const int depth = image->header.bitCount;
  if (depth != 8 && depth != 24) return;
  Clipped c;
  if (!ClipRect(ix, iy, width, height, image->originX, image->originY, int64_t{image->originX} + image->width,
                int64_t{image->originY} + image->height, mx, my, 0, 0, mask->width, mask->height, c))
    return;
  // Red is in the key's low byte; its top byte is ignored, so the key is always a colour here and
  // never a palette index.
  const uint8_t kr = static_cast<uint8_t>(key), kg = static_cast<uint8_t>(key >> 8),
                kb = static_cast<uint8_t>(key >> 16);
  // Filled and read only at 8 bits: comparing the palette once saves a colour test per pixel.
  // Several entries of the key's colour all match.
  bool match[256];
  if (depth == 8)
    for (int i = 0; i < 256; ++i) {
      const PaletteEntry& e = image->palette[i];
      match[i] = e.red == kr && e.green == kg && e.blue == kb;
    }
  // Declared before the access so that it is destroyed after it: the unlock still needs this
  // record.
  BitmapImage img = *image;  // a local view: the access may lock it
  BitmapAccess ia(&img);
  MaskAccess ma(mask);
  if (!ia.Ok() || !ma.Ok()) return;
  for (int32_t y = 0; y < c.h; ++y) {
    const uint8_t* s = ia.Row(c.sy + y);
    uint8_t* d = ma.Row(c.dy + y) + c.dx;
    for (int32_t x = 0; x < c.w; ++x) {
      const int32_t i = c.sx + x;
      const bool hit = depth == 8 ? match[s[i]] : (s[3 * i] == kb && s[3 * i + 1] == kg && s[3 * i + 2] == kr);
      // Without `add` both outcomes are written. With it a matching pixel keeps its old value, so
      // calls for several images gather their non-key areas in one mask.
      if (!add) d[x] = hit ? 0 : 255;
      else if (!hit) d[x] = 255;
    }
  }
}

}  // namespace

int MaskCreate(MaskData* mask, int32_t width, int32_t height, uint8_t value) {
  if (!mask) return 0;
  // The old contents are dropped, not freed: a mask that still owns a block has to go through
  // MaskFree first. Clearing now also means that each later failure leaves an empty record.
  Zero(mask);
  if (width <= 0 || height <= 0) return 0;
  // Rows are padded to 4 bytes: width 5 gives pitch 8, and 3 rows take 24 bytes.
  const uint64_t pitch = (static_cast<uint64_t>(width) + 3) & ~uint64_t{3};
  const uint64_t size = pitch * static_cast<uint64_t>(height);
  // The record's size field has 32 bits, so a larger plane couldn't be described.
  if (size > UINT32_MAX) return 0;
  const plat::MemId block = plat::MemAlloc(static_cast<size_t>(size));
  if (!block) return 0;
  uint8_t* p = plat::MemLock(block);
  if (!p) {
    plat::MemFree(block);
    return 0;
  }
  // The padding gets the value too, so the whole block is defined.
  memset(p, value, static_cast<size_t>(size));
  plat::MemUnlock(block);
  mask->width = width;
  mask->height = height;
  mask->bytesPerPixel = 1;
  mask->pitch = static_cast<uint32_t>(pitch);
  mask->size = static_cast<uint32_t>(size);
  mask->memory = block;
  return 1;
}

void MaskFree(MaskData* mask) {
  if (!mask) return;
  BitmapBlockFree(mask->memory);  // a block already freed through a sharing image is left alone
  // Clears the block id along with any locked pointer, so the record can't lead back to the freed
  // bytes.
  Zero(mask);
}

uint8_t* MaskLock(MaskData* mask) {
  return BlockRecordLock(mask);
}

int MaskUnlock(MaskData* mask) {
  return BlockRecordUnlock(mask);
}

int MaskDuplicate(MaskData* copy, MaskData* mask) {
  if (!copy || !mask) return 0;
  // The record is read in full before `copy` is cleared, because both arguments may be the same
  // record, which then ends up with the new block.
  MaskData source = *mask;
  if (copy != mask) Zero(copy);
  if (!MaskGeometryOk(source)) {
    Zero(copy);
    return 0;
  }
  // The bytes are reached through the caller's lock if there is one. Otherwise the block itself is
  // locked for the copy, without changing either record's pointer.
  const uint8_t* in = source.pixels;
  bool lockedHere = false;
  if (!in) {
    in = plat::MemLock(source.memory);
    lockedHere = in != nullptr;
  }
  if (!in) {
    Zero(copy);
    return 0;
  }
  const plat::MemId block = plat::MemAlloc(source.size);
  uint8_t* out = block ? plat::MemLock(block) : nullptr;
  if (out) {
    memcpy(out, in, source.size);
    plat::MemUnlock(block);
  }
  // Unlocking before the failure test covers both outcomes.
  if (lockedHere) plat::MemUnlock(source.memory);
  if (!out) {
    if (block) plat::MemFree(block);
    Zero(copy);
    return 0;
  }
  *copy = source;
  copy->memory = block;
  // The duplicate starts unlocked even when the source is locked, since the source's pointer
  // belongs to another block.
  copy->pixels = nullptr;
  return 1;
}

int MaskMirror(MaskData* mask) {
  if (!mask || !MaskGeometryOk(*mask)) return 0;
  uint8_t* p = MaskLock(mask);
  if (!p) return 0;
  for (int32_t y = 0; y < mask->height; ++y) {
    uint8_t* row = p + static_cast<size_t>(y) * mask->pitch;
    // Only `width` bytes are reversed. With width 5 and pitch 8 the three padding bytes stay at
    // the row's end; reversing the pitch would move them into the picture.
    std::reverse(row, row + mask->width);
  }
  return MaskUnlock(mask);
}

int MaskFromGrey(MaskData* mask, const BitmapImage* image) {
  // No pixels are copied: the mask takes over the image's block id, so the image must own a block.
  // Any refusal leaves the mask as it was.
  if (!mask || !image || image->header.bitCount != 8 || image->owner == BitmapOwner::kForeign) return 0;
  if (!image->memory || !BitmapGeometryOk(*image)) return 0;
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = image->palette[i];
    // The indices serve directly as mask values, which is right only if entry i is the grey i. One
    // differing entry refuses the image.
    if (e.blue != i || e.green != i || e.red != i) return 0;
  }
  mask->width = image->width;
  mask->height = image->height;
  mask->bytesPerPixel = image->bytesPerPixel;
  mask->pitch = static_cast<uint32_t>(image->stride);
  mask->size = image->pixelBytes;
  mask->memory = image->memory;
  // If the image is locked the mask shares its pointer too, and both are valid only as long as
  // that lock lasts.
  mask->pixels = image->pixels;
  return 1;
}

// Builds a new grey plane, so the image keeps its own block and may have any palette. The mask is
// written only after everything has succeeded.
int MaskFromDib(MaskData* mask, const BitmapImage* image) {
  if (!mask || !image) return 0;
  const int depth = image->header.bitCount;
  if (depth != 8 && depth != 24) return 0;
  BitmapImage src = *image;  // a local view: the access may lock it
  BitmapAccess in(&src);
  if (!in.Ok()) return 0;
  BitmapImage grey;
  if (!BitmapCreate(0, 8, src.width, src.height, nullptr, 0, &grey)) return 0;
  uint8_t* out = BitmapLock(&grey);
  if (!out) {
    BitmapFree(&grey);
    return 0;
  }
  const LumaTables& t = LumaTablesGet();
  uint8_t map[256];
  for (int i = 0; i < 256; ++i) {
    const PaletteEntry& e = src.palette[i];
    // Entries that are already grey keep their exact value instead of passing through the
    // luminance tables.
    map[i] = e.blue == e.green && e.green == e.red ? e.blue : static_cast<uint8_t>(LumaOf(t, e.blue, e.green, e.red));
  }
  for (int32_t y = 0; y < src.height; ++y) {
    const uint8_t* s = in.Row(y);
    uint8_t* d = out + static_cast<size_t>(y) * grey.stride;
    for (int32_t x = 0; x < src.width; ++x)
      d[x] = depth == 8 ? map[s[x]] : static_cast<uint8_t>(LumaOf(t, s[3 * x], s[3 * x + 1], s[3 * x + 2]));
  }
  // The grey image must be unlocked before its block changes hands, because the mask is handed
  // over with a null pointer. It isn't freed here: that would free the mask's bytes.
  BitmapUnlock(&grey);
  mask->width = grey.width;
  mask->height = grey.height;
  mask->bytesPerPixel = 1;
  mask->pitch = static_cast<uint32_t>(grey.stride);
  mask->size = grey.pixelBytes;
  mask->memory = grey.memory;  // the mask takes the block over
  mask->pixels = nullptr;
  return 1;
}

void MaskFromKey(MaskData* mask, int32_t mx, int32_t my, int32_t width, int32_t height, const BitmapImage* image,
                 int32_t ix, int32_t iy, uint32_t key) {
  FromKey(mask, mx, my, width, height, image, ix, iy, key, false);
}

void MaskFromKeyAdd(MaskData* mask, int32_t mx, int32_t my, int32_t width, int32_t height,
                    const BitmapImage* image, int32_t ix, int32_t iy, uint32_t key) {
  FromKey(mask, mx, my, width, height, image, ix, iy, key, true);
}

void MaskCopy(MaskData* dst, int32_t dx, int32_t dy, int32_t width, int32_t height, MaskData* src, int32_t sx,
              int32_t sy) {
  Combine(dst, dx, dy, width, height, src, sx, sy, [](uint8_t, uint8_t s) { return s; });
}

void MaskCopyLevel(MaskData* dst, int32_t dx, int32_t dy, int32_t width, int32_t height, MaskData* src,
                   int32_t sx, int32_t sy, uint8_t level) {
  // Selects the table's row of 256 entries for this level, so each pixel is a single lookup.
  const uint8_t* m = MulTable + level * 256;
  Combine(dst, dx, dy, width, height, src, sx, sy, [m](uint8_t, uint8_t s) { return m[s]; });
}

void MaskMax(MaskData* dst, int32_t dx, int32_t dy, int32_t width, int32_t height, MaskData* src, int32_t sx,
             int32_t sy) {
  Combine(dst, dx, dy, width, height, src, sx, sy, [](uint8_t d, uint8_t s) { return std::max(d, s); });
}

void MaskAdd(MaskData* dst, int32_t dx, int32_t dy, int32_t width, int32_t height, MaskData* src, int32_t sx,
             int32_t sy) {
  // The sum is formed as int, so 200 + 100 is seen as 300 and held at 255 instead of wrapping to
  // 44.
  Combine(dst, dx, dy, width, height, src, sx, sy,
          [](uint8_t d, uint8_t s) { return static_cast<uint8_t>(d + s > 255 ? 255 : d + s); });
}

void MaskBitmapCopy(BitmapImage* dstImage, int32_t dx, int32_t dy, int32_t width, int32_t height,
                    BitmapImage* srcImage, int32_t sx, int32_t sy, MaskData* mask) {
  if (!dstImage || !srcImage || !mask) return;
  // The mask is read at the source's pixel indices, so both must have the same size.
  if (mask->width != srcImage->width || mask->height != srcImage->height) return;
  // The copy reads the mask with the pitch of an 8-bit image of the source's width.
  if (mask->pitch != ((static_cast<uint32_t>(mask->width) + 3) & ~3u)) return;
  MaskAccess ma(mask);
  // The lock lasts until the function returns, so the raw pointer passed on stays valid throughout
  // the copy.
  if (!ma.Ok()) return;
  BitmapRectCopyMask(dstImage, dx, dy, width, height, srcImage, sx, sy, ma.Row(0));
}

void MaskFill(BitmapImage* image, int32_t x, int32_t y, int32_t width, int32_t height, MaskData* mask,
              int32_t mx, int32_t my, uint32_t colour) {
  if (!image || !mask) return;
  const int depth = image->header.bitCount;
  if (depth != 8 && depth != 24) return;
  Clipped c;
  // Here the mask is the source, with its own indices from 0, and the image the destination in
  // picture coordinates.
  if (!ClipRect(mx, my, width, height, 0, 0, mask->width, mask->height, x, y, image->originX, image->originY,
                int64_t{image->originX} + image->width, int64_t{image->originY} + image->height, c))
    return;
  MaskAccess ma(mask);
  BitmapAccess ia(image);
  if (!ma.Ok() || !ia.Ok()) return;
  if (depth == 8) {
    // At 8 bits the colour's low byte is a palette index, written where the mask is at least 128;
    // there is no blending.
    const uint8_t index = static_cast<uint8_t>(colour);
    for (int32_t r = 0; r < c.h; ++r) {
      const uint8_t* m = ma.Row(c.sy + r) + c.sx;
      uint8_t* d = ia.Row(c.dy + r) + c.dx;
      for (int32_t i = 0; i < c.w; ++i)
        if (m[i] >= 128) d[i] = index;
    }
    return;
  }
  // Swaps red and blue for the kernel: 0x0000FF, pure red, becomes 0xFF0000.
  const uint32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
  // Both pointers start at the clipped corner, while the row steps stay those of the full image
  // and the full mask.
  MaskColorKernel(ia.Row(c.dy) + 3 * static_cast<size_t>(c.dx), image->stride, ma.Row(c.sy) + c.sx,
                  static_cast<int32_t>(mask->pitch), rgb, c.w, c.h);
}

}  // namespace zek
