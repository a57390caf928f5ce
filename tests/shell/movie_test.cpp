// Movie playback on the headless window: frames decoded and drawn over the stage, a looping movie that
// restarts until a click skips it, skip held at the start showing the pending background at once, an
// unplayable file, and a quit during a movie that leaves the other sounds paused.
#include "shell/movie.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "base/file_load.h"
#include "graphics/background.h"
#include "lib/wait_until.h"
#include "lib/wav_writer.h"
#include "platform/movie.h"
#include "platform/present.h"
#include "platform/transcript.h"
#include "shell/settings_file.h"
#include "shell_fixture.h"
#include "sound/sound_slots.h"
#include "support/temp_folder.h"

namespace zek {
namespace {

// The colour of every frame (BGR) and how close a decoded pixel must come to it.
constexpr uint8_t kB = 40, kG = 160, kR = 220;
constexpr int kTolerance = 24;

class MovieTest : public shelltest::ShellWindowTest {
 protected:
  void SetUp() override {
    ShellWindowTest::SetUp();
    MovieStateReset();
    plat::TranscriptCaptureSet(true);
    plat::TranscriptTake();
    dir = testsup::TestFolderMake("kest-movie-");
    DataFoldersGet().base = dir;
    ASSERT_TRUE(plat::MovieEncode(
        dir / "OP.MPG", W, H, 25, 6,
        [](int, uint8_t* bgr, size_t stride) {
          for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
              uint8_t* p = bgr + y * stride + x * 3;
              p[0] = kB;
              p[1] = kG;
              p[2] = kR;
            }
        },
        std::vector<int16_t>(44100 / 5 * 2, 0)));
    Make();
  }
  void TearDown() override {
    if (player.joinable()) {
      Engine().quit = true;
      Pump([&] { return finished.load(); });
      player.join();
    }
    MovieStateReset();
    plat::TranscriptCaptureSet(false);
    DataFoldersGet() = DataFolders{};
    ShellWindowTest::TearDown();
    std::filesystem::remove_all(dir);
  }
  // Runs MoviePlay on a thread of its own (the scene thread's part).
  void Play(const char* name, int skippable, int loop) {
    finished = false;
    player = std::thread([this, name, skippable, loop] {
      result = MoviePlay(window, name, skippable, loop, 15);
      finished = true;
    });
  }
  // Serves messages until `done`; the virtual clock races with the player, so the bound is real time.
  bool Serve(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kesttools::kWaitLimitMs);
    return Pump([&] { return done() || std::chrono::steady_clock::now() > until; }, 0x40000000) && done();
  }
  void Join() {
    ASSERT_TRUE(Serve([&] { return finished.load(); }));
    player.join();
  }
  std::array<uint8_t, 3> Pixel(int x, int y) {
    std::array<uint8_t, 3> p{};
    EXPECT_TRUE(plat::PresentBuffer(window)->Read(plat::PixelRect{x, y, 1, 1}, p.data(), 3));
    return p;
  }

  std::filesystem::path dir;
  std::thread player;
  std::atomic<bool> finished{false};
  std::atomic<int> result{-1};
};

TEST_F(MovieTest, LoopingMovieDrawsFramesRestartsAndAClickSkipsIt) {
  Play("OP.MPG", 1, 1);
  ASSERT_TRUE(Serve([] { return MovieRestarts() >= 2 && MovieFramesShown() >= 3; }));
  EXPECT_TRUE(MoviePlayingGet());
  const auto p = Pixel(W / 2, H / 2);
  EXPECT_NEAR(p[0], kB, kTolerance);
  EXPECT_NEAR(p[1], kG, kTolerance);
  EXPECT_NEAR(p[2], kR, kTolerance);
  plat::HeadlessClick(W / 2, H / 2);
  Join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(MovieFlagsGet() & (kMovieActive | kMovieOpened | kMoviePlaying), 0u);
  EXPECT_FALSE(MoviePlayingGet());
  EXPECT_EQ(plat::TranscriptTake(), (std::vector<std::string>{"movie OP.MPG"}));
}

TEST_F(MovieTest, OneShotMovieEndsByItself) {
  Play("OP.MPG", 0, 0);
  Join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_GE(MovieFramesShown(), 1u);
  EXPECT_EQ(MovieRestarts(), 0u);
  EXPECT_FALSE(MoviePlayingGet());
}

TEST_F(MovieTest, SkipHeldAtTheStartShowsThePendingBackgroundAtOnce) {
  Input().skippingRead = true;
  MoviePendingBGSet(0, ".WHITE");
  Play("OP.MPG", 1, 0);
  Join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(MovieFramesShown(), 0u);
  EXPECT_EQ(BGInfoGet().name, ".rgb255,255,255");
  const auto p = Pixel(1, 1);
  EXPECT_EQ(p, (std::array<uint8_t, 3>{255, 255, 255}));
  // The pending background is shown once.
  BGNameSet(window, 0, ".BLACK", 1);
  Input().skippingRead = true;
  Play("OP.MPG", 1, 0);
  Join();
  EXPECT_EQ(BGInfoGet().name, ".rgb0,0,0");
}

TEST_F(MovieTest, PendingBackgroundAppearsWhenTheMovieStarts) {
  MoviePendingBGSet(0, ".WHITE");
  Play("OP.MPG", 0, 0);
  Join();
  EXPECT_EQ(BGInfoGet().name, ".rgb255,255,255");
  EXPECT_GE(MovieFramesShown(), 1u);
}

TEST_F(MovieTest, MissingOrUnplayableFilesGiveZero) {
  Play("NONE.MPG", 0, 0);
  Join();
  EXPECT_EQ(result.load(), 0);
  ASSERT_TRUE(kesttools::BytesWriteFile(dir / "BAD.MPG", std::vector<uint8_t>(300, 7)));
  Play("BAD.MPG", 0, 0);
  Join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_NE(MovieFlagsGet() & kMovieFailed, 0u);
  EXPECT_FALSE(MoviePlayingGet());
}

TEST_F(MovieTest, QuittingDuringAMovieLeavesSoundPaused) {
  Play("OP.MPG", 1, 1);
  ASSERT_TRUE(Serve([] { return MovieFramesShown() >= 1; }));
  Engine().quit = true;
  Join();
  ASSERT_TRUE(Serve([] { return (MovieFlagsGet() & kMovieActive) == 0; }));
  EXPECT_EQ(MovieFlagsGet() & kMovieOpened, 0u);
  EXPECT_TRUE(MoviePlayingGet());  // not resumed: the program is going away
}

TEST(MovieVolume, FollowsTheMovieOrTheBgmLevel) {
  EngineStateReset();
  SoundTableReset();
  SettingsGet().volumes[4] = 10;
  SoundSettingsGet().bgmVolume = 6;
  EXPECT_EQ(MovieVolumeIndex(15), 15 * 6 * 255 / 225);
  Engine().flags = kEngineMovieVolume;
  EXPECT_EQ(MovieVolumeIndex(15), 15 * 10 * 255 / 225);
  EXPECT_EQ(MovieVolumeIndex(99), 15 * 10 * 255 / 225);
  EXPECT_EQ(MovieVolumeIndex(-4), 0);
  SettingsGet().volumes[4] = 15;
  EXPECT_EQ(MovieVolumeIndex(15), 255);
  EngineStateReset();
  SoundTableReset();
  SettingsGet() = EngineSettings{};
}

}  // namespace
}  // namespace zek
