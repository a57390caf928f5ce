// The faster paths against their references, byte for byte: the renderers' run kernels (transparent runs
// skipped, opaque runs copied, mixed blocks blended 16 or 32 pixels at a time, a row's last pixels as its
// last 16) and saturating fills against the plain pixel kernels, the computed colour dodge against its
// table, whole-block copies and fills against row-by-row ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "graphics/disp_kernels.h"
#include "graphics/kernel_simd.h"
#include "graphics/pixel_kernels.h"

namespace {

using namespace zek;

// Mask rows made of runs: transparent, opaque and mixed stretches of random lengths.
std::vector<uint8_t> RunMask(std::mt19937& rng, int w, int h, int pitch) {
  std::vector<uint8_t> m(static_cast<size_t>(pitch) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w;) {
      const int kind = static_cast<int>(rng() % 3), len = 1 + static_cast<int>(rng() % 40);
      for (int k = 0; k < len && x < w; ++k, ++x)
        m[static_cast<size_t>(y) * pitch + x] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(rng());
    }
  return m;
}

void RunKernelsCheck() {
  BlendTablesInit();
  std::mt19937 rng(11);
  PaletteEntry pal[256];
  for (auto& e : pal)
    e = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 0};
  for (int w : {1, 7, 8, 15, 16, 17, 31, 33, 64, 70, 129, 220, 280}) {
    const int h = 5, dp = w * 3 + 5, sp24 = w * 3 + 2, sp8 = w + 3, mp = w + 1;
    const std::vector<uint8_t> mask = RunMask(rng, w, h, mp);
    std::vector<uint8_t> src24(static_cast<size_t>(sp24) * h), src8(static_cast<size_t>(sp8) * h),
        base(static_cast<size_t>(dp) * h);
    for (auto* v : {&src24, &src8, &base})
      for (auto& b : *v) b = static_cast<uint8_t>(rng());
    // 0-1: picture through a mask (24- and 8-bit sources); 2-4: colour through a mask (any colour, and
    // black and white, which take one product); 5-6: saturating add and subtract of a colour.
    for (int which = 0; which < 7; ++which) {
      std::vector<uint8_t> want = base, got = base;
      disp::KArgs a;
      a.dst = got.data(), a.dstPitch = dp, a.mask = mask.data(), a.maskPitch = mp, a.width = w, a.height = h;
      KernelExtra x;
      x.palette = pal;
      if (which >= 5) {
        a.op = which == 5 ? disp::KOp::FillAdd : disp::KOp::FillSub;
        a.colour = 0x40C00F;
        ASSERT_TRUE(FillKernel(which == 5 ? FillOp::kAdd : FillOp::kSubtract, KernelFormats::k24, want.data(),
                               dp, w, h, a.colour, 0));
      } else if (which >= 2) {
        static constexpr uint32_t kColours[] = {0x80C01F, 0x000000, 0xFFFFFF};
        a.op = disp::KOp::MaskColor;
        a.colour = kColours[which - 2];
        MaskColorKernel(want.data(), dp, mask.data(), mp, a.colour, w, h);
      } else {
        const bool paletted = which == 1;
        a.op = disp::KOp::MaskAlpha;
        a.srcDepth = paletted ? 8 : 24;
        a.src = paletted ? src8.data() : src24.data();
        a.srcPitch = paletted ? sp8 : sp24;
        a.palette = pal;
        MaskBlitKernel(MaskBlitOp::kAlpha, paletted ? KernelFormats::k8to24 : KernelFormats::k24, want.data(),
                       dp, a.src, a.srcPitch, mask.data(), mp, w, h, x);
      }
      disp::KernelRun(a);
      ASSERT_EQ(got, want) << "width " << w << " kernel " << which;
    }
  }
}

TEST(DispRunKernels, MatchThePlainKernels) {
  RunKernelsCheck();
}

// The loops the processor runs without AVX2 (where it has AVX2 the test above runs the AVX2 ones).
TEST(DispRunKernels, WithoutAvx2MatchThePlainKernels) {
  kernelAvx2Allowed = false;
  RunKernelsCheck();
  kernelAvx2Allowed = true;
}

TEST(KernelFastPaths, ComputedDodgeIsTheTable) {
  DodgeTableInit();
  // Every (source, destination) pair once: row s holds source byte s, column d destination byte d.
  std::vector<uint8_t> src(256 * 256 * 3), dst(256 * 256 * 3);
  for (int sv = 0; sv < 256; ++sv)
    for (int dv = 0; dv < 256; ++dv)
      for (int c = 0; c < 3; ++c) {
        src[(sv * 256 + dv) * 3 + c] = static_cast<uint8_t>(sv);
        dst[(sv * 256 + dv) * 3 + c] = static_cast<uint8_t>(dv);
      }
  ASSERT_TRUE(DodgeKernel(DodgeOp::kPlain, KernelFormats::k24, dst.data(), 256 * 3, src.data(), 256 * 3,
                          nullptr, 0, 256, 256, KernelExtra{}));
  for (int sv = 0; sv < 256; ++sv)
    for (int dv = 0; dv < 256; ++dv)
      ASSERT_EQ(dst[(sv * 256 + dv) * 3], DodgeTable[sv * 256 + dv]) << sv << " " << dv;
}

TEST(KernelFastPaths, WholeBlockCopiesMatchRowCopies) {
  std::mt19937 rng(3);
  const int w = 37, h = 9;
  for (int bpp : {1, 3}) {
    const int row = w * bpp;
    std::vector<uint8_t> src(static_cast<size_t>(row) * h), packed(src.size()),
        padded(static_cast<size_t>(row + 4) * h);
    for (auto& b : src) b = static_cast<uint8_t>(rng());
    const KernelFormats f = bpp == 1 ? KernelFormats::k8 : KernelFormats::k24;
    ASSERT_TRUE(BlitKernel(BlitOp::kNormal, f, packed.data(), row, src.data(), row, w, h, KernelExtra{}));
    ASSERT_TRUE(BlitKernel(BlitOp::kNormal, f, padded.data(), row + 4, src.data(), row, w, h, KernelExtra{}));
    for (int y = 0; y < h; ++y)
      ASSERT_TRUE(std::equal(packed.begin() + y * row, packed.begin() + (y + 1) * row,
                             padded.begin() + y * (row + 4)));
    EXPECT_EQ(packed, src);
  }
  std::vector<uint8_t> fill(40 * 3, 9);
  ASSERT_TRUE(FillKernel(FillOp::kCopy, KernelFormats::k8, fill.data(), 40, 40, 2, 0x1234AB));
  EXPECT_EQ(std::count(fill.begin(), fill.begin() + 80, 0xAB), 80);
  EXPECT_EQ(std::count(fill.begin() + 80, fill.end(), 9), 40);  // the third row is not part of it
}

}  // namespace
