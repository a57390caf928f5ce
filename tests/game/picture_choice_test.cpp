// The game's glyphs: strip glyphs drawn into a window's picture and mask planes (keyed, masked, clipped
// at every edge), and the glyph scramble (the 2 x 2 turn and the cached permutations).
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "base/utility.h"
#include "game/glyph_strips.h"
#include "game/picture_choice.h"
#include "graphics/bitmap.h"
#include "graphics/mask.h"
#include "scenario/choice_commands.h"
#include "shell/glyph_font.h"
#include "shell/message_output.h"
#include "shell/text_choice.h"

namespace kest {
namespace {

// Draws small strips into in-memory planes and compares the pixels with what the strip's pattern
// predicts, then checks the glyph scramble and the picture choice's key movement and building.
// Image and Mask own the planes and keep them locked, so the tests read and write pixels directly.
// PaintStrip gives neighbouring glyphs different colours, which makes a copy from the wrong cell
// visible. The shuffle cache, the selection state and the headless switch are process-wide, so the
// tests that use them reset them before they end.
constexpr uint32_t kGreen = 0x00FF00;

// Owns a 24-bit bitmap, locked from construction on because At goes straight to img.pixels. It
// must not be copied: both destructors would free the same bitmap.
struct Image {
  zek::BitmapImage img{};
  Image(int32_t w, int32_t h, uint32_t fill) {
    // The fill colour shares one argument with the flag, so it has to stay a 0xRRGGBB value.
    EXPECT_EQ(zek::BitmapCreate(zek::kBitmapFill | fill, 24, w, h, nullptr, 0, &img), 1);
    zek::BitmapLock(&img);
  }
  ~Image() { zek::BitmapFree(&img); }
  // There is no range check; x and y must lie inside the picture.
  uint8_t* At(int32_t x, int32_t y) { return img.pixels + y * img.stride + x * 3; }
  void Set(int32_t x, int32_t y, uint32_t rgb) {
    uint8_t* p = At(x, y);
    // Bytes are stored blue, green, red: 0x123456 becomes 56 34 12 in memory.
    p[2] = rgb >> 16 & 0xFF, p[1] = rgb >> 8 & 0xFF, p[0] = rgb & 0xFF;
  }
  uint32_t Get(int32_t x, int32_t y) {
    uint8_t* p = At(x, y);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
};
// The same ownership rule as Image. Target masks start at values such as 7, 9 or 3, so an
// untouched byte differs from the 0 and 255 that keying writes.
struct Mask {
  zek::MaskData m{};
  Mask(int32_t w, int32_t h, uint8_t v) {
    EXPECT_EQ(zek::MaskCreate(&m, w, h, v), 1);
    zek::MaskLock(&m);
  }
  ~Mask() { zek::MaskFree(&m); }
  uint8_t At(int32_t x, int32_t y) const { return m.pixels[y * m.pitch + x]; }
};

// A strip of `count` glyphs (plus `extra` columns): glyph n is colour 0x10 * (n + 1) with a green
// (key) frame of one pixel.
void PaintStrip(Image& s, int32_t width) {
  for (int32_t y = 0; y < 18; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t cx = x % 18;
      const bool edge = cx == 0 || cx == 17 || y == 0 || y == 17;
      // Column 40 is cx 4 of glyph 2 and gets 3 * 0x101010 = 0x303030. A strip cut at 43 columns
      // ends at cx 6, so its last glyph has no right frame.
      s.Set(x, y, edge ? 0x00FF00 : 0x101010u * uint32_t(x / 18 + 1));
    }
}

TEST(GlyphStrips, PlainStripKeyedCopyAndMaskFromTheKeyWithShadow) {
  Image strip(18 * 3, 18, 0);
  PaintStrip(strip, 18 * 3);
  GlyphStrip plain{&strip.img, nullptr, 3};
  // Without attributes only the picture changes. With both, the whole cell is copied, green frame
  // included, and the mask and shadow are made from the key.
  for (uint32_t attr : {0u, kGlyphAttrSmooth | kGlyphAttrShadow}) {
    Image pic(40, 30, 0x123456);
    Mask mask(40, 30, 7), shadow(40, 30, 9);
    const GlyphTarget t{&pic.img, &mask.m, &shadow.m};
    ASSERT_EQ(GlyphStripDraw(t, plain, GlyphStrip{}, 5, 4, 9, attr), 1)
        << "a number past the end takes the last glyph";
    for (int32_t y = 0; y < 18; ++y)
      for (int32_t x = 0; x < 18; ++x) {
        const bool edge = x == 0 || x == 17 || y == 0 || y == 17;
        if (attr == 0) {
          ASSERT_EQ(pic.Get(5 + x, 4 + y), edge ? 0x123456u : 0x303030u) << "key pixels are skipped";
          ASSERT_EQ(mask.At(5 + x, 4 + y), 7);
        } else {
          ASSERT_EQ(pic.Get(5 + x, 4 + y), edge ? 0x00FF00u : 0x303030u);
          ASSERT_EQ(mask.At(5 + x, 4 + y), edge ? 0 : 255);
          // The shadow cell lies 2 right of and 2 below the glyph: 5 + 2 and 4 + 2.
          ASSERT_EQ(shadow.At(7 + x, 6 + y), edge ? 0 : 255);
        }
      }
    // (6, 5) is inside the glyph's own cell but above and left of the shadow's start at (7, 6), so
    // a shadow drawn unshifted would show here.
    EXPECT_EQ(shadow.At(6, 5), 9) << "outside the shifted cell";
  }
}

TEST(GlyphStrips, MaskedStripCopiesItsMaskCellsIntoBothPlanes) {
  Image strip(36, 18, 0x445566);
  Mask smask(36, 18, 0);
  // Only glyph 1's cell gets the pattern, with values from 90 to 192. Glyph 0's cell stays 0, so
  // reading the wrong cell fails the comparison.
  for (int32_t y = 0; y < 18; ++y)
    for (int32_t x = 18; x < 36; ++x) smask.m.pixels[y * smask.m.pitch + x] = uint8_t(x * 5 + y);
  GlyphStrip masked{&strip.img, &smask.m, 2};
  Image pic(30, 30, 0);
  Mask mask(30, 30, 1), shadow(30, 30, 1);
  ASSERT_EQ(GlyphStripDraw({&pic.img, &mask.m, &shadow.m}, GlyphStrip{}, masked, 2, 3, 1,
                           kGlyphAttrSmooth | kGlyphAttrShadow),
            1);
  for (int32_t y = 0; y < 18; ++y)
    for (int32_t x = 0; x < 18; ++x) {
      ASSERT_EQ(pic.Get(2 + x, 3 + y), 0x445566u);
      ASSERT_EQ(mask.At(2 + x, 3 + y), uint8_t((18 + x) * 5 + y));
      ASSERT_EQ(shadow.At(4 + x, 5 + y), uint8_t((18 + x) * 5 + y));
    }
  // A negative number is refused, unlike one past the end, and so is a call with two empty strips.
  EXPECT_EQ(GlyphStripDraw({&pic.img, &mask.m, nullptr}, GlyphStrip{}, masked, 0, 0, -1, 0), 0);
  EXPECT_EQ(GlyphStripDraw({&pic.img, &mask.m, nullptr}, GlyphStrip{}, GlyphStrip{}, 0, 0, 1, 0), 0);
}

TEST(GlyphStrips, CopiesAreClippedAtEveryEdgeOfTargetAndStrip) {
  // A strip 18 * 2 + 7 wide: its last glyph is a 7-column stub.
  Image strip(18 * 2 + 7, 18, 0);
  PaintStrip(strip, 18 * 2 + 7);
  Mask smask(18 * 2 + 7, 18, 200);
  struct Case {
    int32_t x, y, number;
  };
  // On the 20 x 16 target the cases cross the left and top edges, then the right and bottom, then
  // the same two with the stub. The last stub covers columns -17 to -11, wholly outside, so
  // nothing may change.
  for (const Case& c : {Case{-9, -9, 0}, Case{12, 10, 0}, Case{15, 14, 2}, Case{-17, 13, 2}}) {
    for (uint32_t attr : {kGlyphAttrSmooth, kGlyphAttrSmooth | kGlyphAttrShadow}) {
      Image pic(20, 16, 0x010203);
      Mask mask(20, 16, 3), shadow(20, 16, 3);
      GlyphStripDraw({&pic.img, &mask.m, &shadow.m}, GlyphStrip{&strip.img, nullptr, 3}, GlyphStrip{}, c.x,
                     c.y, c.number, attr);
      GlyphStripDraw({&pic.img, &mask.m, &shadow.m}, GlyphStrip{}, GlyphStrip{&strip.img, &smask.m, 3}, c.x,
                     c.y, c.number, attr);
      // The stub covers 7 columns: nothing right of it changes.
      const int32_t cw = c.number == 2 ? 7 : 18;
      for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 20; ++x) {
          const bool inside = x >= c.x && x < c.x + cw && y >= c.y && y < c.y + 18;
          if (!inside) {
            ASSERT_EQ(mask.At(x, y), 3) << x << "," << y;
          }
        }
    }
  }
  // MaskFromColorKey itself, with a start left of and above the mask.
  Mask m(10, 10, 5);
  // Mask (0, 0) takes picture (3, 2), and mask (9, 9) takes (12, 11), also inside the frame.
  MaskFromColorKey(&m.m, -3, -2, &strip.img, 18, 18, 0, 0, kGreen);
  EXPECT_EQ(m.At(0, 0), 255) << "picture (3, 2) is inside the glyph";
  EXPECT_EQ(m.At(9, 9), 255);
  // Mask (5, 5) takes strip column 36, the stub's left frame. The 18 columns asked for exceed both
  // the 7 left in the strip and the 5 left in the mask.
  MaskFromColorKey(&m.m, 5, 5, &strip.img, 18, 18, 18 * 2, 0, kGreen);
  EXPECT_EQ(m.At(5, 5), 0) << "the stub's key frame";
}

// The raster is taken by value, so the caller's stays as the reference and calls can be nested.
std::vector<uint8_t> Turn(std::vector<uint8_t> r, int32_t w, int32_t h, int32_t rowBytes, uint32_t format) {
  EXPECT_EQ(GlyphScramble(0, w, h, rowBytes, format, r.data()), 1);
  return r;
}

TEST(GlyphScramble, LevelZeroTurnsEachTwoByTwoBlock) {
  // One byte per pixel, 3 x 3 in rows of 4: the odd column of each row pair becomes 0, the odd row stays.
  const std::vector<uint8_t> g = {1, 2, 3, 0xEE, 4, 5, 6, 0xEE, 7, 8, 9, 0xEE};
  // The block 1 2 over 4 5 becomes 5 4 over 2 1. The 0xEE bytes are row padding and must survive.
  EXPECT_EQ(Turn(g, 3, 3, 4, zek::kGlyphGrey),
            (std::vector<uint8_t>{5, 4, 0, 0xEE, 2, 1, 0, 0xEE, 7, 8, 9, 0xEE}));
  // One bit per pixel: the rows of a pair swap with their bit pairs swapped.
  const std::vector<uint8_t> b = {0b10010011, 0x00, 0b01100000, 0x00};
  // The lower row 01 10 00 00 becomes 10 01 00 00 on top; the upper row 10 01 00 11 becomes 01 10
  // 00 11 below.
  EXPECT_EQ(Turn(b, 8, 2, 2, zek::kGlyphBits), (std::vector<uint8_t>{0b10010000, 0x00, 0b01100011, 0x00}));
  // Twice on even sizes gives the glyph back.
  std::vector<uint8_t> grey(8 * 6), bits(4 * 6);
  std::iota(grey.begin(), grey.end(), 3);
  std::iota(bits.begin(), bits.end(), 91);
  EXPECT_EQ(Turn(Turn(grey, 8, 6, 8, zek::kGlyphGrey), 8, 6, 8, zek::kGlyphGrey), grey);
  EXPECT_EQ(Turn(Turn(bits, 32, 6, 4, zek::kGlyphBits), 32, 6, 4, zek::kGlyphBits), bits);
}

TEST(GlyphScramble, PermutationsAreCachedAndAppliedPixelByPixel) {
  // A table cached earlier for 36 and 255 would be reused, so the cache is emptied before seeding.
  ShuffleTableFree();
  zek::RandomSeedSet(11);
  const auto* full = ShuffleTableMake(nullptr, 36, 255);
  ASSERT_NE(full, nullptr);
  // Copied by value, so the later comparison still means something if the same pointer comes back.
  const std::vector<uint32_t> first = *full;
  std::vector<uint32_t> sorted = first;
  std::sort(sorted.begin(), sorted.end());
  for (uint32_t i = 0; i < 36; ++i) ASSERT_EQ(sorted[i], i);
  EXPECT_EQ(*ShuffleTableMake(nullptr, 36, 255), first) << "the same size and level reuse the table";

  // Below 255: n * level / 510 disjoint swaps, every other pixel in place.
  const auto* part = ShuffleTableMake(nullptr, 100, 102);
  ASSERT_NE(part, nullptr);
  int moved = 0;
  for (uint32_t i = 0; i < 100; ++i) {
    // Disjoint swaps undo themselves, so following the table twice must lead back to i.
    ASSERT_EQ((*part)[(*part)[i]], i);
    moved += (*part)[i] != i;
  }
  // 100 * 102 / 510 is 20 swaps, and each moves two pixels, so 40 are out of place.
  EXPECT_EQ(moved, 2 * (100 * 102 / 510));

  // Output pixel i takes source pixel perm[i], in both raster formats.
  std::vector<uint8_t> grey(6 * 6 + 0);
  std::iota(grey.begin(), grey.end(), 0);
  std::vector<uint8_t> g2 = grey;
  ASSERT_EQ(GlyphScramble(255, 6, 6, 6, zek::kGlyphGrey, g2.data()), 1);
  // Asked for with 36 = 6 * 6 pixels and level 255, so the cache hands back the table that the
  // scramble used.
  const std::vector<uint32_t> perm = *ShuffleTableMake(nullptr, 36, 255);
  for (int i = 0; i < 36; ++i) ASSERT_EQ(g2[i], grey[perm[i]]);
  std::vector<uint8_t> bits = {0x80, 0x00, 0x00, 0x00, 0x00, 0x00};  // 6 x 6, one pixel set at (0, 0)
  ASSERT_EQ(GlyphScramble(255, 6, 6, 1, zek::kGlyphBits, bits.data()), 1);
  int set = 0;
  for (int i = 0; i < 36; ++i) {
    // Pixels run from the top bit of each one-byte row: pixel 8 is row 1, column 2, bit 5.
    const bool on = bits[i / 6] >> (7 - i % 6) & 1;
    set += on;
    if (on) {
      EXPECT_EQ(perm[i], 0u);
    }
  }
  EXPECT_EQ(set, 1);
  ShuffleTableFree();
}

TEST(PictureChoice, KeysMoveAmongTheEnabledItemsOnly) {
  const bool on[6] = {true, false, true, true, false, true};
  struct Case {
    int from, tab, backTab, up, down;
  };
  // From -1 no item is selected yet. Tab wraps around, so 5 goes to 0, but an arrow past either
  // end gives -1. Disabled items are stepped over: from 3, Tab passes 4 and lands on 5.
  const Case cases[] = {
      {-1, 0, 5, 5, 0}, {0, 2, 5, -1, 2}, {2, 3, 0, 0, 3}, {3, 5, 2, 2, 5}, {5, 0, 3, 3, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PictureChoiceTab(on, 6, c.from, 1), c.tab) << c.from;
    EXPECT_EQ(PictureChoiceTab(on, 6, c.from, -1), c.backTab) << c.from;
    EXPECT_EQ(PictureChoiceArrow(on, 6, c.from, 0), c.up) << c.from;
    EXPECT_EQ(PictureChoiceArrow(on, 6, c.from, 2), c.up) << "left goes as up";
    EXPECT_EQ(PictureChoiceArrow(on, 6, c.from, 1), c.down) << c.from;
    EXPECT_EQ(PictureChoiceArrow(on, 6, c.from, 3), c.down) << "right goes as down";
  }
  const bool off[3] = {};
  EXPECT_EQ(PictureChoiceTab(off, 3, -1, 1), -1);
  EXPECT_EQ(PictureChoiceArrow(off, 3, 1, 1), -1);
  char name[16];
  EXPECT_STREQ(SysBitmapNameMake(90, name), "\\ZD\\ZD0090");
}

TEST(PictureChoice, WithoutTheItemPictureNothingCanBeChosen) {
  zek::TextSelectState& st = zek::TextSelectStateGet();
  st = zek::TextSelectState{};
  st.count = 9;
  // The nine items are enabled, so the count of 8 below comes from the limit and not from disabled
  // entries.
  for (int i = 0; i < 9; ++i) st.items[i] = {"item", i, true};
  PictureChoiceButtons b;
  EXPECT_EQ(PictureSelectBuild(nullptr, 9, nullptr, &b), 1);
  EXPECT_EQ(b.count, 8) << "nine items show only the first eight";
  for (const auto& r : b.rects) EXPECT_TRUE(r.Empty());
  EXPECT_EQ(PictureSelectBuild(nullptr, -1, nullptr, &b), 0);
  zek::HeadlessAnsweringForce(1);
  int32_t k = 0;
  // The return value is 1 in both calls; only k tells a cancelled choice from one where nothing
  // was chosen.
  EXPECT_EQ(PictureSelect(nullptr, 1, &k), 1);
  EXPECT_EQ(k, -1) << "a cancellable choice ends cancelled";
  EXPECT_EQ(PictureSelect(nullptr, 0, &k), 1);
  EXPECT_EQ(k, -2) << "else nothing is chosen";
  zek::HeadlessAnsweringForce(-1);
  st = zek::TextSelectState{};
}

}  // namespace
}  // namespace kest
