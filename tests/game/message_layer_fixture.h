// A stage with the game's message layout built on it (main window, and in mode 1 the name window), the
// game's message-event hook installed and headless answers on: the fixture of the message-layer tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/input.h"
#include "game/backlog.h"
#include "game/game_settings.h"
#include "game/game_state.h"
#include "game/key_assign.h"
#include "game/message_hook.h"
#include "game/message_layout.h"
#include "game/wait_buttons.h"
#include "graphics/bitmap_slots.h"
#include "graphics/display_list.h"
#include "graphics/picture_load.h"
#include "graphics/sprite_slots.h"
#include "graphics/surface.h"
#include "platform/glyphs.h"
#include "platform/memblock.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "shell/glyph_font.h"
#include "shell/message_output.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/text_renderer.h"
#include "support/message_stage.h"

namespace kest::test {

// Resets the engine's process-wide tables, sets up an 800 x 600 surface as the message stage and
// installs the event hook, so that a test starts from a known state. SetUp builds no window: a
// test calls Build first, and PageClear, Event and Voice then act on the main window that it made,
// while CellsPut takes a handle. Because the state is global, TearDown has to take it down again
// before the next test.
class MessageLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns before any global is touched. TearDown still runs after it, which is why it
    // tests IsSkipped first.
    if (std::string why; !plat::GlyphFaceCheck(&why)) GTEST_SKIP() << why;
    zek::EngineStateReset();
    zek::InputReset();
    zek::MessageWindowTableClear();
    zek::SprtSlotTableClear();
    zek::BitmapSlotTableClear();
    zek::MessageWindowOpsSet(zek::MessageWindowOps{});
    zek::DispAnchorInit(root_, 32);
    ASSERT_TRUE(zek::SurfaceCreate(nullptr, 0x80000000u, 24, 0, 0, 800, 600, nullptr, 0, &surface_));
    msgtest::MessageStageOn(root_, &surface_);
    zek::MessageWindowPagesInstall();
    zek::TextRendererInstall();
    zek::MessageEventHookSet(MessageEventHook);
    zek::HeadlessAnsweringForce(1);
    plat::BoxScriptClear();
    plat::BoxLogTake();
    GameState& g = G();
    g.fontMutex = std::make_unique<plat::Mutex>();
    g.attrMutex = std::make_unique<plat::Mutex>();
    g.sysPermit = 0;
    GameOptionsGet().face = plat::Sjis("ＭＳ ゴシック");
    plat::FontSpec spec;
    spec.height = -20;
    spec.width = 10;
    spec.weight = 400;
    spec.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
    spec.face = plat::Sjis("ＭＳ 明朝");
    ASSERT_EQ(zek::FontCreate(nullptr, &g.nameFont, spec, 20, 20), 1);
    ActionRequestReset();
    MessageHookReset();
    BacklogClear();
    // Set after BacklogClear, so a test starts with false whatever the clear does to this field.
    Backlog().recording = false;
  }
  void TearDown() override {
    if (IsSkipped()) return;
    WaitButtonsRelease(nullptr);
    // A window record can point at g.messageFont, so the windows go before the fonts are destroyed
    // below.
    for (auto& s : zek::MessageWindowTableGet().slots)
      if (s.handle) zek::MessageWindowFree(nullptr, s.handle);
    MessageLayoutForget();
    GameState& g = G();
    for (zek::FontRec** f : {&g.messageFont, &g.smallFont, &g.nameFont})
      if (*f) zek::FontDestroy(f);
    g.sysPermit = 0;
    BacklogClear();
    ActionRequestReset();
    ActionHooksSet(ActionHooks{});
    BacklogVoiceOpsSet(BacklogVoiceOps{});
    zek::MessageEventHookSet(nullptr);
    zek::HeadlessAnsweringForce(-1);
    // MessageStageOn was given the addresses of root_ and surface_, so the stages are emptied
    // before the surface is destroyed.
    zek::MessageStageSet(zek::MessageStage{});
    zek::SlotStageSet(zek::SlotStage{});
    zek::SurfaceDestroy(&surface_);
    plat::BoxLogTake();
  }
  // The layout of `mode` built from scratch.
  void Build(int mode) {
    // Setting the mode already in force returns at once, so the layout is forgotten first to make
    // that mode build too.
    MessageLayoutForget();
    FontSizeModeSet(nullptr, mode, 0);
    ASSERT_NE(MessageMainWindowGet(), 0u);
  }
  // Puts `cells` into the window's character buffer as the renderer would have laid them out.
  static void CellsPut(uint32_t handle, const std::vector<BacklogCell>& cells) {
    zek::MessageWindowRec* rec = zek::MessageWindowLock(nullptr, handle);
    ASSERT_NE(rec, nullptr);
    ASSERT_GE(rec->bufferCapacity, cells.size());
    uint8_t* p = plat::MemLock(rec->buffer);
    // data() of an empty vector may be null, which memcpy must not get even for zero bytes.
    if (!cells.empty()) std::memcpy(p, cells.data(), cells.size() * sizeof(BacklogCell));
    plat::MemUnlock(rec->buffer);
    // The count is in cells, not bytes, and replaces the old one, so an empty vector leaves an
    // empty page.
    rec->bufferCount = static_cast<uint32_t>(cells.size());
    zek::MessageWindowUnlock(rec);
  }
  // One page of `n` cells whose codes start at `code`, on a line at y.
  static std::vector<BacklogCell> Line(uint16_t code, int n, int16_t y = 10) {
    std::vector<BacklogCell> cells;
    // Line(100, 3) gives codes 100, 101 and 102 at x 0, 18 and 36.
    for (int i = 0; i < n; ++i) {
      BacklogCell c;
      c.code = static_cast<uint16_t>(code + i);
      c.size = 18;
      c.x = static_cast<int16_t>(i * 18);
      c.y = y;
      cells.push_back(c);
    }
    return cells;
  }
  // The page as the engine clears it (hook event 4 first).
  static void PageClear() { zek::MessagePageClear(nullptr, MessageMainWindowGet(), nullptr); }
  static int Event(int event, intptr_t arg = 0) {
    return MessageEventHook(nullptr, MessageMainWindowGet(), event, arg);
  }
  static int Voice(int event, const char* name) {
    zek::MessageSoundEventRec ev{event == 32 ? 7u : 0u, 2, name};
    // The hook receives the address of a local, valid only until this call returns.
    return Event(event, reinterpret_cast<intptr_t>(&ev));
  }

  // The length must match the 32 passed to DispAnchorInit.
  zek::DispObj root_[32];
  zek::ScreenSurface surface_;
};

}  // namespace kest::test
