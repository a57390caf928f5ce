// The message layout: nine-part frames against a per-pixel model, the template checks of command 88 and
// the layer load, the click mark's frame times, command 89, font and attribute application.
#include "game/message_layout.h"

#include <gtest/gtest.h>

#include "message_layer_fixture.h"
#include "platform/clock.h"
#include "support/command_test.h"

namespace kest::test {
namespace {

// A 24-bit template whose every pixel names its own position.
zek::BitmapImage Template(int32_t w, int32_t h) {
  zek::BitmapImage img;
  EXPECT_EQ(zek::BitmapCreate(0, 24, w, -h, nullptr, 0, &img), 1);
  uint8_t* p = zek::BitmapLock(&img);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* q = p + y * img.stride + x * 3;
      q[0] = static_cast<uint8_t>(x), q[1] = static_cast<uint8_t>(y), q[2] = 0x5A;
    }
  zek::BitmapUnlock(&img);
  return img;
}

// Where the frame's pixel (x, y) comes from along one axis: the last tile drawn over it wins, and the far
// corner is drawn last.
int32_t ModelSource(int32_t x, int32_t size, int32_t cell) {
  if (x >= size - cell) return 2 * cell + (x - (size - cell));
  if (x < cell) return x;
  return cell + x % cell;
}

using cmdtest::Num;

using LayoutTest = MessageLayerTest;

TEST_F(LayoutTest, NinePartFrameMatchesThePerPixelModelAtThreeSizes) {
  constexpr int32_t sx = 2, sy = 1, cw = 6, ch = 5;
  zek::BitmapImage tpl = Template(sx + 3 * cw + 1, sy + 3 * ch + 2);
  zek::MaskData tplMask;
  ASSERT_EQ(zek::MaskCreate(&tplMask, tpl.width, tpl.height, 0), 1);
  uint8_t* m = zek::MaskLock(&tplMask);
  for (int32_t y = 0; y < tpl.height; ++y)
    for (int32_t x = 0; x < tpl.width; ++x) m[y * tplMask.pitch + x] = static_cast<uint8_t>(x * 16 + y);
  zek::MaskUnlock(&tplMask);
  struct Size {
    int32_t w, h;
  } sizes[] = {{47, 23}, {9, 7}, {4, 3}};  // repeated edges; corners overlapping; smaller than one cell
  for (const Size& sz : sizes) {
    zek::BitmapImage out;
    ASSERT_EQ(zek::BitmapCreate(0, 24, sz.w, -sz.h, nullptr, 0, &out), 1);
    zek::MaskData outMask;
    ASSERT_EQ(zek::MaskCreate(&outMask, sz.w, sz.h, 0), 1);
    FrameTile(&out, &tpl, sx, sy, cw, ch);
    FrameTileMask(&outMask, &tplMask, sx, sy, cw, ch);
    const uint8_t* p = zek::BitmapLock(&out);
    const uint8_t* q = zek::MaskLock(&outMask);
    int bad = 0;
    for (int32_t y = 0; y < sz.h; ++y)
      for (int32_t x = 0; x < sz.w; ++x) {
        const int32_t u = sx + ModelSource(x, sz.w, cw), v = sy + ModelSource(y, sz.h, ch);
        const uint8_t* px = p + y * out.stride + x * 3;
        if (px[0] != u || px[1] != v || px[2] != 0x5A ||
            q[y * outMask.pitch + x] != static_cast<uint8_t>(u * 16 + v))
          ++bad;
      }
    EXPECT_EQ(bad, 0) << sz.w << " x " << sz.h;
    zek::MaskUnlock(&outMask);
    zek::BitmapUnlock(&out);
    zek::MaskFree(&outMask);
    zek::BitmapFree(&out);
  }
  zek::MaskFree(&tplMask);
  zek::BitmapFree(&tpl);
}

TEST_F(LayoutTest, ATemplateWithoutItsThreeByThreeCellsIsRefused) {
  struct Case {
    int32_t w, h, sx, sy, cw, ch;
    bool fits;
  } cases[] = {
      {72, 72, 0, 0, 24, 24, true}, {71, 72, 0, 0, 24, 24, false}, {72, 71, 0, 0, 24, 24, false},
      {74, 72, 2, 0, 24, 24, true}, {74, 72, 3, 0, 24, 24, false}, {10, 10, 0, 0, 0, 3, false},
      {10, 10, -1, 0, 3, 3, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FrameTemplateFits(c.w, c.h, c.sx, c.sy, c.cw, c.ch), c.fits)
        << c.w << "," << c.h << "," << c.sx;

  // Command 88 with a picture of 2 cells: the warning, and no template is left.
  const uint32_t small =
      zek::BitmapSlotCreateBlank(nullptr, 0, zek::kSlotScenario, 0, 24, nullptr, 0, 48, 72);
  ASSERT_NE(small, 0u);
  zek::ScnOperand ops[7] = {
      Num(static_cast<int32_t>(small)), Num(0), Num(0), Num(18), Num(18), Num(24), Num(24)};
  int32_t result = 0;
  EXPECT_EQ(RegistMessageFrameValiable(nullptr, 88, 7, ops, &result), 1);
  EXPECT_EQ(FrameTemplateGet().bitmap, 0u);
  const std::vector<plat::BoxRecord> boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].textSjis.find(plat::Sjis("与えられた座標が範囲外です。")), std::string::npos);
  EXPECT_EQ(zek::BitmapSlotGet(small)->refs, 1);  // the reference the command took is given back

  // Three cells: the picture becomes the template.
  ops[5] = Num(16);
  EXPECT_EQ(RegistMessageFrameValiable(nullptr, 88, 7, ops, &result), 1);
  EXPECT_EQ(FrameTemplateGet().bitmap, small);
  EXPECT_EQ(FrameTemplateGet().cellW, 16);
  EXPECT_EQ(zek::BitmapSlotGet(small)->refs, 2);
  EXPECT_TRUE(plat::BoxLogTake().empty());
  // Fewer than 7 operands stop with an error.
  EXPECT_EQ(RegistMessageFrameValiable(nullptr, 88, 6, ops, &result), 0);
  MessageLayerFree(nullptr, 0);
  zek::BitmapSlotRelease(small);
}

int32_t g_templateW = 72;
int SizedLoad(plat::Window*, uint32_t, zek::EngineHandle bitmap, const char* name, int withMask) {
  zek::BitmapSlot* slot = zek::BitmapSlotGet(bitmap);
  if (!slot || std::string(name) != "\\ZD\\ZD0000") return 0;
  zek::BitmapImage img;
  if (zek::BitmapCreate(0, 24, g_templateW, 72, nullptr, 0, &img) != 1) return 0;
  zek::MaskData mask;
  const bool m = withMask == 1 && zek::MaskCreate(&mask, g_templateW, 72, 255) == 1;
  zek::BitmapSlotPictureSet(slot, &img, m ? &mask : nullptr);
  return 1;
}

TEST_F(LayoutTest, TheLayerLoadRefusesATemplateWithoutItsCellsAsCommand88Does) {
  const zek::SlotPictureOps saved = zek::SlotPictureOpsGet();
  zek::SlotPictureOps ops = saved;
  ops.load = SizedLoad;
  zek::SlotPictureOpsSet(ops);
  g_templateW = 71;  // the default cells are 24 wide: 3 of them need 72
  MessageLayerLoad(nullptr);
  EXPECT_EQ(FrameTemplateGet().bitmap, 0u);
  EXPECT_TRUE(plat::BoxLogTake().empty());  // a missing part is left out without a box
  g_templateW = 72;
  MessageLayerLoad(nullptr);
  EXPECT_NE(FrameTemplateGet().bitmap, 0u);
  MessageLayerFree(nullptr, 0);
  EXPECT_EQ(FrameTemplateGet().bitmap, 0u);
  zek::SlotPictureOpsSet(saved);
}

TEST_F(LayoutTest, FramedWindowsGetTheirTiledSprite) {
  const uint32_t tpl = zek::BitmapSlotCreateBlank(nullptr, 0, zek::kSlotGame, 0, 24, nullptr, 0, 72, 72);
  FrameTemplateGet() = FrameTemplate{tpl, 0, 0, 18, 18, 24, 24};
  Build(0);  // the main window is framed in mode 0
  zek::DispRect r{};
  bool found = false;
  for (int i = 0; i < 256; ++i) {
    zek::SprtSlot* s = zek::SprtSlotAt(i);
    if (!s || !s->handle || s->kind != zek::kSlotMessage) continue;
    zek::SprtRectGet(s->handle, &r);
    const MessageLayoutRow& row = MessageLayoutRowOf(0);
    if (r.left == row.mainX - 18 && r.right == row.mainX + row.mainW + 18) found = true;
  }
  EXPECT_TRUE(found);
  FrameTemplateGet().bitmap = 0;
  zek::BitmapSlotRelease(tpl);
}

TEST_F(LayoutTest, ClickMarkAnimatesTheFramesCommand69Names) {
  plat::ScopedVirtualClock clock(1000);
  Build(1);
  ClickMark& m = ClickMarkGet();
  m.loaded = 5;  // as from a strip of five frames (no sprites are needed for the timing)
  zek::ScnOperand ops[3] = {Num(10), Num(0), Num(30)};
  int32_t result = 0;
  ASSERT_EQ(CmdMessageFrameTimeSet(nullptr, 69, 3, ops, &result), 1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(m.animated, 3);
  EXPECT_EQ(m.times[3], -1);
  ClickMarkStart();
  ASSERT_TRUE(m.running);
  std::vector<int> seen;
  for (int t = 0; t < 100; ++t) {
    ClickMarkStep();
    if (seen.empty() || seen.back() != m.current) seen.push_back(m.current);
    plat::Clock::Sleep(5);
  }
  // 10 ms on frame 0, at once past frame 1, 30 ms on frame 2, never frames 3 or 4.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 4), (std::vector<int>{0, 1, 2, 0}));
  for (int f : seen) EXPECT_LT(f, 3);
  ClickMarkStop(0);
  EXPECT_FALSE(m.running);
  m = ClickMark{};
}

TEST_F(LayoutTest, Command89SwitchesTheModeAndRefusesOthers) {
  Build(0);
  int32_t result = 0;
  zek::ScnOperand op = Num(1);
  ASSERT_EQ(CmdFontSizeMode(nullptr, 89, 1, &op, &result), 1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(MessageFontSizeModeGet(), 1);
  EXPECT_NE(MessageNameWindowGet(), 0u);
  // The same mode returns it at once.
  EXPECT_EQ(FontSizeModeSet(nullptr, 1, 0), 1);
  op = Num(2);
  ASSERT_EQ(CmdFontSizeMode(nullptr, 89, 1, &op, &result), 1);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(plat::BoxLogTake().size(), 1u);
  EXPECT_EQ(MessageFontSizeModeGet(), 1);
  // The mode 1 windows: the main window's rectangle moved up for ruby, and its pitch.
  zek::MessageWindowRec* rec = zek::MessageWindowLock(nullptr, MessageMainWindowGet());
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->x, 114);
  EXPECT_EQ(rec->y, 501 - 10);
  EXPECT_EQ(rec->height, 81 + 10);
  EXPECT_EQ(rec->linePitch, rec->cellHeight + 3);
  zek::MessageWindowUnlock(rec);
}

TEST_F(LayoutTest, APendingFaceIsAppliedWithoutItsAtSignAndTheStyleFollowsTheAttribute) {
  Build(0);
  GameState& g = G();
  g.facePending = true;
  g.pendingFace = "@" + plat::Sjis("ＭＳ 明朝");
  EXPECT_EQ(MessageFontApply(nullptr), 1);
  EXPECT_EQ(GameOptionsGet().face, plat::Sjis("ＭＳ 明朝"));
  EXPECT_FALSE(g.facePending);
  EXPECT_EQ(MessageFontApply(nullptr), 0);  // nothing pending
  const std::string before = GameOptionsGet().face;
  g.facePending = true;
  g.pendingFace = std::string(32, 'F');  // longer than the face field
  EXPECT_EQ(MessageFontApply(nullptr), 0);
  EXPECT_EQ(GameOptionsGet().face, before);
  EXPECT_FALSE(g.facePending);
  zek::MessageWindowRec* rec = zek::MessageWindowLock(nullptr, MessageMainWindowGet());
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->font, g.messageFont);
  zek::MessageWindowUnlock(rec);

  struct Case {
    int32_t attr;
    uint32_t style;
  } cases[] = {{1796, 0x40}, {1797, 0xC0}, {1795, 0}, {-1, 0}};
  for (const Case& c : cases) {
    g.pendingAttr = c.attr;
    EXPECT_EQ(TextAttrApply(nullptr), 0);
    EXPECT_EQ(zek::MessageTextStyleGet(), c.style) << c.attr;
    EXPECT_EQ(g.pendingAttr, -1);
  }
}

}  // namespace
}  // namespace kest::test
