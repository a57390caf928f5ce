// The game's message commands: registers and names bounded whole, the speaker name and voice of the
// next message (and the transcript's name line), the permission word, and the plate and panel results.
#include "game/game_message_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "game/game_state.h"
#include "graphics/display_list.h"
#include "graphics/sprite_slots.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/cmd_chain.h"
#include "scenario/message_commands.h"
#include "scenario/scn_machine.h"
#include "shell/message_output.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/text_markup.h"
#include "support/command_test.h"

namespace kest {
namespace {

using zek::ScnOperand;

using cmdtest::Num;
using cmdtest::Str;

using Handler = int (*)(plat::Window*, int32_t, int32_t, ScnOperand*, int32_t*);

// Calls command handlers directly, without a running scenario, and looks at the message state they
// leave. SetUp builds an empty display root, installs the engine's message commands and discards
// boxes and transcript lines from before. TearDown frees the windows still open before it resets
// the commands and the stage they belong to.
class GameMessageCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zek::EngineStateReset();
    zek::CommandChainReset();
    zek::MessageWindowTableClear();
    zek::SprtSlotTableClear();
    zek::DispAnchorInit(root_, 32);
    zek::MessageStage stage;
    // The stage points into this fixture's own array, so TearDown replaces it with an empty stage
    // before the array goes away.
    stage.rootList = root_;
    zek::MessageStageSet(stage);
    zek::MessageWindowPagesInstall();
    zek::MessageCommandsReset();
    zek::MessageCommandsInstall();
    // Forces headless answering on; TearDown passes -1 to end the forcing.
    zek::HeadlessAnsweringForce(1);
    plat::TranscriptCaptureSet(true);
    plat::TranscriptTake();
    plat::BoxScriptClear();
    plat::BoxLogTake();
    GameMessageStateReset();
    G().sysPermit = 0;
  }
  void TearDown() override {
    for (auto& s : zek::MessageWindowTableGet().slots)
      if (s.handle) zek::MessageWindowFree(nullptr, s.handle);
    zek::MessageCommandsReset();
    zek::MessageStageSet(zek::MessageStage{});
    zek::HeadlessAnsweringForce(-1);
    plat::TranscriptCaptureSet(false);
    zek::CommandChainReset();
    zek::TextVarsClear();
    GameMessageStateReset();
  }
  int Run(Handler h, std::vector<ScnOperand> ops, int32_t code = 0) {
    // Preset to a value no handler here returns, so a result that was not written stands out
    // instead of repeating the one before.
    r_ = 12345;
    return h(nullptr, code, static_cast<int32_t>(ops.size()), ops.data(), &r_);
  }
  // Taking the log also empties it, so each call counts the boxes since the previous call.
  size_t Boxes() { return plat::BoxLogTake().size(); }
  zek::DispObj root_[32];
  int32_t r_ = 0;
};

TEST_F(GameMessageCommandsTest, RegistersAndNamesAreBoundedWithoutSplittingAPair) {
  // 30 ASCII bytes then a double-byte character: 32 bytes do not fit 31, and the pair is dropped whole.
  const std::string text = std::string(30, 'a') + plat::Sjis("名");
  EXPECT_EQ(Run(CmdStrSet, {Num(3), Str(text)}), 1);
  EXPECT_EQ(std::string(GameMessage().registers[3].data()), std::string(30, 'a'));
  EXPECT_EQ(Run(CmdStrSet, {Num(16), Str("x")}), 1);
  // A refused register still returns 1, so the box is the visible sign of the refusal.
  EXPECT_EQ(Boxes(), 1u) << "register 16 is out of range";

  std::string longName;
  for (int i = 0; i < 80; ++i) longName += plat::Sjis("あ");  // 160 bytes
  longName = "x" + longName;                                  // the 128-byte cut falls inside a pair
  EXPECT_EQ(Run(CmdMessageNameVoiceSet, {Str(longName), Num(-1)}), 1);
  const std::string kept = GameMessage().speakerName.data();
  // One single byte and 63 pairs make 1 + 126 = 127 bytes, the longest whole text that leaves room
  // for a terminator in 128.
  EXPECT_EQ(kept.size(), 127u);
  EXPECT_EQ(kept, longName.substr(0, 127));
  EXPECT_EQ(GameMessage().nameMode, kNameNext);

  EXPECT_EQ(Run(CmdMessageNameVoiceSet, {Num(3), Str("V01")}), 1) << "a register as the name";
  // The name comes from register 3, filled at the start of this test, and not from the number
  // itself.
  EXPECT_EQ(std::string(GameMessage().speakerName.data()), std::string(30, 'a'));
  EXPECT_EQ(Run(CmdMessageNameVoiceSet, {Num(20), Str("V01")}), 1);
  // The count also covers the two accepted names before it, so it shows that those raised no box.
  EXPECT_EQ(Boxes(), 1u);
  // A bad register clears the earlier name as well; otherwise the next message would carry the old
  // speaker.
  EXPECT_EQ(GameMessage().nameMode, kNameNone);
  EXPECT_EQ(GameMessage().speakerName[0], '\0');
}

TEST_F(GameMessageCommandsTest, AVoiceNameTooLongIsRefusedNotCut) {
  EXPECT_EQ(Run(CmdMessageNameVoiceSet, {Num(-1), Str(std::string(600, 'v'))}), 1);
  EXPECT_EQ(Boxes(), 1u);
  // The handler returns 1 even so, but no voice may be left waiting for the next message.
  EXPECT_FALSE(GameMessage().voicePending);
  EXPECT_EQ(Run(CmdMessageNameVoiceSet, {Num(-1), Str("VOICE01")}), 1);
  EXPECT_TRUE(GameMessage().voicePending);
  EXPECT_STREQ(GameMessage().voiceName.data(), "VOICE01");
  EXPECT_TRUE(VoiceNameRecordable("VOICE01"));
  EXPECT_FALSE(VoiceNameRecordable(std::string(64, 'v').c_str())) << "a backlog entry holds 63 bytes";
}

TEST_F(GameMessageCommandsTest, SpeakerNameAppliesToTheNextMessageOnlyAndShowsInTheTranscript) {
  ASSERT_EQ(
      zek::ScenarioCommandExec(
          nullptr, 0x10E, 5, std::vector<ScnOperand>{Num(0), Num(0), Num(0), Num(640), Num(80)}.data(), &r_),
      1);
  // Copied at once, because Run overwrites r_ before each command.
  const int32_t window = r_;
  ASSERT_EQ(zek::ScenarioCommandExec(nullptr, 0x10C, 1, std::vector<ScnOperand>{Num(window)}.data(), &r_), 1);
  EXPECT_EQ(Run(CmdMessageNameVoiceSet, {Str(plat::Sjis("ユイ")), Num(-1)}), 1);
  EXPECT_EQ(Run(GameMessageOut, {Str("hello")}, 0x100), 1);
  EXPECT_EQ(Run(GameMessageOut, {Str("again")}, 0x100), 1);
  const auto lines = plat::TranscriptTake();
  std::vector<std::string> relevant;
  for (const auto& l : lines)
    if (l.rfind("name ", 0) == 0 || l.rfind("text ", 0) == 0) relevant.push_back(l);
  // The name appears once, before the first text: the first message uses it up and the second has
  // none.
  EXPECT_EQ(relevant, (std::vector<std::string>{"name ユイ", "text hello", "text again"}));
  EXPECT_EQ(GameMessage().nameMode, kNameNone);
}

TEST_F(GameMessageCommandsTest, PermissionPlateAndPanelResults) {
  struct Case {
    int32_t in;
    uint32_t out;
  };
  // Bit 0x04 brings 0x40 with it, and 0x80 and 0x100 each bring the other, while 0x02 stays alone.
  // Each call replaces the word; with merging, the second case would still hold 0x44.
  for (const Case& c : {Case{0x04, 0x44}, Case{0x100, 0x180}, Case{0x02, 0x02}, Case{0x80, 0x180}}) {
    EXPECT_EQ(Run(CmdSysPermitSet, {Num(c.in)}), 1);
    EXPECT_EQ(G().sysPermit.load(), c.out) << c.in;
  }
  // The last case stored 0x80 over the word left by the case before it, which was 0x02.
  EXPECT_EQ(r_, 0x02) << "the old word";

  EXPECT_EQ(Run(CmdNamePlateText, {Str("Plate")}), 1);
  // The result tells whether the plate was shown before the call, so the first call gives 0 and
  // the hiding call gives 1.
  EXPECT_EQ(r_, 0);
  EXPECT_EQ(Run(CmdNamePlateText, {Num(-1)}), 1);
  EXPECT_EQ(r_, 1);
  EXPECT_EQ(Boxes(), 0u) << "-1 hides without a warning";
  EXPECT_EQ(Run(CmdNamePlateText, {Num(5)}), 1);
  EXPECT_EQ(Boxes(), 1u);
  // A number other than -1 warns but hides the plate too.
  EXPECT_FALSE(GameMessage().plateShown);

  EXPECT_EQ(Run(CmdPlayerNameSet, {Str("Ren")}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_STREQ(zek::TextStrVarGet(kPlayerNameTextVar), "Ren");
  EXPECT_EQ(Run(CmdStatusPanelDisp, {Num(1), Num(2000), Num(3), Num(4), Num(5), Num(6)}), 1);
  EXPECT_EQ(r_, 0);
  // The second operand, 2000, is limited to 999.
  EXPECT_EQ(GameMessage().panelValues[1], 999);
  EXPECT_EQ(Run(CmdStatusPanelDisp, {Num(1), Num(2), Num(3), Num(4), Num(5)}), 1);
  // Six operands are needed to show the panel; with five the values are not taken as a shorter
  // set.
  EXPECT_EQ(r_, 1) << "five operands hide the panel and tell it was shown";
  EXPECT_FALSE(GameMessage().panelShown);
  EXPECT_EQ(Run(CmdSaveTitleSet, {Str("Chapter")}), 1);
  EXPECT_EQ(r_, 1);
}

}  // namespace
}  // namespace kest
