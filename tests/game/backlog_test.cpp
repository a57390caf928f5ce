// The backlog: pages stored from the main window's page clears, the ring of 50, the viewer's list with
// the current page kept apart, voices recorded per page and replayed, the highlight, commands 68 and 71.
#include "game/backlog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "message_layer_fixture.h"
#include "platform/transcript.h"

namespace kest::test {
namespace {

std::vector<std::string> g_played;
std::vector<uint32_t> g_stopped;
uint32_t Play(plat::Window*, const char* name) {
  g_played.emplace_back(name);
  return 100 + static_cast<uint32_t>(g_played.size());
}
void Stop(uint32_t h) {
  g_stopped.push_back(h);
}

class BacklogTest : public MessageLayerTest {
 protected:
  void SetUp() override {
    MessageLayerTest::SetUp();
    if (IsSkipped()) return;
    Build(0);
    Backlog().recording = true;
    g_played.clear();
    g_stopped.clear();
    BacklogVoiceOpsSet({Play, Stop});
  }
  // Stores page `i`: one cell with code 1000 + i.
  void StorePage(int i) {
    CellsPut(MessageMainWindowGet(), Line(static_cast<uint16_t>(1000 + i), 1));
    PageClear();
  }
  static std::vector<int> ListedCodes(const BacklogPage* current = nullptr) {
    std::vector<int> codes;
    for (const BacklogPage* p : BacklogViewList(current))
      codes.push_back(p->cells.empty() ? -1 : p->cells[0].code - 1000);
    return codes;
  }
  static std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
  }
};

TEST_F(BacklogTest, SixtyPagesKeepTheLastFiftyInOrder) {
  for (int i = 0; i < 60; ++i) StorePage(i);
  EXPECT_EQ(ListedCodes(), Range(10, 60));
  EXPECT_EQ(Backlog().next, 10);
}

TEST_F(BacklogTest, OpeningAndClosingTheViewerLosesNoPage) {
  for (int i = 0; i < 60; ++i) StorePage(i);
  // The page on screen now is listed after the ring's 50, and the oldest page stays.
  CellsPut(MessageMainWindowGet(), Line(1060, 2));
  plat::TranscriptCaptureSet(true);
  BacklogView(nullptr, MessageMainWindowGet(), 6);
  const std::vector<std::string> lines = plat::TranscriptTake();
  plat::TranscriptCaptureSet(false);
  EXPECT_EQ(lines, std::vector<std::string>{"backlog 51"});
  EXPECT_EQ(ListedCodes(), Range(10, 60));
  EXPECT_EQ(Backlog().next, 10);
  // The page on screen is stored once, when it is cleared.
  PageClear();
  EXPECT_EQ(ListedCodes(), Range(11, 61));
}

TEST_F(BacklogTest, NothingIsStoredWhileRecordingIsOffOrForAnEmptyPage) {
  Backlog().recording = false;
  StorePage(0);
  EXPECT_TRUE(ListedCodes().empty());
  Backlog().recording = true;
  CellsPut(MessageMainWindowGet(), {});
  PageClear();  // no characters: the engine raises nothing, and nothing is stored
  EXPECT_TRUE(ListedCodes().empty());
  // Another window's page is not the main window's.
  const uint32_t other = zek::MessageWindowCreate(nullptr, 0, 0, 5, 0xFFFFFF, 0, 0, 0, 200, 40,
                                                  G().messageFont, zek::kMsgNoBackdrop);
  ASSERT_NE(other, 0u);
  CellsPut(other, Line(1000, 3));
  zek::MessagePageClear(nullptr, other, nullptr);
  EXPECT_TRUE(ListedCodes().empty());
}

TEST_F(BacklogTest, EachPageReplaysItsOwnVoice) {
  const uint32_t main = MessageMainWindowGet();
  // Page 0 with voice A, page 1 without a voice, page 2 with voice B, and the voice of page 3 still
  // playing when the viewer opens.
  ASSERT_EQ(Voice(32, "VOICE_A"), 1);
  CellsPut(main, Line(1000, 3));
  Voice(33, "voice_a");  // names compare without case
  PageClear();
  StorePage(1);
  Voice(32, "VOICE_B");
  CellsPut(main, Line(1002, 2));
  Voice(33, "VOICE_B");
  PageClear();
  Voice(32, "VOICE_C");
  CellsPut(main, Line(1003, 4));

  BacklogPage scratch;
  const std::vector<BacklogCell> cur = Line(1003, 4);
  VoiceEntry v;
  ASSERT_EQ(VoiceEntryAdd(nullptr, &v, 0, 0, 10, 72, 28, "VOICE_C"), 1);
  ASSERT_EQ(BacklogPageStore(&scratch, 1, &v, cur.data(), 4, nullptr, 0), 1);
  BacklogViewer viewer;
  viewer.list = BacklogViewList(&scratch);
  ASSERT_EQ(viewer.list.size(), 4u);
  const char* expected[] = {"VOICE_A", nullptr, "VOICE_B", "VOICE_C"};
  plat::TranscriptCaptureSet(true);
  for (int i = 0; i < 4; ++i) {
    viewer.current = i;
    g_played.clear();
    plat::TranscriptTake();
    const uint32_t h = viewer.Replay(nullptr, 0);
    const std::vector<std::string> lines = plat::TranscriptTake();
    if (expected[i]) {
      EXPECT_NE(h, 0u);
      EXPECT_EQ(g_played, std::vector<std::string>{expected[i]}) << "page " << i;
      EXPECT_EQ(lines, std::vector<std::string>{std::string("voice ") + expected[i]}) << "page " << i;
    } else {
      EXPECT_EQ(h, 0u);
      EXPECT_TRUE(g_played.empty());
      EXPECT_TRUE(lines.empty());
    }
  }
  plat::TranscriptCaptureSet(false);
  // Each replay stopped the one before.
  EXPECT_EQ(g_stopped.back(), 100u + 1);
}

TEST_F(BacklogTest, AVoiceThatGoesOnOverAPageClearBelongsToBothPages) {
  const uint32_t main = MessageMainWindowGet();
  Voice(32, "LONG");
  CellsPut(main, Line(1000, 2));
  PageClear();
  CellsPut(main, Line(1001, 1, 40));
  Voice(33, "LONG");
  PageClear();
  const std::vector<const BacklogPage*> list = BacklogViewList(nullptr);
  ASSERT_EQ(list.size(), 2u);
  for (const BacklogPage* p : list) {
    ASSERT_EQ(p->voiceCount, 1);
    EXPECT_STREQ(p->voices[0].name, "LONG");
  }
  EXPECT_EQ(list[1]->voices[0].top, 40);  // the second page's entry covers its own characters
}

TEST_F(BacklogTest, VoiceEntriesRefuseAThirdVoiceAndANameThatDoesNotFit) {
  VoiceEntry v[2];
  EXPECT_EQ(VoiceEntryAdd(nullptr, v, -1, 0, 0, 1, 1, "A"), -1);
  EXPECT_EQ(VoiceEntryAdd(nullptr, v, 0, 5, 0, 1, 1, "A"), 1);
  EXPECT_EQ(v[0].left, 0);
  EXPECT_EQ(VoiceEntryAdd(nullptr, v, 1, 0, 0, 1, 1, "B"), 2);
  EXPECT_EQ(VoiceEntryAdd(nullptr, v, 2, 0, 0, 1, 1, "C"), -1);
  const std::string fits(63, 'x'), cut(64, 'x');
  EXPECT_EQ(VoiceEntryAdd(nullptr, v, 0, 0, 0, 1, 1, fits.c_str()), 1);
  EXPECT_EQ(VoiceEntryAdd(nullptr, v, 0, 0, 0, 1, 1, cut.c_str()), -1);
  // Through the events: a voice name longer than an entry is not recorded at all.
  Voice(32, cut.c_str());
  CellsPut(MessageMainWindowGet(), Line(1000, 2));
  Voice(33, cut.c_str());
  PageClear();
  ASSERT_EQ(BacklogViewList(nullptr).size(), 1u);
  EXPECT_EQ(BacklogViewList(nullptr)[0]->voiceCount, 0);
}

TEST_F(BacklogTest, AVoiceEndWithAnotherNameIsAProgramErrorAndRecordsNothing) {
  Voice(32, "ONE");
  CellsPut(MessageMainWindowGet(), Line(1000, 2));
  Voice(33, "TWO");
  const std::vector<plat::BoxRecord> boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].textSjis.find(zek::ErrorText(0x1009)), std::string::npos);
  PageClear();
  EXPECT_EQ(BacklogViewList(nullptr)[0]->voiceCount, 0);
}

TEST_F(BacklogTest, CellsUnderAVoiceAreTinted) {
  struct Case {
    uint32_t attr;
    int16_t x, y;
    uint32_t expected;
  } cases[] = {
      {0x01000000u | 0x00204080u, 0, 0,
       0x01000000u | (0x20 / 2) << 16 | ((0x40 + 127) / 2) << 8 | (0x80 + 255) / 2},
      {0x00FFFFFFu, 10, 5, 0x01000000u | 0x7FBFFFu},  // the default colour
      {0x00FFFFFFu, 20, 5, 0x00FFFFFFu},              // right is exclusive
      {0x00FFFFFFu, 0, 20, 0x00FFFFFFu},              // below the rectangle
  };
  VoiceEntry v;
  v.top = 0, v.right = 20, v.bottom = 20;
  for (const Case& c : cases) {
    BacklogCell cell;
    cell.attr = c.attr, cell.x = c.x, cell.y = c.y;
    BacklogCellHighlight(&cell, 1, &v, 1);
    EXPECT_EQ(cell.attr, c.expected) << c.x << "," << c.y;
  }
}

TEST_F(BacklogTest, ViewerMovesStopAtBothEnds) {
  for (int i = 0; i < 5; ++i) StorePage(i);
  BacklogViewer viewer;
  viewer.list = BacklogViewList(nullptr);
  viewer.current = 4;
  EXPECT_TRUE(viewer.Move(-3));
  EXPECT_EQ(viewer.current, 1);
  EXPECT_TRUE(viewer.Move(-10));  // wheel notches past the first page
  EXPECT_EQ(viewer.current, 0);
  EXPECT_FALSE(viewer.Move(-1));
  EXPECT_TRUE(viewer.Move(99));
  EXPECT_EQ(viewer.current, 4);
}

TEST_F(BacklogTest, CommandsClearAndSwitchRecording) {
  for (int i = 0; i < 3; ++i) StorePage(i);
  zek::ScnOperand on;
  on.code = 0x07, on.value = 0;
  int32_t result = 9;
  EXPECT_EQ(CmdBacklogRecordSet(nullptr, 71, 1, &on, &result), 1);
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(Backlog().recording);
  result = 9;
  EXPECT_EQ(CmdBacklogClear(nullptr, 68, 0, nullptr, &result), 1);
  EXPECT_EQ(result, 9);
  EXPECT_TRUE(BacklogViewList(nullptr).empty());
  EXPECT_EQ(Backlog().next, 0);
}

}  // namespace
}  // namespace kest::test
