// A movie in a real window (run under xvfb-run): its frames are drawn over the stage on the main thread
// and read back from the renderer, a click skips the looping movie, and a screenshot goes to
// build/screens/ for a person to look at.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include <unistd.h>

#include "base/engine_state.h"
#include "base/file_load.h"
#include "base/input.h"
#include "desktop_support.h"
#include "graphics/bitmap.h"
#include "graphics/pixel_kernels.h"
#include "lib/wait_until.h"
#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/movie.h"
#include "platform/present.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "shell/movie.h"
#include "shell/screen_setup.h"
#include "shell/shell_hooks.h"

namespace zek {
namespace {

using namespace desktop_support;

// This test waits longer than the helpers' default for the movie to show and to end.
constexpr uint32_t kMovieWaitMs = 10000;

TEST(DesktopMovie, FramesReadBackFromTheRendererAndAClickSkips) {
  if (!DisplayPresent()) GTEST_SKIP() << "no display (run under xvfb-run)";
  ASSERT_NO_FATAL_FAILURE(GameDesktopStart());
  SkipEnableSet(1);
  MovieStateReset();
  constexpr int W = 320, H = 240;
  StageSizeSet(W, H, 24);
  const plat::fs::path dir = plat::TempFolder() / ("kest-movie-desktop-" + std::to_string(::getpid()));
  plat::fs::create_directories(dir);
  DataFoldersGet().base = dir;
  // Left half one colour, right half another, so that the placement shows too.
  ASSERT_TRUE(plat::MovieEncode(dir / "OP.MPG", W, H, 25, 5,
                                [](int, uint8_t* bgr, size_t stride) {
                                  for (int y = 0; y < H; ++y)
                                    for (int x = 0; x < W; ++x) {
                                      uint8_t* p = bgr + y * stride + x * 3;
                                      p[0] = x < W / 2 ? 200 : 30;
                                      p[1] = 90;
                                      p[2] = x < W / 2 ? 20 : 230;
                                    }
                                },
                                {}));

  plat::Window* w = MainWindowCreate(W, H);
  ASSERT_NE(w, nullptr);
  std::atomic<bool> finished{false};
  std::atomic<int> result{-1};
  std::thread player([&] {
    result = MoviePlay(w, "OP.MPG", 1, 1, 15);
    finished = true;
  });
  ASSERT_TRUE(Loop([] { return MovieFramesShown() >= 2; }, kMovieWaitMs));
  std::vector<uint8_t> shown(static_cast<size_t>(W) * H * 3);
  ASSERT_TRUE(plat::PresentScreenRead(w, {0, 0, W, H}, shown.data(), W * 3));
  auto near = [](int a, int b) { return std::abs(a - b) <= 24; };
  const uint8_t* left = &shown[(static_cast<size_t>(H / 2) * W + W / 4) * 3];
  const uint8_t* right = &shown[(static_cast<size_t>(H / 2) * W + 3 * W / 4) * 3];
  EXPECT_TRUE(near(left[0], 200) && near(left[1], 90) && near(left[2], 20))
      << int(left[0]) << "," << int(left[1]) << "," << int(left[2]);
  EXPECT_TRUE(near(right[0], 30) && near(right[1], 90) && near(right[2], 230))
      << int(right[0]) << "," << int(right[1]) << "," << int(right[2]);
  Shot("movie.bmp", W, H, shown);
  // A click skips the looping movie.
  w->Post(plat::Msg::LButtonDown, 0, 0);
  w->Post(plat::Msg::LButtonUp, 0, 0);
  const bool ended = Loop([&] { return finished.load(); }, kMovieWaitMs);
  if (!ended) {
    Engine().quit = true;
    Loop([&] { return finished.load(); }, kMovieWaitMs);
  }
  if (!finished.load()) {
    player.detach();
    FAIL() << "the movie did not end";
  }
  player.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(MovieFlagsGet() & kMovieActive, 0u);

  Engine().exitCode = 0;
  ShellTeardown();
  w->Destroy();
  MovieStateReset();
  DataFoldersGet() = DataFolders{};
  plat::fs::remove_all(dir);
  DesktopEnd();
}

}  // namespace
}  // namespace zek
