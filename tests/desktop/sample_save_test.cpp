// The sample game saved and loaded in a window (run under xvfb-run): the chapter's first page stands,
// the game saves into a slot and is quit; the engine is started again from nothing, loads the slot
// through "\ZD\LOAD" and command 95, and the page that stands then reads back from the renderer equal
// to the page before the save, pixel for pixel. Screenshots of both go to build/screens/.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "desktop_support.h"
#include "game/game_dispatch.h"
#include "game/game_module.h"
#include "game/save_file.h"
#include "game/save_point.h"
#include "graphics/bitmap.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/present.h"
#include "platform/transcript.h"
#include "platform/window.h"
#include "scenario/engine_commands.h"
#include "scenario/message_commands.h"
#include "scenario/scenario_host.h"
#include "scenario/scn_machine.h"
#include "scenario/system_save.h"
#include "shell/main_window.h"
#include "shell/message_output.h"
#include "shell/screen_setup.h"
#include "shell/startup_config.h"

namespace zek {
namespace {

using desktop_support::Loop;

constexpr int32_t kSlot = 5;

// Writes rows of 24-bit pixels (top-down) as build/screens/NAME.bmp.
void Screenshot(const char* name, const std::vector<uint8_t>& px, int w, int h) {
  const plat::fs::path dir = plat::fs::path(KEST_BINARY_DIR) / "screens";
  plat::fs::create_directories(dir);
  BitmapImage shot;
  ASSERT_TRUE(BitmapCreate(0, 24, w, h, nullptr, 0, &shot));
  uint8_t* d = BitmapLock(&shot);
  for (int y = 0; y < h; ++y)
    std::memcpy(d + static_cast<size_t>(y) * shot.stride, px.data() + static_cast<size_t>(y) * w * 3,
                static_cast<size_t>(w) * 3);
  BitmapUnlock(&shot);
  EXPECT_TRUE(BitmapBmpSave(&shot, dir / (std::string(name) + ".bmp")));
  BitmapFree(&shot);
}

class SampleSave : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!desktop_support::DisplayPresent()) GTEST_SKIP() << "no display (run under xvfb-run)";
    sample_ = plat::fs::path(KEST_BINARY_DIR) / "sample";
    if (!plat::fs::exists(sample_ / "DATA" / "KSXA00.FZP")) GTEST_SKIP() << "the sample's data is not built";
    // Settings, the system save and the slot files of this test go to a folder of its own, which
    // outlives the quit between the two starts.
    std::string home = (plat::fs::temp_directory_path() / "kest-sample-save-XXXXXX").string();
    ASSERT_NE(mkdtemp(home.data()), nullptr);
    home_ = home;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
  }

  void TearDown() override {
    Quit();
    kest::SaveFolderSet({});
    std::error_code ec;
    if (!home_.empty()) plat::fs::remove_all(home_, ec);
  }

  // The program's start-up steps, without the single-instance lock and the first scene.
  void Start() {
    ASSERT_NO_FATAL_FAILURE(desktop_support::DesktopStart());
    desktop_support::AudioWithoutDevices();
    kest::GameModuleInstall();
    EngineStateReset();
    InputReset();
    StageSizeSet(640, 480, 24);
    const std::string folder = sample_.string();
    const char* args[] = {"kest", folder.c_str()};
    CommandLineRead(CommandLineFromArgs(2, args));
    desktop_support::PixelTablesInit();
    ASSERT_TRUE(SystemInfoRead());
    RegistryFolderRead();
    DataFoldersMake();
    EngineCommandsInstall();
    ASSERT_TRUE(ScenarioHostInit());
    SystemSaveFolderSet(home_);
    kest::SaveFolderSet(home_);
    ASSERT_TRUE(ArcSetsOpen(nullptr));
    DataSourcesInstall();
    ASSERT_NE(kest::GameWindowSetup(nullptr), -1);
    StageSizeGet(&w_, &h_, nullptr);
    window_ = MainWindowCreate(w_, h_);
    ASSERT_NE(window_, nullptr);
    MessageDefaultFontSet(ScreenFontGet());
    ASSERT_EQ(
        ScenarioDecoderInit(window_, 1, 8192, 8, kest::GameCommandCallback, 2048, 256, 2048, 0, 21, 152), 1);
    plat::TranscriptCaptureSet(true);
    lines_.clear();
    started_ = true;
  }

  // Closes the window and ends the engine as the program's end does.
  void Quit() {
    if (!started_) return;
    started_ = false;
    plat::TranscriptCaptureSet(false);
    HeadlessAnsweringForce(-1);
    ClickWaitAnsweredSet(false);
    if (window_) {
      ScenarioHostExit(window_);
      Engine().exitCode = 0;
      window_->Post(plat::Msg::Close);
      plat::RunMainLoop();
      window_ = nullptr;
    }
    ArcSetsClose();
    plat::BackendShutdown();
    plat::HeadlessAudio::ConfigReset();
  }

  // Runs `file` from "start" on a thread of its own, as the game's scene runs it (the common area from
  // the loaded save when one was loaded, else zeros), while the main thread serves the window; `during`
  // is called in the loop until it returns true, and then the run is ended by the run-abort flag.
  void Run(const char* file, const std::function<bool()>& during) {
    std::atomic<bool> ended{false};
    std::thread scene([&] {
      if (ScenarioRunPrepare(window_) == 1) {
        const uint32_t wait = ScnLock();
        if (uint8_t* common = ScnCommonArea()) {
          const uint8_t* saved =
              kest::StartModeGet() == kest::kStartLoad ? kest::SaveBlockVariablesGet() : nullptr;
          if (saved)
            std::memcpy(common, saved, 8192);
          else
            std::memset(common, 0, 8192);
        }
        ScnUnlock(wait);
        int32_t exitValue = 0;
        ScnRun(window_, file, "start", &exitValue);
      }
      Engine().runAbort = false;
      ScenarioRunEnd(window_);
      ended = true;
    });
    const bool done = Loop(during, 30000);
    std::string seen;
    for (const std::string& l : lines_) seen += l + "\n";
    EXPECT_TRUE(done) << file << ": the page never stood still; the transcript:\n" << seen;
    // The rest is not played: the run ends at its next command.
    ClickWaitAnsweredSet(true);
    Engine().runAbort = true;
    EXPECT_TRUE(Loop([&] { return ended.load(); }, 60000)) << file << " did not end";
    if (!ended) {
      HeadlessAnsweringForce(1);
      Loop([&] { return ended.load(); }, 120000);
    }
    scene.join();
    ClickWaitAnsweredSet(false);
  }

  // The stage read back from the renderer once nothing waits to be presented.
  std::vector<uint8_t> Shown() {
    std::vector<uint8_t> shown(static_cast<size_t>(w_) * h_ * 3);
    plat::ShadowBuffer* b = plat::PresentBuffer(window_);
    if (!b) return shown;
    Loop([&] { return !b->DamagePending(); }, 5000);
    plat::PresentScreenRead(window_, {0, 0, w_, h_}, shown.data(), static_cast<size_t>(w_) * 3);
    return shown;
  }

  bool TranscriptHas(const std::string& start) {
    for (std::string& l : plat::TranscriptTake()) lines_.push_back(std::move(l));
    for (const std::string& l : lines_)
      if (l.rfind(start, 0) == 0) return true;
    return false;
  }

  // A poll for Run: once the transcript has shown `page`, waits until the screen has not changed for
  // 800 ms (the text is drawn letter by letter, the restore fades in), then keeps it in `shot`.
  std::function<bool()> PageStands(const std::string& page, std::vector<uint8_t>* shot) {
    auto since = std::make_shared<uint32_t>(0);
    auto last = std::make_shared<std::vector<uint8_t>>();
    return [this, page, shot, since, last] {
      if (!TranscriptHas("text " + page)) return false;
      std::vector<uint8_t> now = Shown();
      const uint32_t tick = plat::Clock::Tick();
      if (now != *last) {
        *last = std::move(now);
        *since = tick;
        return false;
      }
      if (tick - *since < 800) return false;
      *shot = *last;
      return true;
    };
  }

  plat::fs::path sample_, home_;
  plat::Window* window_ = nullptr;
  int32_t w_ = 0, h_ = 0;
  bool started_ = false;
  std::vector<std::string> lines_;
};

TEST_F(SampleSave, SaveQuitStartLoadShowsTheSameScreen) {
  const std::string page = "朝の丘《おか》に風が吹いていた。";

  // 1. Play from the title: its first item starts the prologue, whose permission word makes every
  // page a save point; the prologue's pages are clicked away, the chapter's first page stands, and the
  // game saves it.
  ASSERT_NO_FATAL_FAILURE(Start());
  HeadlessAnsweringForce(1);
  ClickWaitAnsweredSet(true);
  std::vector<uint8_t> before;
  bool saved = false;
  const std::function<bool()> stands = PageStands(page, &before);
  Run("\\ZD\\TITLE", [&] {
    if (TranscriptHas("bgm \\ZD\\BGM02")) {  // the chapter begins: its pages wait for the player
      HeadlessAnsweringForce(0);
      ClickWaitAnsweredSet(false);
    }
    if (!stands()) return false;
    saved = kest::GameSaveWrite(window_, kSlot) == 1;
    return true;
  });
  ASSERT_TRUE(saved) << "the save was not written";
  ASSERT_FALSE(before.empty());
  Screenshot("sample_save_before", before, w_, h_);

  // 2. Quit, and start again from nothing.
  Quit();
  ASSERT_NO_FATAL_FAILURE(Start());

  // 3. Load: the slot is read before any run, as a start with --load does; the load scene's command 95
  // restores the state and the chapter resumes at the saved page.
  HeadlessAnsweringForce(0);
  kest::SaveStartLoadSet(kSlot);
  kest::SaveInvalidSweep(window_);
  ASSERT_EQ(kest::StartModeGet(), kest::kStartLoad) << "the slot did not load";
  std::vector<uint8_t> after;
  Run("\\ZD\\LOAD", PageStands(page, &after));
  ASSERT_FALSE(after.empty());
  Screenshot("sample_save_after_load", after, w_, h_);

  ASSERT_EQ(after.size(), before.size());
  size_t differ = 0, first = after.size();
  for (size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i]) {
      ++differ;
      first = std::min(first, i);
    }
  EXPECT_EQ(differ, 0u) << "the loaded screen differs from the saved one in " << differ
                        << " bytes, the first at row " << (first / 3) / static_cast<size_t>(w_) << ", column "
                        << (first / 3) % static_cast<size_t>(w_);
}

// The title as a player meets it, for its screenshot: the night with the title's choice window over
// it, standing still once the choice waits.
TEST_F(SampleSave, TitleStandsForItsShot) {
  ASSERT_NO_FATAL_FAILURE(Start());
  HeadlessAnsweringForce(0);
  ClickWaitAnsweredSet(false);
  std::vector<uint8_t> title;
  uint32_t since = 0;
  std::vector<uint8_t> last;
  Run("\\ZD\\TITLE", [&] {
    if (!TranscriptHas("choice はじめから")) return false;
    std::vector<uint8_t> now = Shown();
    const uint32_t tick = plat::Clock::Tick();
    if (now != last) {
      last = std::move(now);
      since = tick;
      return false;
    }
    if (tick - since < 800) return false;
    title = last;
    return true;
  });
  ASSERT_FALSE(title.empty());
  Screenshot("sample_title", title, w_, h_);
  // The choice's items stand in the window below the sky (the stars stay above row 420).
  int light = 0;
  for (int y = 430; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      const uint8_t* p = &title[(static_cast<size_t>(y) * w_ + x) * 3];
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++light;
    }
  EXPECT_GT(light, 300) << "no item text on the title";
}

}  // namespace
}  // namespace zek
