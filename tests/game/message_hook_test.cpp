// The message-event hook: wait buttons, assigned keys, the wheel and menu requests each start their
// action once and only while allowed; auto and skip agree whichever way they are asked for; choices.
#include "game/message_hook.h"

#include <gtest/gtest.h>

#include "game/game_window.h"
#include "lib/fake_window.h"
#include "message_layer_fixture.h"
#include "platform/clock.h"
#include "platform/menu.h"
#include "scenario/read_log.h"
#include "shell/display_menu.h"
#include "shell/text_choice.h"

namespace kest::test {
namespace {

int g_menuRuns = 0, g_menuAnswer = 0, g_backlogRuns = 0;
int Menu(plat::Window*, int, uint32_t) {
  ++g_menuRuns;
  return g_menuAnswer;
}
void View(plat::Window*, uint32_t, int) {
  ++g_backlogRuns;
}

constexpr uint32_t kAll = 0x3FFF;

class HookTest : public MessageLayerTest {
 protected:
  void SetUp() override {
    MessageLayerTest::SetUp();
    if (IsSkipped()) return;
    Build(1);
    zek::MessageWindowShow(nullptr, MessageMainWindowGet());
    g_menuRuns = g_backlogRuns = 0;
    g_menuAnswer = 0;
    ActionHooks hooks;
    hooks.systemMenu = Menu;
    hooks.backlog = View;
    ActionHooksSet(hooks);
    GameOptionsGet().keys = KeyAssignDefaults();
    rec_.kind = 1;
    rec_.handle = MessageMainWindowGet();
  }
  void Begin(uint32_t permit) {
    G().sysPermit = permit;
    zek::ClickWaitRec fresh;
    fresh.kind = 1;
    fresh.handle = MessageMainWindowGet();
    fresh.timeout = -1;
    rec_ = fresh;
    Event(5, reinterpret_cast<intptr_t>(&rec_));
  }
  int Pass() { return Event(6, reinterpret_cast<intptr_t>(&rec_)); }
  static void PointAt(int button) {
    const zek::ButtonLayout& l = WaitButtonLayout(button);
    zek::PointerPosRecord(l.x + l.width / 2, l.y + l.height / 2);
  }
  static int Runs(int action) { return HookTraceGet().runs[action]; }
  static int TotalRuns() {
    int n = 0;
    for (int r : HookTraceGet().runs) n += r;
    return n;
  }
  zek::ClickWaitRec rec_;
};

TEST_F(HookTest, EachButtonStartsItsActionOnce) {
  for (int i = 0; i < kWaitButtonCount; ++i) {
    SCOPED_TRACE(i);
    MessageHookReset();
    Begin(kAll);
    PointAt(i);
    EXPECT_EQ(Pass(), 1);  // the pointer came onto the button: it is hovered, the click flags cleared
    EXPECT_EQ(WaitButtons().hover, i);
    zek::Button(zek::kButtonLeft).click = true;
    Pass();
    Pass();
    zek::Button(zek::kButtonLeft).click = true;  // a click that is not over the button
    zek::PointerPosRecord(400, 300);
    Pass();
    EXPECT_EQ(Runs(i), 1);
    EXPECT_EQ(TotalRuns(), 1);
    Event(7, reinterpret_cast<intptr_t>(&rec_));
  }
  EXPECT_EQ(g_menuRuns, 1);
  EXPECT_EQ(g_backlogRuns, 1);
}

TEST_F(HookTest, AGreyedButtonDoesNothing) {
  struct Case {
    uint32_t permit;
    bool shown;
  } cases[] = {{kAll & ~kPermitHistory, true}, {kAll, false}};  // history not allowed; window hidden
  for (const Case& c : cases) {
    MessageHookReset();
    if (!c.shown) zek::MessageWindowHide(nullptr, MessageMainWindowGet());
    Begin(c.permit);
    PointAt(3);
    EXPECT_EQ(Pass(), 0);
    zek::Button(zek::kButtonLeft).click = true;
    EXPECT_EQ(Pass(), 0);
    EXPECT_EQ(TotalRuns(), 0);
    EXPECT_TRUE(zek::Button(zek::kButtonLeft).click.load());  // left to the wait: it advances the text
    zek::ButtonFlagsClear();
  }
  EXPECT_EQ(g_backlogRuns, 0);
}

TEST_F(HookTest, AssignedKeysAndTheWheelRequestTheirActionOnce) {
  GameOptionsGet().keys[0] = {0x42, kActionHistory};
  GameOptionsGet().keys[kKeyEntryWheelUp].action = kActionSystemMenu;
  KeyRequest(0x42);  // between waits nothing is allowed
  EXPECT_EQ(ActionRequestGet(), 0u);
  Begin(kAll);
  KeyRequest(0x42);
  Pass();
  Pass();
  EXPECT_EQ(g_backlogRuns, 1);
  zek::WheelPush(plat::Clock::Tick(), 120);
  Pass();
  Pass();
  EXPECT_EQ(g_menuRuns, 1);
  EXPECT_EQ(TotalRuns(), 2);
  // With SysPermit 0 the whole mechanism is off: no enables, no requests, no actions.
  Event(7, reinterpret_cast<intptr_t>(&rec_));
  MessageHookReset();
  Begin(0);
  EXPECT_EQ(RequestEnableGet(), 0u);
  KeyRequest(0x42);
  PointAt(0);
  Pass();
  zek::Button(zek::kButtonLeft).click = true;
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(TotalRuns(), 0);
}

TEST_F(HookTest, KeysMoveTheHoverOverEnabledButtonsAndEnterStartsIt) {
  Begin(kAll & ~kPermitErase);
  zek::PointerPosRecord(400, 300);  // away from every button
  Pass();
  zek::KeyDownRecord(0x09, 1, false, false);  // Tab: the first enabled button
  Pass();
  EXPECT_EQ(WaitButtons().hover, 0);
  zek::KeyDownRecord(0x27, 1, false, false);  // Right: button 1 is greyed, so button 2
  Pass();
  EXPECT_EQ(WaitButtons().hover, 2);
  zek::KeyDownRecord(0x25, 1, false, false);  // Left: back to 0
  Pass();
  EXPECT_EQ(WaitButtons().hover, 0);
  zek::KeyDownRecord(0x0D, 1, false, false);
  Pass();
  EXPECT_EQ(g_menuRuns, 1);
  EXPECT_EQ(WaitButtons().hover, -1);
}

TEST_F(HookTest, AutoAndSkipAgreeFromTheMenuAndTheKeys) {
  GameOptionsGet().keys[0] = {0x41, kActionAuto};
  GameOptionsGet().keys[1] = {0x53, kActionSkip};
  // Auto from the menu item (a chosen item sets its bit) and from its key end in the same state.
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way);
    zek::MessageAutoSet(-1, 0);
    GameAutoFlagSet(false);
    Begin(kAll);
    if (way == 0)
      ActionRequestBit(kActionAuto);
    else
      KeyRequest(0x41);
    EXPECT_EQ(Pass(), 1);
    EXPECT_TRUE(zek::Input().autoMode.load());
    EXPECT_TRUE(GameAutoFlagGet());
    EXPECT_EQ(rec_.timeout, zek::MessageAutoTimeGet(0));
    EXPECT_EQ(rec_.stop, 0);
    Event(7, reinterpret_cast<intptr_t>(&rec_));
    // The next endless wait is timed by the units of its page.
    zek::ClickWaitRec next;
    next.kind = 1, next.units = 12, next.timeout = -1;
    Event(5, reinterpret_cast<intptr_t>(&next));
    EXPECT_EQ(next.timeout, zek::MessageAutoTimeGet(12));
    // A choice ends it.
    Event(17);
    EXPECT_FALSE(zek::Input().autoMode.load());
    EXPECT_FALSE(GameAutoFlagGet());
  }
  // Skip: while skipping is not possible the menu item is grey and the key asks nothing; the menu's
  // bit, when it comes, ends the wait.
  Begin(kAll);
  EXPECT_EQ(RequestEnableGet() & kPermitSkip, 0u);
  KeyRequest(0x53);
  EXPECT_EQ(ActionRequestGet(), 0u);
  ActionRequestBit(kActionSkip);
  EXPECT_EQ(Pass(), 0);
  EXPECT_EQ(rec_.stop, 1);
}

// The menu bar's auto item (1802) and skip item (1302) against the keys of the same actions, through the
// game's window procedure as the window thread runs it: each item is grey exactly while its key asks
// nothing, and choosing it ends in the state the key reaches (auto on until the player clicks or
// presses Enter, a skip started and the wait ended).
TEST_F(HookTest, AutoAndSkipMenuItemsFollowTheWaitAndAgreeWithTheirKeys) {
  zek::ReadLogStateReset();
  plat::Menu* menu = GameMenuBuild();
  ASSERT_NE(menu, nullptr);
  zek::MainMenuSet(menu);
  kesttools::FakeWindow win;
  win.onSend = [&win](plat::Msg m, uintptr_t wp, intptr_t lp) { return GameWndProc(win, m, wp, lp); };
  GameOptionsGet().keys[0] = {0x41, kActionAuto};
  GameOptionsGet().keys[1] = {0x53, kActionSkip};
  const auto shown = [&](uint32_t id) {
    uint32_t f = 0;
    EXPECT_TRUE(plat::MenuStateGet(menu, id, &f)) << id;
    return (f & plat::MenuGrey) == 0;
  };
  // The player's ways: an item of the bar (chosen only while it is not grey), a key, a click.
  const auto choose = [&](uint32_t id) {
    if (shown(id)) GameWndProc(win, plat::Msg::Command, id, 0);
  };
  const auto key = [&](uint32_t vk) { GameWndProc(win, plat::Msg::KeyDown, vk, 1); };
  const auto event = [&](int e, zek::ClickWaitRec* rec) {
    return MessageEventHook(&win, MessageMainWindowGet(), e, reinterpret_cast<intptr_t>(rec));
  };
  const auto begin = [&] {
    G().sysPermit = kAll;
    rec_ = zek::ClickWaitRec{};
    rec_.kind = 1, rec_.handle = MessageMainWindowGet(), rec_.timeout = -1;
    event(5, &rec_);
  };

  // Auto: the item is there in a wait as the key's action is, and gone in a choice with it.
  struct Way {
    bool byMenu;     // turned on from the item, else by its key
    uint32_t offVk;  // turned off by this key, else by a click
  };
  for (const Way way : {Way{true, 0}, Way{false, 0}, Way{true, 0x0D}, Way{false, 0x0D}}) {
    SCOPED_TRACE(::testing::Message() << "menu " << way.byMenu << " off by " << way.offVk);
    begin();
    EXPECT_TRUE(shown(kMenuAutoMode));
    EXPECT_NE(RequestEnableGet() & kPermitAuto, 0u);
    way.byMenu ? choose(kMenuAutoMode) : key(0x41);
    EXPECT_EQ(ActionRequestGet(), 1u << kActionAuto);
    EXPECT_EQ(event(6, &rec_), 1);
    EXPECT_TRUE(zek::Input().autoMode.load());
    EXPECT_TRUE(GameAutoFlagGet());
    EXPECT_EQ(rec_.timeout, zek::MessageAutoTimeGet(0));
    way.offVk ? key(way.offVk) : (void)GameWndProc(win, plat::Msg::LButtonDown, 0, 0);
    EXPECT_FALSE(zek::Input().autoMode.load());
    EXPECT_FALSE(GameAutoFlagGet());
    event(7, &rec_);
    EXPECT_FALSE(shown(kMenuAutoMode)) << "between waits";
    zek::ButtonFlagsClear();
    zek::KeyClear();
  }
  event(17, &rec_);
  EXPECT_FALSE(shown(kMenuAutoMode)) << "in a choice";
  key(0x41);
  choose(kMenuAutoMode);
  EXPECT_EQ(ActionRequestGet(), 0u);
  event(19, &rec_);

  // Skip: while skipping is not possible the item is grey and the key asks nothing.
  begin();
  EXPECT_FALSE(shown(zek::kMenuSkipStart));
  EXPECT_EQ(RequestEnableGet() & kPermitSkip, 0u);
  key(0x53);
  choose(zek::kMenuSkipStart);
  EXPECT_EQ(ActionRequestGet(), 0u);
  EXPECT_FALSE(zek::Input().skipRunning.load());
  // The skip switch comes on during the wait: item and key come back together, and either starts it.
  for (const bool byMenu : {true, false}) {
    SCOPED_TRACE(byMenu);
    zek::SkipModeSet(&win, 1);
    event(6, &rec_);
    EXPECT_TRUE(shown(zek::kMenuSkipStart));
    EXPECT_NE(RequestEnableGet() & kPermitSkip, 0u);
    if (byMenu) {
      choose(zek::kMenuSkipStart);
    } else {
      key(0x53);
      EXPECT_EQ(event(6, &rec_), 0);
      EXPECT_EQ(rec_.stop, 1) << "the skip key ends the wait";
    }
    EXPECT_TRUE(zek::Input().skipRunning.load());
    // The switch goes off: both go again, and the running skip stops.
    zek::SkipModeSet(&win, 0);
    event(6, &rec_);
    EXPECT_FALSE(shown(zek::kMenuSkipStart));
    EXPECT_EQ(RequestEnableGet() & kPermitSkip, 0u);
    EXPECT_FALSE(zek::Input().skipRunning.load());
    key(0x53);
    EXPECT_EQ(ActionRequestGet(), 0u);
    event(7, &rec_);
    begin();
  }
  event(7, &rec_);
  zek::MainMenuSet(nullptr);
  plat::MenuDestroy(menu);
  zek::ReadLogStateReset();
}

TEST_F(HookTest, ChoicesLeaveOutAutoAndSkipAndASystemMenuResultAbortsThem) {
  G().sysPermit = kAll;
  zek::ClickWaitRec choice;
  Event(17, reinterpret_cast<intptr_t>(&choice));
  EXPECT_EQ(RequestEnableGet() & (kPermitAuto | kPermitSkip), 0u);
  EXPECT_NE(RequestEnableGet() & kPermitHistory, 0u);
  ActionRequestBit(kActionNext);  // not in a choice
  EXPECT_EQ(Event(18, reinterpret_cast<intptr_t>(&choice)), 0);
  EXPECT_EQ(choice.stop, 0);
  g_menuAnswer = 1;  // a load or a return to the title
  ActionRequestBit(kActionSystemMenu);
  EXPECT_EQ(Event(18, reinterpret_cast<intptr_t>(&choice)), 1);
  EXPECT_EQ(g_menuRuns, 1);
  Event(19, reinterpret_cast<intptr_t>(&choice));
  EXPECT_EQ(RequestEnableGet(), 0u);
  // A map selection has no erase and only the three root buttons.
  Event(512, reinterpret_cast<intptr_t>(&choice));
  EXPECT_EQ(RequestEnableGet() & kPermitErase, 0u);
  EXPECT_FALSE(WaitButtons().enabled[3]);
}

}  // namespace
}  // namespace kest::test
