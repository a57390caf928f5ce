// The blend tables and the pixel kernels: each family is one loop template over its pixel formats and
// operations, chosen once per call so that the inner loops carry no per-pixel decisions.
#include "graphics/pixel_kernels.h"
#include "graphics/kernel_simd.h"

#include <cstddef>
#include <cstring>

namespace zek {

BlendTable MulTable;
BlendTable ScreenTable;
BlendTable DodgeTable;

void BlendTablesInit() {
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) {
      MulTable[i * 256 + j] = static_cast<uint8_t>(i * j / 255);
      const int s = j + i * (255 - j) / 255;
      ScreenTable[i * 256 + j] = static_cast<uint8_t>(s > 255 ? 255 : s);
    }
}

void DodgeTableInit() {
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) {
      const int v = j == 0 ? 0 : 256 * j / (256 - i);
      DodgeTable[i * 256 + j] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
}

namespace {

// The tables are built by a start-up procedure, before anything can draw.
struct TablesAtStart {
  TablesAtStart() {
    BlendTablesInit();
    DodgeTableInit();
  }
} g_tablesAtStart;

inline uint8_t AddSat(int d, int s) {
  return static_cast<uint8_t>(d + s > 255 ? 255 : d + s);
}
inline uint8_t SubSat(int d, int s) {
  return static_cast<uint8_t>(d - s < 0 ? 0 : d - s);
}

// The loops below work on fixed-size blocks copied into locals, so that the compiler turns each block
// into vector code; results are exactly those of the tables (x / 255 is (x + 1 + (x >> 8)) >> 8 for
// every product of two bytes).
inline uint8_t Div255(uint16_t x) {
  return static_cast<uint8_t>((x + 1 + (x >> 8)) >> 8);
}
// M[w][s] + M[255 − w][d].
inline uint8_t Mix(uint8_t w, uint8_t s, uint8_t d) {
  return static_cast<uint8_t>(Div255(static_cast<uint16_t>(w * s)) +
                              Div255(static_cast<uint16_t>((255 - w) * d)));
}

constexpr int kBlock = 48;  // bytes per block: 16 pixels of 3 bytes

// 16 bytes as one vector (the compilers' generic vector extension, no target intrinsics).
typedef uint8_t V16 __attribute__((vector_size(16)));
inline V16 Load16(const uint8_t* p) {
  V16 v;
  memcpy(&v, p, 16);
  return v;
}
inline void Store16(uint8_t* p, V16 v) {
  memcpy(p, &v, 16);
}
inline V16 Splat16(uint8_t c) {
  V16 v;
  for (int k = 0; k < 16; ++k) v[k] = c;
  return v;
}
// Bytes of `a` where `sel` is 0xFF, of `b` where it is 0.
inline V16 Select16(V16 sel, V16 a, V16 b) {
  return (a & sel) | (b & ~sel);
}

// The per-byte operations of the 24-bit fills with colour byte c.
template <FillOp op>
inline uint8_t FillByte(uint8_t d, uint8_t c) {
  if constexpr (op == FillOp::kXor) return d ^ c;
  if constexpr (op == FillOp::kHalf) return static_cast<uint8_t>((d >> 1) + (c >> 1));
  if constexpr (op == FillOp::kAdd) {
    const uint8_t r = static_cast<uint8_t>(d + c);
    return static_cast<uint8_t>(r | -(r < d));
  }
  if constexpr (op == FillOp::kSubtract) {
    const uint8_t r = static_cast<uint8_t>(d - c);
    return static_cast<uint8_t>(r & -(r <= d));
  }
  if constexpr (op == FillOp::kScreen)
    return static_cast<uint8_t>(d + Div255(static_cast<uint16_t>(c * (255 - d))));
  if constexpr (op == FillOp::kMultiply) return Div255(static_cast<uint16_t>(c * d));
  return c;
}

// --- Fills ---

template <FillOp op>
KEST_CLONES void Fill24(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, uint32_t colour) {
  const uint8_t c[3] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                        static_cast<uint8_t>(colour >> 16)};
  if constexpr (op == FillOp::kCopy) {
    // One row is built once, every row is copied from it.
    uint8_t* first = dst;
    for (int32_t x = 0; x < width; ++x) first[3 * x] = c[0], first[3 * x + 1] = c[1], first[3 * x + 2] = c[2];
    for (int32_t y = 1; y < height; ++y)
      memcpy(dst + static_cast<ptrdiff_t>(y) * pitch, first, 3 * static_cast<size_t>(width));
    return;
  }
  uint8_t pat[kBlock];
  for (int k = 0; k < kBlock; ++k) pat[k] = c[k % 3];
  const int32_t n = 3 * width;
  for (int32_t y = 0; y < height; ++y, dst += pitch) {
    int32_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
      uint8_t t[kBlock];
      memcpy(t, dst + i, kBlock);
      for (int k = 0; k < kBlock; ++k) t[k] = FillByte<op>(t[k], pat[k]);
      memcpy(dst + i, t, kBlock);
    }
    for (; i < n; ++i) dst[i] = FillByte<op>(dst[i], c[i % 3]);
  }
}

// The first pixel written in row r of a checker kernel: surface pixels with x + y odd.
inline int32_t CheckerStart(int32_t phase, int32_t r) {
  return ((phase + r) & 1) ? 0 : 1;
}

// 32 bytes as one vector (two halves where the processor has no 32-byte registers). The helpers are
// always inlined, so the note about passing such vectors without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef uint8_t V32 __attribute__((vector_size(32)));
[[gnu::always_inline]] inline V32 Load32(const uint8_t* p) {
  V32 v;
  memcpy(&v, p, 32);
  return v;
}
[[gnu::always_inline]] inline void Store32(uint8_t* p, V32 v) {
  memcpy(p, &v, 32);
}

// The selection of a checker row: 0xFF on the bytes whose address has parity `odd`, 0 on the others
// (N = 16 or 32 bytes, starting at an even address).
template <class V, int N>
[[gnu::always_inline]] inline V ParitySel(int32_t odd) {
  V sel;
  for (int k = 0; k < N; ++k) sel[k] = (k & 1) == odd ? 0xFF : 0;
  return sel;
}

// Walks the bytes 0 .. n − 1 of a row starting at `d` in pieces that keep the wide accesses to `d` on
// 32-byte boundaries (one across a cache line costs nearly two): single bytes up to a 16-byte
// boundary, a 16-byte piece up to a 32-byte boundary, 32-byte pieces, then a 16-byte piece and single
// bytes. on32(i), on16(i) and on1(i) handle the piece starting at byte i. Pieces never overlap, so
// read-modify-write operations are safe, and every wide piece starts at an even address.
template <class F32, class F16, class F1>
[[gnu::always_inline]] inline void AlignedRow(const uint8_t* d, int32_t n, F32&& on32, F16&& on16, F1&& on1) {
  const auto at = reinterpret_cast<uintptr_t>(d);
  const int32_t to16 = static_cast<int32_t>((16 - (at & 15)) & 15);
  int32_t i = 0;
  for (const int32_t e = to16 < n ? to16 : n; i < e; ++i) on1(i);
  if (((at + static_cast<uintptr_t>(i)) & 16) != 0 && i + 16 <= n) {
    on16(i);
    i += 16;
  }
  for (; i + 64 <= n; i += 64) {
    on32(i);
    on32(i + 32);
  }
  if (i + 32 <= n) {
    on32(i);
    i += 32;
  }
  if (i + 16 <= n) {
    on16(i);
    i += 16;
  }
  for (; i < n; ++i) on1(i);
}

// 8-bit xor fill.
KEST_CLONES void Xor8(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, uint8_t c) {
  V32 cv;
  for (int k = 0; k < 32; ++k) cv[k] = c;
  const V16 cv16 = Splat16(c);
  for (int32_t r = 0; r < height; ++r, dst += pitch) {
    uint8_t* d = dst;
    AlignedRow(
        d, width, [&](int32_t i) { Store32(d + i, Load32(d + i) ^ cv); },
        [&](int32_t i) { Store16(d + i, Load16(d + i) ^ cv16); }, [&](int32_t i) { d[i] ^= c; });
  }
}

// The parity of the addresses a checker row writes: its first written pixel is `first` (0 or 1).
inline int32_t CheckerAddressParity(const uint8_t* row, int32_t first) {
  return static_cast<int32_t>((reinterpret_cast<uintptr_t>(row) + static_cast<uintptr_t>(first)) & 1);
}

// 8-bit checker fill: c on the pixels whose surface x + y is odd. Each piece keeps the other bytes by
// masks (and, or: cheaper than a byte blend), chosen by the parity of the addresses written.
KEST_CLONES void Checker8(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, uint8_t c,
                          int32_t phase) {
  V32 cv;
  for (int k = 0; k < 32; ++k) cv[k] = c;
  const V16 cv16 = Splat16(c);
  const V32 sels[2] = {ParitySel<V32, 32>(0), ParitySel<V32, 32>(1)};
  const V16 sels16[2] = {ParitySel<V16, 16>(0), ParitySel<V16, 16>(1)};
  for (int32_t r = 0; r < height; ++r, dst += pitch) {
    uint8_t* d = dst;
    const int32_t odd = CheckerAddressParity(d, CheckerStart(phase, r));
    const V32 put = cv & sels[odd], keep = ~sels[odd];
    const V16 put16 = cv16 & sels16[odd], keep16 = ~sels16[odd];
    AlignedRow(
        d, width, [&](int32_t i) { Store32(d + i, (Load32(d + i) & keep) | put); },
        [&](int32_t i) { Store16(d + i, (Load16(d + i) & keep16) | put16); },
        [&](int32_t i) {
          if (static_cast<int32_t>((reinterpret_cast<uintptr_t>(d) + static_cast<uintptr_t>(i)) & 1) == odd)
            d[i] = c;
        });
  }
}

// --- Blits ---

// One channel of a blit: d is the destination byte, s the source byte; ma/mna the opacity rows.
template <BlitOp op>
inline uint8_t BlendByte(uint8_t d, uint8_t s, const uint8_t* ma, const uint8_t* mna) {
  if constexpr (op == BlitOp::kNormal || op == BlitOp::kChecker) return s;
  if constexpr (op == BlitOp::kOpacity) return static_cast<uint8_t>(ma[s] + mna[d]);
  if constexpr (op == BlitOp::kHalf) return static_cast<uint8_t>((d >> 1) + (s >> 1));
  if constexpr (op == BlitOp::kAdd) return AddSat(d, s);
  if constexpr (op == BlitOp::kAddOpacity) return AddSat(d, ma[s]);
  if constexpr (op == BlitOp::kSubtract) return SubSat(d, s);
  if constexpr (op == BlitOp::kSubtractOpacity) return SubSat(d, ma[s]);
  return d;
}

// 8 → 8 blits. The keyed and checker variants take each source byte where a selection of 0xFF says so
// and keep the destination byte elsewhere; the selection is the checker's address parity, the source
// bytes that differ from the key, or both.
template <BlitOp op, bool keyed>
KEST_CLONES void Blit8(uint8_t* dst, int32_t dp, const uint8_t* src, int32_t sp, int32_t width,
                       int32_t height, const KernelExtra& x) {
  if constexpr (op == BlitOp::kNormal && !keyed) {
    for (int32_t r = 0; r < height; ++r, dst += dp, src += sp) memcpy(dst, src, static_cast<size_t>(width));
    return;
  }
  constexpr bool checker = op == BlitOp::kChecker;
  const uint8_t key = static_cast<uint8_t>(x.key);
  V32 key32;
  for (int k = 0; k < 32; ++k) key32[k] = key;
  const V16 key16 = Splat16(key);
  const V32 sels[2] = {ParitySel<V32, 32>(0), ParitySel<V32, 32>(1)};
  const V16 sels16[2] = {ParitySel<V16, 16>(0), ParitySel<V16, 16>(1)};
  for (int32_t r = 0; r < height; ++r, dst += dp, src += sp) {
    uint8_t* d = dst;
    const uint8_t* s = src;
    const int32_t odd = checker ? CheckerAddressParity(d, CheckerStart(x.phase, r)) : 0;
    const V32 sel = checker ? sels[odd] : ~V32{};
    const V16 sel16 = checker ? sels16[odd] : ~V16{};
    AlignedRow(
        d, width,
        [&](int32_t i) {
          const V32 sv = Load32(s + i);
          V32 take = sel;
          if constexpr (keyed) take &= (V32)(sv != key32);
          Store32(d + i, (Load32(d + i) & ~take) | (sv & take));
        },
        [&](int32_t i) {
          const V16 sv = Load16(s + i);
          V16 take = sel16;
          if constexpr (keyed) take &= (V16)(sv != key16);
          Store16(d + i, (Load16(d + i) & ~take) | (sv & take));
        },
        [&](int32_t i) {
          if constexpr (checker) {
            if (static_cast<int32_t>((reinterpret_cast<uintptr_t>(d) + static_cast<uintptr_t>(i)) & 1) != odd)
              return;
          }
          if (!keyed || s[i] != key) d[i] = s[i];
        });
  }
}

// One channel of a blit computed without the tables (the same values: see Mix), so that a block of them
// becomes vector code.
template <BlitOp op>
[[gnu::always_inline]] inline uint8_t BlendByteCalc(uint8_t d, uint8_t s, uint8_t a) {
  if constexpr (op == BlitOp::kOpacity) return Mix(a, s, d);
  if constexpr (op == BlitOp::kHalf) return static_cast<uint8_t>((d >> 1) + (s >> 1));
  if constexpr (op == BlitOp::kAddOpacity) s = Div255(static_cast<uint16_t>(a * s));
  if constexpr (op == BlitOp::kSubtractOpacity) s = Div255(static_cast<uint16_t>(a * s));
  if constexpr (op == BlitOp::kAdd || op == BlitOp::kAddOpacity) return FillByte<FillOp::kAdd>(d, s);
  if constexpr (op == BlitOp::kSubtract || op == BlitOp::kSubtractOpacity)
    return FillByte<FillOp::kSubtract>(d, s);
  return s;
}

// Blends `bytes` bytes of 24-bit source pixels onto the destination by `op`, a block at a time.
template <BlitOp op>
KEST_CLONES void BlendBytes(uint8_t* dst, const uint8_t* src, int32_t bytes, uint8_t a) {
  int32_t i = 0;
  for (; i + kBlock <= bytes; i += kBlock) {
    uint8_t d[kBlock], s[kBlock];
    memcpy(d, dst + i, kBlock);
    memcpy(s, src + i, kBlock);
    for (int k = 0; k < kBlock; ++k) d[k] = BlendByteCalc<op>(d[k], s[k], a);
    memcpy(dst + i, d, kBlock);
  }
  for (; i < bytes; ++i) dst[i] = BlendByteCalc<op>(dst[i], src[i], a);
}

template <BlitOp op, bool keyed>
KEST_CLONES void Blit24(uint8_t* dst, int32_t dp, const uint8_t* src, int32_t sp, int32_t width,
                        int32_t height, const KernelExtra& x) {
  if constexpr (!keyed && op != BlitOp::kNormal) {
    for (int32_t r = 0; r < height; ++r, dst += dp, src += sp) BlendBytes<op>(dst, src, 3 * width, x.opacity);
    return;
  }
  const uint8_t* ma = MulTable + x.opacity * 256;
  const uint8_t* mna = MulTable + (255 - x.opacity) * 256;
  const uint8_t k0 = static_cast<uint8_t>(x.key), k1 = static_cast<uint8_t>(x.key >> 8),
                k2 = static_cast<uint8_t>(x.key >> 16);
  for (int32_t r = 0; r < height; ++r, dst += dp, src += sp) {
    if constexpr (op == BlitOp::kNormal && !keyed) {
      memcpy(dst, src, 3 * static_cast<size_t>(width));
      continue;
    }
    uint8_t* __restrict d = dst;
    const uint8_t* __restrict s = src;
    for (int32_t i = 0; i < 3 * width; i += 3) {
      if constexpr (keyed) {
        if (s[i] == k0 && s[i + 1] == k1 && s[i + 2] == k2) continue;
      }
      d[i] = BlendByte<op>(d[i], s[i], ma, mna);
      d[i + 1] = BlendByte<op>(d[i + 1], s[i + 1], ma, mna);
      d[i + 2] = BlendByte<op>(d[i + 2], s[i + 2], ma, mna);
    }
  }
}

// The source bytes of n paletted pixels. Kept out of the vector builds: gathering 16 palette entries
// one by one is faster than the processors' gather instructions.
// An entry is blue, green, red and a spare byte: each is stored whole, the next one overwriting the
// spare byte, so `out` must hold 3 n + 1 bytes.
// (Aligned to a cache line so that its short loop never straddles two: that alone cost an eighth of
// the paletted dodge's time when the link placed it so.)
[[gnu::noinline, gnu::aligned(64)]] void PaletteGather(const uint8_t* src, const PaletteEntry* pal, int n,
                                                       uint8_t* out) {
  static_assert(sizeof(PaletteEntry) == 4 && offsetof(PaletteEntry, blue) == 0 &&
                offsetof(PaletteEntry, red) == 2);
  for (int k = 0; k < n; ++k) memcpy(out + 3 * k, &pal[src[k]], 4);
}

template <BlitOp op, bool keyed>
void Blit8to24(uint8_t* dst, int32_t dp, const uint8_t* src, int32_t sp, int32_t width, int32_t height,
               const KernelExtra& x) {
  const PaletteEntry* pal = x.palette;
  const uint8_t* ma = MulTable + x.opacity * 256;
  const uint8_t* mna = MulTable + (255 - x.opacity) * 256;
  const uint8_t key = static_cast<uint8_t>(x.key);
  if constexpr (!keyed && op != BlitOp::kNormal) {
    // The palette entries of a stretch are gathered into 24-bit pixels first, then blended as those.
    constexpr int32_t kStretch = 256;
    uint8_t buf[3 * kStretch + 1];
    for (int32_t r = 0; r < height; ++r, dst += dp, src += sp)
      for (int32_t at = 0; at < width; at += kStretch) {
        const int32_t n = width - at < kStretch ? width - at : kStretch;
        PaletteGather(src + at, pal, n, buf);
        BlendBytes<op>(dst + 3 * static_cast<size_t>(at), buf, 3 * n, x.opacity);
      }
    return;
  }
  for (int32_t r = 0; r < height; ++r, dst += dp, src += sp) {
    uint8_t* __restrict d = dst;
    const uint8_t* __restrict s = src;
    for (int32_t i = 0; i < width; ++i) {
      const uint8_t idx = s[i];
      if constexpr (keyed) {
        if (idx == key) continue;
      }
      const PaletteEntry& e = pal[idx];
      uint8_t* p = d + 3 * i;
      p[0] = BlendByte<op>(p[0], e.blue, ma, mna);
      p[1] = BlendByte<op>(p[1], e.green, ma, mna);
      p[2] = BlendByte<op>(p[2], e.red, ma, mna);
    }
  }
}

using BlitFn = void (*)(uint8_t*, int32_t, const uint8_t*, int32_t, int32_t, int32_t, const KernelExtra&);

template <BlitOp op>
BlitFn BlitPick(KernelFormats f, bool keyed) {
  switch (f) {
    case KernelFormats::k8:
      if constexpr (op == BlitOp::kNormal || op == BlitOp::kChecker)
        return keyed ? &Blit8<op, true> : &Blit8<op, false>;
      return nullptr;
    case KernelFormats::k24:
      if constexpr (op == BlitOp::kChecker)
        return nullptr;
      else
        return keyed ? &Blit24<op, true> : &Blit24<op, false>;
    case KernelFormats::k8to24:
      if constexpr (op == BlitOp::kChecker)
        return nullptr;
      else
        return keyed ? &Blit8to24<op, true> : &Blit8to24<op, false>;
  }
  return nullptr;
}

// --- Masked blits ---

template <MaskBlitOp op>
KEST_CLONES void MaskBlit8(uint8_t* dst, int32_t dp, const uint8_t* src, int32_t sp, const uint8_t* mask,
                           int32_t mp, int32_t width, int32_t height, const KernelExtra& x) {
  if constexpr (op != MaskBlitOp::kOnOff) return;  // alpha onto 8 bits draws nothing
  const uint8_t t = x.threshold;
  const V16 tv = Splat16(t);
  for (int32_t r = 0; r < height; ++r, dst += dp, src += sp, mask += mp) {
    int32_t i = 0;
    for (; i + 16 <= width; i += 16)
      Store16(dst + i, Select16((V16)(Load16(mask + i) > tv), Load16(src + i), Load16(dst + i)));
    for (; i < width; ++i)
      if (mask[i] > t) dst[i] = src[i];
  }
}

// Source channel bytes of pixel i: the pixel's own bytes (24 bits) or its palette entry's (8 bits).
template <bool paletted>
inline void SourcePixel(const uint8_t* s, int32_t i, const PaletteEntry* pal, uint8_t* out) {
  if constexpr (paletted) {
    const PaletteEntry& e = pal[s[i]];
    out[0] = e.blue, out[1] = e.green, out[2] = e.red;
  } else {
    out[0] = s[3 * i], out[1] = s[3 * i + 1], out[2] = s[3 * i + 2];
  }
}

// The weight of mask byte m: the selection 0xFF/0 (on/off), m (alpha) or M[a][m] (alpha with opacity).
template <MaskBlitOp op>
inline uint8_t MaskWeight(uint8_t m, uint8_t t, const uint8_t* ma) {
  if constexpr (op == MaskBlitOp::kOnOff) return m > t ? 0xFF : 0;
  if constexpr (op == MaskBlitOp::kAlphaOpacity) return ma[m];
  return m;
}

// Mix(e, s, d) is d at e = 0 and s at e = 255, so the blends need no test for either end.
template <MaskBlitOp op>
inline uint8_t MaskApply(uint8_t w, uint8_t s, uint8_t d) {
  if constexpr (op == MaskBlitOp::kOnOff) return static_cast<uint8_t>((s & w) | (d & ~w));
  return Mix(w, s, d);
}

// Fills s[0..3n) with the source pixels from i and w[0..3n) with each pixel's weight thrice.
template <MaskBlitOp op, bool paletted>
inline void MaskGather(const uint8_t* src, const uint8_t* mask, int32_t i, int n, const KernelExtra& x,
                       const uint8_t* ma, uint8_t* s, uint8_t* w) {
  if constexpr (paletted) {
    for (int k = 0; k < n; ++k) SourcePixel<true>(src, i + k, x.palette, s + 3 * k);
  } else {
    memcpy(s, src + 3 * static_cast<size_t>(i), 3 * static_cast<size_t>(n));
  }
  for (int k = 0; k < n; ++k)
    w[3 * k] = w[3 * k + 1] = w[3 * k + 2] = MaskWeight<op>(mask[i + k], x.threshold, ma);
}

template <MaskBlitOp op, bool paletted>
void MaskBlit24(uint8_t* dst, int32_t dp, const uint8_t* src, int32_t sp, const uint8_t* mask, int32_t mp,
                int32_t width, int32_t height, const KernelExtra& x) {
  const uint8_t* ma = MulTable + x.opacity * 256;
  for (int32_t r = 0; r < height; ++r, dst += dp, src += sp, mask += mp) {
    int32_t i = 0;
    for (; i + 16 <= width; i += 16) {
      uint8_t s[kBlock], w[kBlock], d[kBlock];
      MaskGather<op, paletted>(src, mask, i, 16, x, ma, s, w);
      memcpy(d, dst + 3 * i, kBlock);
      for (int k = 0; k < kBlock; ++k) d[k] = MaskApply<op>(w[k], s[k], d[k]);
      memcpy(dst + 3 * i, d, kBlock);
    }
    for (; i < width; ++i) {
      uint8_t s[3], w[3];
      MaskGather<op, paletted>(src, mask, i, 1, x, ma, s, w);
      uint8_t* p = dst + 3 * i;
      for (int k = 0; k < 3; ++k) p[k] = MaskApply<op>(w[k], s[k], p[k]);
    }
  }
}

using MaskBlitFn = void (*)(uint8_t*, int32_t, const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t,
                            int32_t, const KernelExtra&);

template <MaskBlitOp op>
MaskBlitFn MaskBlitPick(KernelFormats f) {
  switch (f) {
    case KernelFormats::k8:
      return &MaskBlit8<op>;
    case KernelFormats::k24:
      return &MaskBlit24<op, false>;
    case KernelFormats::k8to24:
      return &MaskBlit24<op, true>;
  }
  return nullptr;
}

// --- Dodge ---

// The weight of a dodge result: a (opacity), m (mask), M[a][m] (mask with opacity).
template <DodgeOp op>
inline uint8_t DodgeWeight(const uint8_t* mask, int32_t i, uint8_t a, const uint8_t* ma) {
  if constexpr (op == DodgeOp::kOpacity) return a;
  if constexpr (op == DodgeOp::kMask) return mask[i];
  if constexpr (op == DodgeOp::kMaskOpacity) return Div255(static_cast<uint16_t>(a * mask[i]));  // M[a][m]
  return 255;
}

// Pixels i .. i + N − 1 (N ≤ 16): the dodge results D[s][d], then blended by their weights (Mix is
// exact at 0 and 255, so the ends need no test).
template <DodgeOp op, bool paletted, int N>
[[gnu::always_inline]] inline void DodgeRun(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t i,
                                            const KernelExtra& x, const uint8_t* ma) {
  constexpr int B = 3 * N;
  static_assert(!paletted, "paletted sources are gathered into 24-bit stretches first");
  uint8_t d[B], v[B], s[B];
  memcpy(d, dst + 3 * static_cast<size_t>(i), B);
  memcpy(s, src + 3 * static_cast<size_t>(i), B);
  // D[s][d] computed, not looked up, so that the loop becomes vector code: 256 d / (256 - s) below 2^24
  // over a divisor up to 256 is never within 2^-24 of the integer above it unless it is that integer,
  // so the correctly rounded float quotient truncates to the table's value.
  for (int k = 0; k < B; ++k) {
    const float q = static_cast<float>(256 * d[k]) / static_cast<float>(256 - s[k]);
    const int32_t t = static_cast<int32_t>(q);
    v[k] = static_cast<uint8_t>(t > 255 ? 255 : t);
  }
  if constexpr (op != DodgeOp::kPlain) {
    uint8_t w[B];
    if constexpr (N == 16) {
      // The 16 weights, then each thrice through three byte shuffles.
      uint8_t ew[16];
      const uint8_t a = x.opacity;
      for (int k = 0; k < 16; ++k) ew[k] = DodgeWeight<op>(mask, i + k, a, ma);
      const V16 e = Load16(ew);
      V16 w0, w1, w2;
      KernelSpread3(e, &w0, &w1, &w2);
      Store16(w, w0);
      Store16(w + 16, w1);
      Store16(w + 32, w2);
    } else {
      for (int k = 0; k < N; ++k)
        w[3 * k] = w[3 * k + 1] = w[3 * k + 2] = DodgeWeight<op>(mask, i + k, x.opacity, ma);
    }
    for (int k = 0; k < B; ++k) v[k] = Mix(w[k], v[k], d[k]);
  }
  memcpy(dst + 3 * static_cast<size_t>(i), v, B);
}

template <DodgeOp op, bool paletted>
KEST_CLONES void Dodge24(uint8_t* dst, int32_t dp, const uint8_t* src, int32_t sp, const uint8_t* mask,
                         int32_t mp, int32_t width, int32_t height, const KernelExtra& x) {
  constexpr bool masked = op == DodgeOp::kMask || op == DodgeOp::kMaskOpacity;
  const uint8_t* ma = MulTable + x.opacity * 256;
  for (int32_t r = 0; r < height; ++r, dst += dp, src += sp) {
    if constexpr (paletted) {
      // Paletted sources are turned into 24-bit pixels a stretch at a time first: reading the bytes
      // back right after storing them one by one would stall every block.
      constexpr int32_t kStretch = 256;
      uint8_t buf[3 * kStretch + 1];
      for (int32_t at = 0; at < width; at += kStretch) {
        const int32_t n = width - at < kStretch ? width - at : kStretch;
        PaletteGather(src + at, x.palette, n, buf);
        uint8_t* d = dst + 3 * static_cast<size_t>(at);
        const uint8_t* m = masked ? mask + at : nullptr;
        int32_t i = 0;
        for (; i + 16 <= n; i += 16) DodgeRun<op, false, 16>(d, buf, m, i, x, ma);
        for (; i < n; ++i) DodgeRun<op, false, 1>(d, buf, m, i, x, ma);
      }
    } else {
      int32_t i = 0;
      for (; i + 16 <= width; i += 16) DodgeRun<op, false, 16>(dst, src, mask, i, x, ma);
      for (; i < width; ++i) DodgeRun<op, false, 1>(dst, src, mask, i, x, ma);
    }
    if constexpr (masked) mask += mp;
  }
}

using DodgeFn = MaskBlitFn;

template <DodgeOp op>
DodgeFn DodgePick(KernelFormats f) {
  switch (f) {
    case KernelFormats::k24:
      return &Dodge24<op, false>;
    case KernelFormats::k8to24:
      return &Dodge24<op, true>;
    default:
      return nullptr;
  }
}

}  // namespace

bool FillKernel(FillOp op, KernelFormats formats, uint8_t* dst, int32_t dstPitch, int32_t width,
                int32_t height, uint32_t colour, int32_t phase) {
  if (!dst || width <= 0 || height <= 0) return false;
  if (formats == KernelFormats::k8) {
    const uint8_t c = static_cast<uint8_t>(colour);
    switch (op) {
      case FillOp::kCopy:
        if (dstPitch == width) {
          memset(dst, c, static_cast<size_t>(width) * static_cast<size_t>(height));
          return true;
        }
        for (int32_t r = 0; r < height; ++r, dst += dstPitch) memset(dst, c, static_cast<size_t>(width));
        return true;
      case FillOp::kXor:
        Xor8(dst, dstPitch, width, height, c);
        return true;
      case FillOp::kChecker:
        Checker8(dst, dstPitch, width, height, c, phase);
        return true;
      default:
        return false;
    }
  }
  if (formats != KernelFormats::k24) return false;
  switch (op) {
    case FillOp::kCopy:
      Fill24<FillOp::kCopy>(dst, dstPitch, width, height, colour);
      return true;
    case FillOp::kXor:
      Fill24<FillOp::kXor>(dst, dstPitch, width, height, colour);
      return true;
    case FillOp::kHalf:
      Fill24<FillOp::kHalf>(dst, dstPitch, width, height, colour);
      return true;
    case FillOp::kAdd:
      Fill24<FillOp::kAdd>(dst, dstPitch, width, height, colour);
      return true;
    case FillOp::kSubtract:
      Fill24<FillOp::kSubtract>(dst, dstPitch, width, height, colour);
      return true;
    case FillOp::kScreen:
      Fill24<FillOp::kScreen>(dst, dstPitch, width, height, colour);
      return true;
    case FillOp::kMultiply:
      Fill24<FillOp::kMultiply>(dst, dstPitch, width, height, colour);
      return true;
    default:
      return false;
  }
}

bool BlitKernel(BlitOp op, KernelFormats formats, uint8_t* dst, int32_t dstPitch, const uint8_t* src,
                int32_t srcPitch, int32_t width, int32_t height, const KernelExtra& extra) {
  if (!dst || !src || width <= 0 || height <= 0) return false;
  if (formats == KernelFormats::k8to24 && !extra.palette) return false;
  BlitFn fn = nullptr;
  switch (op) {
    case BlitOp::kNormal:
      fn = BlitPick<BlitOp::kNormal>(formats, extra.keyed);
      break;
    case BlitOp::kOpacity:
      fn = BlitPick<BlitOp::kOpacity>(formats, extra.keyed);
      break;
    case BlitOp::kChecker:
      fn = BlitPick<BlitOp::kChecker>(formats, extra.keyed);
      break;
    case BlitOp::kHalf:
      fn = BlitPick<BlitOp::kHalf>(formats, extra.keyed);
      break;
    case BlitOp::kAdd:
      fn = BlitPick<BlitOp::kAdd>(formats, extra.keyed);
      break;
    case BlitOp::kAddOpacity:
      fn = BlitPick<BlitOp::kAddOpacity>(formats, extra.keyed);
      break;
    case BlitOp::kSubtract:
      fn = BlitPick<BlitOp::kSubtract>(formats, extra.keyed);
      break;
    case BlitOp::kSubtractOpacity:
      fn = BlitPick<BlitOp::kSubtractOpacity>(formats, extra.keyed);
      break;
  }
  if (!fn) return false;
  fn(dst, dstPitch, src, srcPitch, width, height, extra);
  return true;
}

bool MaskBlitKernel(MaskBlitOp op, KernelFormats formats, uint8_t* dst, int32_t dstPitch, const uint8_t* src,
                    int32_t srcPitch, const uint8_t* mask, int32_t maskPitch, int32_t width, int32_t height,
                    const KernelExtra& extra) {
  if (!dst || !src || !mask || width <= 0 || height <= 0) return false;
  if (formats == KernelFormats::k8to24 && !extra.palette) return false;
  MaskBlitFn fn = nullptr;
  switch (op) {
    case MaskBlitOp::kOnOff:
      fn = MaskBlitPick<MaskBlitOp::kOnOff>(formats);
      break;
    case MaskBlitOp::kAlpha:
      fn = MaskBlitPick<MaskBlitOp::kAlpha>(formats);
      break;
    case MaskBlitOp::kAlphaOpacity:
      fn = MaskBlitPick<MaskBlitOp::kAlphaOpacity>(formats);
      break;
  }
  if (!fn) return false;
  fn(dst, dstPitch, src, srcPitch, mask, maskPitch, width, height, extra);
  return true;
}

void MaskColorKernel(uint8_t* dst, int32_t dstPitch, const uint8_t* mask, int32_t maskPitch, uint32_t colour,
                     int32_t width, int32_t height) {
  if (!dst || !mask || width <= 0 || height <= 0) return;
  const uint8_t c[3] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                        static_cast<uint8_t>(colour >> 16)};
  // Column m of the multiply table for the colour: M[m][c] = M[c][m].
  const uint8_t* mc[3] = {MulTable + c[0] * 256, MulTable + c[1] * 256, MulTable + c[2] * 256};
  for (int32_t r = 0; r < height; ++r, dst += dstPitch, mask += maskPitch) {
    uint8_t* __restrict d = dst;
    for (int32_t i = 0; i < width; ++i) {
      const uint8_t m = mask[i];
      if (m == 0) continue;
      const uint8_t* mn = MulTable + (255 - m) * 256;
      uint8_t* p = d + 3 * i;
      p[0] = static_cast<uint8_t>(mc[0][m] + mn[p[0]]);
      p[1] = static_cast<uint8_t>(mc[1][m] + mn[p[1]]);
      p[2] = static_cast<uint8_t>(mc[2][m] + mn[p[2]]);
    }
  }
}

bool DodgeKernel(DodgeOp op, KernelFormats formats, uint8_t* dst, int32_t dstPitch, const uint8_t* src,
                 int32_t srcPitch, const uint8_t* mask, int32_t maskPitch, int32_t width, int32_t height,
                 const KernelExtra& extra) {
  if (!dst || !src || width <= 0 || height <= 0) return false;
  if (formats == KernelFormats::k8to24 && !extra.palette) return false;
  const bool masked = op == DodgeOp::kMask || op == DodgeOp::kMaskOpacity;
  if (masked && !mask) return false;
  DodgeFn fn = nullptr;
  switch (op) {
    case DodgeOp::kPlain:
      fn = DodgePick<DodgeOp::kPlain>(formats);
      break;
    case DodgeOp::kOpacity:
      fn = DodgePick<DodgeOp::kOpacity>(formats);
      break;
    case DodgeOp::kMask:
      fn = DodgePick<DodgeOp::kMask>(formats);
      break;
    case DodgeOp::kMaskOpacity:
      fn = DodgePick<DodgeOp::kMaskOpacity>(formats);
      break;
  }
  if (!fn) return false;
  if (op == DodgeOp::kOpacity && extra.opacity == 0) return true;  // opacity 0 draws nothing
  fn(dst, dstPitch, src, srcPitch, mask, maskPitch, width, height, extra);
  return true;
}

}  // namespace zek
