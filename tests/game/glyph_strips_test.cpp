// The game's strip glyphs in message text: [&n] codes drawn by the renderer through the game's hook
// into the main window of the game's layout, with the renderer's look-ahead asking about them too.
#include "game/glyph_strips.h"

#include <gtest/gtest.h>

#include "graphics/bitmap.h"
#include "message_layer_fixture.h"
#include "shell/text_markup.h"

namespace kest::test {
namespace {

// Interior colour of strip glyph n; each glyph has a one-pixel frame of the key colour.
uint32_t GlyphInk(int32_t n) {
  return 0x203040u + 0x101010u * static_cast<uint32_t>(n);
}

class GlyphTextTest : public MessageLayerTest {
 protected:
  void SetUp() override {
    MessageLayerTest::SetUp();
    if (IsSkipped()) return;
    Build(1);
    // "FONTEX": three keyed glyphs in a kind-3 bitmap slot, as the game loads it at start-up.
    zek::BitmapImage strip{};
    ASSERT_EQ(zek::BitmapCreate(zek::kBitmapFill | kGlyphStripKey, 24, 3 * 18, 18, nullptr, 0, &strip), 1);
    uint8_t* px = zek::BitmapLock(&strip);
    ASSERT_NE(px, nullptr);
    for (int32_t y = 1; y < 17; ++y)
      for (int32_t x = 0; x < 3 * 18; ++x) {
        if (x % 18 == 0 || x % 18 == 17) continue;
        const uint32_t c = GlyphInk(x / 18);
        uint8_t* p = px + y * strip.stride + x * 3;
        p[0] = c & 0xFF, p[1] = c >> 8 & 0xFF, p[2] = c >> 16 & 0xFF;
      }
    zek::BitmapUnlock(&strip);
    GameState& g = G();
    g.glyphStrip = zek::BitmapSlotAlloc(nullptr, 0, 3);
    ASSERT_NE(g.glyphStrip, 0u);
    zek::BitmapSlotPictureSet(zek::BitmapSlotGet(g.glyphStrip), &strip, nullptr);
    g.glyphCount = 3;
    g.glyphStrip2 = 0;
    g.glyphCount2 = 0;
  }
  void TearDown() override {
    if (!IsSkipped()) {
      GameState& g = G();
      zek::BitmapSlotRelease(g.glyphStrip);
      g.glyphStrip = 0;
      g.glyphCount = 0;
    }
    MessageLayerTest::TearDown();
  }
  // Pixels of the main window's text picture that have glyph n's ink.
  static int InkPixels(int32_t n) {
    const zek::MessageWindowHold rec(nullptr, MessageMainWindowGet());
    EXPECT_TRUE(rec);
    if (!rec) return -1;
    zek::BitmapImage& pic = rec->textPicture;
    const bool lock = pic.pixels == nullptr;
    const uint8_t* px = lock ? zek::BitmapLock(&pic) : pic.pixels;
    int count = 0;
    for (int32_t y = 0; px && y < pic.height; ++y)
      for (int32_t x = 0; x < pic.width; ++x) {
        const uint8_t* p = px + y * pic.stride + x * 3;
        if ((uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) == GlyphInk(n)) ++count;
      }
    if (lock && px) zek::BitmapUnlock(&pic);
    return count;
  }
};

// A page with strip glyphs on its second line: each glyph's 16 x 16 inside lands in the window's text
// picture, each counts two units, and the renderer's look-ahead (which asks the hook with no window)
// raises no box.
TEST_F(GlyphTextTest, GlyphCodesOfAPageAreDrawnWithoutABox) {
  const std::string text = plat::Sjis("印が光った。\n[&0] [&1] [&2]");
  int32_t units = 0;
  zek::MessageDraw(nullptr, MessageMainWindowGet(), 0, 0, 10, 18, 21, text.c_str(), &units, 1, 0, 1);
  EXPECT_TRUE(plat::BoxLogTake().empty());
  EXPECT_EQ(units, 6 * 2 + 3 * 2 + 2);  // the line break draws nothing
  for (int32_t n = 0; n < 3; ++n) EXPECT_EQ(InkPixels(n), 16 * 16) << "glyph " << n;
}

// The hook's question without a window (position -1, handle 0) is answered and draws nothing.
TEST_F(GlyphTextTest, AQuestionWithoutAWindowIsAnsweredQuietly) {
  zek::TextGlyphHookRec rec;
  rec.number = 1;
  EXPECT_EQ(MessageEventHook(nullptr, 0, zek::kTextEventGameGlyph, reinterpret_cast<intptr_t>(&rec)), 1);
  EXPECT_EQ(rec.halfWidth, 0);
  EXPECT_TRUE(plat::BoxLogTake().empty());
  EXPECT_EQ(InkPixels(1), 0);
}

}  // namespace
}  // namespace kest::test
