// Key tables, the wheel ring, the skip test's order, click waits with the event hook, and timed waits.
#include "base/input.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/engine_state.h"
#include "base/utility.h"
#include "lib/fake_window.h"
#include "platform/clock.h"
#include "platform/window.h"

namespace {

using namespace zek;

constexpr uint32_t kEnter = 0x0D, kSpace = 0x20, kCtrl = 0x11;

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineStateReset();
    InputReset();
    MessageEventHookSet(nullptr);
    WindowHideWaitHookSet(nullptr);
  }
  void TearDown() override {
    MessageEventHookSet(nullptr);
    WindowHideWaitHookSet(nullptr);
    InputReset();
    EngineStateReset();
  }
  plat::ScopedVirtualClock clock_{1000};
};

TEST_F(InputTest, AutoRepeatRaisesCountButNotNewPress) {
  KeyDownRecord('A', 1, false, false);
  KeyDownRecord('A', 3, true, false);
  EXPECT_EQ(KeyCountGet('A'), 4);
  // Reading the count cleared the key in all tables, the new-press flag too.
  EXPECT_EQ(KeyPushGet('A'), 0);

  KeyDownRecord('B', 2, true, false);  // only auto-repeat: never a new press
  EXPECT_EQ(KeyPushGet('B'), 0);
  EXPECT_EQ(KeyCountGet('B'), 2);
}

TEST_F(InputTest, CountsCapAt255AndReadersClearTheKey) {
  for (int i = 0; i < 200; ++i) KeyDownRecord('S', 1, i > 0, true);
  for (int i = 0; i < 100; ++i) KeyDownRecord('S', 1, true, false);
  EXPECT_EQ(KeyAnyCountGet('S'), 255);
  EXPECT_EQ(KeyAnyCountGet('S'), 0);

  KeyDownRecord('T', 300, false, true);
  EXPECT_EQ(KeyShiftCountGet('T'), 255);

  KeyDownRecord('U', 1, false, true);
  EXPECT_EQ(KeyCountGet('U'), 0);  // zero read leaves the key alone
  EXPECT_EQ(KeyPushGet('U'), 1);   // non-zero read clears all three
  EXPECT_EQ(KeyShiftCountGet('U'), 0);

  EXPECT_EQ(KeyPushGet(-1), 0);
  EXPECT_EQ(KeyPushGet(256), 0);
}

TEST_F(InputTest, AnyKeyFlagClearsEverything) {
  EXPECT_EQ(KeyAnyGet(), 0);
  KeyDownRecord('Q', 1, false, false);
  EXPECT_EQ(KeyAnyGet(), 1);
  EXPECT_EQ(KeyAnyGet(), 0);
  EXPECT_EQ(KeyCountGet('Q'), 0);
  KeyDownRecord('Q', 1, false, false);
  KeyClear();
  EXPECT_EQ(KeyPushGet('Q'), 0);
  EXPECT_EQ(KeyAnyGet(), 0);
}

TEST_F(InputTest, WheelModesAndAgeing) {
  auto now = [] { return plat::Clock::Tick(); };
  struct Case {
    int mode;
    std::vector<int> deltas;  // pushed 10 ms apart
    uint32_t ageAfter;        // extra ms before the read
    int notches;
  } cases[] = {
      {kWheelNormal, {120, 240}, 0, 2},  // only the last entry counts in mode 0
      {kWheelNormal, {-120}, 0, -1},
      {kWheelNormal, {120}, 200, 0},  // 200 ms old: too old
      {kWheelNormal, {120}, 199, 1},
      {kWheelSlow1, {120, 120, 120}, 0, 1},  // 360 / 3 / 120
      {kWheelSlow1, {120, 120}, 0, 0},       // 240 / 3 = 80 -> 0 notches
      {kWheelSlow2, {120, 120, 120, 120, 120, 120}, 0, 1},
      {kWheelSlow2, {-120, -120, -120, -120, -120, -120}, 0, -1},
      {kWheelSlow2, {120, 120, 120, 120, 120}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " ageAfter " << c.ageAfter);
    WheelModeSet(c.mode);
    for (int d : c.deltas) {
      WheelPush(now(), d);
      clock_.clock().Advance(10);
    }
    clock_.clock().Advance(c.ageAfter > 10 ? c.ageAfter - 10 : 0);
    EXPECT_EQ(WheelGet(), c.notches);
    EXPECT_EQ(WheelGet(), 0);  // the read cleared the ring
  }
}

TEST_F(InputTest, WheelRingWrapsAndModeSetClears) {
  WheelModeSet(kWheelSlow2);
  // 20 pushes in slow mode: only the 16 latest survive in the ring.
  for (int i = 0; i < 20; ++i) WheelPush(plat::Clock::Tick(), i < 4 ? 100000 : 120);
  EXPECT_EQ(WheelGet(), 16 * 120 / 6 / 120);
  EXPECT_EQ(WheelModeSet(7), kWheelSlow2);
  EXPECT_EQ(WheelModeGet(), kWheelNormal);
  WheelPush(plat::Clock::Tick(), 120);
  WheelModeSet(kWheelNormal);
  EXPECT_EQ(WheelGet(), 0);
}

TEST_F(InputTest, SkipCheckOrder) {
  InputFlags& f = Input();
  // Advance switch off: only quitting or auto right click count.
  ButtonDownRecord(kButtonLeft);
  KeyDownRecord(kEnter, 1, false, false);
  EXPECT_EQ(SkipCheck(), 0);
  EXPECT_TRUE(Button(kButtonLeft).click.load());

  f.autoMode = true;
  f.autoRightClick = 1;
  ButtonDownRecord(kButtonRight);
  EXPECT_EQ(SkipCheck(), 1);
  EXPECT_TRUE(Button(kButtonRight).click.load());  // left set
  f.autoMode = false;

  SkipEnableSet(1);
  // Enter and Space are both read (both cleared) in one call.
  KeyDownRecord(kSpace, 1, false, false);
  EXPECT_EQ(SkipCheck(), 1);
  EXPECT_EQ(KeyPushGet(kEnter), 0);
  EXPECT_EQ(KeyPushGet(kSpace), 0);
  // Then the left click, consumed.
  EXPECT_EQ(SkipCheck(), 1);
  EXPECT_FALSE(Button(kButtonLeft).click.load());
  EXPECT_EQ(SkipCheck(), 0);

  // Skipping over read text, unless halted or a dialog is open.
  f.skippingRead = true;
  EXPECT_EQ(SkipCheck(), 1);
  f.haltedAtUnread = true;
  EXPECT_EQ(SkipCheck(), 0);
  f.haltedAtUnread = false;
  f.dialogOpen = true;
  EXPECT_EQ(SkipCheck(), 0);
  f.dialogOpen = false;
  f.skippingRead = false;

  // Ctrl held with the option, or skip allowed and running, while the window is active.
  f.ctrlSkip = true;
  KeyDownRecord(kCtrl, 1, false, false);
  EXPECT_EQ(SkipCheck(), 1);
  f.windowActive = false;
  EXPECT_EQ(SkipCheck(), 0);
  f.windowActive = true;
  KeyUpRecord(kCtrl);
  EXPECT_EQ(SkipCheck(), 0);
  f.skipAllowed = true;
  EXPECT_EQ(SkipCheck(), 0);
  f.skipRunning = true;
  EXPECT_EQ(SkipCheck(), 1);
  f.skipAllowed = false;
  f.skipRunning = false;

  Engine().runAbort = true;
  EXPECT_EQ(SkipCheck(), 1);
  Engine().runAbort = false;
  SkipEnableSet(0);
  Engine().quit = true;
  EXPECT_EQ(SkipCheck(), 1);
}

TEST_F(InputTest, IdleTimeAndSkipEnable) {
  InputTickNow();
  clock_.clock().Advance(250);
  EXPECT_EQ(IdleTimeGet(), 250u);
  Input().menuOpen = true;
  EXPECT_EQ(IdleTimeGet(), 0u);
  Input().menuOpen = false;
  ButtonDownRecord(kButtonMiddle);
  EXPECT_EQ(IdleTimeGet(), 0u);
  EXPECT_EQ(SkipEnableSet(1), 0);
  EXPECT_EQ(SkipEnableSet(0), 1);
}

TEST_F(InputTest, CursorSetPostsAndWarpChecksTheClientArea) {
  kesttools::FakeWindow w(640, 480);
  EXPECT_EQ(CursorSet(&w, 3), 0);
  EXPECT_EQ(CursorSet(&w, 1), 3);
  EXPECT_EQ(w.PostedCodes(), (std::vector<uint32_t>{0x6FF, 0x6FF}));

  static std::vector<std::pair<int, int>> moves;
  moves.clear();
  PointerWarpHookSet([](plat::Window*, int x, int y) { moves.push_back({x, y}); });
  EXPECT_EQ(CursorWarp(&w, 10, 10), 0);  // option off
  Input().cursorControl = true;
  Input().scrollX = 100;
  EXPECT_EQ(CursorWarp(&w, 110, 20), 1);
  EXPECT_EQ(CursorWarp(&w, 50, 20), 1);   // left of the client area: not moved
  EXPECT_EQ(CursorWarp(&w, 740, 20), 1);  // client x 640: outside
  Input().windowMinimised = true;
  EXPECT_EQ(CursorWarp(&w, 110, 20), 1);
  PointerWarpHookSet(nullptr);
  EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{10, 20}}));
}

// Hook events of one wait, recorded.
std::vector<int> g_events;
int RecordingHook(plat::Window*, uint32_t, int event, intptr_t arg) {
  g_events.push_back(event);
  if (event == 2) return 1;
  return 0;
}

TEST_F(InputTest, ClickWaitEndsOnClickWithKindEventsAndCursor) {
  kesttools::FakeWindow w(640, 480);
  g_events.clear();
  MessageEventHookSet(RecordingHook);
  SkipEnableSet(1);
  CursorSet(nullptr, 0);
  // A click arrives after 50 ms of waiting: the tick hook schedules it.
  MessageEventHookSet([](plat::Window*, uint32_t, int event, intptr_t) {
    g_events.push_back(event);
    if (event == 9 && g_events.size() == 12) ButtonDownRecord(kButtonLeft);
    return 0;
  });
  ClickWaitRec rec;
  rec.kind = 2;
  rec.handle = 0x40010000;
  const uint32_t start = plat::Clock::Tick();
  EXPECT_EQ(ClickWait(&w, &rec, -1, 1), 1);
  EXPECT_GE(plat::Clock::Tick() - start, 50u);
  ASSERT_GE(g_events.size(), 3u);
  EXPECT_EQ(g_events.front(), 8);
  EXPECT_EQ(g_events.back(), 10);
  EXPECT_EQ(rec.phase, 1);
  EXPECT_EQ(CursorGet(), 0);  // restored
}

TEST_F(InputTest, ClickWaitTimesOutAndHookCanStop) {
  g_events.clear();
  MessageEventHookSet(RecordingHook);
  SkipEnableSet(1);
  const uint32_t start = plat::Clock::Tick();
  kesttools::FakeWindow w(640, 480);
  EXPECT_EQ(ClickWait(&w, nullptr, 23, 0), 0);
  EXPECT_TRUE(w.posted.empty());                // a timed wait keeps the cursor
  EXPECT_EQ(plat::Clock::Tick() - start, 25u);  // 5 ms steps until 23 ms have passed
  EXPECT_EQ(g_events.front(), 23);
  EXPECT_EQ(g_events.back(), 25);

  MessageEventHookSet([](plat::Window*, uint32_t, int event, intptr_t arg) {
    if (event == 15) reinterpret_cast<ClickWaitRec*>(arg)->stop = 1;
    return 0;
  });
  ClickWaitRec rec;
  rec.kind = 7;
  rec.units = 9;
  EXPECT_EQ(ClickWait(nullptr, &rec, -1, 0), 0);
  EXPECT_EQ(rec.units, 0);  // cleared for kinds other than 1 and 2

  // A click already waiting ends the wait at once unless it is cleared first.
  MessageEventHookSet(nullptr);
  ButtonDownRecord(kButtonLeft);
  EXPECT_EQ(ClickWait(nullptr, nullptr, 0, 0), 1);
  ButtonDownRecord(kButtonLeft);
  EXPECT_EQ(ClickWait(nullptr, nullptr, 0, 1), 0);
}

TEST_F(InputTest, RightClickHidesWindowsThenWaitGoesOn) {
  g_events.clear();
  MessageEventHookSet([](plat::Window*, uint32_t, int event, intptr_t arg) {
    g_events.push_back(event);
    if (event == 6 && g_events.size() == 2) ButtonDownRecord(kButtonRight);
    if (event == 2) return static_cast<int>(arg == 1);  // kind 1 passes 1
    return 0;
  });
  static int hides = 0;
  hides = 0;
  WindowHideWaitHookSet([](plat::Window*) {
    ++hides;
    ButtonDownRecord(kButtonLeft);  // the click that ends the hide also ends the wait
    return 1;
  });
  SkipEnableSet(1);
  ClickWaitRec rec;
  rec.kind = 1;
  EXPECT_EQ(ClickWait(nullptr, &rec, -1, 0), 1);
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(g_events, (std::vector<int>{5, 6, 2, 7, 5, 7}));

  // A hide that does not end with a click ends the wait with 0.
  g_events.clear();
  WindowHideWaitHookSet([](plat::Window*) { return 0; });
  EXPECT_EQ(ClickWait(nullptr, &rec, -1, 0), 0);
}

TEST_F(InputTest, QuitEndsWaits) {
  EXPECT_EQ(WaitTime(-1), 0);
  uint32_t start = plat::Clock::Tick();
  EXPECT_EQ(WaitTime(12), 1);
  EXPECT_EQ(plat::Clock::Tick() - start, 12u);
  start = plat::Clock::Tick();
  EXPECT_EQ(WaitUntil(start, 30, 0) - start, 30u);

  SkipEnableSet(1);
  ButtonDownRecord(kButtonLeft);
  start = plat::Clock::Tick();
  EXPECT_EQ(WaitUntil(start, 30, 1), start);  // skippable: the click ends it
  ButtonDownRecord(kButtonLeft);
  EXPECT_EQ(WaitUntil(start, 30, 0) - start, 30u);  // not skippable: the click stays

  Engine().quit = true;
  EXPECT_EQ(WaitTime(100), 0);
  EXPECT_EQ(ClickWait(nullptr, nullptr, -1, 1), 1);
  start = plat::Clock::Tick();
  EXPECT_EQ(WaitUntil(start, 1000, 0), start);
}

}  // namespace
