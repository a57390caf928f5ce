// The save point and the restore: a scenario saves at a waiting command, loads the slot, and the load
// scene's restore resumes it at the start of that command with its state back.
#include "game/save_point.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "game/game_dispatch.h"
#include "game/game_message_commands.h"
#include "game/game_module.h"
#include "game/game_scenes.h"
#include "game/game_state.h"
#include "game/message_layout.h"
#include "game/save_file.h"
#include "game_scenario_files.h"
#include "graphics/bitmap_slots.h"
#include "graphics/display_list.h"
#include "graphics/picture_load.h"
#include "graphics/sprite_slots.h"
#include "lib/ex2asm.h"
#include "lib/fake_window.h"
#include "platform/bytes.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/array_commands.h"
#include "scenario/cmd_chain.h"
#include "scenario/message_commands.h"
#include "scenario/read_log.h"
#include "scenario/scenario_host.h"
#include "scenario/system_save.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/settings_file.h"
#include "shell/startup_config.h"
#include "support/engine_fresh.h"
#include "support/temp_folder.h"

namespace {

using namespace kest;
namespace fs = std::filesystem;

// Stands in for the engine's waiting command 0x105 (whatever other tests installed there).
int WaitDone(plat::Window*, int32_t, int32_t, zek::ScnOperand*, int32_t* result) {
  if (result) *result = 0;
  return 1;
}

class SavePointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsup::TestFolderMake("kest_savepoint_");
    kesttest::EngineFresh(root_, dir_);
    zek::ScenarioHostFileSourceSet(&files_);
    SaveLiveReset();
    MessageLayoutForget();
    GameModuleInstall();
    ASSERT_EQ(zek::ScenarioHostInit(), 1);
    zek::CommandHandlerSet(0x105, WaitDone);
  }
  void TearDown() override {
    zek::CommandHandlerSet(0x105, nullptr);
    zek::ScnExit();
    SaveLiveReset();
    StartModeSet(kStartBoot);
    kesttest::EngineFreshEnd(dir_);
  }
  void Add(const std::string& name, const std::string& source, uint64_t time = 1) {
    kesttest::GameScenarioAdd(files_, name, source, time);
  }
  void Scene0() {
    Add("\\ZD\\REGIST", ".entry s\ns:: END\n");
    DecoderSetup(&window_);
    ASSERT_TRUE(zek::ScnReady());
    std::fill_n(zek::ScnRegisters(), 16, 0);  // registers outlive a machine
    plat::TranscriptTake();
  }
  std::vector<std::string> Lines(const char* prefix) {
    std::vector<std::string> out;
    for (std::string& l : plat::TranscriptTake())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  zek::DispObj root_[32];
  zek::MemoryFileSource files_;
  kesttools::FakeWindow window_;
  fs::path dir_;
};

// BOOT counts its passes through the waiting command 0x105 in r10: the first pass saves into slot 3 and
// loads it; the restore resumes at 0x105, so the second pass ends.
constexpr const char* kBoot =
    ".entry s\n"
    "s:: ADD r9, 1\n"
    "CmdSysPermitSet 64\n"
    "CmdSaveTitleSet \"chapter one\"\n"
    "0x105\n"
    "ADD r10, 1\n"
    "EQ r1, r10, 1\n"
    "JZ r1, @done\n"
    "CmdSaveTitleSet \"changed after the save point\"\n"
    "CmdSaveSlot 3\n"
    "MOV r7, r0\n"
    "CmdLoadSlot 3\n"
    "MOV r8, 99\n"
    "done:: END\n";

TEST_F(SavePointTest, ALoadResumesAtTheWaitingCommand) {
  Scene0();
  Add("\\ZD\\BOOT", kBoot);
  Add("\\ZD\\LOAD", ".entry s\ns:: CmdLoadRestore\nMOV r11, 5\nEND\n");
  GameScenarioRun(&window_);
  EXPECT_EQ(zek::ScnRegisters()[7], 1);  // saved
  EXPECT_EQ(zek::ScnRegisters()[8], 0);  // the load ended the run
  EXPECT_EQ(Lines("save "), std::vector<std::string>{"save 3"});
  ASSERT_EQ(StartModeGet(), kStartLoad);
  ASSERT_NE(SaveBlockVariablesGet(), nullptr);

  GameScenarioRun(&window_);
  EXPECT_EQ(zek::ScnRegisters()[9], 1);   // BOOT's start did not run again
  EXPECT_EQ(zek::ScnRegisters()[10], 2);  // but the waiting command and what follows did
  EXPECT_EQ(zek::ScnRegisters()[11], 0);  // the load scene went on in BOOT, not after its command
  EXPECT_EQ(StartModeGet(), kStartTitle);
  EXPECT_EQ(SaveBlockVariablesGet(), nullptr);
  // The save title is the save point's, not the one set after it.
  EXPECT_STREQ(GameMessage().saveTitle.data(), "chapter one");
  for (const plat::BoxRecord& b : plat::BoxLogTake())
    EXPECT_EQ(b.textSjis.find(plat::Sjis("セーブデータ")), std::string::npos) << b.textSjis;
}

TEST_F(SavePointTest, TheSnapshotHoldsWhatTheRunningFileWroteIntoTheCommonArea) {
  Scene0();
  // The running file works on its own copy of the common area until it leaves: the save point takes
  // that copy, so a value written just before the wait is saved.
  Add("\\ZD\\BOOT", ".entry s\ns:: CmdSysPermitSet 64\nMOV int[5], 7\n0x105\nEND\n");
  GameScenarioRun(&window_);
  const SaveBlock& block = SaveLiveGet().block;
  ASSERT_GE(block.size(), kSbCommon + 24);
  EXPECT_EQ(plat::LoadU32(block.data() + kSbCommon + 20), 7u);
}

TEST_F(SavePointTest, HoldKeepsTheEarlierSavePoint) {
  Scene0();
  // The hold flag is set after one save point: the save writes that one, not the later.
  Add("\\ZD\\BOOT",
      ".entry s\ns:: CmdSysPermitSet 64\nCmdSaveTitleSet \"first\"\n0x105\nCmdSnapHoldSet 1\n"
      "MOV r4, r0\nCmdSaveTitleSet \"second\"\n0x105\nCmdSnapHoldGet\nMOV r5, r0\nCmdSaveSlot 0\nEND\n");
  GameScenarioRun(&window_);
  EXPECT_EQ(zek::ScnRegisters()[4], 0);
  EXPECT_EQ(zek::ScnRegisters()[5], 1);
  SlotInfo info{};
  ASSERT_EQ(GameSaveRead(nullptr, 1, 0, &info, nullptr), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(info.data() + 20), "first");
}

TEST_F(SavePointTest, ALongPendingVoiceNameFailsTheSnapshot) {
  Scene0();
  SaveLiveGet().info[20] = 'k';  // the previous save point
  GameMessage().voiceName.fill(0);
  std::fill_n(GameMessage().voiceName.data(), 64, 'v');
  G().sysPermit = 0x40;
  EXPECT_EQ(SaveSnapshot(&window_, 0x100), 0);
  EXPECT_EQ(SaveLiveGet().info[20], 'k');
  const std::vector<plat::BoxRecord> boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].textSjis.find(plat::Sjis("※格納するファイル名が長すぎます。")), std::string::npos);
  GameMessage().voiceName.fill(0);
}

TEST_F(SavePointTest, TheSweepOffersToClearASlotWhoseScenarioChanged) {
  Scene0();
  Add("\\ZD\\BOOT", ".entry s\ns:: CmdSysPermitSet 64\n0x105\nCmdSaveSlot 1\nCmdSaveSlot 2\nEND\n");
  GameScenarioRun(&window_);
  ASSERT_EQ(SaveSlotExists(nullptr, 1), 1);
  plat::BoxLogTake();
  // Unchanged: nothing to ask.
  SaveInvalidSweep(nullptr);
  EXPECT_TRUE(plat::BoxLogTake().empty());
  // The scenario is built again: its slots no longer resume. No keeps them, Yes clears them.
  Add("\\ZD\\BOOT", ".entry s\ns:: END\n", 2);
  for (plat::BoxAnswer answer : {plat::BoxAnswer::No, plat::BoxAnswer::Yes}) {
    plat::BoxScriptPush(answer);
    SaveInvalidSweep(nullptr);
    const std::vector<plat::BoxRecord> boxes = plat::BoxLogTake();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].textSjis.find(plat::Sjis("シナリオが更新されて無効になっているもの")),
              std::string::npos);
    EXPECT_EQ(boxes[0].textSjis.find(plat::Sjis("読み込めない")), std::string::npos);
    EXPECT_EQ(SaveSlotExists(nullptr, 1), answer == plat::BoxAnswer::No ? 1 : 0);
    EXPECT_EQ(SaveSlotExists(nullptr, 2), answer == plat::BoxAnswer::No ? 1 : 0);
  }
  // And a load of such a slot loads nothing.
  Add("\\ZD\\BOOT", ".entry s\ns:: CmdSysPermitSet 64\n0x105\nCmdSaveSlot 1\nEND\n", 2);
  StartModeSet(kStartBoot);
  GameScenarioRun(&window_);
  ASSERT_EQ(SaveSlotExists(nullptr, 1), 1);
  Add("\\ZD\\BOOT", ".entry s\ns:: END\n", 3);
  StartModeSet(kStartTitle);
  EXPECT_EQ(GameSaveLoad(nullptr, 1), 0);
  EXPECT_EQ(StartModeGet(), kStartTitle);
  EXPECT_EQ(SaveBlockVariablesGet(), nullptr);
}

}  // namespace
