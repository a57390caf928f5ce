// Choice commands run in assembled scenarios through the command chain: registration limits, numbers
// that are never enabled, keys in registration order, the nearest entry in a direction, cancel and the
// last results, the poll, text lists with values and labels, window choices and the click jump.
#include "scenario/choice_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "graphics/sprite_slots.h"
#include "lib/ex2asm.h"
#include "lib/fake_window.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/cmd_chain.h"
#include "scenario/message_commands.h"
#include "shell/message_output.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/settings_file.h"
#include "shell/text_choice.h"
#include "sound/sound_slots.h"
#include "support/command_test.h"
#include "support/message_stage.h"

namespace zek {
namespace {

constexpr int kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkRight = 0x27, kVkDown = 0x28;

using msgtest::ScriptClock;

using msgtest::Key;

class ChoiceCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    msgtest::EngineTextFresh();
    SoundTableReset();
    CommandChainReset();
    msgtest::MessageStageFresh(root_);
    MessageCommandsReset();
    MessageCommandsInstall();
    ChoiceCommandsReset();
    ChoiceCommandsInstall();
    HeadlessAnsweringForce(0);
    SkipEnableSet(1);
    plat::Clock::Install(&clock);
    plat::TranscriptCaptureSet(true);
    plat::TranscriptTake();
    plat::BoxScriptClear();
    plat::BoxLogTake();
    ScenarioFileSourceSet(&files_);
    ASSERT_EQ(ScnInit(-1, 8192, 8, ScenarioCommandCallback), 1);
    std::fill(ScnRegisters(), ScnRegisters() + 256, 0);
  }
  void TearDown() override {
    ScnExit();
    ScenarioFileSourceSet(nullptr);
    for (auto& s : MessageWindowTableGet().slots)
      if (s.handle) MessageWindowFree(nullptr, s.handle);
    MessageCommandsReset();
    ChoiceCommandsReset();
    MessageStageSet(MessageStage{});
    MessageWindowOpsSet(MessageWindowOps{});
    HeadlessAnsweringForce(-1);
    HeadlessChoicesSet({});
    plat::TranscriptCaptureSet(false);
    plat::Clock::Install(nullptr);
    CommandChainReset();
    SoundTableReset();
    EngineStateReset();
  }
  // Assembles and runs `source` from its first line; answers ScnRun's result.
  int Run(const std::string& source) {
    auto r = kesttools::Ex2Assemble(".entry main\nmain:\n" + source + "\nEND\n");
    EXPECT_TRUE(r.ok) << r.error;
    files_.Add("T", r.bytes, ++time_);
    return ScnRun(&window_, "T", nullptr, nullptr);
  }
  int32_t Reg(int n) { return ScnRegisters()[n]; }
  std::vector<std::string> Boxes() { return cmdtest::BoxFirstLines(); }
  ScriptClock clock;
  MemoryFileSource files_;
  kesttools::FakeWindow window_;
  DispObj root_[32];
  uint64_t time_ = 1;
};

TEST_F(ChoiceCommandsTest, RegistrationLimits) {
  std::string src = "RectSelectReset\n";
  for (int i = 0; i < 129; ++i) src += "RectSelectEntryXY " + std::to_string(i % 128) + ", 0, 0, 4, 4\n";
  src += "MOV r1, r0\n";
  src += "RectSelectEntry 128, 0, 0, 4, 4\nMOV r2, r0\n";                   // number out of range
  src += "RectSelectReset\nRectSelectEntry 3, 10, 10, 0, 0\nMOV r3, r0\n";  // corners swapped: normalised
  src += "RectSelectEntry 4, 5, 5, 5, 9\nMOV r4, r0\n";                     // empty: not registered
  src += "RectSelectNumber 3\nRectSelectPoll r6, r7\n";
  PointerPosRecord(5, 5);
  ASSERT_EQ(Run(src), 1);
  EXPECT_EQ(Reg(1), -1);  // the 129th is refused
  EXPECT_EQ(Reg(2), -1);
  EXPECT_EQ(Reg(3), 0);
  EXPECT_EQ(Reg(4), -1);
  EXPECT_EQ(Reg(6), 3);  // the swapped corners hold the pointer
  EXPECT_EQ(Boxes(), (std::vector<std::string>{plat::Sjis("必要なバッファがいっぱいです。"),
                                               plat::Sjis("与えられた数値が範囲外です。")}));
}

TEST_F(ChoiceCommandsTest, NearestInADirectionTiesGoToTheEarlierEntry) {
  RectSelectState st;
  auto put = [&](int i, int32_t x, int32_t y) {
    st.entries[i].flags = kSelectEntryUsed | kSelectEntryHover | kSelectEntryTarget;
    st.entries[i].targetX = x;
    st.entries[i].targetY = y;
  };
  put(0, 50, 50);
  put(1, 80, 20);  // up-right, distance sqrt(900 + 900)
  put(2, 20, 20);  // up-left, the same distance: entry 1 wins
  put(3, 50, 0);   // straight up: |dy| = 50, farther than 42.4
  put(4, 100, 50);
  put(5, 0, 50);
  const int reach[] = {0, 1, 2, 3, 4, 5};
  EXPECT_EQ(SelectNearest(st, reach, 6, 0, 0), 1);
  EXPECT_EQ(SelectNearest(st, reach, 6, 0, 3), 1);  // right: entries 1 and 4; 1 is nearer
  EXPECT_EQ(SelectNearest(st, reach, 6, 0, 2), 2);
  EXPECT_EQ(SelectNearest(st, reach, 6, 0, 1), -1);  // nothing below
  EXPECT_EQ(SelectNearest(st, reach, 6, 4, 3), -1);
  // Without a highlight: Right takes the leftmost, Up the lowest, ties to the earlier entry.
  EXPECT_EQ(SelectNearest(st, reach, 6, -1, 3), 5);
  EXPECT_EQ(SelectNearest(st, reach, 6, -1, 0), 0);
  EXPECT_EQ(SelectNearest(st, reach, 6, -1, 1), 3);
  EXPECT_EQ(SelectNearest(st, reach, 6, -1, 2), 4);
}

TEST_F(ChoiceCommandsTest, KeysFollowRegistrationOrderAndSkipEntriesWithoutHoverSprites) {
  // Entry 0 (number 5) lies below entry 1 (number 6); entry 2 has no hover sprite.
  const std::string src =
      "RectSelectReset\n"
      "RectSelectEntry 5, 0, 100, 50, 150, 0x20000001\n"
      "RectSelectEntry 6, 0, 0, 50, 50, 0x20000002\n"
      "RectSelectEntry 7, 0, 200, 50, 250\n"
      "RectSelectNumber 5\nRectSelectNumber 6\nRectSelectNumber 7\n"
      "RectSelectKeyMode 2\n"
      "RectSelect 1\nMOV r1, r0\n";
  clock.script[3] = [] { Key(kVkDown); };
  clock.script[4] = [] { Key(kVkDown); };
  clock.script[5] = [] { Key(kVkDown); };  // no third reachable entry: no highlight
  clock.script[6] = [] { Key(kVkDown); };
  clock.script[7] = [] { Key(kVkReturn); };
  ASSERT_EQ(Run(src), 1);
  EXPECT_EQ(Reg(1), 5);  // Down went to entry 0 again, in registration order
  EXPECT_EQ(RectSelectStateGet().lastX, -1);
  plat::BoxLogTake();
}

TEST_F(ChoiceCommandsTest, ANumberNeverEnabledIsIgnoredAndCancelKeepsTheClick) {
  const std::string src =
      "RectSelectReset\n"
      "RectSelectEntry 1, 0, 0, 50, 50\n"
      "RectSelectEntry 2, 100, 0, 150, 50\n"
      "RectSelectNumber 2\n"
      "RectSelect 1\nMOV r1, r0\n"
      "RectSelectResult\nMOV r2, r0\n"
      "RectSelectPos r3, r4\nMOV r5, r0\n";
  clock.script[2] = [] { PointerPosRecord(10, 10); };  // number 1: not enabled
  clock.script[3] = [] { Button(kButtonLeft).click = true; };
  clock.script[5] = [] { Button(kButtonRight).click = true; };
  ASSERT_EQ(Run(src), 1);
  EXPECT_EQ(Reg(1), -1);
  EXPECT_EQ(Reg(2), -1);
  EXPECT_EQ(Reg(3), 10);  // a right click keeps the pointer position
  EXPECT_EQ(Reg(5), 10 * 10000 + 10);
  // Escape gives -1 -1; then 0x223 gives -10001.
  const std::string esc =
      "RectSelectReset\nRectSelectEntry 2, 100, 0, 150, 50\nRectSelectNumber 2\nRectSelectKeyMode 1\n"
      "RectSelect 1\nRectSelectPos\nMOV r5, r0\n";
  clock.sleeps = 0;
  clock.script.clear();
  clock.script[2] = [] { Key(kVkEscape); };
  ASSERT_EQ(Run(esc), 1);
  EXPECT_EQ(Reg(5), -10001);
}

TEST_F(ChoiceCommandsTest, ClicksAnswerOrJumpAndTheLoopNeedsAReset) {
  const std::string src =
      "RectSelectReset\n"
      "RectSelectEntry 1, 0, 0, 50, 50\n"
      "RectSelectEntry 2, 100, 0, 150, 50\n"
      "RectSelectNumber 1\nRectSelectNumber 2, @two\n"
      "MOV r1, 0\n"
      "RectSelect 0\nMOV r1, r0\nEND\n"
      "two: MOV r1, 222\n"
      "RectSelectResult\nMOV r2, r0\nRectSelectPos\nMOV r3, r0\n";
  clock.script[2] = [] { PointerPosRecord(120, 10); };
  clock.script[4] = [] { Button(kButtonLeft).click = true; };
  ASSERT_EQ(Run(src), 1);
  EXPECT_EQ(Reg(1), 222);
  EXPECT_EQ(Reg(2), 2);
  EXPECT_EQ(Reg(3), 10 * 10000 + 120);
  // A new file clears the registrations: the loop then has no reset.
  EXPECT_EQ(Run("RectSelect 1\n"), 0);
  const auto boxes = Boxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], plat::Sjis("コマンドの実行に必要な初期化が行われていません。"));
  // No enabled number and no way out: the loop refuses.
  EXPECT_EQ(Run("RectSelectReset\nRectSelectEntry 1, 0, 0, 5, 5\nRectSelect 0\n"), 0);
  EXPECT_EQ(Boxes()[0], plat::Sjis("有効な選択番号が存在しません。"));
}

TEST_F(ChoiceCommandsTest, TheHeadlessLoopTakesTheAnsweredEntry) {
  HeadlessAnsweringForce(1);
  HeadlessChoicesSet({2});
  const std::string src =
      "RectSelectReset\nRectSelectEntry 4, 0, 0, 5, 5\nRectSelectEntry 9, 0, 9, 5, 15\n"
      "RectSelectNumber 4\nRectSelectNumber 9\nRectSelect 0\nMOV r1, r0\n";
  plat::TranscriptTake();
  ASSERT_EQ(Run(src), 1);
  EXPECT_EQ(Reg(1), 9);
  // The offered entries come before the answer, by their numbers.
  EXPECT_EQ(plat::TranscriptTake(), (std::vector<std::string>{"choice 4|9", "chose 9"}));
}

TEST_F(ChoiceCommandsTest, PollGivesTheAnsweringNumberUnderThePointer) {
  const std::string src =
      "RectSelectReset\nRectSelectEntry 3, 0, 0, 10, 10\nRectSelectNumber 3\n"
      "RectSelectPoll r1, r2\nMOV r3, r0\n"
      "RectSelectNumber 3, @done\nRectSelectPoll r1, r2\ndone:\n";
  PointerPosRecord(5, 5);
  Button(kButtonRight).held = true;
  ASSERT_EQ(Run(src), 0);  // the second poll finds a jump target
  EXPECT_EQ(Reg(3), 3);
  EXPECT_EQ(Reg(2), 2);
  EXPECT_EQ(Boxes()[0], plat::Sjis("選択番号の初期化が間違っています。"));
}

TEST_F(ChoiceCommandsTest, TextListsAnswerValuesOrJump) {
  HeadlessAnsweringForce(1);
  const uint32_t w = MessageRunWindowMake(nullptr);
  ASSERT_NE(w, 0u);
  const std::string src =
      "TextSelectReset\n"
      "TextSelectEntry \"a\", 70\n"
      "TextSelectEntry \"b\", @jumped\n"
      "TextSelectEntry \"c\", -1\n"  // target -1: never selectable
      "TextSelectMessage 1\nMOV r1, r0\n"
      "TextSelectMessage 1\nMOV r3, r0\nEND\n"
      "jumped: MOV r2, 55\n";
  HeadlessChoicesSet({1, 3});  // the 3rd is masked: the first selectable (a) instead
  ASSERT_EQ(Run(src), 1);
  EXPECT_EQ(Reg(1), 70);
  EXPECT_EQ(Reg(3), 70);
  EXPECT_EQ(Reg(2), 0);
  HeadlessChoicesSet({2});
  ASSERT_EQ(Run(src), 1);
  EXPECT_EQ(Reg(2), 55);
  // Without a reset the run fails.
  EXPECT_EQ(Run("TextSelectMessage 1\n"), 0);
}

TEST_F(ChoiceCommandsTest, AWindowChoiceOfTwoItemsAnswersOneOrTwo) {
  HeadlessAnsweringForce(1);
  for (int k : {1, 2}) {
    HeadlessChoicesSet({k});
    plat::TranscriptTake();
    ASSERT_EQ(Run("WindowSelect 55, 1, \"yes\", \"no\"\nMOV r1, r0\n"), 1);
    EXPECT_EQ(Reg(1), k);
    EXPECT_EQ(plat::TranscriptTake(),
              (std::vector<std::string>{"choice yes|no", "chose " + std::to_string(k)}));
  }
  EXPECT_EQ(MessageWindowCountFree(), kMessageWindowCount);
}

TEST_F(ChoiceCommandsTest, TheClickJumpAndItsReturn) {
  const std::string src =
      "RectSelectReset\n"
      "ClickJumpSet @clicked\n"
      "RectSelectPoll r5, r6\n"  // sleeps once: the click comes then
      "MOV r1, 1\n"              // replaced by the jump, run after the return
      "END\n"
      "clicked: MOV r3, 3\n"
      "ClickJumpReturn 1\n";
  Button(kButtonLeft).jump = true;  // an old request: ClickJumpSet clears it
  clock.script[1] = [] { Button(kButtonLeft).jump = true; };
  ASSERT_EQ(Run(src), 1);
  EXPECT_EQ(Reg(3), 3);
  EXPECT_EQ(Reg(1), 1);
  EXPECT_EQ(CommandJumpsGet().savedReturn, -1);
  EXPECT_EQ(Run("ClickJumpReturn 1\n"), 0);  // nothing saved
}

}  // namespace
}  // namespace zek
