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
          if constexpr (M::kWide)
            while (end + 32 <= width && M::Full32(mask + end)) end += 32;
          while (end + 16 <= width && opaque(end)) end += 16;
          memcpy(dst + 3 * i, src + 3 * i, 3 * static_cast<size_t>(end - i));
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
  uint8_t pat[48];
  for (int k = 0; k < 48; ++k) pat[k] = c[k % 3];
  for (int32_t r = 0; r < a.height; ++r, dst += a.dstPitch, mask += a.maskPitch) {
    int32_t i = 0;
    for (; i + 16 <= a.width; i += 16) {
      if constexpr (M::kWide) {
        while (i + 32 <= a.width && M::Zero32(mask + i)) i += 32;
        if (i + 16 > a.width) break;
      }
      const uint64_t m0 = Load8(mask + i), m1 = Load8(mask + i + 8);
      if ((m0 | m1) == 0) continue;
      if ((m0 & m1) == ~uint64_t{0}) {
        memcpy(dst + 3 * i, pat, 48);  // M[255][c] + M[0][d] = c
        continue;
      }
      OverBlock16<M, kOver>(dst + 3 * i, mask + i, pat);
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

// The saturating fill 32 pixels (three 256-bit vectors) at a time; the rest of a row goes to the loop below.
template <bool kAdd>
[[gnu::target("avx2")]] size_t FillSaturateRowAvx2(uint8_t* dst, size_t rowBytes, const uint8_t* pat) {
  __m256i p[3];
  for (int k = 0; k < 3; ++k) p[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pat) + k);
  size_t i = 0;
  for (; i + 96 <= rowBytes; i += 96) {
    __m256i* q = reinterpret_cast<__m256i*>(dst + i);
    for (int k = 0; k < 3; ++k) _mm256_storeu_si256(q + k, Saturate<kAdd>(_mm256_loadu_si256(q + k), p[k]));
  }
  return i;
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
  const size_t rowBytes = static_cast<size_t>(a.width) * 3;
#if defined(__SSE2__)
  alignas(16) uint8_t pat[48];
  for (int k = 0; k < 48; ++k) pat[k] = c[k % 3];
  __m128i p[3];
  for (int k = 0; k < 3; ++k) p[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(pat) + k);
#endif
#if KEST_AVX2_PATH
  uint8_t pat96[96];
  for (int k = 0; k < 96; ++k) pat96[k] = c[k % 3];
  const bool avx2 = KernelHaveAvx2();
#endif
  uint8_t* dst = a.dst;
  for (int32_t r = 0; r < a.height; ++r, dst += a.dstPitch) {
    size_t i = 0;
#if KEST_AVX2_PATH
    if (avx2) i = FillSaturateRowAvx2<kAdd>(dst, rowBytes, pat96);
#endif
#if defined(__SSE2__)
    for (; i + 48 <= rowBytes; i += 48) {
      __m128i* q = reinterpret_cast<__m128i*>(dst + i);
      for (int k = 0; k < 3; ++k) _mm_storeu_si128(q + k, Saturate<kAdd>(_mm_loadu_si128(q + k), p[k]));
    }
#endif
    for (; i < rowBytes; ++i) {
      const int v = kAdd ? dst[i] + c[i % 3] : dst[i] - c[i % 3];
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
