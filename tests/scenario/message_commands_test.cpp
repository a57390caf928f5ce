// Message-window commands called as the dispatcher calls them: the current window, the pending message
// sound, kinds and names, choices with their item limits, the default font and the run's own window,
// colour defaults, creation, text variables and the window checks.
#include "scenario/message_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "graphics/sprite_slots.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/cmd_chain.h"
#include "shell/glyph_font.h"
#include "shell/message_output.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/settings_file.h"
#include "shell/text_choice.h"
#include "shell/text_markup.h"
#include "sound/sound_slots.h"
#include "support/command_test.h"
#include "support/message_stage.h"

namespace zek {
namespace {

using cmdtest::Num;
using cmdtest::Str;

struct SoundEvent {
  int event;
  int32_t kind;
  std::string name;
};
std::vector<SoundEvent> g_sounds;
int Hook(plat::Window*, uint32_t, int event, intptr_t arg) {
  if (event == kMsgEventSoundStart || event == kMsgEventSoundEnd) {
    const auto* r = reinterpret_cast<const MessageSoundEventRec*>(arg);
    g_sounds.push_back({event, r->kind, r->name ? r->name : ""});
  }
  return 0;
}

class MessageCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineStateReset();
    InputReset();
    SettingsStateReset();
    SoundTableReset();
    SoundSettingsGet().voiceOff = 1;  // voices start nothing (and need no files)
    SoundSettingsGet().seOff = 1;
    CommandChainReset();
    msgtest::MessageStageFresh(root_);
    MessageCommandsReset();
    MessageCommandsInstall();
    MessageEventHookSet(Hook);
    HeadlessAnsweringForce(1);
    plat::TranscriptCaptureSet(true);
    plat::TranscriptTake();
    plat::BoxScriptClear();
    plat::BoxLogTake();
    g_sounds.clear();
  }
  void TearDown() override {
    for (auto& s : MessageWindowTableGet().slots)
      if (s.handle) MessageWindowFree(nullptr, s.handle);
    MessageCommandsReset();
    MessageEventHookSet(nullptr);
    MessageStageSet(MessageStage{});
    MessageWindowOpsSet(MessageWindowOps{});
    HeadlessAnsweringForce(-1);
    HeadlessChoicesSet({});
    plat::TranscriptCaptureSet(false);
    SoundTableReset();
    CommandChainReset();
    TextVarsClear();
  }
  int Run(int32_t code, std::vector<ScnOperand> ops) {
    return cmdtest::CommandRun(code, std::move(ops), &r_);
  }
  std::vector<std::string> Boxes() { return cmdtest::BoxFirstLines(); }
  // A window made by 0x10E at the default font.
  uint32_t Make(int32_t h = 80) {
    EXPECT_EQ(Run(0x10E, {Num(0), Num(0), Num(0), Num(640), Num(h)}), 1);
    return static_cast<uint32_t>(r_);
  }
  MessageWindowRec* Rec(uint32_t h) { return &MessageWindowTableGet().slots[h & 0xFFFF]; }
  DispObj root_[32];
  int32_t r_ = 0;
};

TEST_F(MessageCommandsTest, OutputGoesToTheCurrentWindow) {
  const std::string t = plat::Sjis("こんにちは");
  // No current window: the NULL-ID trace line only, and the run goes on.
  EXPECT_EQ(Run(0x100, {Str(t)}), 1);
  EXPECT_EQ(r_, 0);
  const uint32_t w = Make();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(Run(0x10C, {Num(static_cast<int32_t>(w))}), 1);
  EXPECT_EQ(r_, 0);  // the previous current window
  EXPECT_EQ(Run(0x100, {Str(t)}), 1);
  EXPECT_EQ(static_cast<uint32_t>(r_), w);
  EXPECT_EQ(Run(0x10C, {}), 1);
  EXPECT_EQ(static_cast<uint32_t>(r_), w);
  EXPECT_EQ(plat::TranscriptTake(), std::vector<std::string>{"text こんにちは"});
  // A stale window: the invalid-ID box with the command's name.
  const uint32_t stale = MessageHandleMake(((w >> 16) & 0xFFF) + 1, w & 0xFFFF);
  EXPECT_EQ(Run(0x101, {Num(static_cast<int32_t>(stale))}), 1);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "MessageOn");
  EXPECT_EQ(Run(0x101, {Num(static_cast<int32_t>(w))}), 1);
  EXPECT_EQ(r_, 1);
  EXPECT_EQ(Run(0x102, {Num(static_cast<int32_t>(w))}), 1);
  EXPECT_EQ(r_, 1);
  EXPECT_EQ(Run(0x102, {Num(static_cast<int32_t>(w))}), 1);
  EXPECT_EQ(r_, 0);                    // was not shown
  EXPECT_EQ(Run(0x104, {Num(5)}), 0);  // one operand: the command fails
}

TEST_F(MessageCommandsTest, APendingSoundGoesWithTheNextChoiceOnly) {
  const uint32_t w = Make();
  MessageCurrentWindowSet(w);
  EXPECT_EQ(Run(0x108, {Num(3), Num(12)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_EQ(MessagePendingSoundGet().kind, 3);
  EXPECT_EQ(MessagePendingSoundGet().name, "SE0012");
  EXPECT_EQ(MessageSoundPendingGet(), 1);
  EXPECT_EQ(Run(0x105, {Num(-1), Num(1), Str("a"), Str("b")}), 1);
  EXPECT_EQ(r_, 1);
  ASSERT_FALSE(g_sounds.empty());
  EXPECT_EQ(g_sounds[0].event, kMsgEventSoundStart);
  EXPECT_EQ(g_sounds[0].name, "SE0012");
  EXPECT_EQ(MessagePendingSoundGet().kind, 0);
  g_sounds.clear();
  EXPECT_EQ(Run(0x100, {Str("x")}), 1);
  EXPECT_TRUE(g_sounds.empty());
  // A name of 64 bytes or more warns and clears the pending sound.
  EXPECT_EQ(Run(0x108, {Str("VOICE")}), 1);
  EXPECT_EQ(MessagePendingSoundGet().name, "VOICE");
  EXPECT_EQ(Run(0x108, {Str(std::string(64, 'n'))}), 1);
  EXPECT_EQ(MessagePendingSoundGet().kind, 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{plat::Sjis("※格納するファイル名が長すぎます。")});
}

TEST_F(MessageCommandsTest, WaveWithABadKindWarnsAndPlaysAVoice) {
  const uint32_t w = Make();
  MessageCurrentWindowSet(w);
  EXPECT_EQ(Run(0x107, {Num(4), Num(7), Str("t")}), 1);
  EXPECT_EQ(static_cast<uint32_t>(r_), w);
  EXPECT_EQ(Boxes(), std::vector<std::string>{plat::Sjis("与えられた数値が範囲外です。")});
  ASSERT_FALSE(g_sounds.empty());
  EXPECT_EQ(g_sounds[0].kind, 2);
  EXPECT_EQ(g_sounds[0].name, "VO00007");
  EXPECT_EQ(Run(0x107, {Str("t")}), 0);  // too few operands
}

TEST_F(MessageCommandsTest, ChoicesOfThirtyTwoAndThirtyThreeItems) {
  const uint32_t w = Make(32 * 16);
  MessageCurrentWindowSet(w);
  for (int n : {32, 33}) {
    SCOPED_TRACE(n);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back("i" + std::to_string(i));
    std::vector<ScnOperand> ops = {Num(-1), Num(0)};
    for (const std::string& s : names) ops.push_back(Str(s));
    HeadlessChoicesSet({n});
    plat::TranscriptTake();
    EXPECT_EQ(Run(0x105, ops), 1);
    EXPECT_EQ(Boxes(), std::vector<std::string>{plat::Sjis("パラメータの数が不正です。")});
    std::vector<std::string> lines;
    for (const std::string& l : plat::TranscriptTake())
      if (l.rfind("box ", 0) != 0) lines.push_back(l);
    ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(lines);
    EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), '|'), 31);  // 32 offered
    EXPECT_EQ(lines[0].substr(lines[0].size() - 4), "|i31");
    // The answer 33 names no offered item: the first is taken.
    EXPECT_EQ(r_, n == 32 ? 32 : 1);
    EXPECT_EQ(lines[1], "chose " + std::to_string(r_));
  }
  // 0x106 with a bad window answers -1.
  EXPECT_EQ(Run(0x106, {Num(0x40010009), Num(-1), Num(1), Str("a")}), 1);
  EXPECT_EQ(r_, -1);
}

TEST_F(MessageCommandsTest, TheFontRemakesOnlyTheRunsOwnWindow) {
  const uint32_t run = MessageRunWindowMake(nullptr);
  ASSERT_NE(run, 0u);
  EXPECT_EQ(MessageRunWindowGet(), run);
  EXPECT_EQ(MessageCurrentWindowGet(), run);
  // While the run's window is current the new one becomes current.
  EXPECT_EQ(Run(0x10A, {Num(20)}), 1);
  EXPECT_EQ(r_, 16);
  const uint32_t run2 = MessageRunWindowGet();
  EXPECT_NE(run2, run);
  EXPECT_EQ(MessageCurrentWindowGet(), run2);
  EXPECT_EQ(Rec(run2)->cellHeight, 20);
  EXPECT_EQ(Rec(run2)->tag, kMsgTagRun);
  // After 0x10C chose another window, that one stays current and alive.
  const uint32_t other = Make();
  Run(0x10C, {Num(static_cast<int32_t>(other))});
  EXPECT_EQ(Run(0x10A, {Num(24)}), 1);
  EXPECT_EQ(r_, 20);
  EXPECT_EQ(MessageCurrentWindowGet(), other);
  EXPECT_EQ(Rec(other)->handle, other);
  EXPECT_NE(MessageRunWindowGet(), run2);
  EXPECT_EQ(Rec(run2)->handle == run2, false);
  // The run's end frees only its own window.
  const uint32_t run3 = MessageRunWindowGet();
  MessageRunWindowFree(nullptr);
  EXPECT_NE(Rec(run3)->handle, run3);
  EXPECT_EQ(Rec(other)->handle, other);
  EXPECT_EQ(MessageCurrentWindowGet(), other);
  // A size of 1 warns and makes 2; no operand warns and goes on.
  EXPECT_EQ(Run(0x10A, {Num(1)}), 1);
  EXPECT_EQ(Run(0x10A, {}), 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{plat::Sjis("与えられた数値が範囲外です。"),
                                               plat::Sjis("パラメータの数が不正です。")}));
}

TEST_F(MessageCommandsTest, ColourDefaultsAndBackdropModes) {
  EXPECT_EQ(Run(0x10D, {Num(1), Num(2), Num(3), Num(4), Num(5), Num(6), Num(5)}), 1);
  EXPECT_EQ(MessageWindowDefaultsGet().textColour, 0x030201u);
  EXPECT_EQ(MessageWindowDefaultsGet().backColour, 0x060504u);
  const uint32_t w = Make();
  ASSERT_NE(w, 0u);
  EXPECT_FALSE(Rec(w)->flags & kMsgWinBackdrop);  // mode 5: no backdrop
  EXPECT_EQ(
      Run(0x10D, {Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(2), Num(0x11), Num(0x22), Num(0x33)}),
      1);
  EXPECT_EQ(static_cast<uint32_t>(MessageWindowDefaultsGet().backdrop), 0x20112233u);
  const uint32_t w2 = Make();
  EXPECT_TRUE(Rec(w2)->flags & kMsgWinBackdrop);
  // Another count warns and changes nothing; a mode past the table warns and keeps the backdrop.
  EXPECT_EQ(Run(0x10D, {Num(0)}), 1);
  EXPECT_EQ(Run(0x10D, {Num(0), Num(0), Num(0), Num(0), Num(0), Num(0), Num(13)}), 1);
  EXPECT_EQ(static_cast<uint32_t>(MessageWindowDefaultsGet().backdrop), 0x20112233u);
  EXPECT_EQ(Boxes().size(), 2u);
  // Creation failures warn and give 0.
  EXPECT_EQ(Run(0x110, {Num(0), Num(0), Num(0), Num(4), Num(4)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{plat::Sjis("必要なリソースが確保できませんでした。")});
}

TEST_F(MessageCommandsTest, TextVariablesAndAuto) {
  EXPECT_EQ(Run(0x312, {Num(14), Num(7), Num(8), Num(9)}), 1);
  EXPECT_EQ(r_, 0);  // index 16 refused
  EXPECT_EQ(TextNumVarGet(15), 8);
  const std::string longText(70, 'x');
  EXPECT_EQ(Run(0x313, {Num(2), Str(longText)}), 1);
  EXPECT_EQ(r_, 1);
  EXPECT_EQ(std::string(TextStrVarGet(2)), std::string(63, 'x'));
  EXPECT_EQ(Boxes(), std::vector<std::string>{plat::Sjis("文字列が長すぎます。")});
  EXPECT_EQ(Run(0x10B, {Num(1), Num(1)}), 1);
  EXPECT_EQ(r_, -1);
  EXPECT_TRUE(Input().autoMode.load());
  EXPECT_EQ(Run(0x10B, {Num(-5), Num(0)}), 1);
  EXPECT_EQ(r_, 0);
  EXPECT_FALSE(Input().autoMode.load());
  EXPECT_EQ(Run(0x10B, {Num(1)}), 0);
}

}  // namespace
}  // namespace zek
