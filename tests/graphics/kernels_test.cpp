// Blend tables and pixel kernels: table values, and every kernel variant against a slow per-pixel model
// of its formula on an odd width (801) with row padding and untouched guard bytes around the rectangle.
#include "graphics/pixel_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace zek {
namespace {

// Scales a product back to 0..255 and truncates: M(128, 200) = 25600 / 255 = 100. If either
// operand is 255, the other comes back exactly.
int M(int i, int j) {
  return i * j / 255;
}
// Moves j towards 255 by the share i of the distance left: S(128, 100) = 100 + 19840 / 255 = 100 +
// 77 = 177. i = 0 returns j and i = 255 returns 255.
int S(int i, int j) {
  return std::min(255, j + i * (255 - j) / 255);
}
// Brightens destination j by source i. The divisor 256 - i runs from 256 down to 1, so it cannot
// be zero. D(128, 100) = 25600 / 128 = 200, while D(255, 1) = 256 is capped at 255.
int D(int i, int j) {
  return j == 0 ? 0 : std::min(255, 256 * j / (256 - i));
}

TEST(BlendTables, ValuesAndTheNoOverflowRule) {
  for (int i = 0; i < 256; ++i)
    for (int j = 0; j < 256; ++j) {
      // Tables are indexed by first operand * 256 + second. The order matters for the dodge table,
      // whose first operand is the source and second the destination.
      ASSERT_EQ(MulTable[i * 256 + j], M(i, j));
      ASSERT_EQ(ScreenTable[i * 256 + j], S(i, j));
      ASSERT_EQ(DodgeTable[i * 256 + j], D(i, j));
    }
  EXPECT_EQ(MulTable[255 * 256 + 77], 77);
  EXPECT_EQ(MulTable[0 * 256 + 77], 0);
  EXPECT_EQ(MulTable[128 * 256 + 255], 128);
  EXPECT_EQ(ScreenTable[0 * 256 + 9], 9);
  EXPECT_EQ(ScreenTable[255 * 256 + 9], 255);
  EXPECT_EQ(DodgeTable[7 * 256 + 0], 0);
  EXPECT_EQ(DodgeTable[0 * 256 + 9], 9);
  EXPECT_EQ(DodgeTable[255 * 256 + 1], 255);
  EXPECT_EQ(DodgeTable[128 * 256 + 100], 200);
  // The blends add two reads without saturating: the sum never passes 255.
  for (int a = 0; a < 256; ++a)
    for (int x = 0; x < 256; ++x) {
      // The second read uses 255, the largest value a destination can add. For a = 100 and x = 255
      // the sum is 100 + 155 = 255, so a plain byte addition cannot wrap.
      const int top = MulTable[a * 256 + x] + MulTable[(255 - a) * 256 + 255];
      ASSERT_LE(top, 255) << a << " " << x;
    }
}

// --- The reference model ---

enum class Family { kFill, kBlit, kMaskBlit, kDodge, kMaskColor };

// One kernel variant with its settings. `op` has a meaning only together with `family`, since the
// operation enums share the same integers. The defaults serve families that take neither key nor
// opacity.
struct Case {
  Family family;
  int op;  // the family's operation enum as an int
  KernelFormats formats;
  bool keyed = false;
  uint8_t opacity = 255;
  std::string Name() const {
    return "family " + std::to_string(static_cast<int>(family)) + " op " + std::to_string(op) + " formats " +
           std::to_string(static_cast<int>(formats)) + (keyed ? " keyed" : "") + " a " +
           std::to_string(opacity);
  }
};

// A surface with a rectangle inside it: every byte outside the rectangle must stay as it was.
constexpr int kSurfW = 809, kSurfH = 6;
// The rectangle leaves guard pixels on each side: 5 columns to the left, 3 to the right (809 -
// 806), and one row above and below. With these numbers its first pixel has X + Y = 6, an even
// sum, so a checker starts with a skipped pixel.
constexpr int kX0 = 5, kY0 = 1, kW = 801, kH = 4;

// Buffers for one case. `dst` is a whole surface with the rectangle inside it, while `src` and
// `mask` cover the rectangle alone and start at its first pixel. `dp`, `sp` and `mp` are the row
// pitches in bytes of the three.
struct Planes {
  int dstBpp, srcBpp;
  int dp, sp, mp;
  std::vector<uint8_t> dst, src, mask;
  PaletteEntry pal[256];
  uint32_t key = 0;
};

Planes MakePlanes(KernelFormats f, bool keyed, uint32_t seed) {
  std::mt19937 rng(seed);
  Planes p;
  p.dstBpp = f == KernelFormats::k8 ? 1 : 3;
  // Paletted to 24-bit has 1-byte source pixels and 3-byte destination pixels, so the two sizes
  // have to be chosen separately.
  p.srcBpp = f == KernelFormats::k24 ? 3 : 1;
  // Rounds the row up to 4 bytes and adds 8: 809 becomes 820 for 8-bit pixels, and 2427 becomes
  // 2436 for 24-bit ones. Source and mask get other pitches (806 or 2408, and 804), so a kernel
  // that mixes them up reads the wrong rows.
  p.dp = ((kSurfW * p.dstBpp + 3) & ~3) + 8;  // padding past the row, as a surface has
  p.sp = kW * p.srcBpp + 5;
  p.mp = kW + 3;
  p.dst.resize(static_cast<size_t>(p.dp) * kSurfH);
  p.src.resize(static_cast<size_t>(p.sp) * kH);
  p.mask.resize(static_cast<size_t>(p.mp) * kH);
  for (auto& b : p.dst) b = static_cast<uint8_t>(rng());
  for (auto& b : p.src) b = static_cast<uint8_t>(rng());
  for (auto& b : p.mask) {
    // A quarter of the mask is forced to 0 and a quarter to 255, the values where the kernels may
    // skip or copy outright. The rest is random.
    const uint32_t r = rng() % 4;
    b = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(rng());
  }
  for (auto& e : p.pal)
    e = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 0};
  // Make a quarter of the source pixels equal the key.
  if (p.srcBpp == 1) {
    // An 8-bit key is compared by its low byte alone. The upper bytes are set to something other
    // than zero so that a comparison of the whole word would miss each key pixel.
    p.key = 0x123400 | 0x5A;
    // The step of 4 runs on through the padding. As the pitch is 806, the key columns shift from
    // row to row: row 0 begins at column 0 and row 1 at column 2.
    for (size_t i = 0; i < p.src.size(); i += 4) p.src[i] = 0x5A;
  } else {
    p.key = 0x00C0FFEE;  // red C0, green FF, blue EE: bytes EE FF C0
    // Here the key sits in columns 0, 4, 8 and so on of each row, up to the last column, 800, so
    // the end of a row is tested with a key as well.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; x += 4) {
        uint8_t* s = p.src.data() + static_cast<size_t>(y) * p.sp + 3 * x;
        s[0] = 0xEE, s[1] = 0xFF, s[2] = 0xC0;
      }
  }
  (void)keyed;
  return p;
}

// The source colour channel k of source pixel x in row y.
int SrcChannel(const Planes& p, KernelFormats f, int x, int y, int k) {
  const uint8_t* s = p.src.data() + static_cast<size_t>(y) * p.sp;
  if (f == KernelFormats::k8to24) {
    // Channel 0 is blue and 2 is red, the same order as the destination bytes. The 8-bit format
    // further down has one channel and ignores `k`.
    const PaletteEntry& e = p.pal[s[x]];
    return k == 0 ? e.blue : k == 1 ? e.green : e.red;
  }
  if (f == KernelFormats::k8) return s[x];
  return s[3 * x + k];
}

// The key's low byte is compared with the first byte of a 24-bit pixel, which is blue. This is the
// reverse of BitmapRectCopyKey, whose colour references hold red in the low byte.
bool SrcIsKey(const Planes& p, KernelFormats f, int x, int y) {
  const uint8_t* s = p.src.data() + static_cast<size_t>(y) * p.sp;
  if (p.srcBpp == 1) return s[x] == (p.key & 0xFF);
  return s[3 * x] == (p.key & 0xFF) && s[3 * x + 1] == ((p.key >> 8) & 0xFF) &&
         s[3 * x + 2] == ((p.key >> 16) & 0xFF);
}

// Applies the case to `dst` pixel by pixel; false when the case does not exist.
bool Reference(const Case& c, const Planes& p, std::vector<uint8_t>& dst, uint32_t colour) {
  const bool to8 = c.formats == KernelFormats::k8;
  const int a = c.opacity;
  // Existence, by family.
  switch (c.family) {
    case Family::kFill: {
      const auto op = static_cast<FillOp>(c.op);
      // The existence checks return before any byte of `dst` is written. The caller relies on
      // this, because for a missing variant it expects an untouched surface.
      if (to8 && op != FillOp::kCopy && op != FillOp::kXor && op != FillOp::kChecker) return false;
      if (!to8 && op == FillOp::kChecker) return false;
      // A fill has no source, so the paletted-source format does not exist for it.
      if (c.formats == KernelFormats::k8to24) return false;
      break;
    }
    case Family::kBlit: {
      const auto op = static_cast<BlitOp>(c.op);
      if (to8 && op != BlitOp::kNormal && op != BlitOp::kChecker) return false;
      if (!to8 && op == BlitOp::kChecker) return false;
      break;
    }
    case Family::kDodge:
      if (to8) return false;
      // Opacity 0 is a valid variant that draws nothing, so it reports true. The formula agrees:
      // M(0, v) + M(255, d) = d.
      if (static_cast<DodgeOp>(c.op) == DodgeOp::kOpacity && a == 0) return true;
      break;
    default:
      break;
  }
  const int ch = to8 ? 1 : 3;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const int X = kX0 + x, Y = kY0 + y;
      uint8_t* d = dst.data() + static_cast<size_t>(Y) * p.dp + static_cast<size_t>(X) * p.dstBpp;
      const int m = p.mask[static_cast<size_t>(y) * p.mp + x];
      // The checker follows surface coordinates, not positions in the rectangle, so neighbouring
      // rectangles join into one pattern. The kernels get the same information as a phase, X + Y
      // of the first pixel.
      const bool checkerOn = ((X + Y) & 1) == 1;
      switch (c.family) {
        case Family::kFill: {
          const auto op = static_cast<FillOp>(c.op);
          if (op == FillOp::kChecker && !checkerOn) break;
          for (int k = 0; k < ch; ++k) {
            // Colour bytes are taken from the low end, first for blue: 0x00F0207F gives 7F, 20,
            // F0.
            const int cv = (colour >> (8 * k)) & 0xFF, dv = d[k];
            int v = dv;
            switch (op) {
              case FillOp::kCopy:
              case FillOp::kChecker:
                v = cv;
                break;
              case FillOp::kXor:
                v = dv ^ cv;
                break;
              case FillOp::kHalf:
                // Each half is truncated before the addition, so 255 and 255 give 127 + 127 = 254.
                // Averaging the sum would give 255 and not match.
                v = dv / 2 + cv / 2;
                break;
              case FillOp::kAdd:
                v = std::min(255, dv + cv);
                break;
              case FillOp::kSubtract:
                v = std::max(0, dv - cv);
                break;
              case FillOp::kScreen:
                v = S(cv, dv);
                break;
              case FillOp::kMultiply:
                v = M(cv, dv);
                break;
            }
            d[k] = static_cast<uint8_t>(v);
          }
          break;
        }
        case Family::kBlit: {
          const auto op = static_cast<BlitOp>(c.op);
          if (op == BlitOp::kChecker && !checkerOn) break;
          // The key decides for the whole pixel, before any channel is written. The comparison
          // uses the raw source, so a paletted pixel is matched by index and not by colour.
          if (c.keyed && SrcIsKey(p, c.formats, x, y)) break;
          for (int k = 0; k < ch; ++k) {
            const int s = SrcChannel(p, c.formats, x, y, k), dv = d[k];
            int v = dv;
            switch (op) {
              case BlitOp::kNormal:
              case BlitOp::kChecker:
                v = s;
                break;
              case BlitOp::kOpacity:
                // Two truncated table reads are added, as the kernels do. With a = 100, source 200
                // and destination 100 this is 78 + 60 = 138, while one division of the summed
                // products would give 139.
                v = M(a, s) + M(255 - a, dv);
                break;
              case BlitOp::kHalf:
                v = dv / 2 + s / 2;
                break;
              case BlitOp::kAdd:
                v = std::min(255, dv + s);
                break;
              case BlitOp::kAddOpacity:
                // Opacity scales the source first and the sum is capped afterwards. Subtraction
                // below works the same way, with 0 as its limit.
                v = std::min(255, dv + M(a, s));
                break;
              case BlitOp::kSubtract:
                v = std::max(0, dv - s);
                break;
              case BlitOp::kSubtractOpacity:
                v = std::max(0, dv - M(a, s));
                break;
            }
            d[k] = static_cast<uint8_t>(v);
          }
          break;
        }
        case Family::kMaskBlit: {
          const auto op = static_cast<MaskBlitOp>(c.op);
          if (op == MaskBlitOp::kOnOff) {
            // The switch point matches the threshold of 127 that RunKernel passes: 127 is off, 128
            // is on. This operation also works on 8-bit pixels, as it copies and does not blend.
            if (m > 127)
              for (int k = 0; k < ch; ++k) d[k] = static_cast<uint8_t>(SrcChannel(p, c.formats, x, y, k));
            break;
          }
          if (to8) break;  // alpha onto 8 bits draws nothing
          // Opacity and mask combine into one weight, truncated: a = 200 with m = 255 gives 200,
          // but a = 1 with m = 254 gives 0, and the pixel stays as it is.
          const int e = op == MaskBlitOp::kAlphaOpacity ? M(a, m) : m;
          if (e == 0) break;
          for (int k = 0; k < 3; ++k)
            d[k] = static_cast<uint8_t>(M(e, SrcChannel(p, c.formats, x, y, k)) + M(255 - e, d[k]));
          break;
        }
        case Family::kDodge: {
          const auto op = static_cast<DodgeOp>(c.op);
          for (int k = 0; k < 3; ++k) {
            const int dv = d[k], v = D(SrcChannel(p, c.formats, x, y, k), dv);
            int out = dv;
            if (op == DodgeOp::kPlain)
              out = v;
            else if (op == DodgeOp::kOpacity)
              out = M(a, v) + M(255 - a, dv);
            else {
              const int e = op == DodgeOp::kMaskOpacity ? M(a, m) : m;
              // The weight picks between the old value and the dodged one. Its ends are exact: 0
              // keeps the destination and 255 takes the dodged value. In between the two truncated
              // reads are added as in the other blends.
              out = e == 0 ? dv : e == 255 ? v : M(e, v) + M(255 - e, dv);
            }
            d[k] = static_cast<uint8_t>(out);
          }
          break;
        }
        case Family::kMaskColor:
          if (m == 0) break;
          for (int k = 0; k < 3; ++k)
            d[k] = static_cast<uint8_t>(M(m, (colour >> (8 * k)) & 0xFF) + M(255 - m, d[k]));
          break;
      }
    }
  }
  return true;
}

bool RunKernel(const Case& c, Planes& p, std::vector<uint8_t>& dst, uint32_t colour) {
  // Points at the rectangle's first pixel, not at the surface. For 8-bit pixels that is 1 * 820 +
  // 5 = 825 bytes in. Source and mask pointers need no offset.
  uint8_t* d = dst.data() + static_cast<size_t>(kY0) * p.dp + static_cast<size_t>(kX0) * p.dstBpp;
  KernelExtra x;
  x.palette = p.pal;
  x.keyed = c.keyed;
  x.key = p.key;
  // Has to equal X + Y of the first pixel as the model computes it. If it were off by one, the
  // checker would draw exactly the other half of the pixels.
  x.phase = kX0 + kY0;
  x.opacity = c.opacity;
  x.threshold = 127;
  switch (c.family) {
    case Family::kFill:
      return FillKernel(static_cast<FillOp>(c.op), c.formats, d, p.dp, kW, kH, colour, kX0 + kY0);
    case Family::kBlit:
      return BlitKernel(static_cast<BlitOp>(c.op), c.formats, d, p.dp, p.src.data(), p.sp, kW, kH, x);
    case Family::kMaskBlit:
      return MaskBlitKernel(static_cast<MaskBlitOp>(c.op), c.formats, d, p.dp, p.src.data(), p.sp,
                            p.mask.data(), p.mp, kW, kH, x);
    case Family::kDodge:
      return DodgeKernel(static_cast<DodgeOp>(c.op), c.formats, d, p.dp, p.src.data(), p.sp, p.mask.data(),
                         p.mp, kW, kH, x);
    case Family::kMaskColor:
      // This kernel reports no result and has a single variant, so it counts as existing.
      MaskColorKernel(d, p.dp, p.mask.data(), p.mp, colour, kW, kH);
      return true;
  }
  return false;
}

// Lists variants that do not exist too, so the refusals are tested along with the drawing.
std::vector<Case> AllCases() {
  std::vector<Case> cases;
  const KernelFormats all[] = {KernelFormats::k8, KernelFormats::k24, KernelFormats::k8to24};
  for (KernelFormats f : all) {
    // Counts from 0 to the last operation and so relies on kMultiply being the highest value of
    // its enum. An operation added after it is tested only once this bound is moved. The loops
    // below depend on their enums in the same way.
    for (int op = 0; op <= static_cast<int>(FillOp::kMultiply); ++op) cases.push_back({Family::kFill, op, f});
    for (int op = 0; op <= static_cast<int>(BlitOp::kSubtractOpacity); ++op)
      for (bool keyed : {false, true})
        for (uint8_t a : {uint8_t{1}, uint8_t{100}, uint8_t{254}})
          cases.push_back({Family::kBlit, op, f, keyed, a});
    for (int op = 0; op <= static_cast<int>(MaskBlitOp::kAlphaOpacity); ++op)
      for (uint8_t a : {uint8_t{1}, uint8_t{200}}) cases.push_back({Family::kMaskBlit, op, f, false, a});
    // Opacity 0 and 255 are included for dodge because the model has a separate path for 0, and
    // 255 must equal the plain dodge.
    for (int op = 0; op <= static_cast<int>(DodgeOp::kMaskOpacity); ++op)
      for (uint8_t a : {uint8_t{0}, uint8_t{90}, uint8_t{255}})
        cases.push_back({Family::kDodge, op, f, false, a});
  }
  cases.push_back({Family::kMaskColor, 0, KernelFormats::k24});
  return cases;
}

TEST(PixelKernels, EveryVariantMatchesThePerPixelModel) {
  uint32_t seed = 1;
  for (const Case& c : AllCases()) {
    SCOPED_TRACE(c.Name());
    Planes p = MakePlanes(c.formats, c.keyed, seed++);
    const uint32_t colour = 0x00F0207F;
    // Model and kernel start from two copies of the same surface, and `p.dst` stays as the record
    // of how it looked before.
    std::vector<uint8_t> want = p.dst, got = p.dst;
    const bool exists = Reference(c, p, want, colour);
    EXPECT_EQ(RunKernel(c, p, got, colour), exists);
    if (!exists) {
      EXPECT_EQ(got, p.dst) << "a missing variant drew";
      continue;
    }
    // Compares whole surfaces, guard bytes and padding included, and reports just the first
    // difference. The message is built only when the assertion fails, so `diff.first` is not
    // dereferenced at the end of the buffer.
    const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
    ASSERT_TRUE(diff.first == got.end()) << "first difference at byte " << (diff.first - got.begin())
                                         << ": got " << int(*diff.first) << ", want " << int(*diff.second);
  }
}

TEST(PixelKernels, DodgeIsExactForEveryPair) {
  // One row of 65536 pixels: pixel p dodges destination p & 255 with source p >> 8 in every channel.
  std::vector<uint8_t> src(3 * 65536), dst(3 * 65536);
  // All 256 x 256 pairs fit in one row. Pixel 0x8064, for example, has source 128 and destination
  // 100 and must become 200.
  for (int p = 0; p < 65536; ++p)
    for (int k = 0; k < 3; ++k)
      src[3 * p + k] = static_cast<uint8_t>(p >> 8), dst[3 * p + k] = static_cast<uint8_t>(p);
  ASSERT_TRUE(DodgeKernel(DodgeOp::kPlain, KernelFormats::k24, dst.data(), 3 * 65536, src.data(), 3 * 65536,
                          nullptr, 0, 65536, 1, {}));
  for (int p = 0; p < 65536; ++p)
    for (int k = 0; k < 3; ++k)
      ASSERT_EQ(dst[3 * p + k], D(p >> 8, p & 255)) << "s " << (p >> 8) << " d " << (p & 255);
}

// --- Worked examples ---

TEST(PixelKernels, SaturationHalfAndKeyByteOrder) {
  uint8_t px[3] = {32, 32, 32};
  // 32 + 240 = 272 is capped at 255, and in the subtraction below 32 - 240 stops at 0 instead of
  // wrapping to 48.
  FillKernel(FillOp::kAdd, KernelFormats::k24, px, 4, 1, 1, 0xF0F0F0);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[2], 255);
  uint8_t py[3] = {32, 32, 32};
  FillKernel(FillOp::kSubtract, KernelFormats::k24, py, 4, 1, 1, 0xF0F0F0);
  EXPECT_EQ(py[1], 0);
  uint8_t h[3] = {255, 255, 255};
  const uint8_t white[3] = {255, 255, 255};
  BlitKernel(BlitOp::kHalf, KernelFormats::k24, h, 4, white, 4, 1, 1, {});
  EXPECT_EQ(h[0], 254);
  EXPECT_EQ(h[2], 254);

  // Key red 255, green 0, blue 255: skips bytes 255, 0, 255 and copies 254, 0, 255.
  const uint8_t src[6] = {255, 0, 255, 254, 0, 255};
  uint8_t dst[6] = {1, 1, 1, 1, 1, 1};
  KernelExtra x;
  x.keyed = true;
  // The second source pixel differs from the key by one in its first byte alone, so a comparison
  // that ignored that byte would wrongly skip it.
  x.key = 0xFF00FF;
  BlitKernel(BlitOp::kNormal, KernelFormats::k24, dst, 8, src, 8, 2, 1, x);
  EXPECT_EQ((std::vector<uint8_t>(dst, dst + 6)), (std::vector<uint8_t>{1, 1, 1, 254, 0, 255}));
}

TEST(PixelKernels, CheckerWritesOnlyOddSurfacePixels) {
  uint8_t px = 0;
  // A phase of 2 + 4 = 6 is even, so the single pixel is skipped. With 2 + 3 = 5 it is written.
  FillKernel(FillOp::kChecker, KernelFormats::k8, &px, 4, 1, 1, 9, 2 + 4);
  EXPECT_EQ(px, 0);
  FillKernel(FillOp::kChecker, KernelFormats::k8, &px, 4, 1, 1, 9, 2 + 3);
  EXPECT_EQ(px, 9);
  // A 4 × 2 rectangle at (1, 0): row 0 writes x = 1 and 3, row 1 x = 2 and 4.
  uint8_t surf[2][8] = {};
  const uint8_t s[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  KernelExtra x;
  // The rectangle starts at x = 1, y = 0, so its phase is 1. Row 1 starts on an even sum and
  // begins with a skipped pixel, which is why source values 6 and 8 arrive there while row 0
  // receives 1 and 3.
  x.phase = 1;
  BlitKernel(BlitOp::kChecker, KernelFormats::k8, &surf[0][1], 8, s, 4, 4, 2, x);
  EXPECT_EQ((std::vector<uint8_t>(surf[0], surf[0] + 6)), (std::vector<uint8_t>{0, 1, 0, 3, 0, 0}));
  EXPECT_EQ((std::vector<uint8_t>(surf[1], surf[1] + 6)), (std::vector<uint8_t>{0, 0, 6, 0, 8, 0}));
}

TEST(PixelKernels, MaskThresholdAndAlphaOnEightBits) {
  const uint8_t src[2] = {7, 8};
  const uint8_t mask[2] = {127, 128};
  uint8_t dst[2] = {0, 0};
  KernelExtra x;
  // The threshold is left at the default of KernelExtra, which must separate 127 (off) from 128
  // (on).
  MaskBlitKernel(MaskBlitOp::kOnOff, KernelFormats::k8, dst, 4, src, 4, mask, 4, 2, 1, x);
  EXPECT_EQ(dst[0], 0);
  EXPECT_EQ(dst[1], 8);
  uint8_t d8[2] = {3, 3};
  const uint8_t full[2] = {255, 255};
  // Even a full mask leaves 8-bit pixels alone under alpha, so both 3s stay.
  MaskBlitKernel(MaskBlitOp::kAlpha, KernelFormats::k8, d8, 4, src, 4, full, 4, 2, 1, x);
  EXPECT_EQ(d8[0], 3);
  EXPECT_EQ(d8[1], 3);
  // At m = 255 the alpha formula gives the source exactly.
  uint8_t d24[3] = {9, 9, 9};
  const uint8_t s24[3] = {200, 100, 50};
  MaskBlitKernel(MaskBlitOp::kAlpha, KernelFormats::k24, d24, 4, s24, 4, full, 4, 1, 1, x);
  EXPECT_EQ((std::vector<uint8_t>(d24, d24 + 3)), (std::vector<uint8_t>{200, 100, 50}));
}

// The vector loops split each row by the destination's alignment: every start offset in a 32-byte
// window and widths around the vector sizes, with the key at the first and last pixel, against a
// per-pixel model. Bytes around the rectangle must stay as they were.
TEST(PixelKernels, RowEdgesAtEveryAlignment) {
  // Describes one fill or blit for the alignment test. `blit` selects which of `fill` and `op` is
  // used, and the other one is a filler value.
  struct EdgeCase {
    const char* name;
    FillOp fill;  // used when blit is false
    bool blit;
    BlitOp op;
    KernelFormats formats;
    bool keyed;
  };
  const EdgeCase cases[] = {
      {"xor fill", FillOp::kXor, false, BlitOp::kNormal, KernelFormats::k8, false},
      {"checker fill", FillOp::kChecker, false, BlitOp::kNormal, KernelFormats::k8, false},
      {"8-bit keyed", FillOp::kCopy, true, BlitOp::kNormal, KernelFormats::k8, true},
      {"8-bit checker", FillOp::kCopy, true, BlitOp::kChecker, KernelFormats::k8, false},
      {"8-bit checker keyed", FillOp::kCopy, true, BlitOp::kChecker, KernelFormats::k8, true},
      {"paletted add", FillOp::kCopy, true, BlitOp::kAdd, KernelFormats::k8to24, false},
      {"paletted opacity", FillOp::kCopy, true, BlitOp::kOpacity, KernelFormats::k8to24, false},
      {"paletted subtract opacity", FillOp::kCopy, true, BlitOp::kSubtractOpacity, KernelFormats::k8to24,
       false},
  };
  // Widths lie just below, at and just above 16, 32, 64 and 256, so rows occur with no full
  // vector, with exact multiples and with a remainder of one pixel.
  const int widths[] = {1, 2, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 97, 255, 256, 257, 300};
  constexpr int kRows = 2, kPad = 40;
  constexpr uint8_t kKey = 0x5A, kColour = 0xA7, kOpacity = 77;
  std::mt19937 rng(7);
  PaletteEntry pal[256];
  for (auto& e : pal)
    e = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 0};
  for (const EdgeCase& c : cases) {
    const int bpp = c.formats == KernelFormats::k8 ? 1 : 3;
    for (int w : widths) {
      for (int off = 0; off < 32; ++off) {
        SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(w) + " offset " + std::to_string(off));
        // A surface at a 64-byte boundary; the rectangle starts `off` bytes (3-byte pixels: off pixels) in.
        const int pitch = (kPad + off + w) * bpp + kPad;
        std::vector<uint8_t> store(static_cast<size_t>(pitch) * kRows + 128);
        // Moves forward to the next multiple of 64. The outer remainder turns a step of 64 into 0
        // when the address is aligned already. At most 63 bytes are skipped, which the 128 spare
        // bytes cover.
        uint8_t* base = store.data() + (64 - reinterpret_cast<uintptr_t>(store.data()) % 64) % 64;
        for (int k = 0; k < pitch * kRows; ++k) base[k] = static_cast<uint8_t>(rng());
        std::vector<uint8_t> src(static_cast<size_t>(w) * kRows);
        for (auto& b : src) b = rng() % 3 == 0 ? kKey : static_cast<uint8_t>(rng());
        // Forces the key onto both ends of each row, where the handling of single pixels meets the
        // vector loop. At width 1 both writes hit the same pixel.
        for (int y = 0; y < kRows; ++y) src[y * w] = src[y * w + w - 1] = kKey;
        std::vector<uint8_t> want(base, base + pitch * kRows);
        // For 3-byte pixels the byte offset is 3 * off. As 3 and 32 share no factor, the 32
        // offsets still reach each alignment within a 32-byte window.
        const int x0 = off;  // in pixels from the row start: the surface x
        for (int y = 0; y < kRows; ++y)
          for (int x = 0; x < w; ++x) {
            uint8_t* d = want.data() + y * pitch + (x0 + x) * bpp;
            const uint8_t sv = src[y * w + x];
            // The rectangle begins in row 0 of this surface, so the phase passed to the kernels
            // below is x0 alone.
            const bool on = ((x0 + x + y) & 1) == 1;
            if (!c.blit) {
              if (c.fill == FillOp::kXor)
                d[0] ^= kColour;
              else if (on)
                d[0] = kColour;
              continue;
            }
            if (c.op == BlitOp::kChecker && !on) continue;
            // The key is an index, so it is compared before the palette lookup.
            if (c.keyed && sv == kKey) continue;
            if (bpp == 1) {
              d[0] = sv;
              continue;
            }
            const int ch[3] = {pal[sv].blue, pal[sv].green, pal[sv].red};
            for (int k = 0; k < 3; ++k) {
              const int dv = d[k];
              int v = ch[k];
              if (c.op == BlitOp::kAdd) v = std::min(255, dv + ch[k]);
              // Source weight 77 and destination weight 178 add up to 255, with each product
              // truncated on its own as in the larger model.
              if (c.op == BlitOp::kOpacity) v = M(kOpacity, ch[k]) + M(255 - kOpacity, dv);
              if (c.op == BlitOp::kSubtractOpacity) v = std::max(0, dv - M(kOpacity, ch[k]));
              d[k] = static_cast<uint8_t>(v);
            }
          }
        uint8_t* at = base + x0 * bpp;
        if (!c.blit) {
          ASSERT_TRUE(FillKernel(c.fill, c.formats, at, pitch, w, kRows, kColour, x0));
        } else {
          KernelExtra x;
          x.palette = pal;
          x.keyed = c.keyed;
          x.key = kKey;
          x.phase = x0;
          x.opacity = kOpacity;
          ASSERT_TRUE(BlitKernel(c.op, c.formats, at, pitch, src.data(), w, w, kRows, x));
        }
        // Takes the whole surface back, not just the rectangle, so that the comparison also covers
        // the surrounding bytes.
        const std::vector<uint8_t> got(base, base + pitch * kRows);
        const auto diff = std::mismatch(got.begin(), got.end(), want.begin());
        ASSERT_TRUE(diff.first == got.end()) << "first difference at byte " << (diff.first - got.begin());
      }
    }
  }
}

}  // namespace
}  // namespace zek
