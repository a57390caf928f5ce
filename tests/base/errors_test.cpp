// Error texts, box formats, scripted answers and the debug trace ring.
#include "base/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/engine_state.h"
#include "lib/fake_window.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "platform/window.h"

namespace {

using plat::Sjis;
using zek::Engine;

// The engine state, the scripted answers and the box log are shared by the whole process, so SetUp
// resets all three before each test. The trace ring and the device text hook are not reset here,
// so a test that sets one has to undo it itself.
class ErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zek::EngineStateReset();
    plat::BoxScriptClear();
    // Taking the log also empties it; the result is dropped to discard boxes left by an earlier
    // test.
    plat::BoxLogTake();
  }
  void TearDown() override { plat::BoxScriptClear(); }
};

TEST_F(ErrorsTest, TextsCoverTheTableAndFallBack) {
  struct Case {
    uint32_t code;
    const char* text;
  } cases[] = {
      {0x1000, "エラーはありません。"},
      {0x1001, "エラーメッセージがありません。"},
      {0x1007, "ファイルが異常です。"},
      {0x1012, "必要なリソースが確保できませんでした。"},
      {0x0FFF, "エラーメッセージがありません。"},
      {0x1013, "エラーメッセージがありません。"},
      {0x2000, "エラーメッセージがありません。"},
  };
  // 0x0FFF and 0x1013 lie just outside the two ends of the table and get the same text as 0x1001,
  // so a lookup that is off by one shows up here.
  for (const auto& c : cases) EXPECT_EQ(zek::ErrorText(c.code), Sjis(c.text)) << std::hex << c.code;
}

// Kind 3 shows the caller's text, 4 and 6 have fixed texts, and 0 and 9 fall back to the English
// line. The hexadecimal number has at least four digits: 300 becomes 012Ch, while -1 shows all 32
// bits as FFFFFFFFh.
TEST_F(ErrorsTest, ErrorBoxChoosesTextByKindAndShowsTheNumberTwice) {
  struct Case {
    int kind;
    int number;
    std::string expected;
  } cases[] = {
      {9, 300, "No Error Message!!\n300(012Ch)"},
      {3, 7, "caller\n7(0007h)"},
      {4, 1, Sjis("初期化に失敗しました。") + "\n1(0001h)"},
      {6, 65535, Sjis("このアプリケーションは一度に一つしか実行できません。") + "\n65535(FFFFh)"},
      {0, -1, "No Error Message!!\n-1(FFFFFFFFh)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zek::ErrorBox(nullptr, "T", c.kind, c.number, "caller"), 1);
    auto log = plat::BoxLogTake();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].textSjis, c.expected) << c.kind;
    EXPECT_EQ(log[0].titleSjis, "T");
    EXPECT_EQ(log[0].buttons, plat::BoxButtons::Ok);
    EXPECT_EQ(log[0].icon, plat::BoxIcon::Warning);
  }
}

TEST_F(ErrorsTest, FileBoxRetryThenCancelSetsQuitAndPostsClose) {
  kesttools::FakeWindow win;
  plat::BoxScriptPush(plat::BoxAnswer::Retry);
  plat::BoxScriptPush(plat::BoxAnswer::Cancel);
  EXPECT_EQ(zek::ErrorBoxFile(&win, "msg", "\\ZD\\A.EX2", "detail", 1, 2, 3), 1);
  // Retry returns 1 and must leave the quit flag and the window's queue alone, so that the program
  // can go on. Cancel, scripted second, returns 0, sets quit and posts Close.
  EXPECT_FALSE(Engine().quit.load());
  EXPECT_TRUE(win.posted.empty());
  EXPECT_EQ(zek::ErrorBoxFile(&win, "msg", "\\ZD\\A.EX2", "detail", 1, 2, 3), 0);
  EXPECT_TRUE(Engine().quit.load());
  ASSERT_EQ(win.posted.size(), 1u);
  EXPECT_EQ(win.posted[0].msg, plat::Msg::Close);

  auto log = plat::BoxLogTake();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].titleSjis, Sjis("ケストラヴェイン 体験版 エラー"));
  EXPECT_EQ(log[0].textSjis,
            "msg\nFILE: \\ZD\\A.EX2\n(detail)\n\n" + Sjis("キャンセルを選ぶとアプリケーションを終了します。") + "\n\n1-2-3\n");
  EXPECT_EQ(log[0].buttons, plat::BoxButtons::RetryCancel);
  EXPECT_EQ(log[0].icon, plat::BoxIcon::Error);
}

TEST_F(ErrorsTest, WarnBoxCancelOnlyAnswersZero) {
  kesttools::FakeWindow win;
  plat::BoxScriptPush(plat::BoxAnswer::Cancel);
  EXPECT_EQ(zek::ErrorBoxWarn(&win, "m", "p", "d", 4, 5, 6), 0);
  // The Cancel that ends the program in ErrorBoxFile changes only the return value here, and the
  // text has no line about quitting.
  EXPECT_FALSE(Engine().quit.load());
  EXPECT_TRUE(win.posted.empty());
  auto log = plat::BoxLogTake();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].textSjis, "m\nFILE: p\n(d)\n\n4-5-6\n");
  EXPECT_EQ(log[0].icon, plat::BoxIcon::Warning);
}

TEST_F(ErrorsTest, LongPathsAreNeverCut) {
  // Two paths of about 511 bytes each: the body holds both whole.
  const std::string longPath(511, 'a'), longDetail(511, 'b');
  zek::ErrorBoxFile(nullptr, "m", longPath, longDetail, 1, 2, 3);
  auto log = plat::BoxLogTake();
  ASSERT_EQ(log.size(), 1u);
  // The two strings and the eight bytes before the path already make 1030 bytes, so a body held in
  // 1024 bytes would lose the end of the detail.
  EXPECT_NE(log[0].textSjis.find(longPath), std::string::npos);
  EXPECT_NE(log[0].textSjis.find("(" + longDetail + ")"), std::string::npos);
}

std::string DeviceText(int code) { return "device error " + std::to_string(code); }

TEST_F(ErrorsTest, SoundBoxesUseTheDeviceTextAndPostTheOffCommand) {
  zek::DeviceErrorTextHookSet(&DeviceText);
  kesttools::FakeWindow win;
  EXPECT_EQ(zek::SoundErrorBox(&win, "SE.WAV", "d", 1, 1, 7), 1);  // default button: Retry
  zek::BgmErrorOff(&win, "BGM0001.WAV", "d", 1, 1, 7);
  zek::VoiceErrorOff(&win, "VO00001.WAV", "d", 3, 2, 9);
  auto log = plat::BoxLogTake();
  ASSERT_EQ(log.size(), 3u);
  // The last argument, 7, is used twice: it goes to the hook, which gives "device error 7", and it
  // ends the number triple. The voice box below prints its 9 only in the triple and never shows
  // the hook's text.
  EXPECT_EQ(log[0].textSjis, Sjis("マルチメディアシステムのエラーです。") + "\n\ndevice error 7\n\nFILE: SE.WAV\n(d)\n\n1-1-7\n");
  EXPECT_EQ(log[1].textSjis, Sjis("BGMファイルの再生でエラーが起こりました。\nマルチメディアシステムのエラーです。") +
                                 "\n\ndevice error 7\n\nBGM " + Sjis("を OFF にします。") + "\n\n1-1-7(d)\n");
  EXPECT_EQ(log[2].textSjis, Sjis("VOICEファイルの読み込みでエラーが起こりました。") + "\nFILE : VO00001.WAV\nVOICE " +
                                 Sjis("を OFF にします。") + "\n\n3-2-9(d)\n");
  // Three boxes but two messages: SoundErrorBox only asks, while the two Off calls each post a
  // command, told apart by wParam.
  ASSERT_EQ(win.posted.size(), 2u);
  EXPECT_EQ(win.posted[0].msg, plat::Msg::Command);
  EXPECT_EQ(win.posted[0].wParam, 1314u);
  EXPECT_EQ(win.posted[1].wParam, 1329u);
  // The hook outlives the test, so it is removed before other tests can see it.
  zek::DeviceErrorTextHookSet(nullptr);
}

TEST_F(ErrorsTest, TraceRingWrapsAndCutsAtCharacterBoundaries) {
  zek::DebugTrace("ignored: no ring");
  // Tracing without a ring drops the line and must not create a ring on the way.
  ASSERT_EQ(zek::DebugTraceRingGet(), nullptr);
  zek::DebugTraceRingCreate();
  zek::DebugTraceRing* ring = zek::DebugTraceRingGet();
  ASSERT_NE(ring, nullptr);
  zek::DebugTrace("ignored: bit 20 clear");
  EXPECT_EQ(ring->next, 0u);
  EXPECT_EQ(ring->flags, 0u);

  Engine().flags = zek::kEngineTraceLines | zek::kEngineDebugMode;
  for (int i = 0; i < 256; ++i) zek::DebugTrace("line " + std::to_string(i));
  EXPECT_EQ(ring->next, 0u);
  EXPECT_EQ(ring->flags & 1, 1u);
  EXPECT_STREQ(ring->lines[0], "line 0");
  zek::DebugTrace("line 256");  // the 257th overwrites the first
  EXPECT_STREQ(ring->lines[0], "line 256");
  EXPECT_STREQ(ring->lines[1], "line 1");

  zek::DebugTrace(std::string(300, 'x'));
  EXPECT_EQ(std::string(ring->lines[1]), std::string(255, 'x'));

  // 254 single bytes then a double-byte character: the character would straddle byte 255, so it goes.
  const std::string kanji = Sjis("表");  // 0x95 0x5C: a trail byte that is also a backslash
  ASSERT_EQ(kanji.size(), 2u);
  zek::DebugTrace(std::string(254, 'y') + kanji + "z");
  // The cut ends the line: the "z" after the dropped character is not moved up into the free byte.
  EXPECT_EQ(std::string(ring->lines[2]), std::string(254, 'y'));
  // One byte less in front and the character ends exactly at byte 255, so it stays and only the
  // "z" is lost.
  zek::DebugTrace(std::string(253, 'y') + kanji + "z");
  EXPECT_EQ(std::string(ring->lines[3]), std::string(253, 'y') + kanji);
  zek::DebugTraceRingFree();
  EXPECT_EQ(zek::DebugTraceRingGet(), nullptr);
}

}  // namespace
