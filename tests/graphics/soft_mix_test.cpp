// The transitions' soft mixes, 16 pixels at a time, against the one-byte-at-a-time reference through the
// multiply table: every width around the block and stretch sizes, tile sizes, both mixes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/pixel_kernels.h"
#include "graphics/transition_loops.h"

namespace {

using namespace zek;

TEST(SoftMix, BlockLoopsMatchTheReference) {
  BlendTablesInit();
  std::mt19937 rng(21);
  auto bytes = [&](size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
  };
  for (uint32_t w : {1u, 15u, 16u, 17u, 48u, 255u, 256u, 257u, 801u}) {
    const uint32_t h = 3, sp = w * 3 + 4, dp = w * 3 + 7;
    const auto n = bytes(size_t{sp} * h), o = bytes(size_t{sp} * h), base = bytes(size_t{dp} * h);
    for (int through = 0; through < 2; ++through) {
      WipeThrough t;
      t.on = through != 0;
      t.bgr[0] = static_cast<uint8_t>(rng()), t.bgr[1] = 0, t.bgr[2] = 255;
      for (int a : {0, 1, 127, 128, 200, 254, 255}) {
        auto want = base, got = base;
        WipeSoftMixRectScalar(want.data(), dp, n.data(), o.data(), sp, w, h, static_cast<uint8_t>(a), t);
        WipeSoftMixRect(got.data(), dp, n.data(), o.data(), sp, w, h, static_cast<uint8_t>(a), t);
        ASSERT_EQ(got, want) << "rect width " << w << " a " << a << " through " << through;
      }
      for (uint32_t pw : {1u, 7u, 16u, 300u}) {
        const uint32_t ph = 2;
        auto alphas = bytes(size_t{pw} * ph);
        alphas[0] = 0, alphas[pw * ph - 1] = 255;
        auto want = base, got = base;
        WipeSoftMixTileScalar(want.data(), dp, n.data(), o.data(), sp, w, h, alphas.data(), pw, ph, t);
        WipeSoftMixTile(got.data(), dp, n.data(), o.data(), sp, w, h, alphas.data(), pw, ph, t);
        ASSERT_EQ(got, want) << "tile width " << w << " pw " << pw << " through " << through;
      }
    }
  }
}

}  // namespace
