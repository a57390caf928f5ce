// Dialog service on the headless back end: templates become the control model, players' actions reach the
// procedure as its notices, scripts drive a run and a dialog left open is cancelled.
#include "platform/dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text.h"

namespace {

// The arguments of one call to the dialog procedure, kept so that a test can check them after the
// run.
struct Notice {
  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
};
// Filled in call order. The tests pick entries by index, so an added or missing notice shifts
// every check after it.
std::vector<Notice> g_log;
// When false, the procedure ignores the cancel command, which shows whether a run ends without its
// help.
bool g_cancelEnds = true;

// Records the call before acting on it, so anything the reaction sets off is logged after its
// cause.
intptr_t RecordingProc(plat::Window* w, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  g_log.push_back({msg, wParam, lParam});
  plat::Dialog* d = plat::DialogOf(w);
  if (msg == plat::kDlgInit) {
    d->ComboAdd(30, "a", 7);
    d->ComboAdd(30, "b", 8);
    d->LimitSet(40, 5);
  }
  // The low 16 bits of wParam hold the control's id and the high bits a notice code, so the id is
  // masked out before comparing.
  if (msg == plat::kDlgCommand && (wParam & 0xFFFF) == plat::kDlgOk) d->End(1);
  if (msg == plat::kDlgCommand && (wParam & 0xFFFF) == plat::kDlgCancel && g_cancelEnds) d->End(0);
  if (msg == plat::kDlgDrawItem) {
    // For a draw notice lParam carries the canvas's address; the pixel set here is what Paint(50)
    // must show to the script.
    auto* cv = reinterpret_cast<plat::DialogCanvas*>(lParam);
    cv->pixels[0] = 0x12;
  }
  return 1;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(plat::BackendInit(true), plat::Backend::Headless);
    g_log.clear();
    g_cancelEnds = true;
    plat::DialogScriptsClear();
    plat::DialogTemplate t;
    t.id = 9001;
    t.titleSjis = "T";
    // The two numbers after a control's size are its range, such as 0 to 15 for the trackbar.
    t.controls = {{10, plat::CtlKind::Check, "c", 0, 0, 10, 10},
                  {20, plat::CtlKind::Trackbar, "", 0, 0, 10, 10, 0, 15},
                  {30, plat::CtlKind::Combo, "", 0, 0, 10, 10},
                  {40, plat::CtlKind::Edit, "", 0, 0, 10, 10},
                  {50, plat::CtlKind::Sample, "", 0, 0, 4, 3},
                  {60, plat::CtlKind::ScrollBar, "", 0, 0, 10, 10, 0, 9},
                  {1, plat::CtlKind::DefButton, "OK", 0, 0, 10, 10}};
    plat::DialogTemplateAdd(t);
  }
  // A script still queued would otherwise drive the first run of the next test.
  void TearDown() override { plat::DialogScriptsClear(); }
};

TEST_F(DialogTest, ActionsReachTheProcedureAsItsNotices) {
  // Only queued here; the body runs inside DialogRun below, while the dialog is open.
  plat::DialogScriptPush([](plat::Dialog& d) {
    EXPECT_EQ(plat::DialogCurrent(), &d);
    d.Click(10);
    EXPECT_TRUE(d.CheckGet(10));
    d.Scroll(20, plat::kScrollThumbTrack, 40);  // clamped to the range
    EXPECT_EQ(d.PosGet(20), 15);
    d.Scroll(20, plat::kScrollLineUp);
    EXPECT_EQ(d.PosGet(20), 14);
    d.Choose(30, 1);
    EXPECT_EQ(d.TextGet(30), "b");
    EXPECT_EQ(d.ComboItemData(30, d.ComboSelGet(30)), 8);
    d.Type(40, plat::Sjis("あいう"));  // 6 bytes into a 5-byte field: cut before the last character
    // The limit of 5 would split the third two-byte character, so 4 bytes remain.
    EXPECT_EQ(d.TextGet(40), plat::Sjis("あい"));
    d.Scroll(60, plat::kScrollPageDown);  // a scroll bar is moved by its owner only
    EXPECT_EQ(d.PosGet(60), 0);
    EXPECT_EQ(d.Paint(50).pixels[0], 0x12);
    d.Click(1);
  });
  EXPECT_EQ(plat::DialogRun(9001, nullptr, 77, RecordingProc), 1);
  EXPECT_EQ(plat::DialogCurrent(), nullptr);
  // Guards the indexing below, which reads up to entry 8.
  ASSERT_GE(g_log.size(), 9u);
  EXPECT_EQ(g_log[0].msg, plat::kDlgInit);
  EXPECT_EQ(g_log[0].lParam, 77);
  EXPECT_EQ(g_log[1].msg, plat::kDlgCommand);
  EXPECT_EQ(g_log[1].wParam, 10u);
  EXPECT_EQ(g_log[2].msg, plat::kDlgHScroll);
  // The notice carries the clamped position 15, not the 40 that was asked for.
  EXPECT_EQ(g_log[2].wParam, plat::kScrollThumbTrack | (15u << 16));
  EXPECT_EQ(g_log[2].lParam, 20);
  EXPECT_EQ(g_log[4].wParam, 30u | (plat::kDlgSelChange << 16));
  EXPECT_EQ(g_log[5].wParam, 40u | (plat::kDlgEditChange << 16));
  EXPECT_EQ(g_log[6].wParam, 40u | (plat::kDlgKillFocus << 16));
  EXPECT_EQ(g_log[7].msg, plat::kDlgVScroll);
  EXPECT_EQ(g_log[8].msg, plat::kDlgDrawItem);
}

TEST_F(DialogTest, ADialogLeftOpenIsCancelledAndEndsEvenWhenCancelDoesNothing) {
  EXPECT_EQ(plat::DialogRun(9001, nullptr, 0, RecordingProc), 0);
  // Just the init and one cancel, as no script was queued.
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_EQ(g_log[1].wParam, static_cast<uintptr_t>(plat::kDlgCancel));
  g_cancelEnds = false;
  g_log.clear();
  EXPECT_EQ(plat::DialogRun(9001, nullptr, 0, RecordingProc), 0);
  // The ignored cancel is not sent a second time; the run ends with 0 anyway.
  EXPECT_EQ(g_log.size(), 2u);
}

TEST_F(DialogTest, DisabledAndHiddenControlsTakeNoActionAndUnknownTemplatesFail) {
  plat::DialogScriptPush([](plat::Dialog& d) {
    d.Enable(10, false);
    d.Click(10);
    d.Show(1, false);
    d.Click(1);
    EXPECT_FALSE(d.CheckGet(10));
    EXPECT_FALSE(d.Ended());
  });
  // Had the click on the hidden OK button got through, the result would be 1; 0 comes from the
  // closing cancel.
  EXPECT_EQ(plat::DialogRun(9001, nullptr, 0, RecordingProc), 0);
  EXPECT_EQ(plat::DialogRun(4242, nullptr, 0, RecordingProc), -1);
  // A missing procedure gives -1 like an unknown template, distinct from the 0 of a cancelled
  // dialog.
  EXPECT_EQ(plat::DialogRun(9001, nullptr, 0, nullptr), -1);
}

}  // namespace
