// Desktop test of the menu bar and full screen (under Xvfb): the game's bar is drawn above the stage,
// access keys sent as SDL events open its menus, 終了 asks the exit question, the text speed items move
// their check mark, and full screen covers the monitor with the stage scaled, centred and letter-boxed.
// Screenshots go to the build folder's screens/.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "desktop_support.h"
#include "game/game_window.h"
#include "graphics/bitmap.h"
#include "graphics/compose.h"
#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"
#include "lib/wait_until.h"
#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/menu.h"
#include "platform/menu_internal.h"
#include "platform/monitors.h"
#include "platform/msgbox.h"
#include "platform/present.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "shell/display_menu.h"
#include "shell/main_window.h"
#include "shell/screen_modes.h"
#include "shell/screen_setup.h"
#include "shell/settings_file.h"
#include "shell/shell_hooks.h"
#include "shell/startup_config.h"

namespace zek {
namespace {

constexpr int W = 640, H = 480;

using namespace desktop_support;

uint32_t Flags(uint32_t id) {
  uint32_t f = 0;
  plat::MenuStateGet(MainMenuGet(), id, &f);
  return f;
}

TEST(DesktopMenu, TheBarDrawsItsMenusWorkAndFullScreenScalesTheStage) {
  if (!DisplayPresent()) GTEST_SKIP() << "no display (run under xvfb-run)";
  ASSERT_NO_FATAL_FAILURE(GameDesktopStart());
  SettingsStateReset();
  ScreenModesReset();
  StartupConfigGet().system.version = 600;
  StageSizeSet(W, H, 24);
  MainMenuSet(kest::GameMenuBuild());
  ASSERT_NE(MainMenuGet(), nullptr);

  plat::Window* w = MainWindowCreate(W, H);
  ASSERT_NE(w, nullptr);
  const uint32_t id = plat::detail::DesktopWindowSdlId(w);
  // The pointer away from the window: the menus are worked from the keyboard, without hovering.
  SDL_WarpMouseGlobal(1023, 767);

  // A gradient on the stage.
  ScreenStage& st = ScreenStageGet();
  BitmapImage pic;
  DispObj obj;
  ASSERT_NO_FATAL_FAILURE(StageGradientShow(W, H, pic, obj));
  Frames();

  // The window holds the bar above the stage; the stage under it is the composed one.
  int ow = 0, oh = 0;
  std::vector<uint8_t> out;
  ASSERT_TRUE(plat::detail::DesktopOutputRead(w, ow, oh, out));
  EXPECT_EQ(ow, W);
  EXPECT_EQ(oh, H + plat::kMenuBarHeight);
  Shot("menu_bar.bmp", ow, oh, out);
  for (int y = 0; y < H; ++y)
    ASSERT_EQ(std::memcmp(&out[static_cast<size_t>(y + plat::kMenuBarHeight) * ow * 3],
                          st.surface.pixels + y * st.surface.stride, W * 3),
              0)
        << "row " << y;
  int bx, by, bw, bh;
  ASSERT_TRUE(plat::detail::MenuPopupRectGet(plat::Sjis("設定 (&C)"), bx, by, bw, bh)) << "the bar was drawn";
  EXPECT_LT(by + bh, plat::kMenuBarHeight + 1);
  // The bar is not the stage: some pixel of its row differs from the stage's first row.
  EXPECT_NE(
      std::memcmp(&out[static_cast<size_t>(plat::kMenuBarHeight / 2) * ow * 3], st.surface.pixels, W * 3), 0);

  // Alt+C, M, F: 設定 > メッセージ速度 > 早く. The check mark moves from ゆっくり to 早く.
  EXPECT_TRUE(Flags(1296) & plat::MenuChecked);
  Key(id, SDL_SCANCODE_C, KMOD_LALT);
  ASSERT_TRUE(Loop([] { return Input().menuOpen.load(); })) << "Alt+C opens the menu; the menu loop starts";
  Frames();
  ASSERT_TRUE(plat::detail::DesktopOutputRead(w, ow, oh, out));
  Shot("menu_open.bmp", ow, oh, out);
  Key(id, SDL_SCANCODE_M, 0);
  Frames();
  ASSERT_TRUE(plat::detail::DesktopOutputRead(w, ow, oh, out));
  Shot("menu_speed.bmp", ow, oh, out);
  Key(id, SDL_SCANCODE_F, 0);
  ASSERT_TRUE(Loop([] { return SettingsGet().textSpeed == 1 && !Input().menuOpen.load(); }));
  EXPECT_EQ(Flags(1297), plat::MenuChecked | plat::MenuGrey);
  EXPECT_EQ(Flags(1296), 0u);

  // Alt+A, X: 終了して Windows へ asks "終了しますか？"; No keeps the window.
  plat::TranscriptCaptureSet(true);
  Key(id, SDL_SCANCODE_A, KMOD_LALT);
  Frames();
  // The question's box runs its own loop: a second thread waits for it, takes the picture and answers.
  std::atomic<bool> answered{false};
  std::thread driver([&] {
    BoxWait();
    plat::detail::MainThreadCall([&] {
      for (int i = 0; i < 4; ++i) plat::detail::DesktopRender();
      int qw = 0, qh = 0;
      std::vector<uint8_t> q;
      if (plat::detail::DesktopOutputRead(w, qw, qh, q)) Shot("menu_exit_question.bmp", qw, qh, q);
      Key(id, SDL_SCANCODE_N, 0);
    });
    answered = true;
  });
  Key(id, SDL_SCANCODE_X, 0);
  const bool asked = Loop([&] { return answered.load() && plat::detail::DesktopBoxCount() == 0; });
  driver.join();
  ASSERT_TRUE(asked) << "the exit question was asked and answered";
  EXPECT_FALSE(w->Destroyed());
  EXPECT_EQ(plat::TranscriptTake(), (std::vector<std::string>{"box 終了しますか？ -> No"}));
  plat::TranscriptCaptureSet(false);

  // Full screen on the first monitor: the window covers it, the stage is scaled by a whole number,
  // centred and letter-boxed, and the bar is hidden.
  const std::vector<plat::MonitorInfo> monitors = plat::MonitorsEnumerate();
  ASSERT_FALSE(monitors.empty());
  const plat::DesktopRect m = monitors[0].rect;
  ASSERT_EQ(FullScreenSet(w, 0), 1);
  ASSERT_TRUE(Loop([&] {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(SDL_GetWindowFromID(id), &ww, &wh);
    return ww == m.width && wh == m.height;
  })) << "the window covers the monitor";
  Frames();
  ASSERT_TRUE(plat::detail::DesktopOutputRead(w, ow, oh, out));
  Shot("full_screen.bmp", ow, oh, out);
  EXPECT_EQ(ow, m.width);
  EXPECT_EQ(oh, m.height);
  const int scale = std::min(ow / W, oh / H);
  ASSERT_GE(scale, 1);
  const int x0 = (ow - W * scale) / 2, y0 = (oh - H * scale) / 2;
  int wrong = 0;
  for (int y = 0; y < H; y += 7)
    for (int x = 0; x < W; x += 5)
      for (int k = 0; k < 3; ++k) {
        const size_t at = (static_cast<size_t>(y0 + y * scale + scale - 1) * ow + x0 + x * scale) * 3 + k;
        if (out[at] != st.surface.pixels[y * st.surface.stride + 3 * x + k]) ++wrong;
      }
  EXPECT_EQ(wrong, 0) << "the scaled stage";
  if (x0 > 0) {
    EXPECT_EQ(out[(static_cast<size_t>(oh / 2) * ow) * 3 + 1], 0) << "black border";
  }
  EXPECT_FALSE(plat::MenuBarShown(w));

  ASSERT_EQ(FullScreenSet(w, -1), 1);
  EXPECT_TRUE(plat::MenuBarShown(w));
  int cw, ch;
  w->ClientSizeGet(cw, ch);
  EXPECT_EQ(cw, W);
  EXPECT_EQ(ch, H);

  Engine().exitCode = 0;
  w->Post(plat::Msg::Close);
  EXPECT_EQ(plat::RunMainLoop(), 0);
  EXPECT_TRUE(w->Destroyed());
  DispObjReset(&obj);
  BitmapFree(&pic);
  plat::Menu* menu = MainMenuGet();
  MainMenuSet(nullptr);
  plat::MenuDestroy(menu);
  DesktopEnd();
}

}  // namespace
}  // namespace zek
