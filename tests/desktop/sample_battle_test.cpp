// The sample battle in a window (run under xvfb-run): the first move selection read back from the
// renderer shows the map with its movable area and equals the screen surface; pointing at the leader's
// cell shows the status panel; a click on a cell starts a walk that is caught in progress; an attack is
// caught with its damage number. A save at that selection, a quit and a new start that loads it show
// the same screen again, pixel for pixel. Screenshots go to build/screens/ for a person to look at.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "game/game_dispatch.h"
#include "game/game_module.h"
#include "game/game_scenes.h"
#include "game/save_file.h"
#include "game/save_point.h"
#include "graphics/bitmap.h"
#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"
#include "map/map_display.h"
#include "map/map_grid.h"
#include "platform/audio_out.h"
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

bool Loop(const std::function<bool()>& done, uint32_t ms) {
  const uint32_t start = plat::Clock::Tick();
  plat::RunModalLoop([&] { return done() || plat::Clock::Tick() - start >= ms; }, 2);
  return done();
}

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

// A stage pixel (b, g, r as the renderer gives them).
struct Bgr {
  int b, g, r;
};
Bgr PixelAt(const std::vector<uint8_t>& px, int w, int x, int y) {
  const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
  return {p[0], p[1], p[2]};
}

// Pixels of a rectangle that `test` accepts.
template <typename Test>
int PixelsWhere(const std::vector<uint8_t>& px, int w, int h, int x0, int y0, int x1, int y1, Test test) {
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(w, x1); ++x)
      if (test(PixelAt(px, w, x, y))) ++n;
  return n;
}

// The screen point of a cell on flat ground (the sample's start area has height 0).
MapPoint CellPoint(int x, int y) {
  return MapGridPointOf(x, y);
}

class SampleBattle : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run)";
    sample_ = plat::fs::path(KEST_BINARY_DIR) / "sample";
    if (!plat::fs::exists(sample_ / "DATA" / "KSXA00.FZP")) GTEST_SKIP() << "the sample's data is not built";
    std::string home = (plat::fs::temp_directory_path() / "kest-sample-battle-XXXXXX").string();
    ASSERT_NE(mkdtemp(home.data()), nullptr);
    home_ = home;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    unsetenv("KEST_HEADLESS");
    std::string why;
    ASSERT_EQ(plat::BackendInit(false, &why), plat::Backend::Desktop) << why;
    plat::HeadlessAudio::Config audio;
    plat::HeadlessAudio::Configure(audio);
    plat::AudioBackendSet(plat::AudioBackend::Headless);

    // The program's start-up steps, without the single-instance lock and the first scene.
    kest::GameModuleInstall();
    EngineStateReset();
    InputReset();
    StageSizeSet(640, 480, 24);
    const std::string folder = sample_.string();
    const char* args[] = {"kest", folder.c_str()};
    CommandLineRead(CommandLineFromArgs(2, args));
    BitmapCubeInit();
    LumaTablesInit();
    BlendTablesInit();
    DodgeTableInit();
    ASSERT_TRUE(SystemInfoRead());
    RegistryFolderRead();
    DataFoldersMake();
    EngineCommandsInstall();
    ASSERT_TRUE(ScenarioHostInit());
    SystemSaveFolderSet(home_);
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
  }

  void TearDown() override {
    plat::TranscriptCaptureSet(false);
    HeadlessAnsweringForce(-1);
    ClickWaitAnsweredSet(false);
    if (window_) {
      ScenarioHostExit(window_);
      Engine().exitCode = 0;
      window_->Post(plat::Msg::Close);
      plat::RunMainLoop();
    }
    ArcSetsClose();
    plat::BackendShutdown();
    plat::HeadlessAudio::ConfigReset();
    std::error_code ec;
    if (!home_.empty()) plat::fs::remove_all(home_, ec);
  }

  // Runs `file` from "start" on a thread of its own while the main thread serves the loop and calls
  // `during` until it returns true.
  void Run(const char* file, const std::function<bool()>& during) {
    std::atomic<int> phase{0};  // 1 ran, 2 go on, 3 torn down
    std::thread scene([&] {
      if (ScenarioRunPrepare(window_) == 1) {
        int32_t exitValue = 0;
        ScnRun(window_, file, "start", &exitValue);
      }
      phase = 1;
      while (phase.load() != 2) plat::Clock::Sleep(1);
      ScenarioRunEnd(window_);
      phase = 3;
    });
    bool duringDone = false;
    const bool ran = Loop(
        [&] {
          if (!duringDone) duringDone = during();
          return phase.load() == 1;
        },
        180000);
    EXPECT_TRUE(duringDone) << file << ": not every step was seen";
    if (!ran) {
      ADD_FAILURE() << file << " did not end";
      ClickWaitAnsweredSet(true);
      HeadlessAnsweringForce(1);
      Loop([&] { return phase.load() == 1; }, 120000);
    }
    phase = 2;
    Loop([&] { return phase.load() == 3; }, 60000);
    scene.join();
  }

  // The stage read back from the renderer once nothing waits to be presented.
  std::vector<uint8_t> Shown() {
    plat::ShadowBuffer* b = plat::PresentBuffer(window_);
    EXPECT_NE(b, nullptr);
    std::vector<uint8_t> shown(static_cast<size_t>(w_) * h_ * 3);
    if (!b) return shown;
    EXPECT_TRUE(Loop([&] { return !b->DamagePending(); }, 5000));
    EXPECT_TRUE(plat::PresentScreenRead(window_, {0, 0, w_, h_}, shown.data(), static_cast<size_t>(w_) * 3));
    return shown;
  }
  // At once, while the scene thread may be drawing.
  std::vector<uint8_t> ShownNow() {
    std::vector<uint8_t> shown(static_cast<size_t>(w_) * h_ * 3);
    EXPECT_TRUE(plat::PresentScreenRead(window_, {0, 0, w_, h_}, shown.data(), static_cast<size_t>(w_) * 3));
    return shown;
  }

  const std::vector<std::string>& Lines() {
    for (std::string& l : plat::TranscriptTake()) lines_.push_back(std::move(l));
    return lines_;
  }

  void PointerTo(MapPoint p) { window_->Post(plat::Msg::MouseMove, 0, p.x | (p.y << 16)); }

  plat::fs::path sample_, home_;
  plat::Window* window_ = nullptr;
  int32_t w_ = 0, h_ = 0;
  std::vector<std::string> lines_;
};

// Pixels of a rectangle that differ between two shots by more than 24 in a channel.
int PixelsChanged(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h, int x0, int y0,
                  int x1, int y1) {
  if (a.size() != b.size()) return 0;
  int n = 0;
  for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
      const Bgr p = PixelAt(a, w, x, y), q = PixelAt(b, w, x, y);
      if (std::abs(p.r - q.r) > 24 || std::abs(p.g - q.g) > 24 || std::abs(p.b - q.b) > 24) ++n;
    }
  return n;
}

// Blue over grass: the selection layer 9011 of the movable area.
bool Bluish(Bgr p) {
  return p.b > p.r + 50 && p.b > 120;
}
// The status panel's frame colour (220, 200, 140), within the blend of its mask.
bool PanelFrame(Bgr p) {
  return p.r > 180 && p.g > 160 && p.b > 100 && p.b < 180;
}
// The damage numbers' colour (255, 60, 40) where a glyph covers the pixel fully.
bool NumberRed(Bgr p) {
  return p.r > 230 && p.g > 30 && p.g < 85 && p.b < 70;
}

TEST_F(SampleBattle, MapStatusPanelWalkAndAttackNumbers) {
  HeadlessAnsweringForce(0);
  ClickWaitAnsweredSet(false);
  // The leader ハル (slot 0) starts on (7, 14) with 8 move points; (7, 12) lies in its movable area,
  // (7, 6) does not; (7, 11) is the goal clicked.
  const MapPoint leader = CellPoint(7, 14), near = CellPoint(7, 12), far = CellPoint(7, 6),
                 goal = CellPoint(7, 11);
  enum Step { kPages, kMap, kStatus, kClick, kWalk, kAttack, kDone };
  Step step = kPages;
  size_t seen = 0;
  uint32_t pageAt = 0, clickAt = 0, stepAt = 0, walkAt = 0;
  std::vector<uint8_t> mapShot;
  bool panelShown = false, walkSeen = false, numberSeen = false;
  Run("\\ZD\\BATTLE01", [&] {
    const auto& lines = Lines();
    const uint32_t now = plat::Clock::Tick();
    for (; seen < lines.size(); ++seen)
      if (lines[seen].rfind("text ", 0) == 0) pageAt = now;
    switch (step) {
      case kPages: {
        // The opening page and the turn's page, each clicked away once it stands; then the selection
        // shows the movable area.
        std::vector<uint8_t> shown = ShownNow();
        if (Bluish(PixelAt(shown, w_, near.x, near.y))) {
          step = kMap;
          stepAt = now;
          return false;
        }
        if (pageAt && now - pageAt > 1200 && now - clickAt > 400) {
          Button(kButtonLeft).click = true;
          clickAt = now;
        }
        return false;
      }
      case kMap: {
        if (now - stepAt < 300) return false;
        const std::vector<uint8_t> shown = Shown();
        Screenshot("sample_battle_map", shown, w_, h_);
        mapShot = shown;
        const ScreenStage& st = ScreenStageGet();
        int differing = -1;
        for (int y = 0; y < h_ && differing < 0; ++y)
          if (std::memcmp(shown.data() + static_cast<size_t>(y) * w_ * 3,
                          st.surface.pixels + static_cast<size_t>(y) * st.surface.stride,
                          static_cast<size_t>(w_) * 3) != 0)
            differing = y;
        EXPECT_EQ(differing, -1) << "the renderer's stage differs from the screen surface";
        EXPECT_TRUE(Bluish(PixelAt(shown, w_, near.x, near.y))) << "a reachable cell without the layer";
        EXPECT_FALSE(Bluish(PixelAt(shown, w_, far.x, far.y))) << "a far cell with the layer";
        PointerTo(leader);
        step = kStatus;
        stepAt = now;
        return false;
      }
      case kStatus: {
        const std::vector<uint8_t> shown = ShownNow();
        const int frame = PixelsWhere(shown, w_, h_, 16, 499, 320, 503, PanelFrame);
        if (frame < 200) {
          if (now - stepAt > 10000) {
            ADD_FAILURE() << "no status panel at (16, 499) for the leader's cell (" << frame
                          << " frame pixels)";
            step = kClick;
          }
          return false;
        }
        panelShown = true;
        // Its texts (name, side, weapon, hit points, terrain) are light glyphs inside the frame.
        EXPECT_GT(PixelsWhere(shown, w_, h_, 20, 505, 316, 600, [](Bgr p) { return p.r > 200 && p.g > 200; }),
                  300);
        Screenshot("sample_battle_status_panel", shown, w_, h_);
        PointerTo(goal);
        step = kClick;
        stepAt = now;
        return false;
      }
      case kClick:
        if (now - stepAt < 400) return false;
        Button(kButtonLeft).click = true;
        step = kWalk;
        stepAt = now;
        return false;
      case kWalk: {
        DispRect r{};
        if (CharaSpriteRectGet(window_, 0, &r) == 0) {
          // The unit's own sprite is out of the group while its walk sprite moves: a moment later it
          // has left its cell and not reached the goal.
          if (walkAt == 0) walkAt = now;
          if (now - walkAt < 200) return false;
          const std::vector<uint8_t> shown = ShownNow();
          Screenshot("sample_battle_walk", shown, w_, h_);
          EXPECT_GT(
              PixelsChanged(mapShot, shown, w_, h_, leader.x - 12, leader.y - 40, leader.x + 12, leader.y),
              100)
              << "the leader still stands on its cell";
          walkSeen = true;
          // The rest answers at once; walks and actions keep their time.
          HeadlessAnsweringForce(1);
          step = kAttack;
          stepAt = now;
          return false;
        }
        if (now - stepAt > 2000) {
          Button(kButtonLeft).click = true;  // the click came before the pointer's cell was current
          stepAt = now;
        }
        return false;
      }
      case kAttack: {
        const std::vector<uint8_t> shown = ShownNow();
        if (PixelsWhere(shown, w_, h_, 0, 0, w_, h_, NumberRed) > 12) {
          Screenshot("sample_battle_attack_number", shown, w_, h_);
          numberSeen = true;
          ClickWaitAnsweredSet(true);
          step = kDone;
          return true;
        }
        if (now - stepAt > 120000) {
          ADD_FAILURE() << "no damage number was seen";
          ClickWaitAnsweredSet(true);
          step = kDone;
          return true;
        }
        return false;
      }
      default:
        return true;
    }
  });
  EXPECT_TRUE(panelShown);
  EXPECT_TRUE(walkSeen);
  EXPECT_TRUE(numberSeen);
  std::string text;
  for (const std::string& l : Lines()) text += l + "\n";
  EXPECT_NE(text.find("walk 0 7,11"), std::string::npos) << text;
  EXPECT_NE(text.find("enemy "), std::string::npos) << text;
}

// ---- A save at a map selection, loaded by a new start ----

constexpr int32_t kSlot = 6;

class SampleBattleSave : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run)";
    sample_ = plat::fs::path(KEST_BINARY_DIR) / "sample";
    if (!plat::fs::exists(sample_ / "DATA" / "KSXA00.FZP")) GTEST_SKIP() << "the sample's data is not built";
    // The slot files outlive the quit between the two starts in a folder of this test's own.
    std::string home = (plat::fs::temp_directory_path() / "kest-battle-save-XXXXXX").string();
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

  void Start() {
    unsetenv("KEST_HEADLESS");
    std::string why;
    ASSERT_EQ(plat::BackendInit(false, &why), plat::Backend::Desktop) << why;
    plat::HeadlessAudio::Config audio;
    audio.deviceCount = 0;
    plat::HeadlessAudio::Configure(audio);
    plat::AudioBackendSet(plat::AudioBackend::Headless);
    kest::GameModuleInstall();
    EngineStateReset();
    InputReset();
    StageSizeSet(640, 480, 24);
    const std::string folder = sample_.string();
    const char* args[] = {"kest", folder.c_str()};
    CommandLineRead(CommandLineFromArgs(2, args));
    BitmapCubeInit();
    LumaTablesInit();
    BlendTablesInit();
    DodgeTableInit();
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
    started_ = true;
  }
  void Quit() {
    if (!started_) return;
    started_ = false;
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

  // Runs `file` as the game's scene does (the common area from a loaded save, else zeros) until
  // `during` returns true; then the run is ended by the run-abort flag.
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
    EXPECT_TRUE(Loop(during, 60000)) << file << ": the selection never stood still";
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

  std::vector<uint8_t> Shown() {
    std::vector<uint8_t> shown(static_cast<size_t>(w_) * h_ * 3);
    plat::ShadowBuffer* b = plat::PresentBuffer(window_);
    if (!b) return shown;
    Loop([&] { return !b->DamagePending(); }, 5000);
    plat::PresentScreenRead(window_, {0, 0, w_, h_}, shown.data(), static_cast<size_t>(w_) * 3);
    return shown;
  }

  // A poll for Run: the first move selection shows the movable area ((7, 12) blue); the pointer is
  // put beside the map (no cell under it, so no label and no status panel), and once the screen has not
  // changed for 800 ms it is kept in `shot`.
  std::function<bool()> SelectionStands(std::vector<uint8_t>* shot) {
    auto since = std::make_shared<uint32_t>(0);
    auto last = std::make_shared<std::vector<uint8_t>>();
    auto pointed = std::make_shared<bool>(false);
    return [this, shot, since, last, pointed] {
      std::vector<uint8_t> now = Shown();
      const MapPoint near = CellPoint(7, 12);
      if (!Bluish(PixelAt(now, w_, near.x, near.y))) return false;
      // Every poll, so that a motion the X server reports late is overridden too.
      window_->Post(plat::Msg::MouseMove, 0, 10 | (10 << 16));
      if (!*pointed) {
        *pointed = true;
        return false;
      }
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
};

TEST_F(SampleBattleSave, SaveAtASelectionQuitStartLoadShowsTheSameMap) {
  // 1. The battle's pages are clicked away at once; its first move selection waits for the player, the
  // map shown with the units and the movable area; the game saves it.
  ASSERT_NO_FATAL_FAILURE(Start());
  HeadlessAnsweringForce(0);
  ClickWaitAnsweredSet(true);
  std::vector<uint8_t> before;
  bool saved = false;
  const std::function<bool()> stands = SelectionStands(&before);
  Run("\\ZD\\BATTLE01", [&] {
    if (!stands()) return false;
    saved = kest::GameSaveWrite(window_, kSlot) == 1;
    return true;
  });
  ASSERT_TRUE(saved) << "the save was not written";
  Screenshot("sample_battle_save_before", before, w_, h_);

  // 2. Quit, start again from nothing and load: "\ZD\LOAD" and command 95 bring the map, the units and
  // the events back, and the battle resumes at the same selection.
  Quit();
  ASSERT_NO_FATAL_FAILURE(Start());
  HeadlessAnsweringForce(0);
  kest::SaveStartLoadSet(kSlot);
  kest::SaveInvalidSweep(window_);
  ASSERT_EQ(kest::StartModeGet(), kest::kStartLoad) << "the slot did not load";
  std::vector<uint8_t> after;
  Run("\\ZD\\LOAD", SelectionStands(&after));
  ASSERT_FALSE(after.empty()) << "the loaded battle shows no movable area";
  Screenshot("sample_battle_save_after_load", after, w_, h_);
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

}  // namespace
}  // namespace zek
