// The game's window hook: its menu bar, keys and buttons requesting only enabled actions, the menu
// commands' request bits, the items that follow the enable word, the options' check marks, and the
// game's block round trip through the settings file.
#include "game/game_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "base/engine_state.h"
#include "base/input.h"
#include "game/game_settings.h"
#include "game/game_state.h"
#include "game/key_assign.h"
#include "lib/fake_window.h"
#include "platform/menu.h"
#include "platform/text.h"
#include "shell/display_menu.h"
#include "shell/settings_file.h"
#include "shell/startup_config.h"
#include "support/temp_folder.h"

namespace kest {
namespace {

namespace fs = std::filesystem;
using plat::Msg;

// These tests share process-wide state (engine, input, settings, options, pending requests), so it
// is reset before and after each one. The menu is a real one built by the game, while the window
// is only a fake to pass along.
class GameWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zek::EngineStateReset();
    zek::InputReset();
    zek::SettingsStateReset();
    ActionRequestReset();
    GameOptions& o = GameOptionsGet();
    // This replaces the whole options struct, keys included, so the default keys have to be filled
    // in after it.
    o = GameOptions{};
    o.keys = KeyAssignDefaults();
    // The version must be set before the menu is built, because the build reads it: at 400 the
    // attribute items such as 1795 are left out, and the tests below need them.
    zek::StartupConfigGet().system.version = 600;
    menu_ = GameMenuBuild();
    ASSERT_NE(menu_, nullptr);
    zek::MainMenuSet(menu_);
    G().attrMutex = std::make_unique<plat::Mutex>();
  }
  void TearDown() override {
    // Unregister first, so that the shell never holds a pointer to a destroyed menu.
    zek::MainMenuSet(nullptr);
    plat::MenuDestroy(menu_);
    G().attrMutex.reset();
    ActionRequestReset();
    zek::StartupConfigGet().system.version = 0;
    zek::SettingsStateReset();
  }
  // Calls the window procedure directly, with no message queue between, so a test can check the
  // effects on its very next line.
  intptr_t Proc(Msg msg, uintptr_t wParam = 0, intptr_t lParam = 0) {
    return GameWndProc(window_, msg, wParam, lParam);
  }
  // A missing item fails the test here and then reads as 0, the same as an enabled, unchecked
  // item. Where an item may be absent, call MenuStateGet itself.
  uint32_t Flags(uint32_t id) {
    uint32_t f = 0;
    EXPECT_TRUE(plat::MenuStateGet(menu_, id, &f)) << id;
    return f;
  }
  std::vector<std::string> TopTexts() {
    std::vector<std::string> out;
    for (const plat::MenuEntry& e : plat::MenuItems(menu_)) out.push_back(e.textSjis);
    return out;
  }

  plat::Menu* menu_ = nullptr;
  kesttools::FakeWindow window_;
};

TEST_F(GameWindowTest, TheMenuBarHasTheGamesItems) {
  EXPECT_EQ(TopTexts(),
            (std::vector<std::string>{plat::Sjis("アプリケーション (&A)"), plat::Sjis("実行メニュー"),
                                      plat::Sjis("クイックセーブ"), plat::Sjis("スキップ(&S)"),
                                      plat::Sjis("設定 (&C)"), plat::Sjis("バージョン (&V)")}));
  // These two are grey from the build itself. The other action items, 1802 or 1808 for example,
  // start enabled and turn grey only once RequestEnableSet applies a word without their bit.
  EXPECT_EQ(Flags(1807), plat::MenuGrey);
  EXPECT_EQ(Flags(1302), plat::MenuGrey);
  for (uint32_t id : {1280u, 1281u, 1296u, 1299u, 1306u, 1309u, 1312u, 1314u, 1328u, 1329u, 1346u, 1347u,
                      1360u, 1361u, 1376u, 1392u, 1393u, 1792u, 1793u, 1795u, 1797u, 1798u, 1802u, 1808u})
    EXPECT_EQ(Flags(id), 0u) << id;
  uint32_t f;
  EXPECT_FALSE(plat::MenuStateGet(menu_, 1313, &f)) << "the BGM submenu has only always on and always off";

  // A system of version 4.00 has no attribute submenu.
  zek::StartupConfigGet().system.version = 400;
  // This second menu is never registered and TearDown knows only menu_, so the test destroys it
  // itself.
  plat::Menu* old = GameMenuBuild();
  EXPECT_FALSE(plat::MenuStateGet(old, 1795, &f));
  EXPECT_TRUE(plat::MenuStateGet(old, 1792, &f));
  plat::MenuDestroy(old);
}

TEST_F(GameWindowTest, KeysAndButtonsRequestOnlyEnabledActions) {
  // Between waits the enable word is 0: nothing is requested.
  Proc(Msg::KeyDown, 0x22, 1);
  Proc(Msg::MButtonDown, 0, 0);
  EXPECT_EQ(ActionRequestGet(), 0u);

  // Bits 12, 1 and 3 are allowed, which are exactly the bits the cases below expect.
  RequestEnableSet(nullptr, 0x1000 | 0x02 | 0x08);
  struct Case {
    Msg msg;
    uint32_t vk;
    uint32_t bits;
  };
  const Case cases[] = {
      {Msg::KeyDown, 0x22, 1u << 12},  // Page Down: next message
      {Msg::KeyDown, 0x08, 1u << 3},   // Backspace: history
      {Msg::KeyDown, 0x1B, 1u << 1},   // Esc: erase
      {Msg::KeyDown, 0x70, 0},         // F1: no action
      {Msg::MButtonDown, 0, 1u << 1},  // middle button: erase
      {Msg::KeyDown, 0xA7, 1u << 12},  // browser forward
  };
  for (const Case& c : cases) {
    // Taking returns the pending bits and clears them, so nothing left from an earlier step can
    // leak into this case.
    ActionRequestTake();
    Proc(c.msg, c.vk, 1);
    EXPECT_EQ(ActionRequestTake(), c.bits) << c.vk;
  }
  EXPECT_EQ(Proc(Msg::MButtonDown), 1) << "the middle button never reaches the engine";
  EXPECT_EQ(Proc(Msg::MButtonUp), 1);
  // The extra buttons request entries 31 and 32 and never reach the engine either.
  GameOptionsGet().keys[kKeyEntryExtra1].action = 3;
  GameOptionsGet().keys[kKeyEntryExtra2].action = 12;
  ActionRequestTake();
  // The high word of wParam tells which extra button it is: 1 for the first, 2 for the second. The
  // action number is the bit number, so action 3 gives 1 << 3.
  EXPECT_EQ(Proc(Msg::XButtonDown, 1u << 16), 1);
  EXPECT_EQ(ActionRequestTake(), 1u << 3);
  EXPECT_EQ(Proc(Msg::XButtonDown, 2u << 16), 1);
  EXPECT_EQ(ActionRequestTake(), 1u << 12);
  EXPECT_EQ(Proc(Msg::XButtonUp, 2u << 16), 1);

  // One action on several keys: each requests it; the right button's entry never requests.
  GameOptionsGet().keys[0].action = 12;
  GameOptionsGet().keys[1].action = 12;
  GameOptionsGet().keys[kKeyEntryRight].action = 12;
  ActionRequestTake();
  // Only the actions were changed above, so entry 1 still answers to its default key, F2 (0x71),
  // and entry 0 to F1 (0x70).
  Proc(Msg::KeyDown, 0x71, 1);
  EXPECT_EQ(ActionRequestTake(), 1u << 12);
  Proc(Msg::RButtonDown, 0, 0);
  EXPECT_EQ(ActionRequestTake(), 0u);
  // A disabled action stays unrequested.
  GameOptionsGet().keys[0].action = 6;
  // Action 6 would be bit 6 (0x40), which the word 0x100A set above does not contain.
  Proc(Msg::KeyDown, 0x70, 1);
  EXPECT_EQ(ActionRequestTake(), 0u);
}

TEST_F(GameWindowTest, MenuCommandsSetTheirRequestBits) {
  // Item ids and bits do not run in parallel, hence the explicit pairs. No enable word is set in
  // this test and the bits still arrive: a menu command is not checked against the word as a key
  // is, so greying the item is what holds it back.
  const std::pair<uint32_t, int> cases[] = {{1802, 9}, {1803, 1}, {1804, 3}, {1805, 6},
                                            {1806, 7}, {1807, 2}, {1808, 8}, {1281, 13}};
  for (auto [id, bit] : cases) {
    EXPECT_EQ(Proc(Msg::Command, id), 1) << id;
    EXPECT_EQ(ActionRequestTake(), 1u << bit) << id;
  }
  EXPECT_FALSE(zek::Engine().runAbort.load()) << "1281 is the game's: it does not abort the run";
}

TEST_F(GameWindowTest, TheActionItemsFollowTheEnableWord) {
  struct Case {
    uint32_t enable;
    std::vector<uint32_t> enabled;
  };
  // An item usually follows its own request bit, but 1807 does not: it requests bit 2 and is
  // enabled by 0x40, together with 1805. The last word is bits 13, 9, 3 and 1.
  const Case cases[] = {
      {0, {}},         {0x40, {1805, 1807}},
      {0x80, {1806}},  // a save exists, but not the quick-save slot: no quick load
      {0x100, {1808}}, {0x2000 | 0x200 | 0x08 | 0x02, {1281, 1802, 1804, 1803}},
  };
  for (const Case& c : cases) {
    RequestEnableSet(nullptr, c.enable);
    EXPECT_EQ(RequestEnableGet(), c.enable);
    for (uint32_t id : {1281u, 1802u, 1803u, 1804u, 1805u, 1806u, 1807u, 1808u}) {
      const bool want = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
      EXPECT_EQ((Flags(id) & plat::MenuGrey) == 0, want) << std::hex << c.enable << " " << std::dec << id;
    }
  }
  ActionRequestBit(3);
  RequestEnableSet(nullptr, 0);
  // Read with Get, not Take, so that an empty result comes from the new word and not from the
  // reading.
  EXPECT_EQ(ActionRequestGet(), 0u) << "a new enable word drops the requests";
}

TEST_F(GameWindowTest, OptionItemsKeepTheirChecks) {
  // The attribute items act as a radio group whose stored value is the command id itself. The
  // current one is checked and also grey, so it cannot be chosen again, and choosing another frees
  // it.
  Proc(Msg::Command, 1796);
  EXPECT_EQ(GameOptionsGet().textAttr, 1796);
  EXPECT_EQ(G().pendingAttr, 1796);
  EXPECT_EQ(Flags(1796), plat::MenuChecked | plat::MenuGrey);
  EXPECT_EQ(Flags(1795), 0u);
  Proc(Msg::Command, 1797);
  EXPECT_EQ(Flags(1797), plat::MenuChecked | plat::MenuGrey);
  EXPECT_EQ(Flags(1796), 0u);

  // This one is a toggle, so it stays enabled while checked; otherwise it could not be switched
  // off again.
  Proc(Msg::Command, 1793);
  EXPECT_EQ(GameOptionsGet().skipUnread, 1);
  EXPECT_EQ(Flags(1793), plat::MenuChecked);
  Proc(Msg::Command, 1793);
  EXPECT_EQ(GameOptionsGet().skipUnread, 0);
  EXPECT_EQ(Flags(1793), 0u);

  Proc(Msg::EnterMenuLoop);
  EXPECT_TRUE(GameMenuLoopGet());
  Proc(Msg::ExitMenuLoop);
  EXPECT_FALSE(GameMenuLoopGet());
}

TEST(GameSettingsFile, RoundTripThroughTheSettingsFile) {
  const fs::path dir = testsup::TestFolderMake("kest_gamewin_");
  zek::SettingsStateReset();
  // The folder must be set before saving, so that the file is written to the temporary folder, and
  // it stays set for the load.
  zek::StartupConfigGet().settingsFolder = dir;

  GameSettings s = GameSettingsDefaults();
  s.skipUnread = 0;
  s.skipSecond = 1;
  s.textAttr = 1796;
  s.allFonts = 1;
  s.face = plat::Sjis("ＭＳ 明朝");
  // Gives -1, 4, 9 and then repeats (i = 2: 10 % 15 - 1 = 9). Neighbours always differ, so a shift
  // by one entry would show, and the negative value has to survive as well.
  for (int i = 0; i < kKeyAssignCount; ++i) s.actions[static_cast<size_t>(i)] = (i * 5) % 15 - 1;
  const std::vector<uint8_t> bytes = GameSettingsBytes(s);
  ASSERT_EQ(zek::SettingsGameBlockSet(bytes.data(), bytes.size()), 1);
  ASSERT_EQ(zek::SettingsSave(), 1);

  // Clears the block held in memory, so what is compared below can only have come from the file.
  zek::SettingsStateReset();
  ASSERT_EQ(zek::SettingsLoad(), 1);
  // This is a reference into the settings state, so it is parsed into r before the state is reset
  // again.
  const std::vector<uint8_t>& block = zek::SettingsGameBlockGet();
  const GameSettings r = GameSettingsParse(block.data(), block.size());
  EXPECT_EQ(r.version, 2);
  EXPECT_EQ(r.skipUnread, 0);
  EXPECT_EQ(r.skipSecond, 1);
  EXPECT_EQ(r.textAttr, 1796);
  EXPECT_EQ(r.allFonts, 1);
  EXPECT_EQ(r.face, s.face);
  EXPECT_EQ(r.actions, s.actions);

  zek::StartupConfigGet().settingsFolder.clear();
  zek::SettingsStateReset();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kest
