// The main window on the headless back end: the stage made at creation and the hooks that reach it,
// the title through the keyed text, the exit question, the skip menu commands and the paint.
#include <cstring>
#include <vector>

#include "base/engine_state.h"
#include "base/errors.h"
#include "graphics/bitmap_slots.h"
#include "graphics/compose.h"
#include "graphics/screen_freeze.h"
#include "platform/present.h"
#include "platform/text.h"
#include "shell/message_window.h"
#include "shell_fixture.h"

namespace zek {
namespace {

using plat::Msg;
using shelltest::ShellWindowTest;

class MainWindowTest : public ShellWindowTest {
 protected:
  void SetUp() override {
    ShellWindowTest::SetUp();
    Make();
  }
};

TEST_F(MainWindowTest, CreationBuildsTheStageAndInstallsItsHooks) {
  ScreenStage& st = ScreenStageGet();
  ASSERT_TRUE(st.made);
  EXPECT_EQ(st.surface.width, W);
  EXPECT_EQ(st.surface.height, H);
  EXPECT_EQ(st.wipe.width, static_cast<uint32_t>(W));
  // The fill after root anchor 1; after anchor 10 the tone, then the hidden white colour fill.
  EXPECT_EQ(st.anchors[1].next, &st.fill);
  EXPECT_EQ(st.anchors[10].next, &st.tone);
  EXPECT_EQ(st.tone.next, &st.colourFill);
  EXPECT_FALSE(DispObjShown(st.colourFill));
  EXPECT_FALSE(DispObjShown(st.tone));
  EXPECT_EQ(st.colourFill.flags & kDispColorBits, 0xFFFFFFu);

  ASSERT_NE(ScreenMutex(), nullptr);
  EXPECT_EQ(SlotStageGet().surface, &st.surface);
  EXPECT_EQ(SlotStageGet().rootList, st.anchors);
  EXPECT_EQ(MessageStageGet().screenMutex, ScreenMutex());
  EXPECT_EQ(ScreenFreezeStageGet().wipe, &st.wipe);
  EXPECT_NE(ScreenFontGet(), nullptr);
  EXPECT_EQ(Engine().mainWindow.load(), window);
  // The title came through the keyed text.
  EXPECT_EQ(window->TitleGet(), AppTitle());
}

TEST_F(MainWindowTest, PaintShowsTheComposedSurface) {
  ScreenStage& st = ScreenStageGet();
  DispFillColorSet(0, &st.fill, 0x336699, &st.surface, st.anchors);
  SurfaceUpdate(0, &st.surface, nullptr, st.anchors);
  window->Post(Msg::Paint);
  plat::ShadowBuffer* b = plat::PresentBuffer(window);
  ASSERT_NE(b, nullptr);
  std::vector<uint8_t> shown(W * H * 3);
  ASSERT_TRUE(Pump([&] {
    b->Read({0, 0, W, H}, shown.data(), W * 3);
    return shown[0] == 0x99;
  }));
  for (int y = 0; y < H; ++y)
    ASSERT_EQ(std::memcmp(&shown[y * W * 3], st.surface.pixels + y * st.surface.stride, W * 3), 0) << y;
}

TEST_F(MainWindowTest, CloseAsksAndNoKeepsTheWindow) {
  plat::BoxScriptPush(plat::BoxAnswer::No);
  window->Post(Msg::Close);
  std::vector<plat::BoxRecord> log;
  ASSERT_TRUE(Pump([&] {
    if (log.empty()) log = plat::BoxLogTake();
    return !log.empty();
  }));
  EXPECT_EQ(log[0].textSjis, plat::Sjis("終了しますか？"));
  EXPECT_EQ(log[0].titleSjis, plat::Sjis("終了の確認"));
  Pump([] { return false; }, 20);  // the answer handled
  EXPECT_FALSE(window->Destroyed());
  EXPECT_FALSE(Engine().quit.load());

  // With an exit code set the window closes without asking.
  Engine().exitCode = 0;
  window->Post(Msg::Close);
  ASSERT_TRUE(Pump([&] { return window->Destroyed(); }));
  EXPECT_TRUE(plat::BoxLogTake().empty());
  EXPECT_TRUE(Engine().quit.load());
}

TEST_F(MainWindowTest, SkipCommandsAnswerTheirOldValue) {
  auto cmd = [&](uintptr_t id) { return window->Send(Msg::Command, id, 0); };
  EXPECT_EQ(cmd(1302), 0);  // not allowed: does not start
  EXPECT_FALSE(Input().skipRunning.load());
  EXPECT_EQ(cmd(1300), 0);
  EXPECT_EQ(cmd(1302), 0);
  EXPECT_TRUE(Input().skipRunning.load());
  EXPECT_EQ(cmd(1300), 1);  // allowing again stops the running skip first
  EXPECT_FALSE(Input().skipRunning.load());
  cmd(1302);
  EXPECT_EQ(cmd(1301), 1);
  EXPECT_FALSE(Input().skipRunning.load());
  EXPECT_FALSE(Input().skipAllowed.load());
  EXPECT_EQ(cmd(1303), 0);
  cmd(1281);
  EXPECT_TRUE(Engine().runAbort.load());
}

TEST_F(MainWindowTest, ChannelNoticesNamingNoLiveChannelChangeNothing) {
  int notAChannel = 0;
  EXPECT_EQ(window->Send(plat::EngineMsg(kMsgChannelEnd), 0, reinterpret_cast<intptr_t>(&notAChannel)), 0);
  EXPECT_EQ(window->Send(plat::EngineMsg(kMsgChannelError), 9, reinterpret_cast<intptr_t>(&notAChannel)), 0);
  EXPECT_TRUE(plat::BoxLogTake().empty());
}

TEST(TitleKeyText, DecodesWithinTheStoredLength) {
  const std::string stored = TitleKeyEncode(0x5A, "Title");
  EXPECT_EQ(TitleKeyDecode(0x5A, {stored.data(), stored.size()}), "Title");
  // Without its end mark the decode stops at the text's end instead of reading on.
  std::string cut = stored.substr(0, stored.size() - 3);
  cut += std::string(16, '\xEE');  // bytes past the given length
  EXPECT_EQ(TitleKeyDecode(0x5A, {cut.data(), stored.size() - 3}), "Tit");
  // A text with no first string's terminator decodes to nothing.
  const std::string noNul = "abc";
  EXPECT_EQ(TitleKeyDecode(0x5A, {noNul.data(), noNul.size()}), "");
}

}  // namespace
}  // namespace zek
