// The glyph service's cache of rendered glyphs: a cached glyph, one evicted and rendered again, and a
// code without a glyph answer exactly what a fresh font renders.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/glyphs.h"
#include "platform/text.h"

namespace {

struct Glyph {
  int64_t size = -2;
  plat::GlyphCellMetrics m;
  std::vector<uint8_t> bits;
  bool operator==(const Glyph& o) const {
    return size == o.size && bits == o.bits && m.blackBoxX == o.m.blackBoxX && m.blackBoxY == o.m.blackBoxY &&
           m.originX == o.m.originX && m.originY == o.m.originY && m.incX == o.m.incX && m.incY == o.m.incY;
  }
};

// A size query and then the bitmap, as the font record asks.
Glyph Get(plat::GlyphFont& f, uint32_t code, plat::GlyphFormat format) {
  Glyph g;
  g.size = f.Outline(code, format, &g.m, nullptr, 0);
  if (g.size > 0) {
    g.bits.resize(static_cast<size_t>(g.size));
    if (f.Outline(code, format, nullptr, g.bits.data(), g.bits.size() - 1) != -1) g.size = -3;  // too small
    if (f.Outline(code, format, &g.m, g.bits.data(), g.bits.size()) != g.size) g.size = -4;
  }
  return g;
}

TEST(GlyphCache, CachedAndEvictedGlyphsMatchAFreshRender) {
  plat::FontSpec spec;
  spec.height = -20;
  spec.weight = 700;  // emboldened: the style is part of the font, so of its cache
  spec.face = plat::Sjis("ＭＳ ゴシック");
  auto cached = plat::GlyphFont::Create(spec);
  if (!cached) GTEST_SKIP() << "no Japanese face installed";
  // Codes: ASCII, kana and kanji, a space (no ink), a lone lead byte (no character).
  std::vector<uint32_t> codes = {'A', 'g', ' ', 0x82A0, 0x88A2, 0x81, 0x8140};
  for (uint32_t c = 0x889F; codes.size() < plat::GlyphFont::kCacheGlyphs + 40; ++c) codes.push_back(c);
  for (auto format : {plat::GlyphFormat::Bits, plat::GlyphFormat::Grey}) {
    for (int pass = 0; pass < 2; ++pass) {         // the second pass meets evicted and cached glyphs
      auto fresh = plat::GlyphFont::Create(spec);  // a new font renders every glyph it is asked for
      ASSERT_TRUE(fresh);
      for (size_t i = 0; i < codes.size(); i += pass ? 7 : 1) {
        const Glyph want = Get(*fresh, codes[i], format), got = Get(*cached, codes[i], format);
        ASSERT_EQ(got, want) << std::hex << codes[i] << " pass " << pass;
      }
    }
    EXPECT_EQ(Get(*cached, 0x81, format).size, -1);
    EXPECT_EQ(Get(*cached, ' ', format).size, 0);
  }
}

// Large glyphs: the byte bound evicts long before the count bound, and evicted glyphs come back right.
TEST(GlyphCache, LargeGlyphsStayWithinTheByteBound) {
  plat::FontSpec spec;
  spec.height = -480;
  spec.face = plat::Sjis("ＭＳ ゴシック");
  auto cached = plat::GlyphFont::Create(spec);
  if (!cached) GTEST_SKIP() << "no Japanese face installed";
  std::vector<uint32_t> codes;
  for (uint32_t c = 0x889F; codes.size() < 40; ++c) codes.push_back(c);
  int64_t bytes = 0;
  for (uint32_t c : codes) bytes += Get(*cached, c, plat::GlyphFormat::Grey).size;
  ASSERT_GT(bytes, static_cast<int64_t>(plat::GlyphFont::kCacheBytes));  // more than the cache holds
  auto fresh = plat::GlyphFont::Create(spec);
  for (uint32_t c : codes)
    ASSERT_EQ(Get(*cached, c, plat::GlyphFormat::Grey), Get(*fresh, c, plat::GlyphFormat::Grey));
}

}  // namespace

// Two threads asking one font for glyphs at once (hits, renders and evictions under its lock) each get
// exactly what a font of their own renders.
TEST(GlyphCache, TwoThreadsShareAFont) {
  plat::FontSpec spec;
  spec.height = -16;
  spec.face = plat::Sjis("ＭＳ ゴシック");
  auto shared = plat::GlyphFont::Create(spec);
  if (!shared) GTEST_SKIP() << "no Japanese face installed";
  std::vector<uint32_t> codes;
  for (uint32_t c = 0x889F; codes.size() < plat::GlyphFont::kCacheGlyphs + 200; ++c) codes.push_back(c);
  std::vector<Glyph> want;
  {
    auto own = plat::GlyphFont::Create(spec);
    ASSERT_TRUE(own);
    for (uint32_t c : codes) want.push_back(Get(*own, c, plat::GlyphFormat::Grey));
  }
  std::atomic<int> wrong{0};
  auto run = [&](size_t first) {
    for (int pass = 0; pass < 2; ++pass)
      for (size_t i = first; i < codes.size(); i += 3)
        if (!(Get(*shared, codes[i], plat::GlyphFormat::Grey) == want[i])) ++wrong;
  };
  std::thread a(run, 0), b(run, 1);
  run(2);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
}
