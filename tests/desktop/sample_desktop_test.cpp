// The sample game in a window (run under xvfb-run): the engine started as the program starts it, on the
// desktop back end, with the sample's data. The first chapter's first page reads back from the
// renderer with its Japanese glyphs drawn in the message window's text area; after each of the three
// picture scenes the stage read back equals the screen surface, and the surface equals the same display
// list composed by a per-pixel reference of the blend rules (the compose tests' model). Screenshots go
// to build/screens/ for a person to look at.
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
#include "graphics/bitmap.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"
#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"
#include "graphics/warp.h"
#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/memblock.h"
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
#include "support/compose_reference.h"

namespace zek {
namespace {

using namespace compose_ref;

// --- The sample on the stage ---

bool Loop(const std::function<bool()>& done, uint32_t ms) {
  const uint32_t start = plat::Clock::Tick();
  plat::RunModalLoop([&] { return done() || plat::Clock::Tick() - start >= ms; }, 2);
  return done();
}

// The first warp object of a list, its groups included.
const DispObj* WarpFind(const DispObj* node) {
  for (const DispObj* n = node; n; n = n->next) {
    if (n->type == kDispWarp) return n;
    if (n->type == kDispGroup)
      if (const DispObj* w = WarpFind(n->anchors)) return w;
  }
  return nullptr;
}

// The stage's display list composed by the reference over the surface's own pixels.
std::vector<uint8_t> ReferenceCompose(const ScreenStage& st) {
  const ScreenSurface& s = st.surface;
  RefSurf ref{s.width, s.height, s.depth, s.stride, std::vector<uint8_t>(s.pixels, s.pixels + s.pixelSize)};
  RefWarpState warp;
  if (const DispObj* w = WarpFind(st.anchors)) {
    warp.obj = w;
    warp.snap.assign(w->snapshot, w->snapshot + w->snapSize);
  }
  RefRect clip{0, 0, s.width, s.height};
  RefWalk(st.anchors, clip, ref, warp);
  return ref.px;
}

// Writes rows of 24-bit pixels (top-down, `stride` bytes apart) as build/screens/NAME.bmp.
void Screenshot(const char* name, const uint8_t* px, int w, int h, size_t stride) {
  const plat::fs::path dir = plat::fs::path(KEST_BINARY_DIR) / "screens";
  plat::fs::create_directories(dir);
  BitmapImage shot;
  ASSERT_TRUE(BitmapCreate(0, 24, w, h, nullptr, 0, &shot));
  uint8_t* d = BitmapLock(&shot);
  for (int y = 0; y < h; ++y)
    std::memcpy(d + static_cast<size_t>(y) * shot.stride, px + static_cast<size_t>(y) * stride,
                static_cast<size_t>(w) * 3);
  BitmapUnlock(&shot);
  EXPECT_TRUE(BitmapBmpSave(&shot, dir / (std::string(name) + ".bmp")));
  BitmapFree(&shot);
}

// The first row where two pictures of w × h differ (-1: none).
int FirstDifferentRow(const uint8_t* a, size_t aStride, const uint8_t* b, size_t bStride, int w, int h) {
  for (int y = 0; y < h; ++y)
    if (std::memcmp(a + static_cast<size_t>(y) * aStride, b + static_cast<size_t>(y) * bStride,
                    static_cast<size_t>(w) * 3) != 0)
      return y;
  return -1;
}

class SampleWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run)";
    sample_ = plat::fs::path(KEST_BINARY_DIR) / "sample";
    if (!plat::fs::exists(sample_ / "DATA" / "KSXA00.FZP")) GTEST_SKIP() << "the sample's data is not built";
    // Settings and saves of this run go to folders of its own.
    std::string home = (plat::fs::temp_directory_path() / "kest-sample-desktop-XXXXXX").string();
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
    // The system save the chapter writes goes to this run's own folder, not beside the test program.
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

  // Runs `file` from its label "start" on a thread of its own (as the scene thread runs scenes) while
  // the main thread runs the loop; `atEnd` is called on the main thread when the run has come to its
  // end and before its tear-down, while the stage stands still. `during` (optional) is called in the
  // loop until it returns true.
  void Run(const char* file, const std::function<bool()>& during, const std::function<void()>& atEnd) {
    std::atomic<int> phase{0};  // 1 ran, 2 go on, 3 torn down
    int result = 0;
    std::thread scene([&] {
      if (ScenarioRunPrepare(window_) == 1) {
        int32_t exitValue = 0;
        result = ScnRun(window_, file, "start", &exitValue);
      }
      phase = 1;
      while (phase.load() != 2) plat::Clock::Sleep(1);
      ScenarioRunEnd(window_);
      phase = 3;
    });
    bool duringDone = !during;
    const bool ran = Loop(
        [&] {
          if (!duringDone) duringDone = during();
          return phase.load() == 1;
        },
        120000);
    if (ran) {
      EXPECT_EQ(result, 1) << file;
      EXPECT_TRUE(duringDone) << file;
      atEnd();
    } else {
      ADD_FAILURE() << file << " did not end";
      ClickWaitAnsweredSet(true);
      HeadlessAnsweringForce(1);
      Loop([&] { return phase.load() == 1; }, 120000);
    }
    phase = 2;
    Loop([&] { return phase.load() == 3; }, 60000);
    scene.join();
  }

  // Once nothing waits to be presented: the stage read back from the renderer.
  std::vector<uint8_t> Shown() {
    plat::ShadowBuffer* b = plat::PresentBuffer(window_);
    EXPECT_NE(b, nullptr);
    std::vector<uint8_t> shown(static_cast<size_t>(w_) * h_ * 3);
    if (!b) return shown;
    EXPECT_TRUE(Loop([&] { return !b->DamagePending(); }, 5000));
    EXPECT_TRUE(plat::PresentScreenRead(window_, {0, 0, w_, h_}, shown.data(), static_cast<size_t>(w_) * 3));
    return shown;
  }

  // The stage read back from the renderer at once, while something may still be redrawing it (a
  // background effect redraws every few milliseconds).
  std::vector<uint8_t> ShownNow() {
    std::vector<uint8_t> shown(static_cast<size_t>(w_) * h_ * 3);
    EXPECT_TRUE(plat::PresentScreenRead(window_, {0, 0, w_, h_}, shown.data(), static_cast<size_t>(w_) * 3));
    return shown;
  }

  // The transcript lines so far (kept across takes).
  const std::vector<std::string>& Lines() {
    for (std::string& l : plat::TranscriptTake()) lines_.push_back(std::move(l));
    return lines_;
  }

  plat::fs::path sample_, home_;
  plat::Window* window_ = nullptr;
  int32_t w_ = 0, h_ = 0;
  std::vector<std::string> lines_;
};

TEST_F(SampleWindow, FirstPageDrawsJapaneseGlyphsAndThreeScenesMatchTheReference) {
  // 1. The chapter's first page: the output waits for a click, and the page stands on the stage.
  HeadlessAnsweringForce(0);
  ClickWaitAnsweredSet(false);
  bool checked = false;
  int lastLight = -1;
  uint32_t steadySince = 0, pageStart = 0;
  Run(
      "\\ZD\\CHAP01",
      [&] {
        const auto& lines = Lines();
        const bool onPage = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
          return l.rfind("text 朝の丘《おか》に風が吹いていた。", 0) == 0;
        });
        if (!onPage || checked) return checked;
        // The page is drawn character by character: wait until its glyph pixels stop growing (the
        // text is white on the hills darkened by the window's backdrop, where no pixel is light).
        const std::vector<uint8_t> shown = Shown();
        // The window is moved to (80, 496), 640 × 80; its text area lies inside.
        int light = 0;
        for (int y = 496; y < 576 && y < h_; ++y)
          for (int x = 80; x < 720 && x < w_; ++x) {
            const uint8_t* p = &shown[(static_cast<size_t>(y) * w_ + x) * 3];
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++light;
          }
        const uint32_t now = plat::Clock::Tick();
        if (light != lastLight) {
          lastLight = light;
          steadySince = now;
          if (pageStart == 0) pageStart = now;
        }
        if (now - steadySince < 600 && now - pageStart < 20000) return false;
        EXPECT_GT(light, 300) << "no glyphs in the message window's text area";
        Screenshot("sample_first_page", shown.data(), w_, h_, static_cast<size_t>(w_) * 3);
        checked = true;
        // The rest of the chapter (its pages, choices and the three scenes) is answered at once.
        HeadlessAnsweringForce(1);
        ClickWaitAnsweredSet(true);
        return true;
      },
      [] {});
  EXPECT_TRUE(checked) << "the first page was never shown";

  // 2. The three picture scenes, each ending on its last page (clicked away, the window hidden).
  const struct {
    const char* file;
    const char* shot;
  } kScenes[] = {{"\\ZD\\SCENE1", "sample_scene1_backgrounds"},
                 {"\\ZD\\SCENE2", "sample_scene2_bodies"},
                 {"\\ZD\\SCENE3", "sample_scene3_sprites_tone_warp"}};
  for (const auto& scene : kScenes) {
    SCOPED_TRACE(scene.file);
    Run(scene.file, nullptr, [&] {
      const std::vector<uint8_t> shown = Shown();
      const ScreenStage& st = ScreenStageGet();
      ASSERT_EQ(st.surface.width, w_);
      ASSERT_EQ(st.surface.height, h_);
      Screenshot(scene.shot, shown.data(), w_, h_, static_cast<size_t>(w_) * 3);
      EXPECT_EQ(FirstDifferentRow(shown.data(), static_cast<size_t>(w_) * 3, st.surface.pixels,
                                  static_cast<size_t>(st.surface.stride), w_, h_),
                -1)
          << "the renderer's stage differs from the screen surface";
      const std::vector<uint8_t> ref = ReferenceCompose(st);
      const int row = FirstDifferentRow(ref.data(), static_cast<size_t>(st.surface.stride), st.surface.pixels,
                                        static_cast<size_t>(st.surface.stride), w_, h_);
      EXPECT_EQ(row, -1) << "the composed stage differs from the reference";
      if (row >= 0)
        Screenshot((std::string(scene.shot) + "_reference").c_str(), ref.data(), w_, h_,
                   static_cast<size_t>(st.surface.stride));
    });
  }
}

// Counts the pixels of the rectangle whose colour differs between two shots by more than 24 in a channel.
int PixelsChanged(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int x0, int y0, int x1,
                  int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const size_t i = (static_cast<size_t>(y) * w + x) * 3;
      for (int c = 0; c < 3; ++c)
        if (std::abs(a[i + c] - b[i + c]) > 24) {
          ++n;
          break;
        }
    }
  return n;
}

// The message-layer scene page by page, each page clicked away by a left click once it stands; shots
// go to build/screens/ of the page with a speaker name in the second layout, the page with glyphs from
// the strips, the rolling wave of the background effects and the page after the effects stopped. The
// rolling wave must move the picture against the still one.
// Disabled: it waits for ever under Xvfb after the chapter gained its sound and message-layer scenes (a
// wait that nothing answers in this partial start-up); to be mended with the message layer's scene.
TEST_F(SampleWindow, DISABLED_MessageLayerScenePagesAndRollingWaveBackground) {
  HeadlessAnsweringForce(0);
  ClickWaitAnsweredSet(false);
  struct Shot {
    const char* page;  // the start of the page's transcript line
    const char* name;
    bool effect;  // taken at once (the effect keeps redrawing)
    std::vector<uint8_t> pixels;
  };
  Shot shots[] = {{"text 橋の向こうで", "sample_scene4_name_line_wait_buttons", false, {}},
                  {"text ミオの手のひらに", "sample_scene4_glyphs", false, {}},
                  {"text 丘ごと、ゆっくりうねっている。", "sample_scene4_bg_rolling_wave", true, {}},
                  {"text 揺れは、嘘のように収まった。", "sample_scene4_effect_stopped", false, {}}};
  size_t seen = 0;      // transcript lines looked at
  size_t next = 0;      // the next shot
  uint32_t pageAt = 0;  // when the last text line came
  uint32_t clickAt = 0;
  bool last = false;  // the last shot is taken: the rest is answered at once
  Run(
      "\\ZD\\SCENE4",
      [&] {
        const auto& lines = Lines();
        const uint32_t now = plat::Clock::Tick();
        bool page = false;
        for (; seen < lines.size(); ++seen)
          if (lines[seen].rfind("text ", 0) == 0) page = true;
        if (page) pageAt = clickAt = now;
        if (last || pageAt == 0) return last;
        const std::string& line = lines.back();
        if (next < std::size(shots) && line.rfind(shots[next].page, 0) == 0) {
          if (now - pageAt < 1500) return false;  // the page is drawn letter by letter
          Shot& shot = shots[next];
          shot.pixels = shot.effect ? ShownNow() : Shown();
          Screenshot(shot.name, shot.pixels.data(), w_, h_, static_cast<size_t>(w_) * 3);
          if (++next == std::size(shots)) {
            last = true;
            HeadlessAnsweringForce(1);
            ClickWaitAnsweredSet(true);
            return true;
          }
        } else if (now - clickAt < 300) {
          return false;
        }
        // Click the page away; again after a while when a click came before its wait began.
        Button(kButtonLeft).click = true;
        clickAt = now;
        return false;
      },
      [] {});
  std::string shown;
  for (const std::string& l : Lines()) shown += l + "\n";
  ASSERT_TRUE(last) << "not every page was shown; the transcript:\n" << shown;
  // The rolling wave moves rows of the sky: above the message window it differs from the still picture.
  EXPECT_GT(PixelsChanged(shots[2].pixels, shots[3].pixels, w_, 0, 0, w_, 440), 2000)
      << "the rolling wave left the background as it was";
}

}  // namespace
}  // namespace zek
