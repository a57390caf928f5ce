// The main window on the desktop back end (run under xvfb-run): it opens at the stage size, the stage
// read back from the renderer equals the composed screen surface, and the close button asks the exit
// question, whose No keeps the window. A screenshot goes to build/screens/ for a person to look at.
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
#include "graphics/bitmap.h"
#include "graphics/compose.h"
#include "graphics/pixel_kernels.h"
#include "lib/wait_until.h"
#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/present.h"
#include "platform/transcript.h"
#include "platform/window.h"
#include "platform/window_internal.h"
#include "shell/main_window.h"
#include "shell/scene_thread.h"
#include "shell/screen_setup.h"
#include "shell/shell_hooks.h"

namespace zek {
namespace {

using namespace desktop_support;

TEST(DesktopMainWindow, OpensAtTheStageSizeShowsTheStageAndAsksBeforeClosing) {
  if (!DisplayPresent()) GTEST_SKIP() << "no display (run under xvfb-run)";
  ASSERT_NO_FATAL_FAILURE(GameDesktopStart());
  constexpr int W = 320, H = 240;
  StageSizeSet(W, H, 24);

  plat::Window* w = MainWindowCreate(W, H);
  ASSERT_NE(w, nullptr);
  int cw = 0, ch = 0;
  w->ClientSizeGet(cw, ch);
  EXPECT_EQ(cw, W);
  EXPECT_EQ(ch, H);

  // A picture on the stage: a gradient in the background fill's place.
  ScreenStage& st = ScreenStageGet();
  BitmapImage pic;
  DispObj obj;
  ASSERT_NO_FATAL_FAILURE(StageGradientShow(W, H, pic, obj));
  std::vector<uint8_t> shown;
  ASSERT_NO_FATAL_FAILURE(ShownRead(w, W, H, shown));
  ASSERT_EQ(FirstRowDiffering(shown, W, H, st.surface.pixels, st.surface.stride), -1)
      << "first row that differs";
  Shot("main_window.bmp", W, H, shown);

  // The close button asks; No keeps the window.
  plat::TranscriptCaptureSet(true);
  const uint32_t id = plat::detail::DesktopWindowSdlId(w);
  std::atomic<bool> driven{false};
  std::thread driver([&] {
    BoxWait();
    plat::detail::MainThreadCall([&] { KeyDown(id, SDL_SCANCODE_N); });
    driven = true;
  });
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  close.window.windowID = id;
  SDL_PushEvent(&close);
  const bool asked = Loop([&] { return driven.load() && plat::detail::DesktopBoxCount() == 0; });
  driver.join();
  ASSERT_TRUE(asked);
  EXPECT_FALSE(w->Destroyed());
  EXPECT_EQ(plat::TranscriptTake(), (std::vector<std::string>{"box 終了しますか？ -> No"}));
  plat::TranscriptCaptureSet(false);

  // With an exit code set the close needs no answer.
  Engine().exitCode = 0;
  SDL_PushEvent(&close);
  EXPECT_EQ(plat::RunMainLoop(), 0);
  EXPECT_TRUE(w->Destroyed());
  DispObjReset(&obj);
  BitmapFree(&pic);
  DesktopEnd();
}

}  // namespace
}  // namespace zek
