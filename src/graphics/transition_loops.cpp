// The transitions' pixel loops: copies, squeezes, stretches, tiled and soft masks and the fade mixers,
// all through the multiply table or per-step byte tables.
#include "graphics/transition_loops.h"
#include "graphics/kernel_simd.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/pixel_kernels.h"

namespace zek {

namespace {

// Any pixel size other than 3 counts as one byte, so only the first byte moves. The squeeze and
// the scalar tile mix both rely on that rule.
inline void PixelCopy(uint8_t* d, const uint8_t* s, uint32_t bpp) {
  d[0] = s[0];
  if (bpp == 3) {
    d[1] = s[1];
    d[2] = s[2];
  }
}

// One channel of the soft mix.
inline uint8_t SoftByte(uint8_t a, uint8_t n, uint8_t o, const WipeThrough& t, int channel) {
  // The two weights add up to 255 and the table rounds down, so the sum fits a byte. With a 100, n
  // 200 and o 50: 78 + 30 = 108.
  if (!t.on) return static_cast<uint8_t>(MulTable[a * 256 + n] + MulTable[(255 - a) * 256 + o]);
  const uint8_t c = t.bgr[channel];
  // The lower half goes from the old picture to the colour and the upper half from the colour to
  // the new picture. At a 127 the colour weighs 254 and the old picture 1; at 128 the colour
  // weighs 255 and the new picture 0. At 255 the new picture weighs 254 and the colour still 1, so
  // this path does not end on an exact copy of the new picture.
  if (a < 128) return static_cast<uint8_t>(MulTable[(2 * a) * 256 + c] + MulTable[(255 - 2 * a) * 256 + o]);
  return static_cast<uint8_t>(MulTable[(2 * a - 256) * 256 + n] + MulTable[(511 - 2 * a) * 256 + c]);
}

}  // namespace

// Both pitches are in bytes and may differ. The rows go through memcpy, so a source row must not
// overlap its destination row. The row offset is multiplied as size_t so that a tall surface does
// not wrap a 32-bit product.
void WipeRectCopy(uint8_t* dst, uint32_t dstPitch, const uint8_t* src, uint32_t srcPitch, uint32_t rowBytes,
                  uint32_t rows) {
  if (!rowBytes) return;
  for (uint32_t y = 0; y < rows; ++y)
    memcpy(dst + size_t{y} * dstPitch, src + size_t{y} * srcPitch, rowBytes);
}

// Bytes between the end of the rectangle's row and the pitch are left alone.
void WipeRectFill(uint8_t* dst, uint32_t pitch, uint32_t width, uint32_t height, uint32_t bpp, uint8_t blue,
                  uint8_t green, uint8_t red) {
  if (!width) return;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = dst + size_t{y} * pitch;
    // One memset does the row when all its bytes are equal: a grey at three bytes per pixel, or
    // any one-byte surface, where `blue` alone is the value and the other two arguments are
    // ignored.
    if (bpp != 3 || (blue == green && green == red)) {
      memset(row, blue, size_t{width} * bpp);
      continue;
    }
    for (uint32_t x = 0; x < width; ++x) {
      row[3 * x] = blue;
      row[3 * x + 1] = green;
      row[3 * x + 2] = red;
    }
  }
}

// Shrinks or widens `srcWidth` columns into `band` columns by taking the nearest source column to
// the left, with no averaging. If the offset table cannot be allocated, the destination stays as
// it was and the caller is not told.
void WipeColumnSqueeze(uint8_t* dst, uint32_t dstPitch, const uint8_t* src, uint32_t srcPitch, uint32_t band,
                       uint32_t srcWidth, uint32_t rows, uint32_t bpp) {
  if (!band) return;
  // The source byte offset of each destination column, worked out once for all rows.
  std::vector<uint32_t> from;
  try {
    from.resize(band);
  } catch (...) {
    return;
  }
  // The product is taken in 64 bits before the division. With 640 source columns in a band of 160,
  // column 3 reads source column 12, byte 36 at three bytes per pixel. As i stays below `band`,
  // the result stays below `srcWidth`.
  for (uint32_t i = 0; i < band; ++i) from[i] = static_cast<uint32_t>(uint64_t{srcWidth} * i / band) * bpp;
  for (uint32_t y = 0; y < rows; ++y) {
    uint8_t* d = dst + size_t{y} * dstPitch;
    const uint8_t* s = src + size_t{y} * srcPitch;
    for (uint32_t i = 0; i < band; ++i, d += bpp) PixelCopy(d, s + from[i], bpp);
  }
}

// The vertical counterpart of the column squeeze. Whole rows are picked, so no offset table is
// needed, and the pixel size matters only through `rowBytes`. An empty band skips the loop and
// with it the division.
void WipeRowSqueeze(uint8_t* dst, uint32_t dstPitch, const uint8_t* src, uint32_t srcPitch, uint32_t band,
                    uint32_t srcHeight, uint32_t rowBytes) {
  for (uint32_t i = 0; i < band; ++i) {
    // With 480 source rows in a band of 120, row 5 takes source row 20. The last row takes 476,
    // inside the source.
    const uint32_t sy = static_cast<uint32_t>(uint64_t{srcHeight} * i / band);
    memcpy(dst + size_t{i} * dstPitch, src + size_t{sy} * srcPitch, rowBytes);
  }
}

namespace {

// The stretch's rows for a pixel size known at compile time: source byte offsets of the columns worked
// out once, a row that repeats the row above (level 255) copied from it.
// d = M[keep][d] + M[take][s] over `bytes` bytes, 48 at a time (fixed-size blocks become vector code).
KEST_CLONES void MixRow(uint8_t* d, const uint8_t* s, size_t bytes, uint8_t keep, uint8_t take) {
  // Computes the multiply table's entry without a lookup, which lets the loop become vector code.
  // Example: 20000 gives (20000 + 1 + 78) >> 8 = 78, the whole part of 20000 / 255. The sum of
  // both halves fits a byte only while `keep` + `take` is at most 255; the stretch passes 255 −
  // level and level.
  auto mix = [keep, take](uint8_t x, uint8_t y) {
    const uint16_t a = static_cast<uint16_t>(keep * x), b = static_cast<uint16_t>(take * y);
    return static_cast<uint8_t>(((a + 1 + (a >> 8)) >> 8) + ((b + 1 + (b >> 8)) >> 8));
  };
  size_t i = 0;
  // Working on local copies tells the compiler that the inputs and the output do not overlap
  // inside the block. The loop below it finishes the last bytes, fewer than 48, with the same
  // formula.
  for (; i + 48 <= bytes; i += 48) {
    uint8_t x[48], y[48];
    memcpy(x, d + i, 48);
    memcpy(y, s + i, 48);
    for (int k = 0; k < 48; ++k) x[k] = mix(x[k], y[k]);
    memcpy(d + i, x, 48);
  }
  for (; i < bytes; ++i) d[i] = mix(d[i], s[i]);
}

// `from` holds one byte offset per destination column. `row` is scratch space for one destination
// row and is touched only when `level` is below 255, so it may be empty at 255.
template <uint32_t kBpp>
void StretchRows(uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height, const uint8_t* src,
                 uint32_t srcPitch, uint64_t stepY, uint8_t level, const uint32_t* from, uint8_t* row) {
  // The source position in 16.16 fixed point. The step was rounded down, so the position of the
  // last row still falls inside the source.
  uint64_t fy = 0;
  // No source row has this number, so the first row is never taken for a repeat; there would be no
  // finished row above it to copy.
  size_t lastRow = SIZE_MAX;
  for (uint32_t y = 0; y < height; ++y, fy += stepY) {
    const size_t sy = static_cast<size_t>(fy >> 16);
    const uint8_t* srow = src + sy * srcPitch;
    uint8_t* d = dst + size_t{y} * dstPitch;
    if (level == 255) {
      // When enlarging, neighbouring rows often share a source row. Two source rows stretched to
      // four give 0, 0, 1, 1, so rows 1 and 3 are copied from the row above. This holds only at
      // full opacity: a mixed row also depends on what the destination held at that very row.
      if (sy == lastRow) {
        memcpy(d, d - dstPitch, size_t{width} * kBpp);
        continue;
      }
      lastRow = sy;
      for (uint32_t x = 0; x < width; ++x, d += kBpp) {
        const uint8_t* s = srow + from[x];
        d[0] = s[0];
        if constexpr (kBpp == 3) d[1] = s[1], d[2] = s[2];
      }
    } else {
      // The row's source pixels first, then the mix over the whole row in one loop.
      uint8_t* t = row;
      for (uint32_t x = 0; x < width; ++x, t += kBpp) {
        const uint8_t* s = srow + from[x];
        t[0] = s[0];
        if constexpr (kBpp == 3) t[1] = s[1], t[2] = s[2];
      }
      // The weights add up to 255. The mix reads the destination, so drawing the same stretch
      // twice at a partial level moves the pixels further towards the source.
      MixRow(d, row, size_t{width} * kBpp, static_cast<uint8_t>(255 - level), level);
    }
  }
}

}  // namespace

// Scales the source to `width` × `height` by nearest pixel and lays it over the destination with
// opacity `level`: 0 draws nothing, 255 replaces. The early return also keeps the two divisions
// from a zero size. If memory runs out nothing is drawn.
void WipeStretch(uint8_t* dst, uint32_t dstPitch, uint32_t width, uint32_t height, const uint8_t* src,
                 uint32_t srcPitch, uint32_t srcWidth, uint32_t srcHeight, uint32_t bpp, uint8_t level) {
  if (!level || !width || !height) return;
  // Source columns per destination column in 16.16 fixed point. Three columns stretched to four
  // give a step of 49152, and the positions shifted down by 16 are 0, 0, 1, 2.
  const uint64_t stepX = (uint64_t{srcWidth} << 16) / width;
  const uint64_t stepY = (uint64_t{srcHeight} << 16) / height;
  std::vector<uint32_t> from;
  std::vector<uint8_t> row;
  try {
    from.resize(width);
    if (level != 255) row.resize(size_t{width} * bpp);
  } catch (...) {
    return;
  }
  uint64_t fx = 0;
  for (uint32_t x = 0; x < width; ++x, fx += stepX) from[x] = static_cast<uint32_t>(fx >> 16) * bpp;
  // The pixel size is settled here once, so the inner loops carry no test for it. Any value but 3
  // runs the one-byte version.
  if (bpp == 3)
    StretchRows<3>(dst, dstPitch, width, height, src, srcPitch, stepY, level, from.data(), row.data());
  else
    StretchRows<1>(dst, dstPitch, width, height, src, srcPitch, stepY, level, from.data(), row.data());
}

namespace {

// The tiled hard mask for a pixel size known at compile time: each row's cells laid out a stretch at a
// time, then 16 pixels selected at once.
typedef uint8_t V16 __attribute__((vector_size(16)));
[[gnu::always_inline]] inline V16 Splat(uint8_t c) {
  V16 v;
  for (int k = 0; k < 16; ++k) v[k] = c;
  return v;
}
// 16 bytes of d become those of s where `take` is 0xFF.
[[gnu::always_inline]] inline void Select(uint8_t* d, const uint8_t* s, V16 take) {
  // Loads and stores go through memcpy, as pixel addresses need not be aligned to 16 bytes. Bytes
  // not taken are written back with their old value.
  V16 dv, sv;
  memcpy(&dv, d, 16);
  memcpy(&sv, s, 16);
  dv = (sv & take) | (dv & ~take);
  memcpy(d, &dv, 16);
}

// Copies a source pixel wherever its cell is at most `level` and leaves the other pixels as they
// are. The tile starts at the rectangle's top left corner and repeats every `pw` columns and `ph`
// rows.
template <uint32_t kBpp>
KEST_CLONES void TileMaskRows(uint8_t* dst, uint32_t dstPitch, const uint8_t* src, uint32_t srcPitch,
                              uint32_t width, uint32_t height, const uint8_t* cells, uint32_t pw, uint32_t ph,
                              uint8_t level) {
  constexpr uint32_t kStretch = 256;
  uint8_t ea[kStretch];
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* crow = cells + size_t{y % ph} * pw;
    uint8_t* d = dst + size_t{y} * dstPitch;
    const uint8_t* s = src + size_t{y} * srcPitch;
    // The column within the tile, reset for each row but carried from one stretch to the next.
    // With a tile 100 wide the first 256 pixels use runs of 100, 100 and 56, and the next stretch
    // resumes at cell 56.
    uint32_t cx = 0;
    for (uint32_t at = 0; at < width; at += kStretch) {
      const uint32_t len = width - at < kStretch ? width - at : kStretch;
      for (uint32_t k = 0; k < len;) {
        // A run ends at the tile's edge or at the stretch's end, whichever comes first.
        const uint32_t run = pw - cx < len - k ? pw - cx : len - k;
        memcpy(ea + k, crow + cx, run);
        k += run;
        cx += run;
        if (cx == pw) cx = 0;
      }
      uint32_t x = 0;
      for (; x + 16 <= len; x += 16) {
        // Where the cell is at most the level: 0xFF, each thrice for three-byte pixels.
        V16 e;
        memcpy(&e, ea + x, 16);
        // The lanes are unsigned, so cells from 128 up compare correctly. At level 0 only cells of
        // 0 pass; at 255 every cell does.
        const V16 take = (V16)(e <= Splat(level));
        const size_t b = size_t{at + x} * kBpp;
        if constexpr (kBpp == 1) {
          Select(d + b, s + b, take);
        } else {
          V16 t0, t1, t2;
          KernelSpread3(take, &t0, &t1, &t2);
          Select(d + b, s + b, t0);
          Select(d + b + 16, s + b + 16, t1);
          Select(d + b + 32, s + b + 32, t2);
        }
      }
      // The pixels left after the last full 16 are tested singly, so nothing is read or written
      // beyond the row's width.
      for (; x < len; ++x)
        if (ea[x] <= level) memcpy(d + size_t{at + x} * kBpp, s + size_t{at + x} * kBpp, kBpp);
    }
  }
}

}  // namespace

void WipeTileMaskCopy(uint8_t* dst, uint32_t dstPitch, const uint8_t* src, uint32_t srcPitch, uint32_t width,
                      uint32_t height, uint32_t bpp, const uint8_t* cells, uint32_t pw, uint32_t ph,
                      uint8_t level) {
  // A zero height would divide by zero in the row modulo, and a zero width would give runs of
  // length 0 that never advance.
  if (!pw || !ph) return;
  if (bpp == 3)
    TileMaskRows<3>(dst, dstPitch, src, srcPitch, width, height, cells, pw, ph, level);
  else
    TileMaskRows<1>(dst, dstPitch, src, srcPitch, width, height, cells, pw, ph, level);
}

// Mixes the new picture `n` over the old `o` with one alpha for the whole rectangle, going through
// the multiply table byte by byte. Both pictures share `srcPitch`; the pixels are three bytes.
void WipeSoftMixRectScalar(uint8_t* dst, uint32_t dstPitch, const uint8_t* n, const uint8_t* o,
                           uint32_t srcPitch, uint32_t width, uint32_t height, uint8_t a,
                           const WipeThrough& through) {
  const size_t rowBytes = size_t{width} * 3;
  // The shortcut is barred when passing through a colour, because at alpha 255 that formula still
  // gives the colour a weight of 1.
  if (!through.on && (a == 0 || a == 255)) {  // the mix gives O or N exactly
    WipeRectCopy(dst, dstPitch, a ? n : o, srcPitch, static_cast<uint32_t>(rowBytes), height);
    return;
  }
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* d = dst + size_t{y} * dstPitch;
    const uint8_t* nr = n + size_t{y} * srcPitch;
    const uint8_t* orow = o + size_t{y} * srcPitch;
    for (size_t i = 0; i < rowBytes; ++i)
      d[i] = SoftByte(a, nr[i], orow[i], through, static_cast<int>(i % 3));
  }
}

// As the scalar rectangle mix, but each pixel takes its alpha from a tile of `pw` × `ph` repeated
// from the top left corner.
void WipeSoftMixTileScalar(uint8_t* dst, uint32_t dstPitch, const uint8_t* n, const uint8_t* o,
                           uint32_t srcPitch, uint32_t width, uint32_t height, const uint8_t* alphas,
                           uint32_t pw, uint32_t ph, const WipeThrough& through) {
  if (!pw || !ph) return;
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* arow = alphas + size_t{y % ph} * pw;
    uint8_t* d = dst + size_t{y} * dstPitch;
    const uint8_t* nr = n + size_t{y} * srcPitch;
    const uint8_t* orow = o + size_t{y} * srcPitch;
    uint32_t cx = 0;
    for (uint32_t x = 0; x < width; ++x, d += 3, nr += 3, orow += 3) {
      const uint8_t a = arow[cx];
      if (++cx == pw) cx = 0;
      // Decided per pixel here, since alphas of 0, 255 and in between may stand side by side in
      // one row.
      if (!through.on && (a == 0 || a == 255)) {
        PixelCopy(d, a ? nr : orow, 3);
        continue;
      }
      for (int c = 0; c < 3; ++c) d[c] = SoftByte(a, nr[c], orow[c], through, c);
    }
  }
}

// --- The soft mixes 16 pixels at a time ---

namespace {

// 48 is the smallest size that is both whole pixels and whole 16-byte vectors, so every block
// starts on channel 0.
constexpr int kBlock = 48;  // 16 pixels of 3 bytes

// x / 255 for every product of two bytes (at most 255 × 255): the multiply table's entries. 16-bit
// arithmetic throughout, so that the vector code holds 16 bytes' worth of products per register.
[[gnu::always_inline]] inline uint16_t Div255(uint16_t x) {
  // The largest input, 65025, gives 65025 + 1 + 254 = 65280, which still fits 16 bits, and then
  // 255. At the first step, 254 gives 0 and 255 gives 1.
  return static_cast<uint16_t>(static_cast<uint16_t>(x + 1 + (x >> 8)) >> 8);
}
// Both operands must be at most 255; the product then fits 16 bits and the cast loses nothing.
[[gnu::always_inline]] inline uint16_t Mul(uint16_t a, uint16_t b) {
  return static_cast<uint16_t>(a * b);
}

// One soft-mix byte from its pixel's alpha w, as SoftByte gives it, without tables or branches.
// Through the colour both halves are the one mix M[w1][x] + M[255 − w1][y] with w1 = 2w mod 256:
// below 128 of the colour and the old picture, from 128 of the new picture and the colour.
template <bool kThrough>
[[gnu::always_inline]] inline uint8_t SoftCalc(uint16_t w, uint16_t n, uint16_t o, uint16_t c) {
  if constexpr (!kThrough) {
    return static_cast<uint8_t>(Div255(Mul(w, n)) + Div255(Mul(255 - w, o)));
  } else {
    const bool low = w < 128;
    // Dropping bit 8 does the subtraction of 256 for the upper half. With w 200, w1 is 144 and 255
    // − w1 is 111, the same as 2 × 200 − 256 and 511 − 2 × 200 in the table form.
    const uint16_t w1 = static_cast<uint16_t>((2 * w) & 0xFF);
    const uint16_t x = low ? c : n, y = low ? o : c;
    return static_cast<uint8_t>(Div255(Mul(w1, x)) + Div255(Mul(255 - w1, y)));
  }
}

// SoftCalc on 16 bytes at once in 16-bit lanes (one 256-bit register where the processor has them).
typedef uint16_t SoftU16x16 __attribute__((vector_size(32)));
// x / 255 in place (taken by reference: a 256-bit value is never passed or returned).
[[gnu::always_inline]] inline void Div255x16(SoftU16x16& x) {
  // Vector lanes are not widened to int, so this relies on the sum staying within 65280 for
  // products of two bytes.
  x = (x + 1 + (x >> 8)) >> 8;
}
// One of the two interchangeable arithmetic back ends the loop bodies take as `M`. Each offers
// Soft16, which mixes 16 bytes with one weight per byte, and both must give the same bytes as
// SoftCalc, which finishes the row ends.
struct SoftVec {
  template <bool kThrough>
  [[gnu::always_inline]] static inline void Soft16(uint8_t* dst, KernelV16 w, const uint8_t* n,
                                                   const uint8_t* o, KernelV16 c) {
    KernelV16 n8, o8;
    memcpy(&n8, n, 16);
    memcpy(&o8, o, 16);
    const SoftU16x16 w16 = __builtin_convertvector(w, SoftU16x16);
    const SoftU16x16 n16 = __builtin_convertvector(n8, SoftU16x16);
    const SoftU16x16 o16 = __builtin_convertvector(o8, SoftU16x16);
    SoftU16x16 r;
    if constexpr (!kThrough) {
      SoftU16x16 a = w16 * n16, b = (255 - w16) * o16;
      Div255x16(a);
      Div255x16(b);
      r = a + b;
    } else {
      const SoftU16x16 c16 = __builtin_convertvector(c, SoftU16x16);
      // The comparison yields a lane of all ones or zeros, and the conditional below picks lane by
      // lane, so one vector may hold alphas from both halves.
      const auto low = w16 < 128;
      const SoftU16x16 w1 = (w16 * 2) & 0xFF;
      const SoftU16x16 x = low ? c16 : n16, y = low ? o16 : c16;
      SoftU16x16 a = w1 * x, b = (255 - w1) * y;
      Div255x16(a);
      Div255x16(b);
      r = a + b;
    }
    // Narrowing keeps the low byte of each lane. The weights add up to 255, so no lane exceeds 255
    // and nothing is cut off.
    const KernelV16 out = __builtin_convertvector(r, KernelV16);
    memcpy(dst, &out, 16);
  }
};

#if KEST_AVX2_PATH
// The same in AVX2 instructions (inlined by the flattened AVX2 loops): x / 255 as the high half of
// x × 0x8081 shifted by 7, equal to the other form for every product of two bytes.
struct SoftAvx2 {
  // The multiplication is unsigned, so the constant counts as 32897 although it is passed as a
  // short. For 65025 the high half is 32640, and shifted by 7 it gives 255.
  [[gnu::target("avx2")]] static inline __m256i Div255(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
  }
  template <bool kThrough>
  [[gnu::target("avx2")]] static inline void Soft16(uint8_t* dst, KernelV16 w, const uint8_t* n,
                                                    const uint8_t* o, KernelV16 c) {
    __m128i w8, c8;
    memcpy(&w8, &w, 16);
    memcpy(&c8, &c, 16);
    const __m256i w16 = _mm256_cvtepu8_epi16(w8);
    const __m256i n16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(n)));
    const __m256i o16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(o)));
    const __m256i k255 = _mm256_set1_epi16(255);
    __m256i r;
    if constexpr (!kThrough) {
      r = _mm256_add_epi16(Div255(_mm256_mullo_epi16(w16, n16)),
                           Div255(_mm256_mullo_epi16(_mm256_sub_epi16(k255, w16), o16)));
    } else {
      const __m256i c16 = _mm256_cvtepu8_epi16(c8);
      // This comparison is signed, which is harmless as the widened weights never exceed 255.
      const __m256i low = _mm256_cmpgt_epi16(_mm256_set1_epi16(128), w16);
      const __m256i w1 = _mm256_and_si256(_mm256_add_epi16(w16, w16), k255);
      // The blend takes its second operand where `low` is set: the colour in place of the new
      // picture for x, the old picture in place of the colour for y.
      const __m256i x = _mm256_blendv_epi8(n16, c16, low), y = _mm256_blendv_epi8(c16, o16, low);
      r = _mm256_add_epi16(Div255(_mm256_mullo_epi16(w1, x)),
                           Div255(_mm256_mullo_epi16(_mm256_sub_epi16(k255, w1), y)));
    }
    // Packing the two 128-bit halves keeps the 16 bytes in order; a 256-bit pack would work within
    // each half and interleave them. The sums are at most 255, so the saturation changes nothing.
    const __m128i out = _mm_packus_epi16(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
  }
};
#endif

// 16 pixels: weights w (one a byte), new n, old o, colour pattern c, each 48 bytes.
template <bool kThrough, class M>
[[gnu::always_inline]] inline void SoftBlock(uint8_t* dst, const uint8_t* w, const uint8_t* n,
                                             const uint8_t* o, const uint8_t* c) {
  // 16 is not a multiple of 3, so the three vectors start on channels 0, 1 and 2. That is why the
  // colour pattern is laid out over all 48 bytes and not repeated from its first 16.
  for (int k = 0; k < 3; ++k) {
    KernelV16 wv, cv;
    memcpy(&wv, w + 16 * k, 16);
    memcpy(&cv, c + 16 * k, 16);
    M::template Soft16<kThrough>(dst + 16 * k, wv, n + 16 * k, o + 16 * k, cv);
  }
}

// The loop shared by both back ends. It must be inlined into its caller, so that the AVX2 wrapper
// compiles it with that instruction set enabled.
template <bool kThrough, class M>
[[gnu::always_inline]] inline void SoftRectBody(uint8_t* dst, uint32_t dstPitch, const uint8_t* n,
                                                const uint8_t* o, uint32_t srcPitch, uint32_t width,
                                                uint32_t height, uint8_t a, const WipeThrough& through) {
  uint8_t w[kBlock], c[kBlock];
  // The alpha is the same everywhere, so the weight and colour blocks are built once for all rows.
  memset(w, a, kBlock);
  for (int k = 0; k < kBlock; ++k) c[k] = through.bgr[k % 3];
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* d = dst + size_t{y} * dstPitch;
    const uint8_t* nr = n + size_t{y} * srcPitch;
    const uint8_t* orow = o + size_t{y} * srcPitch;
    uint32_t x = 0;
    for (; x + 16 <= width; x += 16) SoftBlock<kThrough, M>(d + 3 * x, w, nr + 3 * x, orow + 3 * x, c);
    // The last pixels, up to 15, byte by byte. `i` counts from the row's start, so i % 3 is the
    // channel.
    for (size_t i = 3 * size_t{x}; i < 3 * size_t{width}; ++i)
      d[i] = SoftCalc<kThrough>(a, nr[i], orow[i], c[i % 3]);
  }
}

// The tiled counterpart: weights change from pixel to pixel, so each row's alphas are first laid
// out in stretches and then spread to one weight per byte.
template <bool kThrough, class M>
[[gnu::always_inline]] inline void SoftTileBody(uint8_t* dst, uint32_t dstPitch, const uint8_t* n,
                                                const uint8_t* o, uint32_t srcPitch, uint32_t width,
                                                uint32_t height, const uint8_t* alphas, uint32_t pw,
                                                uint32_t ph, const WipeThrough& through) {
  typedef uint8_t V16 __attribute__((vector_size(16)));
  constexpr uint32_t kStretch = 256;  // pixels whose alphas are laid out at once
  uint8_t c[kBlock], ea[kStretch + 16];
  for (int k = 0; k < kBlock; ++k) c[k] = through.bgr[k % 3];
  KernelV16 c0, c1, c2;
  memcpy(&c0, c, 16);
  memcpy(&c1, c + 16, 16);
  memcpy(&c2, c + 32, 16);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* arow = alphas + size_t{y % ph} * pw;
    uint8_t* d = dst + size_t{y} * dstPitch;
    const uint8_t* nr = n + size_t{y} * srcPitch;
    const uint8_t* orow = o + size_t{y} * srcPitch;
    // Carried across stretches so that the tile stays in phase when its width does not divide 256;
    // each row starts again at column 0.
    uint32_t cx = 0;
    for (uint32_t at = 0; at < width; at += kStretch) {
      const uint32_t len = width - at < kStretch ? width - at : kStretch;
      // The stretch's alphas from the repeating tile row.
      for (uint32_t k = 0; k < len;) {
        const uint32_t run = pw - cx < len - k ? pw - cx : len - k;
        memcpy(ea + k, arow + cx, run);
        k += run;
        cx += run;
        if (cx == pw) cx = 0;
      }
      uint32_t x = 0;
      for (; x + 16 <= len; x += 16) {
        // Each alpha thrice: three byte shuffles.
        V16 e, w0, w1, w2;
        memcpy(&e, ea + x, 16);
        // Sixteen alphas become 48 weights, so the three bytes of a pixel share one alpha. They
        // line up with c0 to c2, which begin on channels 0, 1 and 2.
        KernelSpread3(e, &w0, &w1, &w2);
        const size_t b = 3 * size_t{at + x};
        M::template Soft16<kThrough>(d + b, w0, nr + b, orow + b, c0);
        M::template Soft16<kThrough>(d + b + 16, w1, nr + b + 16, orow + b + 16, c1);
        M::template Soft16<kThrough>(d + b + 32, w2, nr + b + 32, orow + b + 32, c2);
      }
      for (; x < len; ++x) {
        const size_t b = 3 * size_t{at + x};
        for (int k = 0; k < 3; ++k) d[b + k] = SoftCalc<kThrough>(ea[x], nr[b + k], orow[b + k], c[k]);
      }
    }
  }
}

#define KEST_SOFT_RECT_ARGS                                                                               \
  uint8_t *dst, uint32_t dstPitch, const uint8_t *n, const uint8_t *o, uint32_t srcPitch, uint32_t width, \
      uint32_t height
#if KEST_AVX2_PATH
// Compiled for AVX2 whatever the rest of the file is built for, so it may be called only after the
// processor check in SoftRect. Flattening draws in the body and the arithmetic.
template <bool kThrough>
[[gnu::target("avx2"), gnu::flatten]] void SoftRectAvx2(KEST_SOFT_RECT_ARGS, uint8_t a,
                                                        const WipeThrough& t) {
  SoftRectBody<kThrough, SoftAvx2>(dst, dstPitch, n, o, srcPitch, width, height, a, t);
}
template <bool kThrough>
[[gnu::target("avx2"), gnu::flatten]] void SoftTileAvx2(KEST_SOFT_RECT_ARGS, const uint8_t* alphas,
                                                        uint32_t pw, uint32_t ph, const WipeThrough& t) {
  SoftTileBody<kThrough, SoftAvx2>(dst, dstPitch, n, o, srcPitch, width, height, alphas, pw, ph, t);
}
#endif
// The soft mixes: the AVX2 loops where the processor has them, else the vector-extension ones.
template <bool kThrough>
void SoftRect(KEST_SOFT_RECT_ARGS, uint8_t a, const WipeThrough& t) {
#if KEST_AVX2_PATH
  // The check is made once per call, outside the pixel loops. Either branch yields the same
  // pixels.
  if (KernelHaveAvx2()) return SoftRectAvx2<kThrough>(dst, dstPitch, n, o, srcPitch, width, height, a, t);
#endif
  SoftRectBody<kThrough, SoftVec>(dst, dstPitch, n, o, srcPitch, width, height, a, t);
}
template <bool kThrough>
void SoftTile(KEST_SOFT_RECT_ARGS, const uint8_t* alphas, uint32_t pw, uint32_t ph, const WipeThrough& t) {
#if KEST_AVX2_PATH
  if (KernelHaveAvx2())
    return SoftTileAvx2<kThrough>(dst, dstPitch, n, o, srcPitch, width, height, alphas, pw, ph, t);
#endif
  SoftTileBody<kThrough, SoftVec>(dst, dstPitch, n, o, srcPitch, width, height, alphas, pw, ph, t);
}
#undef KEST_SOFT_RECT_ARGS

// out = M[level][N] + M[255 − level][O], byte by byte.
KEST_CLONES void CrossLevel(uint8_t* dst, const uint8_t* n, const uint8_t* o, uint32_t bytes, uint8_t level) {
  // Weights that add up to 255 keep every sum within a byte. Level 0 gives the old picture exactly
  // and level 255 the new one.
  const uint16_t a = level, b = static_cast<uint16_t>(255 - level);
  uint32_t i = 0;
  for (; i + kBlock <= bytes; i += kBlock) {
    uint8_t d[kBlock], nn[kBlock], oo[kBlock];
    memcpy(nn, n + i, kBlock);
    memcpy(oo, o + i, kBlock);
    for (int k = 0; k < kBlock; ++k)
      d[k] = static_cast<uint8_t>(Div255(Mul(a, nn[k])) + Div255(Mul(b, oo[k])));
    memcpy(dst + i, d, kBlock);
  }
  for (; i < bytes; ++i) dst[i] = static_cast<uint8_t>(Div255(Mul(a, n[i])) + Div255(Mul(b, o[i])));
}

// out = M[keep][S] + term of the byte's channel, rows of `width` pixels of `bpp` bytes.
KEST_CLONES void FadeKeep(uint8_t* dst, const uint8_t* src, uint32_t pitch, uint32_t width, uint32_t height,
                          uint32_t bpp, uint8_t keep, const uint8_t* terms) {
  uint8_t t[kBlock];
  // Three-byte pixels repeat the three terms along the block, which starts on channel 0; other
  // sizes use the first term throughout.
  for (int k = 0; k < kBlock; ++k) t[k] = bpp == 3 ? terms[k % 3] : terms[0];
  const size_t rowBytes = size_t{width} * bpp;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* d = dst + size_t{y} * pitch;
    const uint8_t* s = src + size_t{y} * pitch;
    size_t i = 0;
    for (; i + kBlock <= rowBytes; i += kBlock) {
      uint8_t v[kBlock];
      memcpy(v, s + i, kBlock);
      // The sum wraps unless each term is at most 255 − keep. With keep 155 and colour 200 a term
      // of 100 × 200 / 255 = 78 fits: a source byte of 255 becomes 155 + 78 = 233.
      for (int k = 0; k < kBlock; ++k) v[k] = static_cast<uint8_t>(Div255(Mul(keep, v[k])) + t[k]);
      memcpy(d + i, v, kBlock);
    }
    for (; i < rowBytes; ++i)
      d[i] = static_cast<uint8_t>(Div255(Mul(keep, s[i])) + (bpp == 3 ? terms[i % 3] : terms[0]));
  }
}

}  // namespace

// Counts bytes, not pixels, and knows no pitch, so it suits a single row or a block without gaps
// to skip.
void WipeCrossMixLevel(uint8_t* dst, const uint8_t* n, const uint8_t* o, uint32_t bytes, uint8_t level) {
  CrossLevel(dst, n, o, bytes, level);
}

// The caller works out `terms`, the colour's share for each channel. Keep 255 with zero terms
// copies the source, and keep 0 leaves the terms alone. Source and destination share one pitch.
void WipeFadeMix(uint8_t* dst, const uint8_t* src, uint32_t pitch, uint32_t width, uint32_t height,
                 uint32_t bpp, uint8_t keep, const uint8_t terms[3]) {
  FadeKeep(dst, src, pitch, width, height, bpp, keep, terms);
}

// Gives the same pixels as the scalar version, in blocks of 16. The test for the colour is made
// here once and becomes a template argument, so the loops do not branch on it.
void WipeSoftMixRect(uint8_t* dst, uint32_t dstPitch, const uint8_t* n, const uint8_t* o, uint32_t srcPitch,
                     uint32_t width, uint32_t height, uint8_t a, const WipeThrough& through) {
  if (!through.on && (a == 0 || a == 255)) {  // the mix gives O or N exactly
    WipeRectCopy(dst, dstPitch, a ? n : o, srcPitch, width * 3, height);
    return;
  }
  if (through.on)
    SoftRect<true>(dst, dstPitch, n, o, srcPitch, width, height, a, through);
  else
    SoftRect<false>(dst, dstPitch, n, o, srcPitch, width, height, a, through);
}

void WipeSoftMixTile(uint8_t* dst, uint32_t dstPitch, const uint8_t* n, const uint8_t* o, uint32_t srcPitch,
                     uint32_t width, uint32_t height, const uint8_t* alphas, uint32_t pw, uint32_t ph,
                     const WipeThrough& through) {
  // An empty tile draws nothing; further down it would mean a modulo by zero or a layout loop that
  // never ends.
  if (!pw || !ph) return;
  if (through.on)
    SoftTile<true>(dst, dstPitch, n, o, srcPitch, width, height, alphas, pw, ph, through);
  else
    SoftTile<false>(dst, dstPitch, n, o, srcPitch, width, height, alphas, pw, ph, through);
}

// The cross mix by lookup: `first` maps bytes of the new picture and `second` those of the old,
// 256 entries each. Paired entries must add up to at most 255, or the sum wraps.
void WipeCrossMix(uint8_t* dst, const uint8_t* n, const uint8_t* o, uint32_t bytes, const uint8_t* first,
                  const uint8_t* second) {
  for (uint32_t i = 0; i < bytes; ++i) dst[i] = static_cast<uint8_t>(first[n[i]] + second[o[i]]);
}

// Replaces each byte by its entry in the channel's 256-entry table. For pixel sizes other than 3
// only tables[0] is read, one byte per pixel. Source and destination share one pitch.
void WipeByteMap(uint8_t* dst, const uint8_t* src, uint32_t pitch, uint32_t width, uint32_t height,
                 uint32_t bpp, const uint8_t* const tables[3]) {
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* d = dst + size_t{y} * pitch;
    const uint8_t* s = src + size_t{y} * pitch;
    if (bpp != 3) {
      for (uint32_t x = 0; x < width; ++x) d[x] = tables[0][s[x]];
      continue;
    }
    for (uint32_t x = 0; x < width; ++x, d += 3, s += 3) {
      d[0] = tables[0][s[0]];
      d[1] = tables[1][s[1]];
      d[2] = tables[2][s[2]];
    }
  }
}

}  // namespace zek
