// Text choices: masks, keys without wrap-around, the mouse, a question that pushes the items onto a new
// page, items cut to the text area, time-outs, Escape without cancel, a question ending in two
// backslashes, headless answers and the temporary window; input scripted by the virtual clock's sleeps.
#include "shell/text_choice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/engine_state.h"
#include "base/input.h"
#include "graphics/sprite_slots.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "shell/glyph_font.h"
#include "shell/message_output.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/settings_file.h"
#include "shell/text_renderer.h"
#include "support/message_stage.h"

namespace zek {
namespace {

constexpr int kVkReturn = 0x0D, kVkEscape = 0x1B, kVkUp = 0x26, kVkDown = 0x28;

using msgtest::ScriptClock;

std::vector<std::pair<int, intptr_t>> g_events;
std::function<int(int, intptr_t)> g_answer;
MessageWindowRec* g_rec = nullptr;
std::vector<CharRecord> g_atBegin;  // the window's records when the choice began

int Hook(plat::Window*, uint32_t, int event, intptr_t arg) {
  g_events.push_back({event, arg});
  if (event == kChoiceEventBegin && g_rec) {
    g_atBegin.clear();
    if (uint8_t* p = static_cast<uint8_t*>(plat::MemLock(g_rec->buffer))) {
      for (uint32_t i = 0; i < g_rec->bufferCount; ++i) {
        const CharRecord r = CharRecordLoad(p + 12 * i);
        if (!(r.attributes & kCharAttrMarker)) g_atBegin.push_back(r);
      }
      plat::MemUnlock(g_rec->buffer);
    }
  }
  return g_answer ? g_answer(event, arg) : 0;
}

using msgtest::Key;

class ChoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    msgtest::EngineTextFresh();
    msgtest::MessageStageFresh(root_);
    MessageEventHookSet(Hook);
    HeadlessAnsweringForce(0);
    SkipEnableSet(1);
    SelectMaskSet(-1);
    SelectIdleTimeoutSet(-1);
    g_events.clear();
    g_answer = nullptr;
    plat::Clock::Install(&clock);
    plat::BoxLogTake();
    ASSERT_NO_FATAL_FAILURE(msgtest::GothicFont16Create(&font_));
    // Three rows of 16 pixels, 20 full-width characters a row.
    win_ = MessageWindowCreate(nullptr, 0x10, 0, 5, 0xFFFFFF, 0, 100, 200, 320, 48, font_, kMsgNoBackdrop);
    ASSERT_NE(win_, 0u);
    g_rec = &MessageWindowTableGet().slots[win_ & 0xFFFF];
  }
  void TearDown() override {
    msgtest::MessageStageEnd();
    FontDestroy(&font_);
    HeadlessAnsweringForce(-1);
    HeadlessChoicesSet({});
    plat::Clock::Install(nullptr);
    plat::TranscriptCaptureSet(false);
    g_rec = nullptr;
    g_answer = nullptr;
    EngineStateReset();
  }
  int Run(std::vector<std::string> items, int cancellable = 1, const char* question = nullptr) {
    std::vector<const char*> list;
    for (const std::string& s : items) list.push_back(s.c_str());
    return MessageSelectRun(nullptr, 0, win_, 0, nullptr, question, cancellable,
                            static_cast<int>(list.size()), list.data());
  }
  // Events seen, in order, of the given numbers.
  static int Count(int event) {
    int n = 0;
    for (auto& e : g_events) n += e.first == event;
    return n;
  }
  ScriptClock clock;
  DispObj root_[32];
  FontRec* font_ = nullptr;
  uint32_t win_ = 0;
};

const std::vector<std::string> kThree = {"one", "two", "three"};

TEST_F(ChoiceTest, KeysMoveWithoutWrapAround) {
  struct Case {
    const char* name;
    std::vector<int> keys;  // one a poll, then Enter, then Escape
    int want;
  } cases[] = {
      {"down twice", {kVkDown, kVkDown}, 1},
      {"up from the first gives none", {kVkDown, kVkUp}, -1},
      {"down past the last gives none", {kVkDown, kVkDown, kVkDown, kVkDown}, -1},
      {"up with none starts from the last", {kVkUp}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock.sleeps = 0;
    clock.script.clear();
    int poll = 2;
    for (int k : c.keys) clock.script[poll++] = [k] { Key(k); };
    clock.script[poll++] = [] { Key(kVkReturn); };
    clock.script[poll + 1] = [] { Key(kVkEscape); };
    EXPECT_EQ(Run(kThree), c.want);
  }
}

TEST_F(ChoiceTest, AMaskThatExcludesEveryItemLeavesOnlyCancelOrTimeOut) {
  EXPECT_EQ(SelectMaskSet(0), -1);
  clock.script[2] = [] { Key(kVkDown); };
  clock.script[3] = [] { Key(kVkReturn); };
  clock.script[4] = [] {
    PointerPosRecord(110, 205);  // over the first item
    Button(kButtonLeft).click = true;
  };
  clock.script[6] = [] { Key(kVkEscape); };
  EXPECT_EQ(Run(kThree), -1);
  EXPECT_EQ(SelectMaskSet(-1), -1);  // taken by the choice
  // With an idle time-out the choice ends there.
  SelectMaskSet(0);
  EXPECT_EQ(SelectIdleTimeoutSet(200), -1);
  Input().lastInputTick = clock.now.load();
  clock.script.clear();
  const uint32_t t0 = clock.now.load();
  EXPECT_EQ(Run(kThree, 0), -4);
  EXPECT_GE(clock.now.load() - t0, 200u);
}

TEST_F(ChoiceTest, AnIdleTimeOutOfZeroMeansNone) {
  SelectIdleTimeoutSet(300);
  EXPECT_EQ(SelectIdleTimeoutSet(0), 300);
  EXPECT_EQ(SelectIdleTimeoutSet(0), -1);
  Input().lastInputTick = 0;  // long idle already
  clock.script[200] = [] { Key(kVkDown); };
  clock.script[201] = [] { Key(kVkReturn); };
  EXPECT_EQ(Run(kThree, 0), 0);
}

TEST_F(ChoiceTest, TheMousePicksTheItemUnderIt) {
  SelectMaskSet(0b101);
  // Items from the window's top (y 200): rows of 16 pixels.
  clock.script[2] = [] { PointerPosRecord(110, 200 + 16 + 3); };  // the second item: excluded
  clock.script[3] = [] { Button(kButtonLeft).click = true; };
  clock.script[5] = [] { PointerPosRecord(110, 200 + 32 + 3); };  // the third
  clock.script[7] = [] { Button(kButtonLeft).click = true; };
  EXPECT_EQ(Run(kThree), 2);
}

TEST_F(ChoiceTest, ALongQuestionWaitsClearsAndListsTheItemsFromTheTop) {
  // Two rows of question leave one row: the three items go to a new page.
  const std::string q = plat::Sjis("あいうえおかきくけこさしすせそたちつてとなにぬねの");
  g_answer = [](int event, intptr_t) {
    if (event == 9) Button(kButtonLeft).click = true;  // the page wait
    return 0;
  };
  clock.script[2] = [] { Key(kVkDown); };
  clock.script[3] = [] { Key(kVkReturn); };
  EXPECT_EQ(Run(kThree, 1, q.c_str()), 0);
  EXPECT_EQ(Count(8), 1);  // one page wait
  ASSERT_FALSE(g_atBegin.empty());
  EXPECT_EQ(g_atBegin[0].code, 'o');  // the page holds only the items, from the top
  EXPECT_EQ(g_atBegin[0].y, 0);
}

TEST_F(ChoiceTest, AQuestionEndingInTwoBackslashesKeepsTheItemsOnItsPage) {
  // Four rows: the question's row, half a row, then the items.
  MessageWindowFree(nullptr, win_);
  win_ = MessageWindowCreate(nullptr, 0x10, 0, 5, 0xFFFFFF, 0, 100, 200, 320, 64, font_, kMsgNoBackdrop);
  ASSERT_NE(win_, 0u);
  g_rec = &MessageWindowTableGet().slots[win_ & 0xFFFF];
  const std::string q = plat::Sjis("どれ？") + "\\\\";
  g_answer = [](int event, intptr_t) {
    if (event == 9) Button(kButtonLeft).click = true;
    return 0;
  };
  clock.script[2] = [] { Key(kVkDown); };
  clock.script[3] = [] { Key(kVkReturn); };
  EXPECT_EQ(Run({"one", "two"}, 1, q.c_str()), 0);
  EXPECT_EQ(Count(8), 0);
  EXPECT_FALSE(Engine().quit.load());
  ASSERT_GE(g_atBegin.size(), 4u);
  EXPECT_EQ(g_atBegin[0].y, 0);       // the question
  EXPECT_EQ(g_atBegin[3].code, 'o');  // then the items on the same page, half a row lower
  EXPECT_EQ(g_atBegin[3].y, 24);
}

TEST_F(ChoiceTest, OnlyTheItemsThatFitAreOffered) {
  plat::TranscriptCaptureSet(true);
  plat::TranscriptTake();
  clock.script[2] = [] { Key(kVkUp); };  // from the last offered item
  clock.script[3] = [] { Key(kVkReturn); };
  EXPECT_EQ(Run({"a", "b", "c", "d", "e"}), 2);
  EXPECT_EQ(plat::TranscriptTake(), std::vector<std::string>{"choice a|b|c"});
}

TEST_F(ChoiceTest, EscapeWithoutCancelRunsTheRightClickPause) {
  g_answer = [](int event, intptr_t) { return event == 2 || event == 3 ? 1 : 0; };
  clock.script[2] = [] { Key(kVkEscape); };
  clock.script[4] = [] { Key(kVkDown); };
  clock.script[5] = [] { Key(kVkReturn); };
  WindowHideWaitHookSet(MessageWindowHideWait);
  EXPECT_EQ(Run(kThree, 0), 0);
  ASSERT_EQ(Count(2), 1);
  EXPECT_EQ(Count(3), 1);
  for (auto& e : g_events)
    if (e.first == 2) {
      EXPECT_EQ(e.second, 2);
    }
  // A pause that does not end with 1 aborts.
  g_events.clear();
  g_answer = [](int event, intptr_t) { return event == 2 ? 1 : 0; };
  clock.sleeps = 0;
  EXPECT_EQ(Run(kThree, 0), -3);
  // The game's hook aborts with 1 on a pass.
  g_answer = [](int event, intptr_t) { return event == kChoiceEventPass ? 1 : 0; };
  EXPECT_EQ(Run(kThree, 0), -3);
  EXPECT_EQ(Count(kChoiceEventBegin), 2);
  EXPECT_EQ(Count(kChoiceEventEnd), 2);
}

TEST_F(ChoiceTest, NoItemsOrNoWindow) {
  EXPECT_EQ(Run({}), -2);
  const char* items[] = {"x", nullptr};
  EXPECT_EQ(MessageSelectRun(nullptr, 0, MessageHandleMake(77, 6), 0, nullptr, nullptr, 1, -1, items), -2);
  plat::BoxLogTake();
}

TEST_F(ChoiceTest, HeadlessAnswersInOrderThenTheFirstSelectable) {
  HeadlessAnsweringForce(1);
  plat::TranscriptCaptureSet(true);
  plat::TranscriptTake();
  HeadlessChoicesSet({2, 9});
  EXPECT_EQ(Run(kThree, 1, plat::Sjis("問い").c_str()), 1);
  SelectMaskSet(0b110);
  EXPECT_EQ(Run(kThree), 1);  // 9 is no item: the first selectable instead
  EXPECT_EQ(Run(kThree), 0);  // answers used up
  SelectMaskSet(0);
  EXPECT_EQ(Run(kThree, 1), -1);  // nothing selectable: cancelled
  const auto lines = plat::TranscriptTake();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "text 問い");
  EXPECT_EQ(lines[1], "choice one|two|three");
}

TEST_F(ChoiceTest, SelectWindowRunMakesAndFreesItsWindow) {
  HeadlessAnsweringForce(1);
  HeadlessChoicesSet({2});
  const int freeBefore = MessageWindowCountFree();
  int32_t result = -9;
  const char* items[] = {"yes", "no"};
  EXPECT_EQ(SelectWindowRun(nullptr, 0, 0x8003, -55, 0xFFFFFF, 0, font_, kMsgNoBackdrop, 0, nullptr, 1, 2,
                            items, &result, 300, 300),
            0x1000u);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(MessageWindowCountFree(), freeBefore);
  const char* wide[] = {"x"};  // narrower than one full-width cell: the window cannot be made
  EXPECT_EQ(SelectWindowRun(nullptr, 0, 0x8003, 0, 0xFFFFFF, 0, font_, kMsgNoBackdrop, 0, nullptr, 1, 1, wide,
                            &result, 0, 0),
            0x1012u);
}

}  // namespace
}  // namespace zek
