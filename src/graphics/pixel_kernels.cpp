// The blend tables and the pixel kernels: each family is one loop template over its pixel formats and
// operations, chosen once per call so that the inner loops carry no per-pixel decisions.
#include "graphics/pixel_kernels.h"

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

inline uint8_t AddSat(int d, int s) { return static_cast<uint8_t>(d + s > 255 ? 255 : d + s); }
inline uint8_t SubSat(int d, int s) { return static_cast<uint8_t>(d - s < 0 ? 0 : d - s); }

// --- Fills ---

template <FillOp op>
void Fill24(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, uint32_t colour) {
  const uint8_t c[3] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                        static_cast<uint8_t>(colour >> 16)};
  const uint8_t* mc[3] = {MulTable + c[0] * 256, MulTable + c[1] * 256, MulTable + c[2] * 256};
  const uint8_t* sc[3] = {ScreenTable + c[0] * 256, ScreenTable + c[1] * 256, ScreenTable + c[2] * 256};
  if constexpr (op == FillOp::kCopy) {
    // One row is built once, every row is copied from it.
    uint8_t* first = dst;
    for (int32_t x = 0; x < width; ++x) first[3 * x] = c[0], first[3 * x + 1] = c[1], first[3 * x + 2] = c[2];
    for (int32_t y = 1; y < height; ++y) memcpy(dst + static_cast<ptrdiff_t>(y) * pitch, first, 3 * static_cast<size_t>(width));
    return;
  }
  for (int32_t y = 0; y < height; ++y, dst += pitch) {
    uint8_t* __restrict d = dst;
    for (int32_t i = 0; i < 3 * width; i += 3) {
      for (int k = 0; k < 3; ++k) {
        const uint8_t v = d[i + k];
        if constexpr (op == FillOp::kXor) d[i + k] = v ^ c[k];
        if constexpr (op == FillOp::kHalf) d[i + k] = static_cast<uint8_t>((v >> 1) + (c[k] >> 1));
        if constexpr (op == FillOp::kAdd) d[i + k] = AddSat(v, c[k]);
        if constexpr (op == FillOp::kSubtract) d[i + k] = SubSat(v, c[k]);
        if constexpr (op == FillOp::kScreen) d[i + k] = sc[k][v];
        if constexpr (op == FillOp::kMultiply) d[i + k] = mc[k][v];
      }
    }
  }
}

// The first pixel written in row r of a checker kernel: surface pixels with x + y odd.
inline int32_t CheckerStart(int32_t phase, int32_t r) { return ((phase + r) & 1) ? 0 : 1; }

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

template <BlitOp op, bool keyed>
void Blit8(uint8_t* dst, int32_t dp, const uint8_t* src, int32_t sp, int32_t width, int32_t height,
           const KernelExtra& x) {
  const uint8_t key = static_cast<uint8_t>(x.key);
  for (int32_t r = 0; r < height; ++r, dst += dp, src += sp) {
    if constexpr (op == BlitOp::kChecker) {
      for (int32_t i = CheckerStart(x.phase, r); i < width; i += 2)
        if (!keyed || src[i] != key) dst[i] = src[i];
    } else if constexpr (!keyed) {
      memcpy(dst, src, static_cast<size_t>(width));
    } else {
      uint8_t* __restrict d = dst;
      const uint8_t* __restrict s = src;
      for (int32_t i = 0; i < width; ++i)
        if (s[i] != key) d[i] = s[i];
    }
  }
}

template <BlitOp op, bool keyed>
void Blit24(uint8_t* dst, int32_t dp, const uint8_t* src, int32_t sp, int32_t width, int32_t height,
            const KernelExtra& x) {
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

template <BlitOp op, bool keyed>
void Blit8to24(uint8_t* dst, int32_t dp, const uint8_t* src, int32_t sp, int32_t width, int32_t height,
               const KernelExtra& x) {
  const PaletteEntry* pal = x.palette;
  const uint8_t* ma = MulTable + x.opacity * 256;
  const uint8_t* mna = MulTable + (255 - x.opacity) * 256;
  const uint8_t key = static_cast<uint8_t>(x.key);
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
      if constexpr (op == BlitOp::kChecker) return nullptr;
      else return keyed ? &Blit24<op, true> : &Blit24<op, false>;
    case KernelFormats::k8to24:
      if constexpr (op == BlitOp::kChecker) return nullptr;
      else return keyed ? &Blit8to24<op, true> : &Blit8to24<op, false>;
  }
  return nullptr;
}

// --- Masked blits ---

template <MaskBlitOp op>
inline uint8_t MaskWeight(uint8_t m, const uint8_t* ma) {
  if constexpr (op == MaskBlitOp::kAlphaOpacity) return ma[m];
  return m;
}

template <MaskBlitOp op>
void MaskBlit8(uint8_t* dst, int32_t dp, const uint8_t* src, int32_t sp, const uint8_t* mask, int32_t mp,
               int32_t width, int32_t height, const KernelExtra& x) {
  if constexpr (op != MaskBlitOp::kOnOff) return;  // alpha onto 8 bits draws nothing
  const uint8_t t = x.threshold;
  for (int32_t r = 0; r < height; ++r, dst += dp, src += sp, mask += mp)
    for (int32_t i = 0; i < width; ++i)
      if (mask[i] > t) dst[i] = src[i];
}

// Source channel k of pixel i: the pixel's own bytes (24 bits) or its palette entry's (8 bits).
template <bool paletted>
inline void SourcePixel(const uint8_t* s, int32_t i, const PaletteEntry* pal, uint8_t out[3]) {
  if constexpr (paletted) {
    const PaletteEntry& e = pal[s[i]];
    out[0] = e.blue, out[1] = e.green, out[2] = e.red;
  } else {
    out[0] = s[3 * i], out[1] = s[3 * i + 1], out[2] = s[3 * i + 2];
  }
}

template <MaskBlitOp op, bool paletted>
void MaskBlit24(uint8_t* dst, int32_t dp, const uint8_t* src, int32_t sp, const uint8_t* mask, int32_t mp,
                int32_t width, int32_t height, const KernelExtra& x) {
  const uint8_t* ma = MulTable + x.opacity * 256;
  const uint8_t t = x.threshold;
  for (int32_t r = 0; r < height; ++r, dst += dp, src += sp, mask += mp) {
    uint8_t* __restrict d = dst;
    for (int32_t i = 0; i < width; ++i) {
      uint8_t* p = d + 3 * i;
      uint8_t s[3];
      if constexpr (op == MaskBlitOp::kOnOff) {
        if (mask[i] <= t) continue;
        SourcePixel<paletted>(src, i, x.palette, s);
        p[0] = s[0], p[1] = s[1], p[2] = s[2];
      } else {
        const uint8_t e = MaskWeight<op>(mask[i], ma);
        if (e == 0) continue;
        SourcePixel<paletted>(src, i, x.palette, s);
        const uint8_t* me = MulTable + e * 256;
        const uint8_t* mne = MulTable + (255 - e) * 256;
        p[0] = static_cast<uint8_t>(me[s[0]] + mne[p[0]]);
        p[1] = static_cast<uint8_t>(me[s[1]] + mne[p[1]]);
        p[2] = static_cast<uint8_t>(me[s[2]] + mne[p[2]]);
      }
    }
  }
}

using MaskBlitFn = void (*)(uint8_t*, int32_t, const uint8_t*, int32_t, const uint8_t*, int32_t, int32_t, int32_t,
                            const KernelExtra&);

template <MaskBlitOp op>
MaskBlitFn MaskBlitPick(KernelFormats f) {
  switch (f) {
    case KernelFormats::k8: return &MaskBlit8<op>;
    case KernelFormats::k24: return &MaskBlit24<op, false>;
    case KernelFormats::k8to24: return &MaskBlit24<op, true>;
  }
  return nullptr;
}

// --- Dodge ---

template <DodgeOp op, bool paletted>
void Dodge24(uint8_t* dst, int32_t dp, const uint8_t* src, int32_t sp, const uint8_t* mask, int32_t mp,
             int32_t width, int32_t height, const KernelExtra& x) {
  constexpr bool masked = op == DodgeOp::kMask || op == DodgeOp::kMaskOpacity;
  const uint8_t* ma = MulTable + x.opacity * 256;
  const uint8_t* mna = MulTable + (255 - x.opacity) * 256;
  for (int32_t r = 0; r < height; ++r, dst += dp, src += sp) {
    uint8_t* __restrict d = dst;
    for (int32_t i = 0; i < width; ++i) {
      uint8_t* p = d + 3 * i;
      uint8_t s[3];
      const uint8_t* me = ma;
      const uint8_t* mne = mna;
      uint8_t e = 255;
      if constexpr (masked) {
        e = op == DodgeOp::kMaskOpacity ? ma[mask[i]] : mask[i];
        if (e == 0) continue;
        me = MulTable + e * 256;
        mne = MulTable + (255 - e) * 256;
      }
      SourcePixel<paletted>(src, i, x.palette, s);
      for (int k = 0; k < 3; ++k) {
        const uint8_t v = DodgeTable[s[k] * 256 + p[k]];
        if constexpr (op == DodgeOp::kPlain) {
          p[k] = v;
        } else if constexpr (masked) {
          p[k] = e == 255 ? v : static_cast<uint8_t>(me[v] + mne[p[k]]);
        } else {
          p[k] = static_cast<uint8_t>(me[v] + mne[p[k]]);
        }
      }
    }
    if constexpr (masked) mask += mp;
  }
}

using DodgeFn = MaskBlitFn;

template <DodgeOp op>
DodgeFn DodgePick(KernelFormats f) {
  switch (f) {
    case KernelFormats::k24: return &Dodge24<op, false>;
    case KernelFormats::k8to24: return &Dodge24<op, true>;
    default: return nullptr;
  }
}

}  // namespace

bool FillKernel(FillOp op, KernelFormats formats, uint8_t* dst, int32_t dstPitch, int32_t width, int32_t height,
                uint32_t colour, int32_t phase) {
  if (!dst || width <= 0 || height <= 0) return false;
  if (formats == KernelFormats::k8) {
    const uint8_t c = static_cast<uint8_t>(colour);
    switch (op) {
      case FillOp::kCopy:
        for (int32_t r = 0; r < height; ++r, dst += dstPitch) memset(dst, c, static_cast<size_t>(width));
        return true;
      case FillOp::kXor:
        for (int32_t r = 0; r < height; ++r, dst += dstPitch)
          for (int32_t i = 0; i < width; ++i) dst[i] ^= c;
        return true;
      case FillOp::kChecker:
        for (int32_t r = 0; r < height; ++r, dst += dstPitch)
          for (int32_t i = CheckerStart(phase, r); i < width; i += 2) dst[i] = c;
        return true;
      default: return false;
    }
  }
  if (formats != KernelFormats::k24) return false;
  switch (op) {
    case FillOp::kCopy: Fill24<FillOp::kCopy>(dst, dstPitch, width, height, colour); return true;
    case FillOp::kXor: Fill24<FillOp::kXor>(dst, dstPitch, width, height, colour); return true;
    case FillOp::kHalf: Fill24<FillOp::kHalf>(dst, dstPitch, width, height, colour); return true;
    case FillOp::kAdd: Fill24<FillOp::kAdd>(dst, dstPitch, width, height, colour); return true;
    case FillOp::kSubtract: Fill24<FillOp::kSubtract>(dst, dstPitch, width, height, colour); return true;
    case FillOp::kScreen: Fill24<FillOp::kScreen>(dst, dstPitch, width, height, colour); return true;
    case FillOp::kMultiply: Fill24<FillOp::kMultiply>(dst, dstPitch, width, height, colour); return true;
    default: return false;
  }
}

bool BlitKernel(BlitOp op, KernelFormats formats, uint8_t* dst, int32_t dstPitch, const uint8_t* src,
                int32_t srcPitch, int32_t width, int32_t height, const KernelExtra& extra) {
  if (!dst || !src || width <= 0 || height <= 0) return false;
  if (formats == KernelFormats::k8to24 && !extra.palette) return false;
  BlitFn fn = nullptr;
  switch (op) {
    case BlitOp::kNormal: fn = BlitPick<BlitOp::kNormal>(formats, extra.keyed); break;
    case BlitOp::kOpacity: fn = BlitPick<BlitOp::kOpacity>(formats, extra.keyed); break;
    case BlitOp::kChecker: fn = BlitPick<BlitOp::kChecker>(formats, extra.keyed); break;
    case BlitOp::kHalf: fn = BlitPick<BlitOp::kHalf>(formats, extra.keyed); break;
    case BlitOp::kAdd: fn = BlitPick<BlitOp::kAdd>(formats, extra.keyed); break;
    case BlitOp::kAddOpacity: fn = BlitPick<BlitOp::kAddOpacity>(formats, extra.keyed); break;
    case BlitOp::kSubtract: fn = BlitPick<BlitOp::kSubtract>(formats, extra.keyed); break;
    case BlitOp::kSubtractOpacity: fn = BlitPick<BlitOp::kSubtractOpacity>(formats, extra.keyed); break;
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
    case MaskBlitOp::kOnOff: fn = MaskBlitPick<MaskBlitOp::kOnOff>(formats); break;
    case MaskBlitOp::kAlpha: fn = MaskBlitPick<MaskBlitOp::kAlpha>(formats); break;
    case MaskBlitOp::kAlphaOpacity: fn = MaskBlitPick<MaskBlitOp::kAlphaOpacity>(formats); break;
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
    case DodgeOp::kPlain: fn = DodgePick<DodgeOp::kPlain>(formats); break;
    case DodgeOp::kOpacity: fn = DodgePick<DodgeOp::kOpacity>(formats); break;
    case DodgeOp::kMask: fn = DodgePick<DodgeOp::kMask>(formats); break;
    case DodgeOp::kMaskOpacity: fn = DodgePick<DodgeOp::kMaskOpacity>(formats); break;
  }
  if (!fn) return false;
  if (op == DodgeOp::kOpacity && extra.opacity == 0) return true;  // opacity 0 draws nothing
  fn(dst, dstPitch, src, srcPitch, mask, maskPitch, width, height, extra);
  return true;
}

}  // namespace zek
