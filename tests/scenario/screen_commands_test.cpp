// Screen effect commands 0x400-0x419: effect numbers, patterns, the colour layer, tones, the quake, the
// flash, warps and transitions after changes that were only marked.
#include "scenario/screen_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "graphics/warp.h"
#include "picture_stage.h"

namespace {

using namespace pictest;

class ScreenCommandsTest : public PictureStage {
 protected:
  std::vector<uint8_t> Cells(const WipePattern& p) {
    WipePattern& q = const_cast<WipePattern&>(p);
    const uint8_t* c = WipePatternLock(&q);
    std::vector<uint8_t> out(c, c + p.count);
    WipePatternUnlock(&q);
    return out;
  }
  // Fills the surface with pixel (x, y) = (x, y, 0) as blue, green, red bytes, not composed.
  void Gradient() {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint8_t* p = surface.pixels + static_cast<size_t>(y) * surface.stride + 3 * x;
        p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 0;
      }
  }
  void FileWrite(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
};

// The level of every cell by the rule itself: the first ring (level i, w = i + 1) whose rectangle
// holds the cell; the point's cell is 0.
std::vector<uint8_t> IrisModel(int cols, int rows, int c0, int r0) {
  std::vector<uint8_t> out(static_cast<size_t>(cols * rows), 255);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      if (r == r0 && c == c0) {
        out[static_cast<size_t>(r * cols + c)] = 0;
        continue;
      }
      for (int i = 1; i <= 255; ++i) {
        const int w = i + 1;
        const int t = r0 - r0 * w / 256, b = r0 + 1 + (rows - r0 - 1) * w / 256;
        const int l = c0 - c0 * w / 256, rt = c0 + 1 + (cols - c0 - 1) * w / 256;
        if (r >= t && r < b && c >= l && c < rt) {
          out[static_cast<size_t>(r * cols + c)] = static_cast<uint8_t>(i);
          break;
        }
      }
    }
  return out;
}

TEST(WipeEffectNumberTest, NumbersToCodes) {
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 267},    {1, 256},    {3, 258},    {4, 0},     {7, 3},      {8, 259},    {15, 266},
      {16, 512},   {21, 517},   {22, 268},   {33, 279},  {34, 280},   {38, 284},   {39, -1},
      {40, -1},    {99, -1},    {100, 768},  {199, 867}, {205, 1029}, {300, 1280}, {450, 1586},
      {599, 1891}, {600, 2048}, {699, 2147}, {700, -1},  {-1, -1},
  };
  for (auto [n, code] : cases) EXPECT_EQ(WipeEffectNumber(n), code) << n;
}

TEST_F(ScreenCommandsTest, IrisOnSmallGrids) {
  struct Case {
    uint32_t cols, rows;
    int32_t x, y;
    int c0, r0;
  } cases[] = {
      {2, 2, 0, 0, 0, 0},   {2, 2, 63, 47, 1, 1},  {8, 8, W / 2, H / 2, 4, 4},
      {8, 8, 0, 0, 0, 0},   {8, 8, 500, -5, 7, 0},  // a point outside is clamped into the stage
      {5, 3, 20, 30, 1, 1},
  };
  for (const Case& c : cases) {
    WipePattern p;
    ASSERT_EQ(WipePatternMake(&p, c.cols, c.rows), 1);
    ASSERT_EQ(WipeIrisMake(&p, c.x, c.y, W, H), 1);
    EXPECT_EQ(Cells(p), IrisModel(int(c.cols), int(c.rows), c.c0, c.r0))
        << c.cols << "x" << c.rows << " " << c.x;
    EXPECT_EQ(p.highest, 255u);
    WipePatternFree(&p);
  }
  // 2 x 2 from the top-left corner: the other three cells open last.
  WipePattern p;
  ASSERT_EQ(WipePatternMake(&p, 2, 2), 1);
  WipeIrisMake(&p, 0, 0, W, H);
  EXPECT_EQ(Cells(p), (std::vector<uint8_t>{0, 255, 255, 255}));
  WipePatternFree(&p);
  // 0x410 at the centre of an 8 x 8 grid opens from the middle outward; its flag is cleared.
  patterns.invert[3] = 1;
  ASSERT_EQ(Run(0x410, {Num(3), Num(W / 2), Num(H / 2), Num(8), Num(8)}), 1);
  EXPECT_EQ(r_, 3);
  EXPECT_EQ(Cells(patterns.user[3]), IrisModel(8, 8, 4, 4));
  EXPECT_EQ(patterns.invert[3], 0);
  ASSERT_EQ(Run(0x410, {Num(3), Num(W), Num(0)}), 1);  // the point lies outside the stage
  ASSERT_EQ(Run(0x410, {Num(8), Num(0), Num(0)}), 1);
  EXPECT_EQ(Boxes().size(), 2u);
  // 0x405 with a point remakes the second pattern. Its 80 x 60 cells are smaller than a pixel of this
  // stage: cells of 1 pixel, the first ones (64 - 78) / 2 = -7 and (48 - 58) / 2 = -5 pixels wide, so
  // the stage's corner lies in cell (8, 6).
  ASSERT_EQ(Run(0x405, {Num(0), Num(0)}), 1);
  EXPECT_EQ(r_, 2);
  EXPECT_EQ(Cells(patterns.second), IrisModel(80, 60, 8, 6));
}

TEST_F(ScreenCommandsTest, PatternFromValuesCounts) {
  ASSERT_EQ(Run(0x405, {Num(2), Num(2), Num(2), Num(0), Num(64), Num(128), Num(255)}), 1);
  EXPECT_EQ(r_, 7);
  EXPECT_EQ(patterns.user[2].highest, 255u);
  EXPECT_EQ(Cells(patterns.user[2]), (std::vector<uint8_t>{0, 64, 128, 255}));
  EXPECT_TRUE(Boxes().empty());
  const std::vector<uint8_t> kept = Cells(patterns.user[2]);
  const std::string count = plat::Sjis("パラメータの数が不正です。");
  const std::string range = plat::Sjis("与えられた数値が範囲外です。");
  struct Case {
    std::vector<ScnOperand> ops;
    std::vector<std::string> boxes;
  } cases[] = {
      // 4 x 1073741825 wraps to 4 in 32 bits: counted in 64 bits it does not match 7 operands.
      {{Num(2), Num(4), Num(1073741825), Num(1), Num(2), Num(3), Num(4)}, {count}},
      {{Num(2), Num(2), Num(2), Num(1), Num(2), Num(3)}, {count}},
      {{Num(8), Num(1), Num(1), Num(1)}, {range}},
      {{Num(2), Num(0), Num(2)}, {range}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(0x405, c.ops), 1);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(Cells(patterns.user[2]), kept);
  }
  // A level outside 0-255 warns and keeps its low byte.
  ASSERT_EQ(Run(0x405, {Num(1), Num(1), Num(1), Num(300)}), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{count});
  EXPECT_EQ(Cells(patterns.user[1]), std::vector<uint8_t>{44});
  EXPECT_EQ(Run(0x405, {Num(1)}), 0);
}

TEST_F(ScreenCommandsTest, QuakeAlternatesSides) {
  Gradient();
  target.sx = 32, target.sy = 20;
  RandomSeedSet(5);
  ASSERT_EQ(Run(0x404, {Num(8), Num(0), Num(10)}), 1);
  ASSERT_EQ(target.samples.size(), 11u);  // ten steps and the repaint
  int previous = 0;
  for (size_t i = 0; i < 10; ++i) {
    const uint32_t s = target.samples[i];
    EXPECT_EQ((s >> 8) & 0xFF, 20u) << i;  // never moved up or down
    const int dx = 32 - static_cast<int>(s & 0xFF);
    EXPECT_GE(std::abs(dx), 4) << i;
    EXPECT_LE(std::abs(dx), 11) << i;
    if (previous != 0) {
      EXPECT_EQ(dx > 0, previous < 0) << i;  // sides alternate
    }
    previous = dx;
  }
  EXPECT_EQ(target.samples.back(), 0x001420u);  // repainted in place
  // The same seed gives the same quake.
  const std::vector<uint32_t> first = target.samples;
  target.samples.clear();
  RandomSeedSet(5);
  ASSERT_EQ(Run(0x404, {Num(8), Num(0), Num(10)}), 1);
  EXPECT_EQ(target.samples, first);
  // The largest amplitudes cannot overflow; an interval of 0 warns; both amplitudes 0 do nothing.
  target.samples.clear();
  ASSERT_EQ(Run(0x404, {Num(INT32_MIN), Num(INT32_MIN), Num(3)}), 1);
  EXPECT_EQ(target.samples.size(), 4u);
  ASSERT_EQ(Run(0x404, {Num(4), Num(4), Num(3), Num(0)}), 1);
  EXPECT_EQ(Boxes().size(), 1u);
  target.samples.clear();
  ASSERT_EQ(Run(0x404, {Num(0), Num(0), Num(3)}), 1);
  EXPECT_TRUE(target.samples.empty());
}

TEST_F(ScreenCommandsTest, EffectAfterMarkedChanges) {
  Picture("SP0001", 8, 8, 0xFF0000);
  ASSERT_EQ(Run(0x901, {Num(1), Num(4), Num(4), Num(0), Num(5), Num(0)}), 1);
  const int32_t h = r_;
  ASSERT_EQ(Run(0x905, {Num(h), Num(1), Num(0)}), 1);
  EXPECT_EQ(Shown(5, 5), 0xFF0000u);
  // Hidden with time -1: only marked, still shown.
  ASSERT_EQ(Run(0x905, {Num(h), Num(0), Num(-1)}), 1);
  EXPECT_EQ(Shown(5, 5), 0xFF0000u);
  target.sx = 5, target.sy = 5;
  ASSERT_EQ(Run(0x419, {Num(0), Num(100)}), 1);
  ASSERT_GE(target.samples.size(), 3u);
  EXPECT_GT((target.samples.front() >> 16) & 0xFF, 0x80u);  // from the old picture
  EXPECT_EQ(target.samples.back(), 0u);                     // to the new one
  EXPECT_EQ(Shown(5, 5), 0u);
  EXPECT_FALSE(ScreenFreezeStateGet().frozen);
  EXPECT_EQ(plat::TranscriptTake(), std::vector<std::string>{"effect 267"});
  // 0x401 with 205 runs the stretched hard mask of user slot 5; with 40 it warns and runs code 0.
  ASSERT_EQ(Run(0x401, {Num(205), Num(50)}), 1);
  ASSERT_EQ(Run(0x401, {Num(40), Num(50)}), 1);
  EXPECT_EQ(Boxes().size(), 1u);
  std::vector<std::string> lines = plat::TranscriptTake();
  std::erase_if(lines, [](const std::string& l) { return l.rfind("box ", 0) == 0; });
  EXPECT_EQ(lines, (std::vector<std::string>{"effect 1029", "effect 0"}));
  EXPECT_EQ(Run(0x401, {Num(0)}), 0);
  // 0x400 with a colour freezes to it; 0x418 reports it; 0x401 alone unfreezes.
  ASSERT_EQ(Run(0x400, {Num(255), Num(0), Num(0)}), 1);
  EXPECT_EQ(r_, 0xFF);
  ASSERT_EQ(Run(0x418, {}), 1);
  EXPECT_EQ(r_, 1);
  ASSERT_EQ(Run(0x401, {}), 1);
  ASSERT_EQ(Run(0x418, {}), 1);
  EXPECT_EQ(r_, 0);
}

TEST_F(ScreenCommandsTest, ColourLayerToneAndFlash) {
  // Screen mode at grey 128 over black.
  ASSERT_EQ(Run(0x402, {Num(11), Num(128), Num(128), Num(128)}), 1);
  EXPECT_EQ(static_cast<uint32_t>(r_), 0x50808080u);
  EXPECT_EQ(Px(3, 3), 0x808080u);
  ASSERT_EQ(Run(0x402, {}), 1);
  EXPECT_EQ(Px(3, 3), 0u);
  EXPECT_EQ(Run(0x402, {Num(13), Num(0), Num(0), Num(0)}), 0);
  EXPECT_EQ(Run(0x402, {Num(1), Num(0)}), 0);
  // A gradient tone from dark (10, 20, 30) to light (210, 220, 230); out of range values warn.
  ASSERT_EQ(Run(0x40A, {Num(210), Num(220), Num(300), Num(10), Num(20), Num(30)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{plat::Sjis("パラメータが不正です。")});
  EXPECT_EQ(tone.table[0], 30);
  EXPECT_EQ(tone.table[2], 10);
  EXPECT_EQ(tone.table[4 * 255], 255);
  EXPECT_EQ(tone.table[4 * 255 + 2], 210);
  EXPECT_EQ(tone.table[4 * 128 + 1], 20 + 200 * 128 / 255);
  ASSERT_EQ(Run(0x408, {Num(255), Num(255), Num(255)}), 1);
  EXPECT_TRUE(DispObjIsVisible(&tone));
  ASSERT_EQ(Run(0x409, {}), 1);
  EXPECT_EQ(r_, 1);
  EXPECT_FALSE(DispObjIsVisible(&tone));
  // A colour table file: red, green, blue triples.
  FileWrite("SEPIA.ACT", {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(Run(0x40A, {Str("SEPIA")}), 1);
  EXPECT_EQ((std::vector<uint8_t>(tone.table, tone.table + 8)),
            (std::vector<uint8_t>{3, 2, 1, 0, 6, 5, 4, 0}));
  // A name that climbs out of the data folder is no file; the old table stays.
  FileWrite("../OUTSIDE.ACT", {9, 9, 9});
  ASSERT_EQ(Run(0x40A, {Str("..\\OUTSIDE")}), 1);
  EXPECT_EQ(tone.table[0], 3);
  EXPECT_EQ(Boxes(), std::vector<std::string>{plat::Sjis("指定されたデータが読み込めませんでした。")});
  std::filesystem::remove(folder / "../OUTSIDE.ACT");
  // The flash shows the colour, then the stage again.
  target.sx = 1, target.sy = 1;
  const uint32_t before = clock.clock().Tick();
  ASSERT_EQ(Run(0x403, {Num(0), Num(0), Num(255)}), 1);
  EXPECT_EQ(static_cast<uint32_t>(r_), 0xFF0000u);
  EXPECT_EQ(target.samples, (std::vector<uint32_t>{0x0000FF, 0}));
  EXPECT_EQ(clock.clock().Tick() - before, 150u);
}

TEST_F(ScreenCommandsTest, WarpFromFile) {
  Gradient();
  // Every entry fetches the pixel to its right; the top-left one points outside and keeps its pixel.
  std::vector<uint8_t> trf(8 + 4 * W * H);
  trf[0] = W, trf[4] = H;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t* e = &trf[8 + 4 * (y * W + x)];
      const int sx = (x == 0 && y == 0) ? 5000 : std::min(x + 1, W - 1);
      e[0] = static_cast<uint8_t>(sx), e[1] = static_cast<uint8_t>(sx >> 8), e[2] = static_cast<uint8_t>(y);
    }
  FileWrite("WAVE.TRF", trf);
  FileWrite("SHORT.TRF", std::vector<uint8_t>(trf.begin(), trf.begin() + 100));
  Picture("BG0001", W, H, 0x000000);
  ASSERT_EQ(Run(0x500, {Num(11), Num(1)}), 1);
  // Draw a marker column through the background.
  SprtSlot* bg = SprtSlotGet(BGHandleGet());
  uint8_t* px = BitmapLock(bg->obj.image);
  for (int y = 0; y < H; ++y) px[y * bg->obj.image->stride + 3 * 10 + 2] = 200;
  BitmapUnlock(bg->obj.image);
  ASSERT_EQ(Run(0x40C, {Str("WAVE"), Num(12)}), 1);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(WarpStateGet().name, "WAVE");
  EXPECT_EQ(WarpStateGet().layer, 12);
  EXPECT_EQ(Px(9, 5), 0xC80000u);  // pixel 10 drawn one to the left
  EXPECT_EQ(Px(10, 5), 0u);
  ASSERT_EQ(Run(0x40D, {}), 1);
  EXPECT_EQ(Px(10, 5), 0xC80000u);
  EXPECT_TRUE(WarpStateGet().name.empty());
  // A short file is refused with the internal error box; a bad layer only warns.
  ASSERT_EQ(Run(0x40C, {Str("SHORT"), Num(12)}), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{plat::Sjis("コマンドの実行の際にエラーが起こりました。")});
  ASSERT_EQ(Run(0x40C, {Str("WAVE"), Num(2)}), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{plat::Sjis("与えられた数値が範囲外です。")});
  EXPECT_TRUE(WarpStateGet().name.empty());
}

TEST_F(ScreenCommandsTest, OverlayAndZoomSettings) {
  ASSERT_EQ(Run(0x40B, {Num(0), Num(255), Num(0), Num(0), Num(20), Num(0), Num(2)}), 1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{plat::Sjis("与えられた数値が範囲外です。")});
  EXPECT_EQ(Px(2, 2), 0u);  // gone again after the hold
  EXPECT_EQ(root[15].next, &root[16]);
  ASSERT_EQ(Run(0x411, {Num(10), Num(20), Num(30), Num(5), Num(128)}), 1);
  uint8_t op = 0;
  DispRect r;
  WipeZoomOutRectGet(&op, &r);
  EXPECT_EQ(op, 128);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 25);
  ASSERT_EQ(Run(0x414, {Num(1), Num(2), Num(3), Num(4), Num(256)}), 1);
  WipeZoomInRectGet(&op, &r);
  EXPECT_EQ(op, 0);
  EXPECT_EQ(r.right, 3);
  EXPECT_EQ(Boxes().size(), 1u);
  ASSERT_EQ(Run(0x406, {Num(0)}), 1);
  EXPECT_EQ(r_, 255);
  EXPECT_EQ(WipeSoftnessGet(), 1u);
  WipeSettingsReset();
}

}  // namespace
