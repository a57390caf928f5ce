// The game's dialogs through the dialog service: key assignment stored per entry, the font dialog with
// the font mutex free while it is open, the face list, the sample, and the name entry with command 78.
#include "game/game_dialogs.h"

#include <gtest/gtest.h>

#include <thread>

#include "game/debug_overlay.h"
#include "game/game_settings.h"
#include "game/game_state.h"
#include "platform/dialog.h"
#include "platform/glyphs.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "shell/main_window.h"
#include "shell/text_markup.h"
#include "support/captures.h"
#include "support/lock_holder.h"

namespace kest {
namespace {

// Drives the game's dialogs without a screen: each test queues a script that acts as the user,
// then calls the dialog or its command, which runs the script while the dialog is open. Scripts
// and message box answers must be queued before the call that uses them. Results are read
// afterwards from the shared game options, the game state, the player name, the text variables and
// the log of boxes. The fixture resets these options and names for each test and clears leftover
// scripts, so one test's answers do not reach the next.
bool FreeElsewhere(plat::Mutex& m) {
  return zek::locktest::MutexFreeElsewhere(m);
}

class GameDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    testsup::HeadlessDialogsFresh();
    GameDialogTemplatesAdd();
    GameOptionsGet() = GameOptions{};
    // The key assignments are filled separately after the options have been reset, so each key
    // test starts from the default table.
    GameOptionsGet().keys = KeyAssignDefaults();
    G().fontMutex = std::make_unique<plat::Mutex>();
    G().facePending = false;
    G().pendingFace.clear();
    PlayerNameSet("");
  }
  void TearDown() override {
    plat::DialogScriptsClear();
    plat::BoxScriptClear();
    G().fontMutex.reset();
    if (window) window->Destroy();
  }
  // A main window that runs dialogs for other threads, as the engine's procedure does.
  plat::Window* Window() {
    // The name command needs this window; the other dialogs here run with a null owner. Just the
    // dialog-run message goes to the engine's procedure, and everything else gets default
    // handling.
    window =
        plat::Window::Create({}, [](plat::Window& w, plat::Msg m, uintptr_t wp, intptr_t lp) -> intptr_t {
          if (m == plat::EngineMsg(zek::kMsgDialogRun)) return zek::MainWndProc(w, m, wp, lp);
          return plat::DefaultProc(w, m, wp, lp);
        });
    return window;
  }
  // Stays null until Window() is called; TearDown destroys it.
  plat::Window* window = nullptr;
};

TEST_F(GameDialogTest, KeyDialogStoresChosenActionsAndKeepsUnlistedOnes) {
  GameOptionsGet().keys[5].action = 0;  // the system menu: not in the list
  plat::DialogScriptPush([](plat::Dialog& d) {
    EXPECT_TRUE(d.Centred());
    EXPECT_EQ(d.ComboCount(1040 + 19), 11);
    EXPECT_EQ(d.TextGet(1040 + 19), plat::Sjis("メッセージ消去"));  // Esc: 1 erase
    // Action 0 has no list entry, so the box shows no selection. OK must then leave the stored 0
    // alone instead of writing an action for "nothing selected".
    EXPECT_EQ(d.ComboSelGet(1040 + 5), -1);
    EXPECT_EQ(d.ComboSelGet(1040 + 15), 0);  // "（なし）"
    // Each box's id is 1040 plus the key's index, and list positions are not action numbers:
    // position 8 stores action 6 and position 10 stores action 13.
    d.Choose(1040 + 19, 8);                  // セーブ
    d.Choose(1040 + 15, 10);                 // タイトル画面へ
    d.Click(plat::kDlgOk);
  });
  EXPECT_EQ(KeyDialogRun(nullptr), 1);
  EXPECT_EQ(GameOptionsGet().keys[19].action, 6);
  EXPECT_EQ(GameOptionsGet().keys[15].action, 13);
  EXPECT_EQ(GameOptionsGet().keys[5].action, 0);

  plat::DialogScriptPush([](plat::Dialog& d) {
    d.Choose(1040 + 19, 0);
    d.Click(plat::kDlgCancel);
  });
  // Cancel returns 0 and drops the new choice, so key 19 keeps the 6 stored by the first run.
  EXPECT_EQ(KeyDialogRun(nullptr), 0);
  EXPECT_EQ(GameOptionsGet().keys[19].action, 6);
}

TEST_F(GameDialogTest, FontDialogRunsWithoutTheFontMutexAndStoresAChangedFace) {
  GameOptionsGet().face = plat::Sjis("ＭＳ ゴシック");
  G().facePending = true;  // cleared when the dialog opens
  G().pendingFace = "OLD";
  plat::DialogScriptPush([](plat::Dialog& d) {
    // The check runs from inside the open dialog; a run that kept the mutex for its whole length
    // would fail here.
    EXPECT_TRUE(FreeElsewhere(*G().fontMutex));
    EXPECT_FALSE(G().facePending);
    EXPECT_GT(d.ComboCount(1011), 0);
    EXPECT_EQ(d.TextGet(1011), plat::Sjis("ＭＳ ゴシック"));
    d.Click(plat::kDlgOk);
  });
  EXPECT_EQ(FontDialogRun(nullptr), 1);
  EXPECT_FALSE(G().facePending);  // the same face: nothing pending

  plat::DialogScriptPush([](plat::Dialog& d) {
    const int other = d.ComboFind(1011, plat::Sjis("ＭＳ 明朝"));
    ASSERT_GE(other, 0);
    d.Choose(1011, other);
    // Switching to all fonts changes the list, and the face chosen just before has to remain
    // selected.
    d.Click(1012);  // all fonts
    EXPECT_EQ(d.TextGet(1011), plat::Sjis("ＭＳ 明朝"));
    d.Click(plat::kDlgOk);
  });
  EXPECT_EQ(FontDialogRun(nullptr), 1);
  EXPECT_TRUE(G().facePending);
  // The new face is left as pending in the game state, together with its flag, for later use.
  EXPECT_EQ(G().pendingFace, plat::Sjis("ＭＳ 明朝"));
  EXPECT_EQ(GameOptionsGet().allFonts, 1);
  EXPECT_TRUE(FreeElsewhere(*G().fontMutex));
}

TEST_F(GameDialogTest, FaceListJapaneseFirstEachOnceAndSampleDrawn) {
  for (bool all : {false, true}) {
    const std::vector<std::string> faces = FontFaceList(all);
    ASSERT_FALSE(faces.empty());
    std::vector<plat::GlyphFaceInfo> info = plat::GlyphFaceList(all);
    bool seenOther = false;
    for (size_t i = 0; i < faces.size(); ++i) {
      for (size_t k = 0; k < i; ++k) EXPECT_NE(faces[i], faces[k]);
      // One name can occur several times in the platform's list, so a face counts as Japanese if
      // any entry of that name does.
      bool japanese = false;
      for (const auto& f : info)
        if (f.face == faces[i]) japanese = japanese || f.japanese;
      if (!japanese) seenOther = true;
      EXPECT_FALSE(japanese && seenOther) << "a Japanese face after another";
    }
  }
  plat::DialogScriptPush([](plat::Dialog& d) {
    const plat::DialogCanvas& cv = d.Paint(1010);
    ASSERT_EQ(cv.width, 400);
    int ink = 0;
    // Counts fully set pixels; the threshold of 100 asks for visible text without fixing the exact
    // glyph shapes.
    for (size_t i = 0; i < cv.pixels.size(); ++i) ink += cv.pixels[i] == 0xFF;
    EXPECT_GT(ink, 100);
  });
  FontDialogRun(nullptr);
}

TEST_F(GameDialogTest, NameEntryConfirmsStoresEscapedAndFeedsTextVariable15) {
  plat::Window* w = Window();
  ASSERT_NE(w, nullptr);
  plat::DialogScriptPush([](plat::Dialog& d) {
    EXPECT_EQ(d.FocusGet(), 1122);
    EXPECT_EQ(d.TextGet(1122), plat::Sjis("アレン"));
    d.Type(1122, "");
    d.Click(plat::kDlgOk);  // empty: nothing
    EXPECT_FALSE(d.Ended());
    d.Type(1122, "ABCDEFGHIJKLMNOPQRSTU");  // at most 18 bytes
    EXPECT_EQ(d.TextGet(1122), "ABCDEFGHIJKLMNOPQR");
    d.Type(1122, "K[ai]");
    // Queued before the click, because OK asks its question during the click itself.
    plat::BoxScriptPush(plat::BoxAnswer::No);
    d.Click(plat::kDlgOk);
    EXPECT_FALSE(d.Ended());
    d.Click(plat::kDlgCancel);  // nothing
    EXPECT_FALSE(d.Ended());
    // This button puts the default name back in place of what was typed.
    d.Click(1123);
    EXPECT_EQ(d.TextGet(1122), plat::Sjis("アレン"));
    d.Type(1122, "K[ai]");
    plat::BoxScriptPush(plat::BoxAnswer::Yes);
    d.Click(plat::kDlgOk);
  });
  // The operand points into this string, so it must live until the command returns.
  std::string def = plat::Sjis("アレン");
  zek::ScnOperand op;
  op.code = zek::kScnOperandEngineString;
  op.ptr = def.data();
  int32_t result = 99;
  EXPECT_EQ(CmdPlayerNameInput(w, 78, 1, &op, &result), 1);
  // The command does not write its result, so the starting 99 remains.
  EXPECT_EQ(result, 99);
  // An opening bracket is doubled so that text output shows it instead of reading it as markup;
  // the closing one stays single.
  EXPECT_EQ(PlayerNameGet(), "K[[ai]");
  EXPECT_STREQ(zek::TextStrVarGet(15), "K[[ai]");
  const auto boxes = plat::BoxLogTake();
  // One box for the answer No and one for Yes: the empty name was turned down without a question.
  // The question shows the name as typed, before doubling.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].textSjis, plat::Sjis("\n名前を【K[ai]】に決定します。\n\nよろしいですか？\n"));
}

TEST_F(GameDialogTest, NameCommandWithANumberWarnsAndStartsEmpty) {
  plat::Window* w = Window();
  PlayerNameSet("X");
  zek::TextStrVarSet(15, "keep");
  // The script neither types nor confirms. The default becomes the stored name all the same, which
  // is why "X" is gone afterwards.
  plat::DialogScriptPush([](plat::Dialog& d) { EXPECT_EQ(d.TextGet(1122), ""); });
  zek::ScnOperand op;
  op.code = 0x00;
  op.value = 5;
  EXPECT_EQ(CmdPlayerNameInput(w, 78, 1, &op, nullptr), 1);
  EXPECT_EQ(PlayerNameGet(), "");
  EXPECT_STREQ(zek::TextStrVarGet(15), "keep");  // not decided: the variable is left alone
  const auto boxes = plat::BoxLogTake();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].textSjis.find(plat::Sjis("与えられた数値が範囲外です。")), std::string::npos);
}

TEST(DebugOverlayTest, LinesCarryTheTenValues) {
  for (int i = 0; i < 10; ++i) DebugValueTable()[static_cast<size_t>(i)] = i * 11;
  const std::vector<std::string> lines = DebugOverlayLines();
  ASSERT_GE(lines.size(), 2u);
  // Just the last two lines are compared, because other lines may come before them. The trailing
  // spaces belong to the text.
  EXPECT_EQ(lines[lines.size() - 2], "Debug = 0 ,11 ,22 ,33 ,44   ");
  EXPECT_EQ(lines.back(), "Debug = 55 ,66 ,77 ,88 ,99   ");
  // The table is shared by the whole program, so it is set back to 0 for other tests.
  for (auto& v : DebugValueTable()) v = 0;
}

}  // namespace
}  // namespace kest
