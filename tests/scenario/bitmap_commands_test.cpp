// Bitmap commands 0x800-0x809: loading and collecting, copies with and without masks and keys, blur and
// mirror.
#include "scenario/bitmap_commands.h"

#include <gtest/gtest.h>

#include "graphics/image_ops.h"
#include "picture_stage.h"

namespace {

using namespace pictest;

class BitmapCommandsTest : public PictureStage {
 protected:
  void SetUp() override {
    PictureStage::SetUp();
    Picture("SP0001", 8, 8, 0x102030, 255);
    Picture("KEYED", 4, 4, 0x00FF00);
  }
  int32_t Load(int32_t code, int mask = 0) {
    EXPECT_EQ(Run(0x800, {Num(code), Num(mask)}), 1);
    return r_;
  }
  // The slot's pixel (x, y) as 0x00RRGGBB.
  uint32_t SlotPx(int32_t handle, int x, int y) {
    BitmapSlot* s = BitmapSlotGet(static_cast<EngineHandle>(handle));
    const uint32_t bgr = BitmapPixelGet(s->picture, x, y);  // 0x00BBGGRR
    return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
  }
};

TEST_F(BitmapCommandsTest, LoadCollectAndTheBackground) {
  const int32_t held = Load(1);
  ASSERT_NE(held, 0);
  const int32_t shown = Load(1);
  ASSERT_EQ(Run(0x503, {Num(11), Num(shown)}), 1);  // shown by the background sprite (kind 1)
  ASSERT_EQ(Run(0x801, {}), 1);
  EXPECT_EQ(BitmapSlotGet(static_cast<EngineHandle>(held)), nullptr);  // held but not shown: freed
  ASSERT_NE(BitmapSlotGet(static_cast<EngineHandle>(shown)), nullptr);
  EXPECT_EQ(Px(1, 1), 0x102030u);
  // A missing picture warns; a bad handle reports; the last reference frees.
  plat::BoxScriptPush(plat::BoxAnswer::Cancel);
  ASSERT_EQ(Run(0x800, {Str("NOPE"), Num(0)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_EQ(Boxes().back(), plat::Sjis("ファイルの読み込みでエラーが起りました。"));
  const int32_t other = Load(1);
  ASSERT_EQ(Run(0x801, {Num(other)}), 1);
  EXPECT_EQ(r_, 0);
  ASSERT_EQ(Run(0x801, {Num(other)}), 1);
  EXPECT_NE(plat::BoxLogTake().at(0).textSjis.find("BitmapRelease"), std::string::npos);
}

TEST_F(BitmapCommandsTest, CopiesPlainMaskedAndKeyed) {
  const int32_t dst = Load(1, 1);
  // A source without a mask copies plainly through 0x803.
  ASSERT_EQ(Run(0x803, {Num(dst), Str("KEYED"), Num(2), Num(2)}), 1);
  EXPECT_EQ(static_cast<EngineHandle>(r_), static_cast<EngineHandle>(dst));
  EXPECT_EQ(SlotPx(dst, 2, 2), 0x00FF00u);
  EXPECT_EQ(SlotPx(dst, 1, 1), 0x102030u);
  EXPECT_TRUE(BitmapSlotGet(static_cast<EngineHandle>(dst))->attributes & kBitmapAttDrawn);
  EXPECT_EQ(BitmapSlotCount(kSlotScenario), 1);  // the temporary source slot is gone
  // 0x804 without a colour keys out pure green; with one it keys that colour.
  const int32_t plain = Load(1);
  ASSERT_EQ(Run(0x804, {Num(plain), Str("KEYED")}), 1);
  EXPECT_EQ(SlotPx(plain, 0, 0), 0x102030u);
  ASSERT_EQ(Run(0x804, {Num(plain), Str("KEYED"), Num(1), Num(2), Num(3)}), 1);
  EXPECT_EQ(SlotPx(plain, 0, 0), 0x00FF00u);
  // Colour and position counts.
  ASSERT_EQ(Run(0x804, {Num(plain), Str("KEYED"), Num(1)}), 1);
  ASSERT_EQ(Run(0x802, {Num(plain), Str("KEYED"), Num(1)}), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{plat::Sjis("パラメータの数が不正です。"),
                                               plat::Sjis("パラメータの数が不正です。")}));
  // A sprite stands for the bitmap it shows.
  ASSERT_EQ(Run(0x901, {Num(1), Num(0), Num(0), Num(0), Num(5), Num(0)}), 1);
  const int32_t sprite = r_;
  ASSERT_EQ(Run(0x802, {Num(sprite), Str("KEYED"), Num(4), Num(4), Num(0), Num(0), Num(1), Num(1)}), 1);
  const EngineHandle shownBitmap = SprtSlotGet(static_cast<EngineHandle>(sprite))->bitmap;
  EXPECT_EQ(static_cast<EngineHandle>(r_), shownBitmap);
  EXPECT_EQ(SlotPx(static_cast<int32_t>(shownBitmap), 4, 4), 0x00FF00u);
  EXPECT_EQ(SlotPx(static_cast<int32_t>(shownBitmap), 5, 4), 0x102030u);
}

TEST_F(BitmapCommandsTest, BlurClampsAndStartsAgainFromTheFile) {
  Picture("DOT", 8, 8, 0x000000);
  // A white dot in the file picture.
  {
    BitmapImage pic;
    ASSERT_EQ(BitmapCreate(0, 24, 8, 8, nullptr, 0, &pic), 1);
    uint8_t* p = BitmapLock(&pic);
    p[4 * pic.stride + 12] = p[4 * pic.stride + 13] = p[4 * pic.stride + 14] = 255;
    BitmapUnlock(&pic);
    ASSERT_EQ(BitmapBmpSave(&pic, folder / "DOT.BMP"), 1);
    BitmapFree(&pic);
  }
  ASSERT_EQ(Run(0x800, {Str("DOT"), Num(0)}), 1);
  const int32_t h = r_;
  BitmapSlot* s = BitmapSlotGet(static_cast<EngineHandle>(h));
  ASSERT_EQ(Run(0x805, {Num(h), Num(20), Num(3), Num(0)}), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{plat::Sjis("与えられた数値が範囲外です。")});
  EXPECT_EQ(s->attributes & 0xFFF8u, 15u * 16 + 3u * 256);
  const uint32_t once = SlotPx(h, 4, 4);
  EXPECT_LT(once & 0xFF, 255u);
  EXPECT_GT(once & 0xFF, 0u);
  // A second blur starts from the file again, so it gives the same picture.
  ASSERT_EQ(Run(0x805, {Num(h), Num(15), Num(3), Num(0)}), 1);
  EXPECT_EQ(SlotPx(h, 4, 4), once);
  // Negative values are limited below too: they never reach the snapshot's bits 16 and 17.
  ASSERT_EQ(Run(0x805, {Num(h), Num(-1), Num(-70000), Num(1)}), 1);
  EXPECT_EQ(s->attributes & 0x30000u, 0u);
  EXPECT_EQ(s->attributes & 0xFFF8u, 8u);
  EXPECT_EQ(SlotPx(h, 4, 4), 0xFFFFFFu);  // reloaded, not blurred
  Boxes();
}

TEST_F(BitmapCommandsTest, BlurOfAPictureMadeInMemoryKeepsIt) {
  const EngineHandle b = BitmapSlotCreateBlank(nullptr, 0, kSlotScenario, 0, 24, nullptr, 0, 8, 8);
  ASSERT_NE(b, 0u);
  BitmapSlot* s = BitmapSlotGet(b);
  BitmapRectFill(s->picture, 0xFFFFFF, 3, 3, 2, 2);
  const int32_t h = static_cast<int32_t>(b);
  ASSERT_EQ(Run(0x805, {Num(h), Num(1), Num(1)}), 1);
  const uint32_t once = SlotPx(h, 3, 3);
  EXPECT_GT(once & 0xFF, 0u);
  ASSERT_EQ(Run(0x805, {Num(h), Num(1), Num(1)}), 1);  // no file to come back from: not blanked
  EXPECT_GT(SlotPx(h, 3, 3) & 0xFF, 0u);
  BitmapSlotRelease(b);
}

TEST_F(BitmapCommandsTest, MirrorToggles) {
  const int32_t h = Load(1);
  BitmapSlot* s = BitmapSlotGet(static_cast<EngineHandle>(h));
  BitmapRectFill(s->picture, 0xFFFFFF, 0, 0, 1, 1);
  ASSERT_EQ(Run(0x806, {Num(h)}), 1);
  EXPECT_EQ(r_, h);
  EXPECT_EQ(SlotPx(h, 7, 0), 0xFFFFFFu);
  EXPECT_TRUE(s->attributes & kBitmapAttMirrored);
  ASSERT_EQ(Run(0x806, {Num(h), Num(0)}), 1);  // not 1: nothing
  EXPECT_EQ(SlotPx(h, 7, 0), 0xFFFFFFu);
  ASSERT_EQ(Run(0x806, {Num(h), Num(1)}), 1);
  EXPECT_EQ(SlotPx(h, 0, 0), 0xFFFFFFu);
  EXPECT_FALSE(s->attributes & kBitmapAttMirrored);
  EXPECT_EQ(Run(0x806, {}), 0);
  EXPECT_EQ(Run(0x807, {Num(h), Num(1)}), 0);
}

}  // namespace
