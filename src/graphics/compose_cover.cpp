// Covers and the band walk: a stage's layers are drawn band by band, and within a band a layer is left
// out of the columns that a layer above it replaces whole (an opaque background under opaque sprites is
// then copied only where it shows).
#include "graphics/compose_cover.h"

#include <algorithm>
#include <cstring>

#include "graphics/kernel_simd.h"
#include "graphics/surface.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zek::disp {

namespace {

// A sorted set of apart spans, the widest kMaxCoverSpans kept.
struct SpanSet {
  int count = 0;
  ColumnSpan span[kMaxCoverSpans];
};

// Keeps the widest `max` of `n` sorted spans, still sorted.
int KeepWidest(ColumnSpan* s, int n, int max) {
  while (n > max) {
    int narrow = 0;
    for (int i = 1; i < n; ++i)
      if (s[i].right - s[i].left < s[narrow].right - s[narrow].left) narrow = i;
    std::copy(s + narrow + 1, s + n, s + narrow);
    --n;
  }
  return n;
}

// set ∪ add (add sorted and apart).
void SpanUnion(SpanSet& set, const ColumnSpan* add, int n) {
  ColumnSpan merged[2 * kMaxCoverSpans];
  int m = 0, i = 0, j = 0;
  while (i < set.count || j < n) {
    const ColumnSpan next =
        j >= n || (i < set.count && set.span[i].left <= add[j].left) ? set.span[i++] : add[j++];
    if (m > 0 && next.left <= merged[m - 1].right)
      merged[m - 1].right = std::max(merged[m - 1].right, next.right);
    else
      merged[m++] = next;
  }
  set.count = KeepWidest(merged, m, kMaxCoverSpans);
  std::copy(merged, merged + set.count, set.span);
}

constexpr int32_t kChunk = 512;  // columns ANDed at once
typedef uint8_t CoverV32 __attribute__((vector_size(32)));

// acc[i] = the AND over `rows` rows (`pitch` apart) of m[i], for i < n ≤ kChunk. Row by row, so that
// the mask is read in order; the last columns as the last 32 (an AND taken twice is the same).
KEST_CLONES void AndRows(uint8_t* acc, const uint8_t* m, int32_t pitch, int32_t n, int32_t rows) {
  if (n < 32) {
    memset(acc, 0xFF, static_cast<size_t>(n));
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t i = 0; i < n; ++i) acc[i] &= m[static_cast<size_t>(y) * pitch + i];
    return;
  }
  CoverV32 v[kChunk / 32 + 1];
  const int32_t full = n / 32, all = full + (n % 32 != 0);
  for (int32_t c = 0; c < all; ++c) v[c] = ~CoverV32{};
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* r = m + static_cast<size_t>(y) * pitch;
    for (int32_t c = 0; c < full; ++c) {
      CoverV32 w;
      memcpy(&w, r + 32 * c, 32);
      v[c] &= w;
    }
    if (all > full) {
      CoverV32 w;
      memcpy(&w, r + n - 32, 32);
      v[full] &= w;
    }
  }
  for (int32_t c = 0; c < full; ++c) memcpy(acc + 32 * c, &v[c], 32);
  if (all > full) {
    memset(acc + 32 * full, 0xFF, static_cast<size_t>(n - 32 * full));
    CoverV32 w;
    memcpy(&w, acc + n - 32, 32);
    w &= v[full];
    memcpy(acc + n - 32, &w, 32);
  }
}

// Collects runs of columns, the widest kMaxCoverSpans of those at least kMinCoverWidth wide.
struct RunCollector {
  ColumnSpan* out;
  int count = 0;
  int32_t start = -1;
  void Open(int32_t x) {
    if (start < 0) start = x;
  }
  void Close(int32_t x) {
    if (start >= 0 && x - start >= kMinCoverWidth) {
      out[count++] = ColumnSpan{start, x};
      if (count > kMaxCoverSpans) count = KeepWidest(out, count, kMaxCoverSpans);
    }
    start = -1;
  }
};

// Bit j set where p[j] is 255, for j < k ≤ 32 (bytes from k to 32 are read but not counted).
uint32_t FullBits(const uint8_t* p, int32_t k) {
  uint32_t bits = 0;
#if defined(__SSE2__)
  if (k == 32) {
    const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, ones))) |
           static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, ones))) << 16;
  }
#endif
  for (int32_t j = 0; j < k; ++j) bits |= static_cast<uint32_t>(p[j] == 0xFF) << j;
  return bits;
}

// The runs of columns where every one of `rows` rows of `width` mask bytes (rows `pitch` apart) holds
// 255, as columns counted from x0.
int OpaqueRuns(const uint8_t* m, int32_t pitch, int32_t width, int32_t rows, int32_t x0, ColumnSpan* out) {
  alignas(32) uint8_t acc[kChunk];
  ColumnSpan found[kMaxCoverSpans + 1];
  RunCollector runs{found};
  for (int32_t c0 = 0; c0 < width; c0 += kChunk) {
    const int32_t w = std::min(kChunk, width - c0);
    AndRows(acc, m + c0, pitch, w, rows);
    // 32 columns at a time as bits: set where the AND is 255.
    for (int32_t i = 0; i < w; i += 32) {
      const int32_t k = std::min<int32_t>(32, w - i);
      const uint32_t full = FullBits(acc + i, k);
      int32_t j = 0;
      while (j < k) {
        const uint32_t rest = full >> j;
        if (runs.start >= 0) {
          // Inside a run: it goes on up to the first clear bit.
          const uint32_t clear = ~rest;
          j += clear == 0 ? k - j : std::min<int32_t>(k - j, __builtin_ctz(clear));
          if (j < k) runs.Close(c0 + i + j);
        } else {
          if (rest == 0) break;
          j += __builtin_ctz(rest);
          runs.Open(c0 + i + j);
        }
      }
    }
  }
  runs.Close(width);
  // Found left to right; dropping the narrowest kept that order.
  for (int k = 0; k < runs.count; ++k) out[k] = ColumnSpan{x0 + found[k].left, x0 + found[k].right};
  return runs.count;
}

// Whether a drawn area `r` spans the band's rows and is wide enough to cover.
bool SpansBand(const DispRect& r, const DispRect& band) {
  return !r.Empty() && r.top == band.top && r.bottom == band.bottom && r.Width() >= kMinCoverWidth;
}

// The whole of `r` when it spans the band's rows and is wide enough.
int WholeArea(const DispRect& r, const DispRect& band, ColumnSpan* out) {
  if (!SpansBand(r, band)) return 0;
  out[0] = ColumnSpan{r.left, r.right};
  return 1;
}

// Whether a picture's pixels can be drawn on the surface at all: an 8-bit one onto 24 bits needs its
// palette (without one the kernels draw nothing, which covers nothing).
bool Draws(const ScreenSurface& s, const PlaneView& p) {
  return (p.depth == 8 || p.depth == 24) && (s.depth == 8 || p.depth == 24 || p.palette != nullptr);
}

}  // namespace

int CoverSpans(ScreenSurface& s, const DispRect& band, const DispObj& obj, ColumnSpan* out) {
  if (s.depth != 8 && s.depth != 24) return 0;
  switch (obj.type) {
    case kDispFill: {
      KOp op;
      if (!FillKernelPick(s.depth, obj, op) || op != KOp::FillCopy) return 0;
      return WholeArea(FillArea(s, band, obj), band, out);
    }
    case kDispImage:
    case kDispDib:
    case kDispBitmap: {
      if (!obj.image || (obj.flags & kDispKeyOn)) return 0;
      PictureLock pic(obj.image);
      const PlaneView& p = pic.view;
      KOp op;
      if (!p.pixels || !Draws(s, p) || !ImageKernelPick(s.depth, p.depth, obj, op) || op != KOp::Normal)
        return 0;
      return WholeArea(ImageArea(s, band, obj, p), band, out);
    }
    case kDispSprt: {
      PictureLock pic(obj.image);
      const PlaneView& p = pic.view;
      if (!p.pixels || !Draws(s, p)) return 0;
      SprtChoice c;
      if (!SprtKernelPick(s.depth, p.depth, obj, MaskHasMemory(obj.mask), c)) return 0;
      if (!c.useMask) {
        if (c.op != KOp::Normal || c.keyed) return 0;
        return WholeArea(SprtArea(s, band, obj, p, nullptr), band, out);
      }
      // Where the mask holds 255 an alpha or on/off draw sets the picture's pixel.
      if (c.op != KOp::MaskAlpha && c.op != KOp::MaskOnOff) return 0;
      MaskLock mk(obj.mask);
      if (!mk.view.pixels) return 0;
      const DispRect r = SprtArea(s, band, obj, p, &mk.view);
      if (!SpansBand(r, band)) return 0;
      const uint8_t* m = mk.view.pixels +
                         static_cast<size_t>(obj.mv + r.top - obj.rect.top) * mk.view.stride +
                         (obj.mu + r.left - obj.rect.left);
      return OpaqueRuns(m, mk.view.stride, r.Width(), r.Height(), r.left, out);
    }
    default:
      return 0;
  }
}

void BandsDraw(const std::vector<const DispObj*>& layers, const DispRect& clip, ScreenSurface& s,
               int32_t rows) {
  // What covers each layer in the current band (kept between calls: no allocation once grown).
  thread_local std::vector<SpanSet> under;
  const size_t n = layers.size();
  if (under.size() < n) under.resize(n);
  for (int32_t top = clip.top; top < clip.bottom; top += rows) {
    const DispRect band{clip.left, top, clip.right, std::min(clip.bottom, top + rows)};
    // From the top layer down: what covers each layer is everything the layers above it cover.
    SpanSet acc;
    for (size_t k = n; k-- > 0;) {
      under[k] = acc;
      if (k == 0) break;
      const DispObj& o = *layers[k];
      if (o.rect.top > band.top || o.rect.bottom < band.bottom) continue;  // cannot span the band
      ColumnSpan c[kMaxCoverSpans];
      const int m = CoverSpans(s, band, o, c);
      if (m > 0) SpanUnion(acc, c, m);
    }
    for (size_t k = 0; k < n; ++k) {
      const DispObj& o = *layers[k];
      const DispRect area = DispRectIntersect(band, o.rect);
      if (area.Empty()) continue;
      int32_t x = area.left;
      const SpanSet& hidden = under[k];
      for (int i = 0; i < hidden.count && x < area.right; ++i) {
        const ColumnSpan& h = hidden.span[i];
        if (h.right <= x) continue;
        if (h.left >= area.right) break;
        if (h.left > x) ObjectDraw(s, DispRect{x, band.top, h.left, band.bottom}, o);
        x = h.right;
      }
      if (x < area.right) ObjectDraw(s, DispRect{x, band.top, area.right, band.bottom}, o);
    }
  }
}

}  // namespace zek::disp
