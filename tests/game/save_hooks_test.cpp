// Saving and loading from the game's own controls: the wait hook's quick save, save list, load list,
// quick load and system menu write and load real slots, the load actions stay off without a save, and
// a save and load made through the hook in a running scenario resume it at the saved wait.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_dispatch.h"
#include "game/game_message_commands.h"
#include "game/game_module.h"
#include "game/game_scenes.h"
#include "game/game_window.h"
#include "game/save_file.h"
#include "game_scenario_files.h"
#include "graphics/picture_load.h"
#include "lib/ex2asm.h"
#include "lib/fake_window.h"
#include "message_layer_fixture.h"
#include "platform/bytes.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/menu.h"
#include "platform/transcript.h"
#include "scenario/scenario_host.h"
#include "scenario/system_save.h"
#include "shell/display_menu.h"
#include "shell/text_choice.h"
#include "support/engine_fresh.h"
#include "support/temp_folder.h"

namespace kest::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kAll = 0x3FFF;

// A save point as the snapshot leaves it, whose common data area and save title hold `title`.
void PointSet(const char* title) {
  SaveLive& live = SaveLiveGet();
  live.block.assign(kSaveBlockSize, 0);
  plat::StoreU32(live.block.data() + kSbStack, kSbStackSize);
  plat::StoreU32(live.block.data() + kSbStack + 8, 8);
  std::strcpy(reinterpret_cast<char*>(live.block.data() + kSbStack + 12 + 52), "\\ZD\\CHAP01");
  std::strncpy(reinterpret_cast<char*>(live.block.data() + kSbCommon), title, 127);
  live.info = {};
  plat::StoreU32(live.info.data(), 1);
  std::strncpy(reinterpret_cast<char*>(live.info.data() + 20), title, 127);
}

std::string CommonText(const SaveBlock& block) {
  return reinterpret_cast<const char*>(block.data() + kSbCommon);
}

std::vector<std::string> Lines(const char* prefix) {
  std::vector<std::string> out;
  for (std::string& l : plat::TranscriptTake())
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

class SaveHookTest : public MessageLayerTest {
 protected:
  void SetUp() override {
    MessageLayerTest::SetUp();
    if (IsSkipped()) return;
    dir_ = testsup::TestFolderMake("kest_savehook_");
    zek::SystemSaveReset();
    zek::SystemSaveFolderSet(dir_);
    ASSERT_EQ(zek::SystemSaveSetup(nullptr), 1);
    SaveFolderSet(dir_);
    SaveLiveReset();
    StartModeSet(kStartTitle);
    plat::TranscriptCaptureSet(true);
    plat::TranscriptTake();
    Build(1);
    zek::MessageWindowShow(nullptr, MessageMainWindowGet());
    plat::FontSpec spec;
    spec.height = -18;
    spec.width = 9;
    spec.weight = 400;
    spec.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
    spec.face = plat::Sjis("ＭＳ ゴシック");
    ASSERT_EQ(zek::FontCreate(nullptr, &G().systemFont, spec, 18, 18), 1);
    menu_ = GameMenuBuild();
    ASSERT_NE(menu_, nullptr);
    zek::MainMenuSet(menu_);
    GameOptionsGet().keys = KeyAssignDefaults();
    PointSet("here");
  }
  void TearDown() override {
    if (IsSkipped()) return;
    zek::HeadlessChoicesSet({});
    zek::MainMenuSet(nullptr);
    plat::MenuDestroy(menu_);
    if (G().systemFont) zek::FontDestroy(&G().systemFont);
    SaveFolderSet({});
    SaveLiveReset();
    StartModeSet(kStartBoot);
    zek::SystemSaveReset();
    plat::TranscriptCaptureSet(false);
    MessageLayerTest::TearDown();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Begin(uint32_t permit) {
    G().sysPermit = permit;
    rec_ = zek::ClickWaitRec{};
    rec_.kind = 1;
    rec_.handle = MessageMainWindowGet();
    rec_.timeout = -1;
    Event(5, reinterpret_cast<intptr_t>(&rec_));
  }
  // Requests `action` as its menu item does and runs one pass of the wait.
  int Run(int action) {
    ActionRequestBit(action);
    return Event(6, reinterpret_cast<intptr_t>(&rec_));
  }
  void End() { Event(7, reinterpret_cast<intptr_t>(&rec_)); }
  bool Enabled(uint32_t id) {
    uint32_t f = 0;
    EXPECT_TRUE(plat::MenuStateGet(menu_, id, &f)) << id;
    return (f & plat::MenuGrey) == 0;
  }
  static bool Saved(int32_t slot) { return SaveSlotExists(nullptr, slot) == 1; }

  plat::ScopedVirtualClock clock_{1000};
  fs::path dir_;
  plat::Menu* menu_ = nullptr;
  zek::ClickWaitRec rec_;
};

TEST_F(SaveHookTest, LoadActionsNeedASaveAndQuickLoadNeedsSlot20) {
  struct Case {
    const char* what;
    std::vector<int32_t> slots;  // saved before the wait
    bool load, quickLoad;
  } cases[] = {
      {"no save", {}, false, false},
      {"slot 3", {3}, true, false},
      {"slot 20", {20}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int32_t s = 0; s < kSaveSlotCount; ++s) zek::SaveSlotClear(nullptr, s);
    for (int32_t s : c.slots) ASSERT_EQ(GameSaveWrite(nullptr, s), 1);
    MessageHookReset();
    Begin(kAll);
    EXPECT_EQ((RequestEnableGet() & kPermitLoadList) != 0, c.load);
    EXPECT_EQ((RequestEnableGet() & kPermitQuickLoad) != 0, c.quickLoad);
    EXPECT_EQ(Enabled(1806), c.load);
    EXPECT_EQ(Enabled(1808), c.quickLoad);
    EXPECT_TRUE(Enabled(1805));
    EXPECT_TRUE(Enabled(1807));
    // A key assigned to the load list asks nothing while it is off.
    GameOptionsGet().keys[0] = {0x4C, kActionLoadList};
    KeyRequest(0x4C);
    EXPECT_EQ(ActionRequestGet() != 0, c.load);
    ActionRequestTake();
    // The system menu offers ＬＯＡＤ only with a save; "ゲームへ戻る" (the last item) leaves it.
    plat::TranscriptTake();
    zek::HeadlessChoicesSet({c.load ? 4 : 3});
    EXPECT_EQ(Run(kActionSystemMenu), 0);
    const std::vector<std::string> offered = Lines("choice ");
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].find("ＬＯＡＤ") != std::string::npos, c.load) << offered[0];
    EXPECT_NE(offered[0].find("ＳＡＶＥ"), std::string::npos);
    // Quick load without slot 20 asks nothing and loads nothing; with it, "いいえ" keeps the game.
    zek::HeadlessChoicesSet({2});
    EXPECT_EQ(Run(kActionQuickLoad), 0);
    EXPECT_EQ(Lines("choice ").size(), c.quickLoad ? 1u : 0u);
    EXPECT_EQ(rec_.stop, 0);
    EXPECT_EQ(StartModeGet(), kStartTitle);
    EXPECT_EQ(SaveLiveGet().loadedSlot, -1);
    End();
  }
}

TEST_F(SaveHookTest, QuickSaveWritesTheSavePointAndQuickLoadLoadsIt) {
  Begin(kAll);
  EXPECT_EQ(RequestEnableGet() & (kPermitLoadList | kPermitQuickLoad), 0u);
  EXPECT_EQ(Run(kActionQuickSave), 0);  // no question; the wait goes on
  EXPECT_EQ(rec_.stop, 0);
  EXPECT_EQ(Lines("save "), std::vector<std::string>{"save 20"});
  ASSERT_TRUE(Saved(kQuickSaveSlot));
  GameSaveFile f;
  ASSERT_EQ(GameSaveRead(nullptr, 1, kQuickSaveSlot, nullptr, &f), 1);
  EXPECT_EQ(CommonText(f.block), "here");
  // The load actions come on in the same wait, menu items too.
  EXPECT_NE(RequestEnableGet() & kPermitLoadList, 0u);
  EXPECT_NE(RequestEnableGet() & kPermitQuickLoad, 0u);
  EXPECT_TRUE(Enabled(1808));
  // A later save point; quick load puts slot 20's back and ends the wait.
  PointSet("later");
  EXPECT_EQ(Run(kActionQuickLoad), 0);
  EXPECT_EQ(rec_.stop, 1);
  EXPECT_EQ(Lines("load "), std::vector<std::string>{"load 20"});
  EXPECT_EQ(StartModeGet(), kStartLoad);
  EXPECT_EQ(SaveLiveGet().loadedSlot, kQuickSaveSlot);
  EXPECT_EQ(CommonText(SaveLiveGet().block), "here");
  End();
}

TEST_F(SaveHookTest, TheListsSaveIntoAndLoadFromTheChosenSlot) {
  Begin(kAll);
  // Save list: slot 5 (the sixth line), then " はい ".
  zek::HeadlessChoicesSet({6, 1});
  EXPECT_EQ(Run(kActionSaveList), 0);
  EXPECT_EQ(rec_.stop, 0);
  EXPECT_EQ(Lines("save "), std::vector<std::string>{"save 5"});
  // Over a slot with data "いいえ" writes nothing.
  PointSet("second");
  zek::HeadlessChoicesSet({6, 2});
  Run(kActionSaveList);
  EXPECT_TRUE(Lines("save ").empty());
  GameSaveFile f;
  ASSERT_EQ(GameSaveRead(nullptr, 1, 5, nullptr, &f), 1);
  EXPECT_EQ(CommonText(f.block), "here");
  // Load list: only slot 5 is selectable, so the default answer takes it; "いいえ" first, then yes.
  EXPECT_NE(RequestEnableGet() & kPermitLoadList, 0u);
  zek::HeadlessChoicesSet({1, 2});
  Run(kActionLoadList);
  EXPECT_EQ(rec_.stop, 0);
  EXPECT_TRUE(Lines("load ").empty());
  zek::HeadlessChoicesSet({1, 1});
  Run(kActionLoadList);
  EXPECT_EQ(rec_.stop, 1);
  EXPECT_EQ(Lines("load "), std::vector<std::string>{"load 5"});
  EXPECT_EQ(CommonText(SaveLiveGet().block), "here");
  End();
}

// ---- In a running game: the hook's wait inside a scenario's waiting command ----

// One step of the plan: how the player asks for an action in that wait, and the answers to the lists
// and questions it opens.
struct Ask {
  int action = -1;      ///< -1: nothing
  uint32_t menuId = 0;  ///< the menu command that asks for it (0: its request bit, as a key does)
  std::vector<int> choices{};
};

struct WaitPlan {
  std::vector<Ask> asks;
  std::vector<int> stops;           // each wait's stop flag
  std::vector<std::string> titles;  // the save title as each wait begins
  size_t next = 0;
  plat::Window* window = nullptr;
};
WaitPlan g_plan;

// Stands in for a waiting message command: the hook's wait begins, takes one pass with the planned
// request, and ends.
int HookWait(plat::Window* window, int32_t, int32_t, zek::ScnOperand*, int32_t* result) {
  if (result) *result = 0;
  g_plan.titles.emplace_back(GameMessage().saveTitle.data());
  const uint32_t main = MessageMainWindowGet();
  zek::ClickWaitRec rec;
  rec.kind = 1;
  rec.handle = main;
  rec.timeout = -1;
  MessageEventHook(window, main, 5, reinterpret_cast<intptr_t>(&rec));
  const Ask ask = g_plan.next < g_plan.asks.size() ? g_plan.asks[g_plan.next] : Ask{};
  ++g_plan.next;
  zek::HeadlessChoicesSet(ask.choices);
  if (ask.action >= 0 && ask.menuId)
    GameWndProc(*g_plan.window, plat::Msg::Command, ask.menuId, 0);
  else if (ask.action >= 0)
    ActionRequestBit(ask.action);
  MessageEventHook(window, main, 6, reinterpret_cast<intptr_t>(&rec));
  MessageEventHook(window, main, 7, reinterpret_cast<intptr_t>(&rec));
  g_plan.stops.push_back(rec.stop);
  return 1;
}

int Nop(plat::Window*, int32_t, int32_t, zek::ScnOperand*, int32_t* result) {
  if (result) *result = 0;
  return 1;
}

struct GameCase {
  const char* name;
  Ask save, load;
  int32_t slot;
};

class SaveHookGameTest : public ::testing::TestWithParam<GameCase> {
 protected:
  void SetUp() override {
    if (std::string why; !plat::GlyphFaceCheck(&why)) GTEST_SKIP() << why;
    dir_ = testsup::TestFolderMake("kest_savehookgame_");
    kesttest::EngineFresh(root_, dir_);
    zek::InputReset();
    zek::PictureLoadInstall();
    zek::HeadlessAnsweringForce(1);
    zek::ScenarioHostFileSourceSet(&files_);
    SaveLiveReset();
    MessageLayoutForget();
    GameModuleInstall();
    ASSERT_EQ(zek::ScenarioHostInit(), 1);
    ASSERT_EQ(GameWindowSetup(&window_), 0);
    ASSERT_EQ(GameScreenInit(&window_), 1);
    zek::CommandHandlerSet(0x105, HookWait);
    // The restore's screen freeze and show (the screen commands are not installed here).
    for (int32_t code : {0x400, 0x401}) zek::CommandHandlerSet(code, Nop);
    g_plan = WaitPlan{};
    g_plan.window = &window_;
  }
  void TearDown() override {
    if (IsSkipped()) return;
    for (int32_t code : {0x105, 0x400, 0x401}) zek::CommandHandlerSet(code, nullptr);
    zek::HeadlessChoicesSet({});
    zek::ScnExit();
    GameExit(&window_);
    SaveLiveReset();
    StartModeSet(kStartBoot);
    zek::HeadlessAnsweringForce(-1);
    kesttest::EngineFreshEnd(dir_);
  }
  void Add(const std::string& name, const std::string& source) {
    kesttest::GameScenarioAdd(files_, name, source);
  }

  plat::ScopedVirtualClock clock_{1000};
  zek::DispObj root_[32];
  zek::MemoryFileSource files_;
  kesttools::FakeWindow window_;
  fs::path dir_;
};

// BOOT waits twice: the player saves in the first wait and loads in the second. The load resumes at
// the first wait with the save title of its save point; BOOT's start does not run again.
constexpr const char* kBoot =
    ".entry s\n"
    "s:: ADD r9, 1\n"
    "CmdFontSizeMode 1\n"
    "CmdSysPermitSet 16383\n"
    "CmdSaveTitleSet \"at the first wait\"\n"
    "0x105\n"
    "ADD r10, 1\n"
    "CmdSaveTitleSet \"at the second wait\"\n"
    "0x105\n"
    "MOV r8, 99\n"
    "END\n";

TEST_P(SaveHookGameTest, ASaveAndALoadFromTheControlsResumeAtTheSavedWait) {
  const GameCase& c = GetParam();
  Add("\\ZD\\REGIST", ".entry s\ns:: END\n");
  DecoderSetup(&window_);
  ASSERT_TRUE(zek::ScnReady());
  std::fill_n(zek::ScnRegisters(), 16, 0);
  Add("\\ZD\\BOOT", kBoot);
  Add("\\ZD\\LOAD", ".entry s\ns:: CmdLoadRestore\nMOV r11, 5\nEND\n");
  g_plan.asks = {c.save, c.load};
  plat::TranscriptTake();
  GameScenarioRun(&window_);
  EXPECT_EQ(g_plan.stops, (std::vector<int>{0, 1}));  // the save returns to its wait, the load ends it
  EXPECT_EQ(zek::ScnRegisters()[8], 0);               // the load ended the run
  ASSERT_EQ(StartModeGet(), kStartLoad);
  const std::string n = std::to_string(c.slot);
  EXPECT_EQ(Lines("save "), std::vector<std::string>{"save " + n});
  ASSERT_TRUE(SaveSlotExists(nullptr, c.slot));

  plat::TranscriptTake();
  GameScenarioRun(&window_);
  EXPECT_EQ(g_plan.stops.size(), 4u);     // both waits again: it resumed at the first
  EXPECT_EQ(zek::ScnRegisters()[9], 1);   // BOOT's start did not run again
  EXPECT_EQ(zek::ScnRegisters()[10], 2);  // what follows the first wait ran twice
  EXPECT_EQ(zek::ScnRegisters()[11], 0);  // the load scene went on in BOOT
  EXPECT_EQ(zek::ScnRegisters()[8], 99);
  EXPECT_EQ(StartModeGet(), kStartTitle);
  // The resumed wait has its save point's title back, not the one set after it.
  EXPECT_EQ(g_plan.titles, (std::vector<std::string>{"at the first wait", "at the second wait",
                                                     "at the first wait", "at the second wait"}));
  for (const plat::BoxRecord& b : plat::BoxLogTake())
    EXPECT_EQ(b.textSjis.find(plat::Sjis("セーブデータ")), std::string::npos) << b.textSjis;
}

// The load lists take the first selectable slot when no answer is given (as headless runs do).
INSTANTIATE_TEST_SUITE_P(
    Controls, SaveHookGameTest,
    ::testing::Values(
        GameCase{"QuickSaveThenQuickLoad", {kActionQuickSave}, {kActionQuickLoad}, 20},
        GameCase{"MenuBarItems", {kActionQuickSave, 1807}, {kActionQuickLoad, 1808}, 20},
        GameCase{"SaveAndLoadLists", {kActionSaveList, 1805, {3, 1}}, {kActionLoadList, 1806}, 2},
        GameCase{"SystemMenu", {kActionSystemMenu, 0, {1, 4, 1}}, {kActionSystemMenu, 0, {2, 4, 1}}, 3}),
    [](const ::testing::TestParamInfo<GameCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kest::test
