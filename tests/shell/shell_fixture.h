// A headless main window made by the shell for one test: the engine state reset, the clock virtual,
// no audio device (the program then runs silent), and a loop that pumps messages until a condition
// holds or a generous time runs out.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "base/engine_state.h"
#include "base/input.h"
#include "graphics/bitmap.h"
#include "graphics/pixel_kernels.h"
#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/window.h"
#include "shell/main_window.h"
#include "shell/scene_thread.h"
#include "shell/screen_setup.h"
#include "shell/shell_hooks.h"
#include "support/pixel_tables.h"

namespace zek::shelltest {

class ShellWindowTest : public ::testing::Test {
 protected:
  static constexpr int W = 64, H = 48;

  void SetUp() override {
    plat::BackendInit(true);
    plat::HeadlessAudio::Config audio;
    audio.deviceCount = 0;
    plat::HeadlessAudio::Configure(audio);
    testsup::PixelTablesInit();
    EngineStateReset();
    InputReset();
    SceneStateReset();
    MainWindowStateReset();
    ShellHooksReset();
    StageSizeSet(W, H, 24);
    plat::BoxScriptClear();
    plat::BoxLogTake();
  }
  void TearDown() override {
    if (window && !window->Destroyed()) {
      Engine().quit = true;
      SceneThreadWait(10000);
      ShellTeardown();
      window->Destroy();
    }
    plat::BackendShutdown();
    plat::HeadlessAudio::ConfigReset();
    ShellHooksReset();
    EngineStateReset();
  }
  void Make() {
    window = MainWindowCreate(W, H);
    ASSERT_NE(window, nullptr);
  }
  /// Serves messages until `done` or 20 s of the clock; answers done().
  bool Pump(const std::function<bool()>& done, uint32_t ms = 20000) {
    const uint32_t start = plat::Clock::Tick();
    plat::RunModalLoop([&] { return done() || plat::Clock::Tick() - start >= ms; }, 1);
    return done();
  }

  plat::ScopedVirtualClock clock_;
  plat::Window* window = nullptr;
};

}  // namespace zek::shelltest
