// What the message window tests share: a scripted virtual clock and a fresh message stage.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>

#include "base/engine_state.h"
#include "base/input.h"
#include "graphics/bitmap_slots.h"
#include "graphics/display_list.h"
#include "graphics/sprite_slots.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "shell/glyph_font.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/settings_file.h"
#include "support/step_clock.h"

namespace msgtest {

/// A virtual clock whose n-th sleep runs the scripted input for n.
class ScriptClock : public testsup::StepClock {
 public:
  ScriptClock() : testsup::StepClock(10000) {}
  // The sleep's number is taken with its count, so that sleeps on two threads never share one.
  void Sleep(uint32_t ms) override {
    const int n = ++sleeps;
    auto it = script.find(n);
    if (it != script.end()) it->second();
    if (n > 20000) zek::Engine().quit = true;  // a loop that never ends fails the test instead of hanging
    now.fetch_add(ms);
  }
  std::map<int, std::function<void()>> script;
};

/// The engine state, input and settings reset, with text speed 2.
inline void EngineTextFresh() {
  zek::EngineStateReset();
  zek::InputReset();
  zek::SettingsStateReset();
  zek::SettingsGet().textSpeed = 2;
}

/// No message windows, no sprites, the default window operations and the page handlers, on a stage
/// whose root list is `root` (32 anchors).
inline void MessageStageFresh(zek::DispObj* root) {
  zek::MessageWindowTableClear();
  zek::SprtSlotTableClear();
  zek::MessageWindowOpsSet(zek::MessageWindowOps{});
  zek::DispAnchorInit(root, 32);
  zek::MessageStage stage;
  stage.rootList = root;
  zek::MessageStageSet(stage);
  zek::MessageWindowPagesInstall();
}

/// Message windows and sprites drawing into `root` on `surface` (either may be null): the message
/// stage and the slot stage both.
inline void MessageStageOn(zek::DispObj* root, zek::ScreenSurface* surface) {
  zek::MessageStage stage;
  stage.rootList = root;
  stage.surface = surface;
  zek::MessageStageSet(stage);
  zek::SlotStage slots;
  slots.rootList = root;
  slots.surface = surface;
  zek::SlotStageSet(slots);
}

/// After a message test: every message window freed, no event hook, no stage and the default window
/// operations.
inline void MessageStageEnd() {
  for (auto& s : zek::MessageWindowTableGet().slots)
    if (s.handle) zek::MessageWindowFree(nullptr, s.handle);
  zek::MessageEventHookSet(nullptr);
  zek::MessageStageSet(zek::MessageStage{});
  zek::MessageWindowOpsSet(zek::MessageWindowOps{});
}

/// A key press of virtual key `vk`, without Shift.
inline void Key(int vk) {
  zek::KeyDownRecord(static_cast<uint32_t>(vk), 1, false, false);
}

/// The message tests' 16-pixel ＭＳ ゴシック font in *font (call through ASSERT_NO_FATAL_FAILURE).
inline void GothicFont16Create(zek::FontRec** font) {
  plat::FontSpec s;
  s.height = -16;
  s.width = 8;
  s.face = plat::Sjis("ＭＳ ゴシック");
  ASSERT_EQ(zek::FontCreate(nullptr, font, s, 16, 16), 1);
}

}  // namespace msgtest
