// Headless message boxes: scripted answers in order, the default button when the script is empty, the
// log of what was shown, boxes from other threads, and boxes held until an answer comes.
#include "platform/msgbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/text.h"
#include "platform/window.h"

namespace {

using plat::BoxAnswer;
using plat::BoxButtons;

class MsgBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(plat::BackendInit(true), plat::Backend::Headless);
    plat::BoxScriptClear();
    plat::BoxLogTake();
  }
  void TearDown() override {
    plat::BoxScriptHoldSet(false);
    plat::BoxScriptClear();
    plat::BoxLogTake();
    plat::BackendShutdown();
  }
  static plat::BoxSpec Spec(BoxButtons buttons, int def = 0) {
    plat::BoxSpec s;
    s.titleSjis = plat::Sjis("終了の確認");
    s.textSjis = plat::Sjis("よろしいですか？");  // not the exit question, which headless runs answer Yes
    s.buttons = buttons;
    s.icon = plat::BoxIcon::Question;
    s.defaultButton = def;
    return s;
  }
};

TEST_F(MsgBoxTest, DefaultButtonsAnswerAsTheirPosition) {
  struct Case {
    BoxButtons buttons;
    int def;
    BoxAnswer want;
  } cases[] = {
      {BoxButtons::Ok, 0, BoxAnswer::Ok},
      {BoxButtons::Ok, 2, BoxAnswer::Ok},
      {BoxButtons::OkCancel, 1, BoxAnswer::Cancel},
      {BoxButtons::RetryCancel, 0, BoxAnswer::Retry},
      {BoxButtons::RetryCancel, 1, BoxAnswer::Cancel},
      {BoxButtons::YesNo, 1, BoxAnswer::No},
      {BoxButtons::YesNoCancel, 2, BoxAnswer::Cancel},
      {BoxButtons::AbortRetryIgnore, 1, BoxAnswer::Retry},
      {BoxButtons::AbortRetryIgnore, 2, BoxAnswer::Ignore},
      {BoxButtons::YesNo, 3, BoxAnswer::Yes},  // out of range: the first
      {BoxButtons::YesNo, -1, BoxAnswer::Yes},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::BoxDefaultAnswer(c.buttons, c.def), c.want);
    EXPECT_EQ(plat::BoxShow(Spec(c.buttons, c.def)), c.want);  // empty script: the default button
  }
  EXPECT_EQ(plat::BoxLogTake().size(), std::size(cases));
}

TEST_F(MsgBoxTest, ScriptedAnswersComeInOrderAndEveryBoxIsLogged) {
  plat::BoxScriptPush(BoxAnswer::Retry);
  plat::BoxScriptPush(BoxAnswer::Cancel);
  EXPECT_EQ(plat::BoxShow(Spec(BoxButtons::RetryCancel)), BoxAnswer::Retry);
  BoxAnswer fromWorker = BoxAnswer::Ok;
  std::thread([&] { fromWorker = plat::BoxShow(Spec(BoxButtons::RetryCancel)); }).join();
  EXPECT_EQ(fromWorker, BoxAnswer::Cancel);
  EXPECT_EQ(plat::BoxShow(Spec(BoxButtons::YesNo, 1)), BoxAnswer::No);  // script used up

  const std::vector<plat::BoxRecord> log = plat::BoxLogTake();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].titleSjis, plat::Sjis("終了の確認"));
  EXPECT_EQ(log[0].textSjis, plat::Sjis("よろしいですか？"));
  EXPECT_EQ(log[0].buttons, BoxButtons::RetryCancel);
  EXPECT_EQ(log[0].icon, plat::BoxIcon::Question);
  EXPECT_EQ(log[0].answer, BoxAnswer::Retry);
  EXPECT_EQ(log[1].answer, BoxAnswer::Cancel);
  EXPECT_EQ(log[2].answer, BoxAnswer::No);
  EXPECT_TRUE(plat::BoxLogTake().empty());

  plat::BoxScriptPush(BoxAnswer::Ignore);
  plat::BoxScriptClear();
  EXPECT_EQ(plat::BoxShow(Spec(BoxButtons::Ok)), BoxAnswer::Ok);
}

TEST_F(MsgBoxTest, HeldBoxesWaitForTheirAnswer) {
  plat::BoxScriptHoldSet(true);
  std::atomic<bool> answered{false};
  BoxAnswer got = BoxAnswer::Ok;
  std::thread worker([&] {
    got = plat::BoxShow(Spec(BoxButtons::YesNo));
    answered = true;
  });
  EXPECT_FALSE(answered.load());
  EXPECT_TRUE(plat::BoxLogTake().empty());  // logged once answered
  plat::BoxScriptPush(BoxAnswer::No);
  worker.join();
  EXPECT_EQ(got, BoxAnswer::No);

  // On the main thread a held box sits in a modal loop; releasing the hold gives the default.
  plat::WindowSpec ws;
  plat::Window* w = plat::Window::Create(ws, plat::DefaultProc);
  ASSERT_NE(w, nullptr);
  // A sent message is served only once the main thread sits in the box's modal loop; then the hold goes.
  std::thread releaser([w] {
    w->Send(plat::EngineMsg(0x1400));
    plat::BoxScriptHoldSet(false);
  });
  EXPECT_EQ(plat::BoxShow(Spec(BoxButtons::OkCancel, 1)), BoxAnswer::Cancel);
  releaser.join();
}

}  // namespace
