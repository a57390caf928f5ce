// The sample game in a window (run under xvfb-run), as the window tests of the sample share it: the
// program's start-up steps on the desktop back end with the sample's data and a settings folder of the
// test's own, a quit that ends the engine as the program's end does, scenario runs on a scene thread
// while the main thread serves the window, the stage read back from the renderer, and screenshots in
// build/screens/.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "desktop_support.h"
#include "game/game_dispatch.h"
#include "game/game_message_commands.h"
#include "game/game_module.h"
#include "game/save_file.h"
#include "game/save_point.h"
#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/files.h"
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
#include "shell/settings_file.h"
#include "shell/startup_config.h"
#include "sound/sound_slots.h"

namespace zek::sample_window {

using desktop_support::Loop;

/// The permission word that the sample's prologue sets for the game.
inline constexpr uint32_t kPrologPermit = 0x3FCF;

/// Writes rows of 24-bit pixels (top-down, `stride` bytes apart) as build/screens/NAME.bmp.
inline void Screenshot(const char* name, const uint8_t* px, int w, int h, size_t stride) {
  desktop_support::Shot(std::string(name) + ".bmp", w, h, px, stride);
}
/// The same for a tightly packed shot.
inline void Screenshot(const char* name, const std::vector<uint8_t>& px, int w, int h) {
  desktop_support::Shot(std::string(name) + ".bmp", w, h, px);
}

/// How a run to its end is served.
struct RunToEndSpec {
  bool prologPermit = true;  ///< the prologue's permission word is given before the run
  bool strict = true;        ///< the run must end with 1 and show no message box
  uint32_t limitMs = 120000;
};

class SampleWindowFixture : public ::testing::Test {
 protected:
  /// `homePrefix` names the test's settings folder; `startAtSetUp` starts the engine in SetUp (else
  /// the test calls Start and Quit itself); `audioDevice`: the headless sound has its default device.
  SampleWindowFixture(const char* homePrefix, bool startAtSetUp, bool audioDevice)
      : homePrefix_(homePrefix), startAtSetUp_(startAtSetUp), audioDevice_(audioDevice) {}

  void SetUp() override {
    if (!desktop_support::DisplayPresent()) GTEST_SKIP() << "no display (run under xvfb-run)";
    sample_ = plat::fs::path(KEST_BINARY_DIR) / "sample";
    if (!plat::fs::exists(sample_ / "DATA" / "KSXA00.FZP")) GTEST_SKIP() << "the sample's data is not built";
    // Settings, the system save and the slot files of this test go to a folder of its own, which
    // outlives a quit between two starts.
    std::string home = (plat::fs::temp_directory_path() / (std::string(homePrefix_) + "-XXXXXX")).string();
    ASSERT_NE(mkdtemp(home.data()), nullptr);
    home_ = home;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    if (startAtSetUp_) {
      ASSERT_NO_FATAL_FAILURE(Start());
    }
  }

  void TearDown() override {
    Quit();
    kest::SaveFolderSet({});
    std::error_code ec;
    if (!home_.empty()) plat::fs::remove_all(home_, ec);
  }

  /// The program's start-up steps, without the single-instance lock and the first scene.
  void Start() {
    ASSERT_NO_FATAL_FAILURE(desktop_support::DesktopStart());
    started_ = true;
    if (audioDevice_) {
      plat::HeadlessAudio::Config audio;
      plat::HeadlessAudio::Configure(audio);
      plat::AudioBackendSet(plat::AudioBackend::Headless);
    } else {
      desktop_support::AudioWithoutDevices();
    }
    kest::GameModuleInstall();
    // A start without sound devices turns the voices and effects off in the settings of the process:
    // each start begins from the settings and sound state a fresh program has.
    SoundTableReset();
    SettingsStateReset();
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
  }

  /// Closes the window and ends the engine as the program's end does.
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
    desktop_support::DesktopEnd();
  }

  /// Runs `file` from its label "start" on a thread of its own (as the scene thread runs scenes) while
  /// the main thread runs the loop; `during` (optional) is called in the loop until it returns true;
  /// `atEnd` (optional) is called on the main thread when the run has come to its end and before its
  /// tear-down, while the stage stands still.
  void RunToEnd(const char* file, const std::function<bool()>& during, const std::function<void()>& atEnd,
                const RunToEndSpec& spec = {}) {
    std::atomic<int> phase{0};  // 1 ran, 2 go on, 3 torn down
    int result = 0;
    std::thread scene([&] {
      if (ScenarioRunPrepare(window_) == 1) {
        // The permissions the prologue gives the whole game (the chapter's own save needs its save
        // points); a scene that sets its own keeps them.
        if (spec.prologPermit) kest::SysPermitSet(window_, kPrologPermit);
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
    // one): a watcher answers it with Enter (its default button), and a strict run fails.
    std::atomic<bool> watching{true}, boxSeen{false};
    const uint32_t sdlWindow = plat::detail::DesktopWindowSdlId(window_);
    std::thread watcher([&] {
      while (watching.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int boxes = 0;
        if (watching.load()) plat::detail::MainThreadCall([&] { boxes = plat::detail::DesktopBoxCount(); });
        if (boxes == 0) continue;
        boxSeen = true;
        desktop_support::Key(sdlWindow, SDL_SCANCODE_RETURN);
      }
    });
    const bool ran = Loop(
        [&] {
          if (!duringDone) duringDone = during();
          return phase.load() == 1;
        },
        spec.limitMs);
    EXPECT_TRUE(duringDone) << file << ": not every step was seen";
    if (ran) {
      if (spec.strict) {
        EXPECT_EQ(result, 1) << file;
      }
      if (atEnd) atEnd();
    } else {
      ADD_FAILURE() << file << " did not end; the transcript:\n" << Transcript();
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
    if (spec.strict) {
      std::string boxes;
      for (const std::string& l : Lines())
        if (l.rfind("box ", 0) == 0) boxes += l + "\n";
      EXPECT_FALSE(boxSeen.load()) << file << " showed a message box:\n" << boxes;
    }
  }

  /// Runs `file` from "start" on a thread of its own, as the game's scene runs it (the common area from
  /// the loaded save when one was loaded, else zeros), while the main thread serves the window;
  /// `during` is called in the loop until it returns true (else the test fails after `limitMs`, saying
  /// that `what` never stood still), and then the run is ended by the run-abort flag.
  void RunUntil(const char* file, const std::function<bool()>& during, uint32_t limitMs, const char* what) {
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
    const bool done = Loop(during, limitMs);
    EXPECT_TRUE(done) << file << ": " << what << " never stood still; the transcript:\n" << Transcript();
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

  /// Once nothing waits to be presented: the stage read back from the renderer (`checked`: a read
  /// that fails, or a presentation that does not catch up, fails the test).
  std::vector<uint8_t> Shown(bool checked = true) {
    std::vector<uint8_t> shown(static_cast<size_t>(w_) * h_ * 3);
    plat::ShadowBuffer* b = plat::PresentBuffer(window_);
    if (checked) {
      EXPECT_NE(b, nullptr);
    }
    if (!b) return shown;
    // Generous: a loaded machine under the sanitizers presents slowly.
    const bool caughtUp = Loop([&] { return !b->DamagePending(); }, 20000);
    const bool read =
        plat::PresentScreenRead(window_, {0, 0, w_, h_}, shown.data(), static_cast<size_t>(w_) * 3);
    if (checked) {
      EXPECT_TRUE(caughtUp);
      EXPECT_TRUE(read);
    }
    return shown;
  }

  /// The stage read back from the renderer at once, while something may still be redrawing it (the
  /// scene thread, a background effect).
  std::vector<uint8_t> ShownNow() {
    std::vector<uint8_t> shown(static_cast<size_t>(w_) * h_ * 3);
    EXPECT_TRUE(plat::PresentScreenRead(window_, {0, 0, w_, h_}, shown.data(), static_cast<size_t>(w_) * 3));
    return shown;
  }

  /// A poll for a run: once `ready` holds for the stage shown (read unchecked; `ready` may act on the
  /// window), waits until the screen has not changed for 800 ms (text is drawn letter by letter,
  /// restores fade in), then keeps it in `shot`. `gate` (optional) must hold before the stage is read.
  std::function<bool()> StandsStill(std::function<bool()> gate,
                                    std::function<bool(const std::vector<uint8_t>&)> ready,
                                    std::vector<uint8_t>* shot) {
    auto since = std::make_shared<uint32_t>(0);
    auto last = std::make_shared<std::vector<uint8_t>>();
    return [this, gate, ready, shot, since, last] {
      if (gate && !gate()) return false;
      std::vector<uint8_t> now = Shown(false);
      if (ready && !ready(now)) return false;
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

  /// Quits, starts again from nothing and reads slot `slot` before any run, as a start with --load
  /// does (call through ASSERT_NO_FATAL_FAILURE).
  void RestartLoading(int32_t slot) {
    Quit();
    ASSERT_NO_FATAL_FAILURE(Start());
    HeadlessAnsweringForce(0);
    kest::SaveStartLoadSet(slot);
    kest::SaveInvalidSweep(window_);
    ASSERT_EQ(kest::StartModeGet(), kest::kStartLoad) << "the slot did not load";
  }

  /// The screen after a load equals the one saved, byte for byte.
  void ExpectSameScreen(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    ASSERT_EQ(after.size(), before.size());
    size_t differ = 0, first = after.size();
    for (size_t i = 0; i < after.size(); ++i)
      if (after[i] != before[i]) {
        ++differ;
        first = std::min(first, i);
      }
    EXPECT_EQ(differ, 0u) << "the loaded screen differs from the saved one in " << differ
                          << " bytes, the first at row " << (first / 3) / static_cast<size_t>(w_)
                          << ", column " << (first / 3) % static_cast<size_t>(w_);
  }

  /// The transcript lines so far (kept across takes).
  const std::vector<std::string>& Lines() {
    for (std::string& l : plat::TranscriptTake()) lines_.push_back(std::move(l));
    return lines_;
  }
  /// The same as one text.
  std::string Transcript() {
    std::string text;
    for (const std::string& l : Lines()) text += l + "\n";
    return text;
  }

  plat::fs::path sample_, home_;
  plat::Window* window_ = nullptr;
  int32_t w_ = 0, h_ = 0;
  std::vector<std::string> lines_;

 private:
  const char* homePrefix_;
  bool startAtSetUp_, audioDevice_;
  bool started_ = false;
};

}  // namespace zek::sample_window
