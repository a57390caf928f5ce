// The headless answers of boxes: the default button, the exit question answered Yes, a Retry box given
// up the third time for the same text, scripted answers first, and the transcript's box lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "platform/window.h"

namespace {

using plat::BoxAnswer;
using plat::BoxButtons;

class HeadlessBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::BackendInit(true);
    plat::BoxScriptClear();
    plat::BoxLogTake();
    plat::TranscriptCaptureSet(true);
  }
  void TearDown() override {
    plat::TranscriptCaptureSet(false);
    plat::BoxScriptClear();
    plat::BackendShutdown();
  }
  static BoxAnswer Show(BoxButtons b, const std::string& utf8, int def = 0) {
    plat::BoxSpec s;
    s.buttons = b;
    s.textSjis = plat::Utf8ToSjis(utf8).value();
    s.defaultButton = def;
    return plat::BoxShow(s);
  }
};

TEST_F(HeadlessBoxTest, RetryIsGivenUpTheThirdTimeForTheSameText) {
  struct Case {
    BoxButtons buttons;
    int def;
    BoxAnswer third;
  } cases[] = {{BoxButtons::RetryCancel, 0, BoxAnswer::Cancel},
               {BoxButtons::AbortRetryIgnore, 1, BoxAnswer::Ignore}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.buttons));
    EXPECT_EQ(Show(c.buttons, "FILE A", c.def), BoxAnswer::Retry);
    EXPECT_EQ(Show(c.buttons, "FILE A", c.def), BoxAnswer::Retry);
    EXPECT_EQ(Show(c.buttons, "FILE A", c.def), c.third);
    // Another text starts its own count; so does the same text after another answer.
    EXPECT_EQ(Show(c.buttons, "FILE B", c.def), BoxAnswer::Retry);
    EXPECT_EQ(Show(c.buttons, "FILE A", c.def), BoxAnswer::Retry);
    EXPECT_EQ(Show(c.buttons, "FILE A", c.def), BoxAnswer::Retry);
    EXPECT_EQ(Show(c.buttons, "FILE A", c.def), c.third);
  }
}

TEST_F(HeadlessBoxTest, TheExitQuestionIsAnsweredYesUnlessScripted) {
  EXPECT_EQ(Show(BoxButtons::YesNo, "終了しますか？", 1), BoxAnswer::Yes);
  EXPECT_EQ(Show(BoxButtons::YesNo, "ほかの質問", 1), BoxAnswer::No);
  plat::BoxScriptPush(BoxAnswer::No);
  EXPECT_EQ(Show(BoxButtons::YesNo, "終了しますか？", 1), BoxAnswer::No);
  // A scripted Retry counts too, but the script still wins the third time.
  plat::BoxScriptPush(BoxAnswer::Retry);
  plat::BoxScriptPush(BoxAnswer::Retry);
  plat::BoxScriptPush(BoxAnswer::Retry);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Show(BoxButtons::RetryCancel, "X"), BoxAnswer::Retry);
  EXPECT_EQ(Show(BoxButtons::RetryCancel, "X"), BoxAnswer::Cancel);
}

TEST_F(HeadlessBoxTest, EveryBoxIsATranscriptLine) {
  Show(BoxButtons::Ok, "\n 一行目\n二行目\n\n");
  Show(BoxButtons::YesNo, "終了しますか？", 1);
  Show(BoxButtons::AbortRetryIgnore, "音声", 1);
  EXPECT_EQ(plat::TranscriptTake(),
            (std::vector<std::string>{"box 一行目\\n二行目 -> OK", "box 終了しますか？ -> Yes",
                                      "box 音声 -> Retry"}));
}

}  // namespace
