// The sample game in a window (run under xvfb-run): the engine started as the program starts it, on the
// desktop back end, with the sample's data. The first chapter's first page reads back from the
// renderer with its Japanese glyphs drawn in the message window's text area; after each of the three
// picture scenes the stage read back equals the screen surface, and the surface equals the same display
// list composed by a per-pixel reference of the blend rules (the compose tests' model). Screenshots go
// to build/screens/ for a person to look at.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "game/game_dispatch.h"
#include "game/game_message_commands.h"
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
#include "platform/window_internal.h"
#include "scenario/engine_commands.h"
#include "scenario/message_commands.h"
#include "scenario/scenario_host.h"
#include "scenario/scn_machine.h"
#include "scenario/system_save.h"
#include "shell/main_window.h"
#include "shell/message_output.h"
#include "shell/screen_setup.h"
#include "shell/startup_config.h"
#include "shell/text_choice.h"
#include "support/compose_reference.h"

namespace zek {
namespace {

using namespace compose_ref;

// The permission word that the sample's prologue sets for the game.
constexpr uint32_t kPrologPermit = 0x3FCF;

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
        // The permissions the prologue gives the whole game (the chapter's own save needs its save
        // points); a scene that sets its own keeps them.
        kest::SysPermitSet(window_, kPrologPermit);
        int32_t exitValue = 0;
        result = ScnRun(window_, file, "start", &exitValue);
      }
      phase = 1;
      while (phase.load() != 2) plat::Clock::Sleep(1);
      ScenarioRunEnd(window_);
      phase = 3;
    });
    bool duringDone = !during;
    // A message box that nothing here answers would stop the run for ever (its loop runs inside this
    // one): a watcher answers it with Enter (its default button), and the test fails.
    std::atomic<bool> watching{true}, boxSeen{false};
    const uint32_t sdlWindow = plat::detail::DesktopWindowSdlId(window_);
    std::thread watcher([&] {
      while (watching.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int boxes = 0;
        if (watching.load()) plat::detail::MainThreadCall([&] { boxes = plat::detail::DesktopBoxCount(); });
        if (boxes == 0) continue;
        boxSeen = true;
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
          SDL_Event e{};
          e.type = type;
          e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
          e.key.keysym.scancode = SDL_SCANCODE_RETURN;
          e.key.windowID = sdlWindow;
          SDL_PushEvent(&e);
        }
      }
    });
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
      std::string shown;
      for (const std::string& l : Lines()) shown += l + "\n";
      ADD_FAILURE() << file << " did not end; the transcript:\n" << shown;
      ClickWaitAnsweredSet(true);
      HeadlessAnsweringForce(1);
      Loop([&] { return phase.load() == 1; }, 120000);
    }
    phase = 2;
    Loop([&] { return phase.load() == 3; }, 60000);
    scene.join();
    watching = false;
    // The watcher's last call to the main thread is served here.
    Loop([&] { return false; }, 600);
    watcher.join();
    std::string boxes;
    for (const std::string& l : Lines())
      if (l.rfind("box ", 0) == 0) boxes += l + "\n";
    EXPECT_FALSE(boxSeen.load()) << file << " showed a message box:\n" << boxes;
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

// Engine input as the window procedure records it: the pointer at a stage position, a left or right
// click, a key pressed once.
void PointerAt(int32_t x, int32_t y) {
  PointerPosRecord(x, y);
}
void KeyPress(uint32_t vk) {
  KeyDownRecord(vk, 1, false, false);
  KeyUpRecord(vk);
}

// The pixels of a rectangle of a w-wide shot whose red, green and blue all exceed 200.
int LightPixels(const std::vector<uint8_t>& px, int w, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) ++n;
    }
  return n;
}

// The pixels of strip glyph n's cell on the glyph page's second line ("[&0] [&1] [&2] [&3]": cells
// 18 wide, 27 apart) within 12 in every channel of the colour the sample draws that glyph in.
int StripGlyphInk(const std::vector<uint8_t>& px, int w, int n) {
  constexpr uint8_t kInk[4][3] = {{240, 80, 110}, {250, 210, 60}, {120, 200, 255}, {110, 170, 255}};
  int count = 0;
  for (int y = 522; y < 540; ++y)
    for (int x = 114 + 27 * n; x < 132 + 27 * n; ++x) {
      const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
      if (std::abs(p[2] - kInk[n][0]) <= 12 && std::abs(p[1] - kInk[n][1]) <= 12 &&
          std::abs(p[0] - kInk[n][2]) <= 12)  // blue first
        ++count;
    }
  return count;
}

// The sum of a pixel's channels.
int Brightness(const std::vector<uint8_t>& px, int w, int x, int y) {
  const uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 3];
  return p[0] + p[1] + p[2];
}

// The message-layer scene page by page, each page clicked away by a left click once it stands. In the
// second layout the speaker's name stands in the name line above the window and the wait buttons are
// enabled: the pointer over the backlog button lights it. On the fourth page that button opens the
// backlog with the three stored pages and the current one; the older page's voice replays from it and
// a right click closes it. The rolling wave moves the picture against the still one, and the picture
// choice shows its plates. Shots go to build/screens/.
TEST_F(SampleWindow, MessageLayerSceneNameLineButtonsBacklogEffectsAndPictureChoice) {
  HeadlessAnsweringForce(0);
  ClickWaitAnsweredSet(false);
  // The wait buttons' rectangles (stage coordinates, right and bottom exclusive); 3 is the backlog.
  constexpr int kButtonX[] = {744, 744, 744, 24, 24, 24}, kButtonY[] = {504, 530, 556, 504, 530, 556};
  constexpr int kBacklog = 3;
  enum Step {
    kName,
    kHover,
    kGlyphs,
    kBacklogOpen,
    kBacklogShown,
    kOlder,
    kReplayed,
    kWave,
    kStill,
    kChoice,
    kChoose,
    kDone
  };
  int step = kName;
  std::vector<uint8_t> olderShot, nameShot, hoverShot, glyphShot, backlogShot, waveShot, stillShot,
      choiceShot;
  size_t seen = 0;  // transcript lines looked at
  uint32_t pageAt = 0, clickAt = 0, stepAt = 0;
  std::string page;  // the last text line
  auto has = [&](const std::string& prefix) {
    const auto& lines = Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  };
  auto onPage = [&](const char* prefix) { return page.rfind(std::string("text ") + prefix, 0) == 0; };
  Run(
      "\\ZD\\SCENE4",
      [&] {
        const auto& lines = Lines();
        const uint32_t now = plat::Clock::Tick();
        for (; seen < lines.size(); ++seen)
          if (lines[seen].rfind("text ", 0) == 0) {
            page = lines[seen];
            pageAt = clickAt = now;
          }
        if (step == kDone) return true;
        if (pageAt == 0) return false;
        const bool stands = now - pageAt >= 1500;  // the page is drawn letter by letter
        switch (step) {
          case kName:
            if (!onPage("「おーい！」")) break;
            if (!stands) return false;
            nameShot = Shown();
            Screenshot("sample_scene4_name_line_wait_buttons", nameShot.data(), w_, h_,
                       static_cast<size_t>(w_) * 3);
            PointerAt(kButtonX[kBacklog] + 16, kButtonY[kBacklog] + 10);
            step = kHover, stepAt = now;
            return false;
          case kHover:
            if (now - stepAt < 400) return false;
            hoverShot = Shown();
            PointerAt(400, 300);
            step = kGlyphs;
            break;
          case kGlyphs:
            if (!onPage("ミオの手のひらに")) break;
            // Its second line, four strip glyphs, comes letter by letter after the first: looked at
            // every quarter second until the last glyph stands (given up after a while; the check below
            // then fails).
            if (now - pageAt < 1500 || now - stepAt < 250) return false;
            stepAt = now;
            glyphShot = Shown();
            if (StripGlyphInk(glyphShot, w_, 3) < 40 && now - pageAt < 6000) return false;
            Screenshot("sample_scene4_glyphs", glyphShot.data(), w_, h_, static_cast<size_t>(w_) * 3);
            PointerAt(kButtonX[kBacklog] + 16, kButtonY[kBacklog] + 10);
            step = kBacklogOpen, stepAt = now;
            return false;
          case kBacklogOpen:
            if (now - stepAt < 400) return false;
            if (!has("backlog ")) {
              if (now - clickAt >= 500) Button(kButtonLeft).click = true, clickAt = now;
              return false;
            }
            step = kBacklogShown, stepAt = now;
            return false;
          case kBacklogShown:
            if (now - stepAt < 800) return false;
            backlogShot = Shown();
            Screenshot("sample_scene4_backlog", backlogShot.data(), w_, h_, static_cast<size_t>(w_) * 3);
            KeyPress(0x26);  // Up: the older page, whose voice is \ZD\VO0003
            step = kOlder, stepAt = now;
            return false;
          case kOlder: {
            if (now - stepAt < 500) return false;
            // Tab takes the page's voice, Enter replays it; given up after a while (the checks below
            // then fail) so that the scene goes on.
            const bool replayed = std::count(lines.begin(), lines.end(), "voice \\ZD\\VO0003") >= 2;
            if (!replayed && now - stepAt < 6000) {
              if (now - clickAt >= 600) {
                if (olderShot.empty()) {
                  olderShot = Shown();
                  Screenshot("sample_scene4_backlog_older", olderShot.data(), w_, h_,
                             static_cast<size_t>(w_) * 3);
                }
                KeyPress(0x09);
                KeyPress(0x0D);
                clickAt = now;
              }
              return false;
            }
            Button(kButtonRight).click = true;  // closes the viewer
            PointerAt(400, 300);                // away from the buttons, which page clicks would hit
            step = kReplayed, stepAt = now;
            return false;
          }
          case kReplayed:
            if (now - stepAt < 500) return false;
            step = kWave;
            break;
          case kWave:
            if (!onPage("丘ごと、ゆっくりうねっている。")) break;
            if (!stands) return false;
            waveShot = ShownNow();  // the effect keeps redrawing
            Screenshot("sample_scene4_bg_rolling_wave", waveShot.data(), w_, h_, static_cast<size_t>(w_) * 3);
            step = kStill;
            break;
          case kStill:
            if (!onPage("揺れは、嘘のように収まった。")) break;
            if (!stands) return false;
            stillShot = Shown();
            Screenshot("sample_scene4_effect_stopped", stillShot.data(), w_, h_, static_cast<size_t>(w_) * 3);
            step = kChoice, stepAt = 0;
            break;
          case kChoice:
            if (!has("choice 丘に残る|町へ行く")) break;
            if (stepAt == 0) stepAt = now;
            if (now - stepAt < 800) return false;
            choiceShot = Shown();
            Screenshot("sample_scene4_picture_choice", choiceShot.data(), w_, h_,
                       static_cast<size_t>(w_) * 3);
            KeyPress(0x09);  // Tab to the first plate; Enter (on a later pass) chooses it
            step = kChoose, stepAt = now;
            return false;
          case kChoose:
            if (has("chose ")) {
              step = kDone;
              HeadlessAnsweringForce(1);
              ClickWaitAnsweredSet(true);
              return true;
            }
            if (now - stepAt >= 300 && now - clickAt >= 500) KeyPress(0x0D), clickAt = now;
            return false;
          default:
            break;
        }
        // Click the page away; again after a while when a click came before its wait began.
        if (now - clickAt >= 300 && (stands || now - pageAt >= 300) && step != kHover) {
          Button(kButtonLeft).click = true;
          clickAt = now;
        }
        return false;
      },
      [] {});
  std::string shown;
  for (const std::string& l : Lines()) shown += l + "\n";
  ASSERT_EQ(step, kDone) << "the scene stopped before step " << step << "; the transcript:\n" << shown;

  // The name line: the speaker's name in white in the name window (91, 462, 180 x 20).
  EXPECT_GT(LightPixels(nameShot, w_, 91, 462, 271, 482), 30) << "no name in the name line";
  // The pointer over the backlog button gives it its hovered look; the other buttons stay as they were.
  for (int i = 0; i < 6; ++i) {
    const int changed =
        PixelsChanged(nameShot, hoverShot, w_, kButtonX[i], kButtonY[i], kButtonX[i] + 32, kButtonY[i] + 20);
    if (i == kBacklog)
      EXPECT_GT(changed, 10) << "the backlog button did not light under the pointer";
    else
      EXPECT_EQ(changed, 0) << "button " << i;
  }
  // The glyph page's second line: each of the four strip glyphs in its own cell, in its own colour.
  for (int n = 0; n < 4; ++n) EXPECT_GT(StripGlyphInk(glyphShot, w_, n), 40) << "strip glyph " << n;
  // The backlog: the three stored pages and the current one; the viewer darkens the stage (the sky).
  const auto& lines = Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "backlog 4"), lines.end()) << shown;
  EXPECT_LT(Brightness(backlogShot, w_, 300, 100), Brightness(glyphShot, w_, 300, 100) * 2 / 3)
      << "the backlog viewer's veil is not over the stage";
  // Its older page replayed that page's voice, not the last one played.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "voice \\ZD\\VO0003"), 2) << shown;
  // The rolling wave moves rows of the sky: above the message window it differs from the still picture.
  EXPECT_GT(PixelsChanged(waveShot, stillShot, w_, 0, 0, w_, 440), 2000)
      << "the rolling wave left the background as it was";
  // The picture choice's plates stand over the still stage.
  EXPECT_GT(PixelsChanged(stillShot, choiceShot, w_, 0, 0, w_, 480), 2000)
      << "no plates of the picture choice";
  EXPECT_NE(std::find(lines.begin(), lines.end(), "chose 1"), lines.end()) << shown;
}

}  // namespace
}  // namespace zek
