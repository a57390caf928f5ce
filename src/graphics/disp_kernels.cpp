// Maps the renderers' kernel choice onto the pixel kernels.
#include "graphics/disp_kernels.h"
#include "graphics/kernel_simd.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/pixel_kernels.h"

namespace zek::disp {

namespace {

// Eight mask bytes at once (unaligned).
inline uint64_t Load8(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

// x / 255 for every product of two bytes, and M[w][s] + M[255 - w][d] from it (exact at both ends).
inline uint8_t Div255(uint16_t x) {
  return static_cast<uint8_t>((x + 1 + (x >> 8)) >> 8);
}
inline uint8_t Mix(uint8_t w, uint8_t s, uint8_t d) {
  return static_cast<uint8_t>(Div255(static_cast<uint16_t>(w * s)) +
                              Div255(static_cast<uint16_t>((255 - w) * d)));
}

// Mix of 16 bytes at once in 16-bit lanes (one 256-bit register where the processor has them), the
// same formula as Mix: no product or sum leaves 16 bits, and the result is at most 255.
typedef uint16_t KernelU16x16 __attribute__((vector_size(32)));
// x / 255 in place (taken by reference: a 256-bit value is never passed or returned).
[[gnu::always_inline]] inline void Div255x16(KernelU16x16& x) {
  x = (x + 1 + (x >> 8)) >> 8;
}
struct MixVec {
  static constexpr bool kWide = false;  // no 32-byte mask tests
  [[gnu::always_inline]] static inline bool Zero32(const uint8_t*) { return false; }
  [[gnu::always_inline]] static inline bool Full32(const uint8_t*) { return false; }
  [[gnu::always_inline]] static inline bool Mixed32(const uint8_t*) { return false; }
  [[gnu::always_inline]] static inline void Copy48(uint8_t*, const uint8_t*) {}
  [[gnu::always_inline]] static inline void Copy96(uint8_t*, const uint8_t*) {}
  [[gnu::always_inline]] static inline void MixBlock32(uint8_t*, const uint8_t*, const uint8_t*) {}
  template <bool kWhite>
  [[gnu::always_inline]] static inline void OverBlock32(uint8_t*, const uint8_t*) {}
  [[gnu::always_inline]] static inline void Mix16(uint8_t* dst, KernelV16 w, const uint8_t* s) {
    KernelV16 s8, d8;
    memcpy(&s8, s, 16);
    memcpy(&d8, dst, 16);
    const KernelU16x16 w16 = __builtin_convertvector(w, KernelU16x16);
    const KernelU16x16 s16 = __builtin_convertvector(s8, KernelU16x16);
    const KernelU16x16 d16 = __builtin_convertvector(d8, KernelU16x16);
    KernelU16x16 a = w16 * s16, b = (255 - w16) * d16;
    Div255x16(a);
    Div255x16(b);
    const KernelV16 r = __builtin_convertvector(a + b, KernelV16);
    memcpy(dst, &r, 16);
  }
  // The mix with black (kWhite false) or white as the source: M[w][0] = 0 and M[w][255] = w, so only the
  // destination's product is left.
  template <bool kWhite>
  [[gnu::always_inline]] static inline void Over16(uint8_t* dst, KernelV16 w) {
    KernelV16 d8;
    memcpy(&d8, dst, 16);
    const KernelU16x16 w16 = __builtin_convertvector(w, KernelU16x16);
    KernelU16x16 b = (255 - w16) * __builtin_convertvector(d8, KernelU16x16);
    Div255x16(b);
    if constexpr (kWhite) b += w16;
    const KernelV16 r = __builtin_convertvector(b, KernelV16);
    memcpy(dst, &r, 16);
  }
};

#if KEST_AVX2_PATH
// The same mix in AVX2 instructions (inlined by the flattened AVX2 loops): one widening load a vector, x /
// 255 as the high half of x × 0x8081 shifted by 7 (equal to the other form for every product of two bytes),
// one pack.
struct MixAvx2 {
  // 32 mask bytes tested at once: all 0, all 255.
  static constexpr bool kWide = true;
  [[gnu::target("avx2")]] static inline bool Zero32(const uint8_t* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_testz_si256(v, v) != 0;
  }
  [[gnu::target("avx2")]] static inline bool Full32(const uint8_t* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_testc_si256(v, _mm256_set1_epi8(static_cast<char>(0xFF))) != 0;
  }
  // 32 mask bytes that are neither all 0 nor hold 16 bytes of 255 in either half: the 16-pixel steps
  // would mix both halves anyway, so the block is mixed 32 pixels at once.
  [[gnu::target("avx2")]] static inline bool Mixed32(const uint8_t* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const uint32_t full = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(0xFF)))));
    return (full & 0xFFFFu) != 0xFFFFu && (full >> 16) != 0xFFFFu && !_mm256_testz_si256(v, v);
  }
  // 16 and 32 pixels of 24 bits copied.
  [[gnu::target("avx2")]] static inline void Copy48(uint8_t* d, const uint8_t* s) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32)));
  }
  [[gnu::target("avx2")]] static inline void Copy96(uint8_t* d, const uint8_t* s) {
    for (int k = 0; k < 3; ++k)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d) + k,
                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s) + k));
  }
  // The 96 weights of 32 pixels: each mask byte thrice. Each 128-bit lane shuffles the 16 mask bytes
  // that hold its pixels.
  [[gnu::target("avx2")]] static inline void Spread32(const uint8_t* mask, __m256i w[3]) {
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask));
    const __m256i lo = _mm256_permute2x128_si256(m, m, 0x00), hi = _mm256_permute2x128_si256(m, m, 0x11);
    w[0] = _mm256_shuffle_epi8(lo, _mm256_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6,
                                                    6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10));
    w[1] = _mm256_shuffle_epi8(m, _mm256_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15,
                                                   15, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5));
    w[2] = _mm256_shuffle_epi8(hi, _mm256_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11,
                                                    11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15));
  }
  // x / 255 of 16-bit products of two bytes (the high half of x × 0x8081 shifted by 7).
  [[gnu::target("avx2")]] static inline __m256i Div255(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
  }
  // 32 bytes of M[w][s] + M[255 - w][d], the bytes widened to 16 bits in place (within each lane: the
  // pack puts them back in order).
  [[gnu::target("avx2")]] static inline __m256i Mix32(__m256i w, __m256i s, __m256i d) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i nw = _mm256_xor_si256(w, _mm256_set1_epi8(static_cast<char>(0xFF)));
    const __m256i lo =
        _mm256_add_epi16(Div255(_mm256_mullo_epi16(_mm256_unpacklo_epi8(w, z), _mm256_unpacklo_epi8(s, z))),
                         Div255(_mm256_mullo_epi16(_mm256_unpacklo_epi8(nw, z), _mm256_unpacklo_epi8(d, z))));
    const __m256i hi =
        _mm256_add_epi16(Div255(_mm256_mullo_epi16(_mm256_unpackhi_epi8(w, z), _mm256_unpackhi_epi8(s, z))),
                         Div255(_mm256_mullo_epi16(_mm256_unpackhi_epi8(nw, z), _mm256_unpackhi_epi8(d, z))));
    return _mm256_packus_epi16(lo, hi);
  }
  // M[255 - w][d] (+ w for white: M[w][255] = w, and the sum stays within a byte).
  template <bool kWhite>
  [[gnu::target("avx2")]] static inline __m256i Over32(__m256i w, __m256i d) {
    const __m256i z = _mm256_setzero_si256();
    const __m256i nw = _mm256_xor_si256(w, _mm256_set1_epi8(static_cast<char>(0xFF)));
    const __m256i lo = Div255(_mm256_mullo_epi16(_mm256_unpacklo_epi8(nw, z), _mm256_unpacklo_epi8(d, z)));
    const __m256i hi = Div255(_mm256_mullo_epi16(_mm256_unpackhi_epi8(nw, z), _mm256_unpackhi_epi8(d, z)));
    const __m256i r = _mm256_packus_epi16(lo, hi);
    return kWhite ? _mm256_add_epi8(r, w) : r;
  }
  // 32 pixels of 24 bits through 32 mask bytes: `s` holds the 96 source bytes.
  [[gnu::target("avx2")]] static inline void MixBlock32(uint8_t* dst, const uint8_t* mask, const uint8_t* s) {
    __m256i w[3];
    Spread32(mask, w);
    for (int k = 0; k < 3; ++k) {
      __m256i* q = reinterpret_cast<__m256i*>(dst) + k;
      const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s) + k);
      _mm256_storeu_si256(q, Mix32(w[k], sv, _mm256_loadu_si256(q)));
    }
  }
  // Black or white through 32 mask bytes.
  template <bool kWhite>
  [[gnu::target("avx2")]] static inline void OverBlock32(uint8_t* dst, const uint8_t* mask) {
    __m256i w[3];
    Spread32(mask, w);
    for (int k = 0; k < 3; ++k) {
      __m256i* q = reinterpret_cast<__m256i*>(dst) + k;
      _mm256_storeu_si256(q, Over32<kWhite>(w[k], _mm256_loadu_si256(q)));
    }
  }
  [[gnu::target("avx2")]] static inline void Mix16(uint8_t* dst, KernelV16 w, const uint8_t* s) {
    __m128i w8;
    memcpy(&w8, &w, 16);
    const __m256i w16 = _mm256_cvtepu8_epi16(w8);
    const __m256i s16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    const __m256i d16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst)));
    const __m256i k = _mm256_set1_epi16(static_cast<short>(0x8081));
    const __m256i a = _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(w16, s16), k), 7);
    const __m256i b = _mm256_srli_epi16(
        _mm256_mulhi_epu16(_mm256_mullo_epi16(_mm256_sub_epi16(_mm256_set1_epi16(255), w16), d16), k), 7);
    const __m256i r = _mm256_add_epi16(a, b);
    const __m128i out = _mm_packus_epi16(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
  }
  template <bool kWhite>
  [[gnu::target("avx2")]] static inline void Over16(uint8_t* dst, KernelV16 w) {
    __m128i w8;
    memcpy(&w8, &w, 16);
    const __m256i w16 = _mm256_cvtepu8_epi16(w8);
    const __m256i d16 = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst)));
    const __m256i k = _mm256_set1_epi16(static_cast<short>(0x8081));
    __m256i r = _mm256_srli_epi16(
        _mm256_mulhi_epu16(_mm256_mullo_epi16(_mm256_sub_epi16(_mm256_set1_epi16(255), w16), d16), k), 7);
    if constexpr (kWhite) r = _mm256_add_epi16(r, w16);
    const __m128i out = _mm_packus_epi16(_mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
  }
};

#endif

// 16 pixels of mixed weights at once: the three channels of pixel k get mask byte k; `s` holds the 48
// source bytes.
template <class M>
[[gnu::always_inline]] inline void MixBlock16(uint8_t* dst, const uint8_t* mask, const uint8_t* s) {
  // Each mask byte thrice: three byte shuffles of the 16 mask bytes.
  KernelV16 m, w0, w1, w2;
  memcpy(&m, mask, 16);
  KernelSpread3(m, &w0, &w1, &w2);
  M::Mix16(dst, w0, s);
  M::Mix16(dst + 16, w1, s + 16);
  M::Mix16(dst + 32, w2, s + 32);
}

// Picture through an alpha mask onto 24 bits (8- or 24-bit source), with the runs that sprite masks are
// made of taken whole: transparent runs are skipped and opaque ones copied. Every pixel gets exactly the
// kernel's result: m = 0 leaves it, m = 255 gives the source, else M[m][s] + M[255 - m][d].
template <bool kPalette, class M>
[[gnu::always_inline]] inline void MaskAlphaRuns(const KArgs& a) {
  const PaletteEntry* pal = static_cast<const PaletteEntry*>(a.palette);
  uint8_t* dst = a.dst;
  const uint8_t* src = a.src;
  const uint8_t* mask = a.mask;
  // Locals: the stores below could otherwise be taken to change the arguments.
  const int32_t width = a.width, height = a.height, dp = a.dstPitch, sp = a.srcPitch, mp = a.maskPitch;
  auto opaque = [&](int32_t i) { return (Load8(mask + i) & Load8(mask + i + 8)) == ~uint64_t{0}; };
  for (int32_t r = 0; r < height; ++r, dst += dp, src += sp, mask += mp) {
    int32_t i = 0;
    for (; i + 16 <= width; i += 16) {
      if constexpr (M::kWide) {
        // Transparent stretches 32 pixels a test.
        while (i + 32 <= width && M::Zero32(mask + i)) i += 32;
        if (i + 16 > width) break;
        if constexpr (!kPalette)
          if (i + 32 <= width && M::Mixed32(mask + i)) {
            M::MixBlock32(dst + 3 * i, mask + i, src + 3 * i);
            i += 16;
            continue;
          }
      }
      if ((Load8(mask + i) | Load8(mask + i + 8)) == 0) continue;
      if (opaque(i)) {
        if constexpr (kPalette) {
          for (int k = 0; k < 16; ++k) {
            const PaletteEntry& e = pal[src[i + k]];
            uint8_t* d = dst + 3 * (i + k);
            d[0] = e.blue, d[1] = e.green, d[2] = e.red;
          }
        } else {
          // An opaque run is copied at once.
          int32_t end = i + 16;
          if constexpr (M::kWide) {
            // Copied as it is found, 32 pixels a step: no call per run.
            M::Copy48(dst + 3 * i, src + 3 * i);
            while (end + 32 <= width && M::Full32(mask + end)) {
              M::Copy96(dst + 3 * end, src + 3 * end);
              end += 32;
            }
            while (end + 16 <= width && opaque(end)) {
              M::Copy48(dst + 3 * end, src + 3 * end);
              end += 16;
            }
          } else {
            while (end + 16 <= width && opaque(end)) end += 16;
            memcpy(dst + 3 * i, src + 3 * i, 3 * static_cast<size_t>(end - i));
          }
          i = end - 16;
        }
        continue;
      }
      if constexpr (kPalette) {
        uint8_t out[48];
        for (int k = 0; k < 16; ++k) {
          const PaletteEntry& e = pal[src[i + k]];
          out[3 * k] = e.blue, out[3 * k + 1] = e.green, out[3 * k + 2] = e.red;
        }
        MixBlock16<M>(dst + 3 * i, mask + i, out);
      } else {
        MixBlock16<M>(dst + 3 * i, mask + i, src + 3 * i);
      }
    }
    if (i < width && width >= 16) {
      // The last pixels as the row's last 16, those already drawn masked out (weight 0 keeps a pixel).
      const int32_t t = width - 16;
      uint8_t m16[16];
      memcpy(m16, mask + t, 16);
      memset(m16, 0, static_cast<size_t>(i - t));
      if ((Load8(m16) | Load8(m16 + 8)) == 0) continue;
      if constexpr (kPalette) {
        uint8_t out[48];
        for (int k = 0; k < 16; ++k) {
          const PaletteEntry& e = pal[src[t + k]];
          out[3 * k] = e.blue, out[3 * k + 1] = e.green, out[3 * k + 2] = e.red;
        }
        MixBlock16<M>(dst + 3 * t, m16, out);
      } else {
        MixBlock16<M>(dst + 3 * t, m16, src + 3 * t);
      }
      continue;
    }
    while (i < width) {
      if (i + 8 <= width) {
        const uint64_t m8 = Load8(mask + i);
        if (m8 == 0) {
          i += 8;
          continue;
        }
        if (m8 == ~uint64_t{0}) {
          if constexpr (kPalette) {
            for (int k = 0; k < 8; ++k) {
              const PaletteEntry& e = pal[src[i + k]];
              uint8_t* d = dst + 3 * (i + k);
              d[0] = e.blue;
              d[1] = e.green;
              d[2] = e.red;
            }
          } else {
            memcpy(dst + 3 * i, src + 3 * i, 24);
          }
          i += 8;
          continue;
        }
      }
      const uint8_t m = mask[i];
      if (m != 0) {
        uint8_t* d = dst + 3 * i;
        uint8_t s3[3];
        if constexpr (kPalette) {
          const PaletteEntry& e = pal[src[i]];
          s3[0] = e.blue, s3[1] = e.green, s3[2] = e.red;
        } else {
          memcpy(s3, src + 3 * i, 3);
        }
        if (m == 255) {
          memcpy(d, s3, 3);
        } else {
          const uint8_t* mm = MulTable + m * 256;
          const uint8_t* mn = MulTable + (255 - m) * 256;
          d[0] = static_cast<uint8_t>(mm[s3[0]] + mn[d[0]]);
          d[1] = static_cast<uint8_t>(mm[s3[1]] + mn[d[1]]);
          d[2] = static_cast<uint8_t>(mm[s3[2]] + mn[d[2]]);
        }
      }
      ++i;
    }
  }
}

// The colour of a mask-colour draw as the mixes see it: black and white need one product, not two.
enum class Over { kAny, kBlack, kWhite };

// 16 pixels of the colour `pat` (48 bytes) through 16 mask bytes.
template <class M, Over kOver>
[[gnu::always_inline]] inline void OverBlock16(uint8_t* dst, const uint8_t* mask, const uint8_t* pat) {
  if constexpr (kOver == Over::kAny) {
    MixBlock16<M>(dst, mask, pat);
  } else {
    KernelV16 m, w0, w1, w2;
    memcpy(&m, mask, 16);
    KernelSpread3(m, &w0, &w1, &w2);
    M::template Over16<kOver == Over::kWhite>(dst, w0);
    M::template Over16<kOver == Over::kWhite>(dst + 16, w1);
    M::template Over16<kOver == Over::kWhite>(dst + 32, w2);
  }
}

// Colour through a mask, with transparent runs skipped and opaque ones filled.
template <class M, Over kOver>
[[gnu::always_inline]] inline void MaskColorRuns(const KArgs& a) {
  const uint8_t c[3] = {static_cast<uint8_t>(a.colour), static_cast<uint8_t>(a.colour >> 8),
                        static_cast<uint8_t>(a.colour >> 16)};
  const uint8_t* mc[3] = {MulTable + c[0] * 256, MulTable + c[1] * 256, MulTable + c[2] * 256};
  uint8_t* dst = a.dst;
  const uint8_t* mask = a.mask;
  // The colour over 32 pixels (16-pixel blocks use the first 48 bytes).
  uint8_t pat[96];
  for (int k = 0; k < 96; k += 3) memcpy(pat + k, c, 3);
  for (int32_t r = 0; r < a.height; ++r, dst += a.dstPitch, mask += a.maskPitch) {
    int32_t i = 0;
    for (; i + 16 <= a.width; i += 16) {
      if constexpr (M::kWide) {
        while (i + 32 <= a.width && M::Zero32(mask + i)) i += 32;
        if (i + 16 > a.width) break;
        if (i + 32 <= a.width && M::Mixed32(mask + i)) {
          if constexpr (kOver == Over::kAny)
            M::MixBlock32(dst + 3 * i, mask + i, pat);
          else
            M::template OverBlock32<kOver == Over::kWhite>(dst + 3 * i, mask + i);
          i += 16;
          continue;
        }
      }
      const uint64_t m0 = Load8(mask + i), m1 = Load8(mask + i + 8);
      if ((m0 | m1) == 0) continue;
      if ((m0 & m1) == ~uint64_t{0}) {
        memcpy(dst + 3 * i, pat, 48);  // M[255][c] + M[0][d] = c
        continue;
      }
      OverBlock16<M, kOver>(dst + 3 * i, mask + i, pat);
    }
    if (i < a.width && a.width >= 16) {
      const int32_t t = a.width - 16;
      uint8_t m16[16];
      memcpy(m16, mask + t, 16);
      memset(m16, 0, static_cast<size_t>(i - t));
      if ((Load8(m16) | Load8(m16 + 8)) == 0) continue;
      OverBlock16<M, kOver>(dst + 3 * t, m16, pat);
      continue;
    }
    while (i < a.width) {
      if (i + 8 <= a.width && Load8(mask + i) == 0) {
        i += 8;
        continue;
      }
      const uint8_t m = mask[i];
      if (m != 0) {
        uint8_t* d = dst + 3 * i;
        const uint8_t* mn = MulTable + (255 - m) * 256;
        d[0] = static_cast<uint8_t>(mc[0][m] + mn[d[0]]);
        d[1] = static_cast<uint8_t>(mc[1][m] + mn[d[1]]);
        d[2] = static_cast<uint8_t>(mc[2][m] + mn[d[2]]);
      }
      ++i;
    }
  }
}

#if KEST_AVX2_PATH
[[gnu::target("avx2"), gnu::flatten]] void MaskAlphaRuns24Avx2(const KArgs& a) {
  MaskAlphaRuns<false, MixAvx2>(a);
}
[[gnu::target("avx2"), gnu::flatten]] void MaskAlphaRuns8to24Avx2(const KArgs& a) {
  MaskAlphaRuns<true, MixAvx2>(a);
}
template <Over kOver>
[[gnu::target("avx2"), gnu::flatten]] void MaskColorRunsAvx2(const KArgs& a) {
  MaskColorRuns<MixAvx2, kOver>(a);
}
#endif

void MaskAlphaRuns24(const KArgs& a) {
#if KEST_AVX2_PATH
  if (KernelHaveAvx2()) return MaskAlphaRuns24Avx2(a);
#endif
  MaskAlphaRuns<false, MixVec>(a);
}
void MaskAlphaRuns8to24(const KArgs& a) {
#if KEST_AVX2_PATH
  if (KernelHaveAvx2()) return MaskAlphaRuns8to24Avx2(a);
#endif
  MaskAlphaRuns<true, MixVec>(a);
}
template <Over kOver>
void MaskColorRunsPick(const KArgs& a) {
#if KEST_AVX2_PATH
  if (KernelHaveAvx2()) return MaskColorRunsAvx2<kOver>(a);
#endif
  MaskColorRuns<MixVec, kOver>(a);
}
void MaskColorRunsAny(const KArgs& a) {
  const uint32_t c = a.colour & 0xFFFFFF;
  if (c == 0)
    MaskColorRunsPick<Over::kBlack>(a);
  else if (c == 0xFFFFFF)
    MaskColorRunsPick<Over::kWhite>(a);
  else
    MaskColorRunsPick<Over::kAny>(a);
}

#if KEST_AVX2_PATH
template <bool kAdd>
[[gnu::target("avx2")]] inline __m256i Saturate(__m256i d, __m256i p) {
  return kAdd ? _mm256_adds_epu8(d, p) : _mm256_subs_epu8(d, p);
}

// The saturating fill of one row, 32 pixels (three 256-bit vectors, the colour's 96-byte pattern) at a
// time; the rest of the row 32 bytes at a time, its last bytes through a copy so that nothing past the
// row is read or written.
template <bool kAdd>
[[gnu::target("avx2")]] void FillSaturateRowAvx2(uint8_t* dst, size_t rowBytes, const __m256i* p) {
  size_t i = 0;
  for (; i + 96 <= rowBytes; i += 96) {
    __m256i* q = reinterpret_cast<__m256i*>(dst + i);
    for (int k = 0; k < 3; ++k) _mm256_storeu_si256(q + k, Saturate<kAdd>(_mm256_loadu_si256(q + k), p[k]));
  }
  int k = 0;
  for (; i + 32 <= rowBytes; i += 32, ++k) {
    __m256i* q = reinterpret_cast<__m256i*>(dst + i);
    _mm256_storeu_si256(q, Saturate<kAdd>(_mm256_loadu_si256(q), p[k]));
  }
  if (i < rowBytes) {
    alignas(32) uint8_t t[32];
    memcpy(t, dst + i, rowBytes - i);
    _mm256_store_si256(reinterpret_cast<__m256i*>(t),
                       Saturate<kAdd>(_mm256_load_si256(reinterpret_cast<const __m256i*>(t)), p[k]));
    memcpy(dst + i, t, rowBytes - i);
  }
}

// The saturating fill of the rectangle, row by row.
template <bool kAdd>
[[gnu::target("avx2")]] void FillSaturate24Avx2(const KArgs& a, const uint8_t* pat) {
  __m256i p[3];
  for (int k = 0; k < 3; ++k) p[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pat) + k);
  const size_t rowBytes = static_cast<size_t>(a.width) * 3;
  uint8_t* dst = a.dst;
  for (int32_t r = 0; r < a.height; ++r, dst += a.dstPitch) FillSaturateRowAvx2<kAdd>(dst, rowBytes, p);
}
#endif

#if defined(__SSE2__)
template <bool kAdd>
inline __m128i Saturate(__m128i d, __m128i p) {
  return kAdd ? _mm_adds_epu8(d, p) : _mm_subs_epu8(d, p);
}
#endif

// Saturating add or subtract of a colour over a 24-bit rectangle, 16 pixels at a time where the
// processor has byte-saturating instructions (32 with AVX2); the bytes are exactly the kernel's.
template <bool kAdd>
void FillSaturate24(const KArgs& a) {
  const uint8_t c[3] = {static_cast<uint8_t>(a.colour), static_cast<uint8_t>(a.colour >> 8),
                        static_cast<uint8_t>(a.colour >> 16)};
  // The colour's bytes repeated over 96 bytes (32 pixels): the vectors of a row take theirs in turn.
  alignas(32) uint8_t pat[96];
  for (int k = 0; k < 96; k += 3) memcpy(pat + k, c, 3);
#if KEST_AVX2_PATH
  if (KernelHaveAvx2()) return FillSaturate24Avx2<kAdd>(a, pat);
#endif
  const size_t rowBytes = static_cast<size_t>(a.width) * 3;
#if defined(__SSE2__)
  __m128i p[3];
  for (int k = 0; k < 3; ++k) p[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(pat) + k);
#endif
  uint8_t* dst = a.dst;
  for (int32_t r = 0; r < a.height; ++r, dst += a.dstPitch) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 48 <= rowBytes; i += 48) {
      __m128i* q = reinterpret_cast<__m128i*>(dst + i);
      for (int k = 0; k < 3; ++k) _mm_storeu_si128(q + k, Saturate<kAdd>(_mm_loadu_si128(q + k), p[k]));
    }
#endif
    for (int k = 0; i < rowBytes; ++i, k = k == 2 ? 0 : k + 1) {
      const int v = kAdd ? dst[i] + c[k] : dst[i] - c[k];
      dst[i] = static_cast<uint8_t>(v > 255 ? 255 : v < 0 ? 0 : v);
    }
  }
}

}  // namespace

void KernelRun(const KArgs& a) {
  KernelExtra x;
  x.palette = reinterpret_cast<const PaletteEntry*>(a.palette);
  x.keyed = a.keyed;
  x.key = a.key;
  x.phase = a.phase;
  x.opacity = a.opacity;
  x.threshold = a.threshold;
  const KernelFormats dstFmt = a.dstDepth == 24 ? KernelFormats::k24 : KernelFormats::k8;
  const KernelFormats blitFmt = a.dstDepth == 8   ? KernelFormats::k8
                                : a.srcDepth == 8 ? KernelFormats::k8to24
                                                  : KernelFormats::k24;
  auto fill = [&](FillOp op) {
    FillKernel(op, dstFmt, a.dst, a.dstPitch, a.width, a.height, a.colour, a.phase);
  };
  auto blit = [&](BlitOp op) {
    BlitKernel(op, blitFmt, a.dst, a.dstPitch, a.src, a.srcPitch, a.width, a.height, x);
  };
  auto maskBlit = [&](MaskBlitOp op) {
    MaskBlitKernel(op, blitFmt, a.dst, a.dstPitch, a.src, a.srcPitch, a.mask, a.maskPitch, a.width, a.height,
                   x);
  };
  auto dodge = [&](DodgeOp op) {
    DodgeKernel(op, blitFmt, a.dst, a.dstPitch, a.src, a.srcPitch, a.mask, a.maskPitch, a.width, a.height, x);
  };
  switch (a.op) {
    case KOp::FillCopy:
      fill(FillOp::kCopy);
      break;
    case KOp::FillXor:
      fill(FillOp::kXor);
      break;
    case KOp::FillHalf:
      fill(FillOp::kHalf);
      break;
    case KOp::FillAdd:
      if (a.dstDepth == 24)
        FillSaturate24<true>(a);
      else
        fill(FillOp::kAdd);
      break;
    case KOp::FillSub:
      if (a.dstDepth == 24)
        FillSaturate24<false>(a);
      else
        fill(FillOp::kSubtract);
      break;
    case KOp::FillScreen:
      fill(FillOp::kScreen);
      break;
    case KOp::FillMul:
      fill(FillOp::kMultiply);
      break;
    case KOp::FillChecker:
      fill(FillOp::kChecker);
      break;
    case KOp::Normal:
      blit(BlitOp::kNormal);
      break;
    case KOp::Opacity:
      blit(BlitOp::kOpacity);
      break;
    case KOp::Half:
      blit(BlitOp::kHalf);
      break;
    case KOp::Add:
      blit(BlitOp::kAdd);
      break;
    case KOp::AddOpacity:
      blit(BlitOp::kAddOpacity);
      break;
    case KOp::Sub:
      blit(BlitOp::kSubtract);
      break;
    case KOp::SubOpacity:
      blit(BlitOp::kSubtractOpacity);
      break;
    case KOp::Checker:
      blit(BlitOp::kChecker);
      break;
    case KOp::MaskOnOff:
      maskBlit(MaskBlitOp::kOnOff);
      break;
    case KOp::MaskAlpha:
      if (a.dstDepth == 24 && a.srcDepth == 24)
        MaskAlphaRuns24(a);
      else if (a.dstDepth == 24 && a.palette)
        MaskAlphaRuns8to24(a);
      else
        maskBlit(MaskBlitOp::kAlpha);
      break;
    case KOp::MaskAlphaOpacity:
      maskBlit(MaskBlitOp::kAlphaOpacity);
      break;
    case KOp::Dodge:
      dodge(DodgeOp::kPlain);
      break;
    case KOp::DodgeOpacity:
      dodge(DodgeOp::kOpacity);
      break;
    case KOp::DodgeMask:
      dodge(DodgeOp::kMask);
      break;
    case KOp::DodgeMaskOpacity:
      dodge(DodgeOp::kMaskOpacity);
      break;
    case KOp::MaskColor:
      MaskColorRunsAny(a);
      break;
  }
}

}  // namespace zek::disp
