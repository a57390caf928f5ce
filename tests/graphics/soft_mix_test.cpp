// The transitions' block loops (soft mixes, the cross-fade, the fades) against the one-byte-at-a-time
// references through the multiply table or byte tables: widths around the block and stretch sizes, tile
// sizes, every kind of mix.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/kernel_simd.h"
#include "graphics/pixel_kernels.h"
#include "graphics/transition_loops.h"

namespace {

using namespace zek;

// Runs each fast loop and a plain model of it on the same random pictures and requires identical
// bytes. Both outputs start as copies of one random base with padded rows, so a write past the end
// of a row shows up as well as a wrong pixel. The multiply table has to be built before the soft
// mixes and the stretch model use it. This check is run once with the processor's own choice of
// loops and once with AVX2 disallowed, while the later tests cover the cross-fade, the fades, the
// stretch and the hard mask.
void BlockLoopsCheck() {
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

TEST(SoftMix, BlockLoopsMatchTheReference) {
  BlockLoopsCheck();
}

// The loops the processor runs without AVX2 (where it has AVX2 the test above runs the AVX2 ones).
TEST(SoftMix, BlockLoopsWithoutAvx2MatchTheReference) {
  // The switch is global and picks the loops at run time, so it has to be put back for the tests
  // that follow.
  kernelAvx2Allowed = false;
  BlockLoopsCheck();
  // An ASSERT that fails inside the check returns only from the check, so this line is still
  // reached.
  kernelAvx2Allowed = true;
}

TEST(SoftMix, CrossAndFadeMatchTheirTables) {
  std::mt19937 rng(5);
  for (uint32_t w : {1u, 16u, 17u, 801u}) {
    for (uint32_t bpp : {1u, 3u}) {
      // Six spare bytes end each row. The cross mix treats the buffer as one run and mixes them
      // too, while the fade works by row and must leave them alone.
      const uint32_t h = 3, pitch = w * bpp + 6, size = pitch * h;
      std::vector<uint8_t> n(size), o(size), base(size);
      for (auto* v : {&n, &o, &base})
        for (auto& b : *v) b = static_cast<uint8_t>(rng());
      for (uint32_t level : {0u, 1u, 100u, 254u, 255u}) {
        uint8_t first[256], second[256];
        for (uint32_t p = 0; p < 256; ++p) {
          // Both products are rounded down separately. For a byte of 128 at level 100 the entries
          // are 50 and 77, which total 127, so a loop that rounded only once would not match.
          first[p] = static_cast<uint8_t>(p * level / 255);
          second[p] = static_cast<uint8_t>(p * (255 - level) / 255);
        }
        auto want = base, got = base;
        WipeCrossMix(want.data(), n.data(), o.data(), size, first, second);
        WipeCrossMixLevel(got.data(), n.data(), o.data(), size, static_cast<uint8_t>(level));
        ASSERT_EQ(got, want) << "cross " << w << " " << level;
        const uint8_t bgr[3] = {0, 128, 255};
        uint8_t tables[3][256], terms[3];
        for (int c = 0; c < 3; ++c) {
          terms[c] = static_cast<uint8_t>(bgr[c] * (255 - level) / 255);
          // The sum cannot pass 255: the pixel part is at most the level and the colour part at
          // most 255 minus the level.
          for (uint32_t p = 0; p < 256; ++p) tables[c][p] = static_cast<uint8_t>(p * level / 255 + terms[c]);
        }
        const uint8_t* const t[3] = {tables[0], tables[1], tables[2]};
        // Both buffers hold the cross-fade's result by now and are reset to the base.
        want = base, got = base;
        WipeByteMap(want.data(), n.data(), pitch, w, h, bpp, t);
        WipeFadeMix(got.data(), n.data(), pitch, w, h, bpp, static_cast<uint8_t>(level), terms);
        ASSERT_EQ(got, want) << "fade " << w << " bpp " << bpp << " " << level;
      }
    }
  }
}

// The stretch and the tiled hard mask against per-pixel models of what they draw.
TEST(SoftMix, StretchAndTileMaskMatchTheirModels) {
  BlendTablesInit();
  std::mt19937 rng(8);
  for (uint32_t bpp : {1u, 3u}) {
    const uint32_t sw = 37, sh = 11, sp = sw * bpp + 3;
    std::vector<uint8_t> src(size_t{sp} * sh);
    for (auto& b : src) b = static_cast<uint8_t>(rng());
    // With a source 37 pixels wide, these widths cover shrinking as well as enlarging.
    for (uint32_t w : {1u, 16u, 50u, 300u}) {
      const uint32_t h = 23, dp = w * bpp + 5;
      std::vector<uint8_t> base(size_t{dp} * h);
      for (auto& b : base) b = static_cast<uint8_t>(rng());
      for (int level : {1, 128, 255}) {
        auto want = base, got = base;
        // Steps are 16.16 fixed point, rounded down, so the last pixel stays inside the source.
        // For width 50 the step is 48496, and x = 49 gives 2376304, which shifts down to column
        // 36, the last of 37.
        const uint64_t stepX = (uint64_t{sw} << 16) / w, stepY = (uint64_t{sh} << 16) / h;
        for (uint32_t y = 0; y < h; ++y)
          for (uint32_t x = 0; x < w; ++x)
            for (uint32_t c = 0; c < bpp; ++c) {
              uint8_t& d = want[size_t{y} * dp + x * bpp + c];
              const uint8_t s = src[((y * stepY) >> 16) * sp + ((x * stepX) >> 16) * bpp + c];
              // At level 255 the source byte is copied outright. Below that, the old byte and the
              // source byte are weighted through the table, at level 128 by rows 127 and 128.
              d = level == 255
                      ? s
                      : static_cast<uint8_t>(MulTable[(255 - level) * 256 + d] + MulTable[level * 256 + s]);
            }
        WipeStretch(got.data(), dp, w, h, src.data(), sp, sw, sh, bpp, static_cast<uint8_t>(level));
        ASSERT_EQ(got, want) << "stretch bpp " << bpp << " width " << w << " level " << level;
      }
      for (uint32_t pw : {1u, 5u, 16u, 270u}) {
        const uint32_t ph = 3;
        std::vector<uint8_t> cells(size_t{pw} * ph), big(size_t{dp} * h);
        for (auto& c : cells) c = static_cast<uint8_t>(rng());
        for (auto& b : big) b = static_cast<uint8_t>(rng());
        // The ends matter: at level 0 only cells holding 0 let a pixel through, at 255 all of them
        // do.
        for (int level : {0, 100, 255}) {
          auto want = base, got = base;
          // The pattern repeats in both directions. With a tile 5 wide and 3 high, pixel x = 17, y
          // = 4 reads column 2 of row 1, cell 7, and is copied if that cell is not above the
          // level.
          for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
              if (cells[(y % ph) * pw + x % pw] <= level)
                for (uint32_t c = 0; c < bpp; ++c)
                  want[size_t{y} * dp + x * bpp + c] = big[size_t{y} * dp + x * bpp + c];
          WipeTileMaskCopy(got.data(), dp, big.data(), dp, w, h, bpp, cells.data(), pw, ph,
                           static_cast<uint8_t>(level));
          ASSERT_EQ(got, want) << "tile bpp " << bpp << " width " << w << " pw " << pw << " level " << level;
        }
      }
    }
  }
}

}  // namespace
