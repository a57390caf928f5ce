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

bool Loop(const std::function<bool()>& done, uint32_t ms = 5000) {
  const uint32_t start = plat::Clock::Tick();
  plat::RunModalLoop([&] { return done() || plat::Clock::Tick() - start >= ms; }, 2);
  return done();
}

TEST(DesktopMainWindow, OpensAtTheStageSizeShowsTheStageAndAsksBeforeClosing) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run)";
  unsetenv("KEST_HEADLESS");
  std::string why;
  ASSERT_EQ(plat::BackendInit(false, &why), plat::Backend::Desktop) << why;
  plat::HeadlessAudio::Config audio;
  audio.deviceCount = 0;
  plat::HeadlessAudio::Configure(audio);
  plat::AudioBackendSet(plat::AudioBackend::Headless);
  BitmapCubeInit();
  LumaTablesInit();
  BlendTablesInit();
  DodgeTableInit();
  EngineStateReset();
  InputReset();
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
  ASSERT_TRUE(BitmapCreate(0, 24, W, H, nullptr, 0, &pic));
  uint8_t* p = BitmapLock(&pic);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t* q = p + static_cast<size_t>(y) * pic.stride + 3 * x;
      q[0] = static_cast<uint8_t>(x), q[1] = static_cast<uint8_t>(y), q[2] = static_cast<uint8_t>(x ^ y);
    }
  BitmapUnlock(&pic);
  DispObj obj;
  DispBitmapInit(&obj, 0, 0, 0, &pic);
  DispObjInsertAfter(0, &st.surface, st.anchors, &st.anchors[2], &obj);
  SurfaceUpdate(1, &st.surface, nullptr, st.anchors);
  plat::ShadowBuffer* b = plat::PresentBuffer(w);
  ASSERT_NE(b, nullptr);
  ASSERT_TRUE(Loop([&] { return !b->DamagePending(); }));
  std::vector<uint8_t> shown(static_cast<size_t>(W) * H * 3);
  ASSERT_TRUE(plat::PresentScreenRead(w, {0, 0, W, H}, shown.data(), W * 3));
  for (int y = 0; y < H; ++y)
    ASSERT_EQ(
        std::memcmp(&shown[static_cast<size_t>(y) * W * 3], st.surface.pixels + y * st.surface.stride, W * 3),
        0)
        << "row " << y;
  {
    const plat::fs::path dir = plat::fs::path(KEST_BINARY_DIR) / "screens";
    plat::fs::create_directories(dir);
    BitmapImage shot;
    ASSERT_TRUE(BitmapCreate(0, 24, W, H, nullptr, 0, &shot));
    uint8_t* s = BitmapLock(&shot);
    for (int y = 0; y < H; ++y)
      std::memcpy(s + static_cast<size_t>(y) * shot.stride, &shown[static_cast<size_t>(y) * W * 3], W * 3);
    BitmapUnlock(&shot);
    EXPECT_TRUE(BitmapBmpSave(&shot, dir / "main_window.bmp"));
    BitmapFree(&shot);
  }

  // The close button asks; No keeps the window.
  plat::TranscriptCaptureSet(true);
  const uint32_t id = plat::detail::DesktopWindowSdlId(w);
  std::atomic<bool> driven{false};
  std::thread driver([&] {
    kesttools::WaitUntil([&] {
      int boxes = 0;
      plat::detail::MainThreadCall([&] { boxes = plat::detail::DesktopBoxCount(); });
      return boxes > 0;
    });
    plat::detail::MainThreadCall([&] {
      SDL_Event no{};
      no.type = SDL_KEYDOWN;
      no.key.keysym.scancode = SDL_SCANCODE_N;
      no.key.state = SDL_PRESSED;
      no.key.windowID = id;
      SDL_PushEvent(&no);
    });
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
  plat::BackendShutdown();
  plat::HeadlessAudio::ConfigReset();
}

}  // namespace
}  // namespace zek
