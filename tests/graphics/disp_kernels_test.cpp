// The renderers' run kernels (transparent runs skipped, opaque runs copied, mixed blocks blended 16
// pixels at a time) against the plain pixel kernels they stand for, byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/disp_kernels.h"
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

TEST(DispRunKernels, MatchThePlainKernels) {
  BlendTablesInit();
  std::mt19937 rng(11);
  PaletteEntry pal[256];
  for (auto& e : pal)
    e = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 0};
  for (int w : {1, 7, 8, 15, 16, 17, 31, 33, 64, 70, 129}) {
    const int h = 5, dp = w * 3 + 5, sp24 = w * 3 + 2, sp8 = w + 3, mp = w + 1;
    const std::vector<uint8_t> mask = RunMask(rng, w, h, mp);
    std::vector<uint8_t> src24(static_cast<size_t>(sp24) * h), src8(static_cast<size_t>(sp8) * h),
        base(static_cast<size_t>(dp) * h);
    for (auto* v : {&src24, &src8, &base})
      for (auto& b : *v) b = static_cast<uint8_t>(rng());
    for (int which = 0; which < 3; ++which) {
      std::vector<uint8_t> want = base, got = base;
      disp::KArgs a;
      a.dst = got.data(), a.dstPitch = dp, a.mask = mask.data(), a.maskPitch = mp, a.width = w, a.height = h;
      KernelExtra x;
      x.palette = pal;
      if (which == 2) {
        a.op = disp::KOp::MaskColor;
        a.colour = 0x80C01F;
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

}  // namespace
