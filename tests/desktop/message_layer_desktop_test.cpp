// The game's message layer in a desktop window: the mode-1 main window with its speaker name line and the
// six wait buttons (one hovered), then the backlog viewer over three pages; each read back from the
// renderer equal to the screen surface, and written to build/screens/ for a person to look at. Needs a
// display (xvfb-run).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "desktop_support.h"
#include "game/backlog.h"
#include "game/game_settings.h"
#include "game/game_state.h"
#include "game/message_hook.h"
#include "game/message_layout.h"
#include "game/wait_buttons.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap_slots.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "graphics/picture_load.h"
#include "graphics/pixel_kernels.h"
#include "graphics/sprite_slots.h"
#include "graphics/surface.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/glyphs.h"
#include "platform/present.h"
#include "platform/text.h"
#include "platform/window.h"
#include "shell/glyph_font.h"
#include "shell/message_output.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/text_choice.h"
#include "shell/text_renderer.h"
#include "support/message_stage.h"

namespace kest {
namespace {

constexpr int W = 800, H = 600;

using namespace desktop_support;

// The system pictures the layer uses, drawn here: the buttons' three states (grey, blue, gold with a
// border), the main window's and the name line's frame pictures.
void Fill(zek::BitmapImage* img, int32_t x0, int32_t y0, int32_t w, int32_t h, uint32_t rgb,
          uint32_t border) {
  uint8_t* p = zek::BitmapLock(img);
  for (int32_t y = y0; y < y0 + h; ++y)
    for (int32_t x = x0; x < x0 + w; ++x) {
      const bool edge = x == x0 || y == y0 || x == x0 + w - 1 || y == y0 + h - 1;
      const uint32_t c = edge ? border : rgb;
      uint8_t* q = p + static_cast<size_t>(y) * img->stride + x * 3;
      q[0] = static_cast<uint8_t>(c), q[1] = static_cast<uint8_t>(c >> 8),
      q[2] = static_cast<uint8_t>(c >> 16);
    }
  zek::BitmapUnlock(img);
}

int Load(plat::Window*, uint32_t, zek::EngineHandle bitmap, const char* name, int withMask) {
  zek::BitmapSlot* slot = zek::BitmapSlotGet(bitmap);
  if (!slot || !name) return 0;
  const std::string n = name;
  zek::BitmapImage img;
  if (n == "\\ZD\\ZD0010") {
    if (zek::BitmapCreate(0, 24, 32, 360, nullptr, 0, &img) != 1) return 0;
    const uint32_t looks[3][2] = {{0x505050, 0x303030}, {0x2050B0, 0xA0C0FF}, {0xE0B030, 0xFFFFFF}};
    for (int s = 0; s < 3; ++s)
      for (int b = 0; b < 6; ++b)
        Fill(&img, 0, s * 120 + b * 20, 32, 20, looks[s][0] + b * 0x000808, looks[s][1]);
  } else if (n == "\\ZD\\ZD0001") {
    if (zek::BitmapCreate(0, 24, 784, 110, nullptr, 0, &img) != 1) return 0;
    Fill(&img, 0, 0, 784, 110, 0x101830, 0x6080C0);
  } else if (n == "\\ZD\\ZD0009") {
    if (zek::BitmapCreate(0, 24, 200, 32, nullptr, 0, &img) != 1) return 0;
    Fill(&img, 0, 0, 200, 32, 0x302010, 0xC09060);
  } else {
    return 0;
  }
  zek::MaskData mask;
  const bool m = withMask == 1 && zek::MaskCreate(&mask, img.width, img.height, 255) == 1;
  zek::BitmapSlotPictureSet(slot, &img, m ? &mask : nullptr);
  return 1;
}

zek::FontRec* FontMake(const char* face, int32_t size) {
  plat::FontSpec s;
  s.height = -size;
  s.width = size / 2;
  s.weight = 400;
  s.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
  s.face = plat::Sjis(face);
  zek::FontRec* f = nullptr;
  EXPECT_EQ(zek::FontCreate(nullptr, &f, s, size, size), 1);
  return f;
}

// What the window shows equals the surface; then the screenshot.
void ShownEqualsSurface(plat::Window* w, zek::ScreenSurface& s, zek::DispObj* root, const char* shot) {
  const zek::DispRect all{0, 0, W, H};
  zek::SurfaceUpdate(1, &s, &all, root);
  std::vector<uint8_t> screen;
  ASSERT_NO_FATAL_FAILURE(ShownRead(w, W, H, screen));
  EXPECT_EQ(FirstRowDiffering(screen, W, H, s.pixels, s.stride), -1) << "first row that differs";
  Shot(std::string(shot) + ".bmp", W, H, screen);
}

TEST(DesktopMessageLayer, WaitButtonsNameLineAndBacklogViewer) {
  if (!DisplayPresent()) GTEST_SKIP() << "no display (run under xvfb-run)";
  if (std::string why; !plat::GlyphFaceCheck(&why)) GTEST_SKIP() << why;
  ASSERT_NO_FATAL_FAILURE(DesktopStart());
  PixelTablesInit();
  zek::EngineStateReset();
  zek::InputReset();

  plat::Window* w = nullptr;
  ASSERT_NO_FATAL_FAILURE(ExposedWindowCreate(W, H, w));

  zek::ScreenSurface s;
  ASSERT_TRUE(zek::SurfaceCreate(w, 0x80000000u, 24, 0, 0, W, H, nullptr, 0, &s));
  zek::DispObj root[32], stage;
  zek::DispAnchorInit(root, 32);
  zek::DispFillInit(&stage, 0x406080, 0, 0, W, H, 24);
  zek::DispObjInsertAfter(0, nullptr, root, &root[0], &stage);
  zek::MessageWindowTableClear();
  zek::SprtSlotTableClear();
  zek::BitmapSlotTableClear();
  zek::PictureLoadInstall();
  zek::SlotPictureOps ops = zek::SlotPictureOpsGet();
  ops.load = Load;
  zek::SlotPictureOpsSet(ops);
  msgtest::MessageStageOn(root, &s);
  zek::MessageWindowPagesInstall();
  zek::TextRendererInstall();
  zek::MessageEventHookSet(MessageEventHook);
  zek::HeadlessAnsweringForce(0);

  GameState& g = G();
  g.fontMutex = std::make_unique<plat::Mutex>();
  g.attrMutex = std::make_unique<plat::Mutex>();
  g.nameFont = FontMake("ＭＳ 明朝", 20);
  GameOptionsGet().face = plat::Sjis("ＭＳ ゴシック");
  MessageLayoutForget();
  ASSERT_EQ(FontSizeModeSet(w, 1, 0), 2);
  const uint32_t main = MessageMainWindowGet();
  ASSERT_NE(main, 0u);
  ASSERT_TRUE(WaitButtons().created);
  zek::MessageWindowShow(w, main);
  NameLineShow(w, plat::Sjis("ケスト").c_str());

  // Three pages go to the backlog, the second one voiced; the third stays on screen.
  BacklogClear();
  Backlog().recording = true;
  const char* pages[] = {"一枚目の頁です。", "二枚目の頁、声つき。", "三枚目、いま見えている頁。"};
  for (int i = 0; i < 3; ++i) {
    if (i == 1) {
      zek::MessageSoundEventRec ev{5, 2, "VOICE01"};
      MessageEventHook(w, main, 32, reinterpret_cast<intptr_t>(&ev));
    }
    zek::MessageTextOut(w, main, 0, 0, 10, 18, 21, nullptr, 0, plat::Sjis(pages[i]).c_str());
    if (i == 1) {
      zek::MessageSoundEventRec ev{0, 2, "VOICE01"};
      MessageEventHook(w, main, 33, reinterpret_cast<intptr_t>(&ev));
    }
    if (i < 2) zek::MessagePageClear(w, main, nullptr);
  }
  ASSERT_EQ(BacklogViewList(nullptr).size(), 2u);
  ASSERT_EQ(BacklogViewList(nullptr)[1]->voiceCount, 1);

  // A wait with every action allowed; the pointer over the history button.
  g.sysPermit = 0x3FFF;
  zek::ClickWaitRec rec;
  rec.kind = 1, rec.handle = main, rec.timeout = -1;
  MessageEventHook(w, main, 5, reinterpret_cast<intptr_t>(&rec));
  const zek::ButtonLayout& l = WaitButtonLayout(3);
  zek::PointerPosRecord(l.x + 5, l.y + 5);
  EXPECT_EQ(MessageEventHook(w, main, 6, reinterpret_cast<intptr_t>(&rec)), 1);
  EXPECT_EQ(WaitButtons().main[3].state, 2);
  EXPECT_EQ(WaitButtons().main[0].state, 1);
  ShownEqualsSurface(w, s, root, "message_wait_buttons");

  // The history button opens the viewer on the scene side; the main thread serves the window meanwhile.
  std::atomic<bool> done{false};
  std::thread scene([&] {
    zek::Button(zek::kButtonLeft).click = true;
    MessageEventHook(w, main, 6, reinterpret_cast<intptr_t>(&rec));
    done = true;
  });
  auto viewerShown = [] {
    for (const zek::MessageWindowRec& r : zek::MessageWindowTableGet().slots)
      if (r.handle && r.tag == 0x8101 && r.shown) return true;
    return false;
  };
  ASSERT_TRUE(Loop(viewerShown)) << "the viewer never opened";
  Loop([] { return false; }, 100);                // let it settle on its first page
  EXPECT_FALSE(zek::MessageWindowIsShown(main));  // the viewer hides the message windows
  ShownEqualsSurface(w, s, root, "message_backlog_viewer");
  zek::KeyDownRecord(0x26, 1, false, false);  // Up: the older, voiced page
  Loop([] { return false; }, 100);
  ShownEqualsSurface(w, s, root, "message_backlog_viewer_older");
  zek::KeyDownRecord(0x1B, 1, false, false);  // Esc closes it
  EXPECT_TRUE(Loop([&] { return done.load(); }));
  scene.join();
  EXPECT_EQ(HookTraceGet().runs[3], 1);
  EXPECT_TRUE(zek::MessageWindowIsShown(main));
  ASSERT_EQ(BacklogViewList(nullptr).size(), 2u);  // nothing stored or lost by the viewer

  MessageEventHook(w, main, 7, reinterpret_cast<intptr_t>(&rec));
  WaitButtonsRelease(w);
  for (auto& r : zek::MessageWindowTableGet().slots)
    if (r.handle) zek::MessageWindowFree(w, r.handle);
  MessageLayoutForget();
  for (zek::FontRec** f : {&g.messageFont, &g.smallFont, &g.nameFont})
    if (*f) zek::FontDestroy(f);
  zek::MessageEventHookSet(nullptr);
  zek::HeadlessAnsweringForce(-1);
  zek::MessageStageSet(zek::MessageStage{});
  zek::SlotStageSet(zek::SlotStage{});
  zek::SurfaceDestroy(&s);
  w->Destroy();
}

}  // namespace
}  // namespace kest
