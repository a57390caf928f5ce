// The configuration dialogs driven through the dialog service: the volume dialog's live levels on the
// mixer and Cancel putting them back, the hidden movie row, the auto-time labels and what reaches
// MessageAutoTimeGet, the version texts.
#include "shell/config_dialogs.h"

#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "platform/dialog.h"
#include "shell/debug_dialog.h"
#include "shell/main_window.h"
#include "shell/message_output.h"
#include "shell/settings_file.h"
#include "sound/bgm.h"
#include "support/captures.h"
#include "support/lock_holder.h"
#include "support/sound_slot_fixture.h"

namespace zek {
namespace {

using sndtest::SoundSlotTest;

// Fixture for dialogs that also touch the mixer. Settings and queued scripts are global and
// outlive a test, so both are reset around each one, inside the lifetime of the base sound set-up.
class ConfigDialogTest : public SoundSlotTest {
 protected:
  void SetUp() override {
    SoundSlotTest::SetUp();
    plat::BackendInit(true);
    SettingsStateReset();
    plat::DialogScriptsClear();
  }
  void TearDown() override {
    // Scripts may capture a test's locals by reference, so one left in the queue must not reach a
    // later test's dialog.
    plat::DialogScriptsClear();
    SettingsStateReset();
    SoundSlotTest::TearDown();
  }
};

// Peak level of a buffer. The result is an int because the magnitude of -32768 is 32768, one more
// than int16_t holds. An empty buffer gives 0, the same as silence.
int MaxAbs(const std::vector<int16_t>& pcm) {
  int m = 0;
  for (int16_t s : pcm) m = std::max(m, std::abs(static_cast<int>(s)));
  return m;
}

TEST_F(ConfigDialogTest, BgmTrackbarSilencesAtOnceAndCancelRestores) {
  Loose(1, "BGM0001.WAV", sndtest::Wav(1764 * 40));
  const uint32_t bgm = BGMPlay(nullptr, 15, "BGM0001", 1);
  ASSERT_NE(bgm, 0u);
  SoundSlot* slot = SoundSlotFind(bgm);
  ASSERT_NE(slot, nullptr);
  ASSERT_GT(MaxAbs(Play(2)), 0);
  // The script has to be queued before the dialog is run, because VolumeDlgRun plays it while the
  // dialog is open. Its reference captures stay valid since the run returns before the test ends.
  plat::DialogScriptPush([&](plat::Dialog& d) {
    EXPECT_EQ(d.PosGet(221), 15);
    d.Scroll(221, plat::kScrollThumbTrack, 0);
    EXPECT_EQ(WaveVolumeGet(&slot->channel), 0);
    // The setting changes during the drag, not at OK, so Cancel has to put the old level back.
    EXPECT_EQ(SettingsGet().volumes[1], 0);
    // The next buffer mixed is silent.
    EXPECT_EQ(MaxAbs(Play(1)), 0);
    d.Click(plat::kDlgCancel);
  });
  EXPECT_EQ(VolumeDlgRun(nullptr), 0);
  EXPECT_EQ(SettingsGet().volumes[1], 15);
  // Level 15 is the top of the trackbar and maps to the channel's full 255.
  EXPECT_EQ(WaveVolumeGet(&slot->channel), 255);
  EXPECT_GT(MaxAbs(Play(1)), 0);
}

TEST_F(ConfigDialogTest, OkKeepsTheLevelsAndTheMovieRowOnlyWhenShown) {
  struct Case {
    bool movieShown;
    int32_t movieAfter;
  };
  // With the row hidden, volumes[4] keeps the reset level 15 although its trackbar was moved to 3;
  // with the row shown, the 3 is stored.
  for (const Case c : {Case{false, 15}, Case{true, 3}}) {
    SettingsStateReset();
    // The flag is written both ways so that neither case depends on what an earlier test left in
    // the engine.
    if (c.movieShown)
      Engine().flags.fetch_or(kEngineMovieVolume);
    else
      Engine().flags.fetch_and(~kEngineMovieVolume);
    plat::DialogScriptPush([&](plat::Dialog& d) {
      EXPECT_EQ(d.Find(224)->visible, c.movieShown);
      EXPECT_EQ(d.Find(231)->visible, c.movieShown);
      d.PosSet(224, 3);  // set behind the dialog's back: only read when the row is shown
      d.Scroll(223, plat::kScrollThumbTrack, 7);
      d.Click(plat::kDlgOk);
    });
    EXPECT_EQ(VolumeDlgRun(nullptr), 1);
    EXPECT_EQ(SettingsGet().volumes[3], 7);
    EXPECT_EQ(SettingsGet().volumes[4], c.movieAfter) << c.movieShown;
  }
}

TEST_F(ConfigDialogTest, MasterLevelSetsTheMixersOwnMaster) {
  // Levels scale as level * 255 / 15, so 1 gives 17 and 15 gives 255. 40 is first limited to 15.
  for (const auto& [level, index] : {std::pair{15, 255}, std::pair{1, 17}, std::pair{40, 255}}) {
    VolumeAllSet(level, 15, 15, 15, 15);
    EXPECT_EQ(SettingsGet().volumes[0], std::min(level, 15));
    EXPECT_EQ(WaveVolumeGet(nullptr), index) << level;
  }
}

// Times are stored in milliseconds and shown in seconds. The two sample labels add 10 and 40
// character times to the base: 1500 + 10 * 30 = 1800 shows as 1.80, and 1500 + 40 * 30 = 2700 as
// 2.70.
TEST_F(ConfigDialogTest, AutoTimeLabelsAndStoredTimes) {
  SettingsGet().autoBaseTime = 1500;
  SettingsGet().autoCharTime = 30;
  plat::DialogScriptPush([](plat::Dialog& d) {
    EXPECT_EQ(d.TextGet(430), "1.50");
    EXPECT_EQ(d.TextGet(431), "0.03");
    EXPECT_EQ(d.TextGet(432), "1.80");
    EXPECT_EQ(d.TextGet(433), "2.70");
    // One step of this trackbar is 100 ms, so position 20 means 2000 ms.
    d.Scroll(420, plat::kScrollThumbTrack, 20);
    d.Scroll(421, plat::kScrollLineDown);  // 3 -> 4
    EXPECT_EQ(d.TextGet(430), "2.00");
    EXPECT_EQ(SettingsGet().autoBaseTime, 1500);  // nothing stored before OK
    d.Click(plat::kDlgOk);
  });
  EXPECT_EQ(AutoTimeDlgRun(nullptr), 1);
  // The length passed in counts half: 10 * 40 / 2 = 200, plus the base 2000, gives 2200.
  EXPECT_EQ(MessageAutoTimeGet(10), 10 * 40 / 2 + 2000);

  plat::DialogScriptPush([](plat::Dialog& d) {
    d.Click(410);  // the defaults, then Cancel: the times stay as they were
    EXPECT_EQ(d.PosGet(420), 5);
    EXPECT_EQ(d.TextGet(433), "2.50");
    d.Click(plat::kDlgCancel);
  });
  EXPECT_EQ(AutoTimeDlgRun(nullptr), 0);
  // A length of 0 leaves just the base time, which is still the 2000 from the first dialog and not
  // the default 500.
  EXPECT_EQ(MessageAutoTimeGet(0), 2000);
}

TEST(ConfigDialogPlainTest, VersionTextsAndNoDeviceName) {
  plat::BackendInit(true);
  plat::DialogScriptsClear();
  VersionDlgTextSet("Trial 2");
  plat::DialogScriptPush([](plat::Dialog& d) {
    EXPECT_EQ(d.TextGet(310), "System 1.050");
    EXPECT_EQ(d.TextGet(312), "Trial 2");
    EXPECT_TRUE(d.Centred());
  });
  EXPECT_EQ(VersionDlgRun(nullptr), 1);  // Cancel ends it with 1 too
  VersionDlgTextSet("");
  plat::DialogScriptPush([](plat::Dialog& d) { EXPECT_EQ(d.TextGet(210), "--------"); });
  EXPECT_EQ(VolumeDlgRun(nullptr), 0);
}

// The debug dialog on a stand-in machine: a recursive lock and a live data block larger than the area.
struct FakeMachine {
  plat::Mutex lock;
  // The edited area is 2048 four-byte values, 8192 bytes, so 9000 leaves a tail that must stay
  // untouched.
  std::vector<uint8_t> block = std::vector<uint8_t>(9000, 0);
  bool refuse = false;
};
// The source callbacks capture nothing and reach the machine through this pointer, so it must
// point to a live machine whenever a dialog runs.
FakeMachine* g_machine = nullptr;

void FakeInstall(FakeMachine& m) {
  g_machine = &m;
  DebugDialogSource s;
  s.lock = [] { return g_machine->refuse ? plat::kWaitTimeout : g_machine->lock.Wait(0); };
  // Receives the result of the lock call, so a wait that timed out does not release a mutex it
  // never got.
  s.unlock = [](uint32_t r) {
    if (r == plat::kWaitDone) g_machine->lock.Release();
  };
  s.data = [] { return g_machine->block.data(); };
  s.size = [] { return static_cast<uint32_t>(g_machine->block.size()); };
  s.fileName = [] { return "START.EX2"; };
  s.sourceName = [] { return "start.txt"; };
  s.sourceLine = [] { return int32_t{12}; };
  DebugDialogSourceSet(s);
}

// Asks from another thread: the mutex is recursive, so the owning thread could take it again and
// would learn nothing.
bool LockedElsewhere(plat::Mutex& m) {
  return !locktest::MutexFreeElsewhere(m);
}

class DebugDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    testsup::HeadlessDialogsFresh();
    FakeInstall(machine);
  }
  void TearDown() override {
    plat::DialogScriptsClear();
    // The callbacks lead to the fixture's machine, which is about to be destroyed.
    DebugDialogSourceSet({});
  }
  FakeMachine machine;
};

TEST_F(DebugDialogTest, EditsGoToTheLiveBlockOnOkWhileTheMachineIsHeld) {
  machine.block[8192] = 0x5A;  // past the area: never touched
  plat::DialogScriptPush([&](plat::Dialog& d) {
    EXPECT_TRUE(LockedElsewhere(machine.lock));
    EXPECT_EQ(d.TextGet(801), "START.EX2");
    EXPECT_EQ(d.TextGet(900), "_l( 0x0000 )");
    d.Click(823);  // _u
    // The unsigned view turns a negative entry into 0.
    d.Type(960, "-5");
    EXPECT_EQ(d.TextGet(960), "0");
    d.Click(822);  // _l
    d.Type(961, "-7");
    EXPECT_EQ(d.TextGet(941), "!");
    EXPECT_EQ(machine.block[4], 0);  // only the working copy so far
    d.Scroll(850, plat::kScrollBottom);
    // Sixteen rows are visible, so at the bottom the last one shows index 0x07FF, bytes 8188 to
    // 8191.
    EXPECT_EQ(d.TextGet(915), "_l( 0x07FF )");
    d.Click(plat::kDlgOk);
  });
  EXPECT_EQ(DebugDialogRun(nullptr), 1);
  int32_t v;
  // Value 1 of the _l view occupies bytes 4 to 7; memcpy reads them without alignment or aliasing
  // trouble.
  std::memcpy(&v, &machine.block[4], 4);
  EXPECT_EQ(v, -7);
  EXPECT_EQ(machine.block[8192], 0x5A);
  EXPECT_FALSE(LockedElsewhere(machine.lock));
}

// 0x05 has flags 0 and 2 set. Clearing flag 2 leaves 1 in the edit field, while the label beside
// it still shows the live 5 and the mark shows that they differ.
TEST_F(DebugDialogTest, RadixesFlagsRefusedTextsCancelAndUndo) {
  machine.block[0] = 0x05;
  plat::DialogScriptPush([&](plat::Dialog& d) {
    d.Click(820);  // _f: flags 0-15 of bytes 0-1
    d.Click(830);  // binary
    EXPECT_EQ(d.TextGet(900), "_f( 0x0000 )");
    // The label pads binary to 32 digits; the edit field does not.
    EXPECT_EQ(d.TextGet(920), std::string(31, '0') + "1");
    EXPECT_EQ(d.TextGet(961), "0");
    d.Type(961, "12");  // refused
    d.Type(961, "1");
    EXPECT_EQ(d.TextGet(941), "!");
    d.Click(840);  // drop the edits, stay open
    EXPECT_EQ(d.TextGet(941), "");
    EXPECT_FALSE(d.Ended());
    d.Type(962, "0");
    d.Click(832);  // hexadecimal
    d.Click(822);
    EXPECT_EQ(d.TextGet(920), "0x00000005");  // bit 2 cleared in the copy only
    EXPECT_EQ(d.TextGet(960), "1");
    EXPECT_EQ(d.TextGet(940), "!");
    d.Click(plat::kDlgCancel);
  });
  EXPECT_EQ(DebugDialogRun(nullptr), 0);
  EXPECT_EQ(machine.block[0], 0x05);
  const auto boxes = plat::BoxLogTake();
  // Only the refused "12" raises a message box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].textSjis, plat::Sjis("入力値が異常です。"));
}

TEST_F(DebugDialogTest, NotRunWhenTheLockIsNotHad) {
  machine.refuse = true;
  // Cancel returns 0 as well, so this flag is what shows that the dialog never opened.
  bool opened = false;
  plat::DialogScriptPush([&](plat::Dialog&) { opened = true; });
  EXPECT_EQ(DebugDialogRun(nullptr), 0);
  EXPECT_FALSE(opened);
}

TEST(DebugNumberTest, ParsersAndBinaryText) {
  EXPECT_EQ(BinTextParse("101"), 5);
  // 32 ones fill the whole word and read as -1, a valid result, so failure has to be told apart
  // from it; a 33rd digit is refused.
  EXPECT_EQ(BinTextParse(std::string(32, '1')), -1);
  EXPECT_FALSE(BinTextParse(std::string(33, '1')));
  EXPECT_FALSE(BinTextParse(""));
  EXPECT_EQ(DecTextParse("+12"), 12);
  EXPECT_EQ(DecTextParse("-2147483648"), INT32_MIN);
  EXPECT_FALSE(DecTextParse("2147483648"));
  EXPECT_FALSE(DecTextParse("-"));
  EXPECT_EQ(HexTextParse("fF"), 255);
  EXPECT_EQ(HexTextParse("FFFFFFFF"), -1);
  // The prefix shown on the labels is not accepted as input.
  EXPECT_FALSE(HexTextParse("0x1"));
  // Zero still yields one digit, not an empty text.
  EXPECT_EQ(BinTextMake(0, false), "0");
  EXPECT_EQ(BinTextMake(6, false), "110");
}

}  // namespace
}  // namespace zek
