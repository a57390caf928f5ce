// The message-event hook: window frames, backlog events, waits with the wait buttons and the player's
// actions, choices, and the system menu.
#include "game/message_hook.h"

#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/input.h"
#include "game/backlog.h"
#include "game/game_state.h"
#include "game/glyph_strips.h"
#include "game/key_assign.h"
#include "game/message_layout.h"
#include "game/save_file.h"
#include "game/save_lists.h"
#include "game/wait_buttons.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/window.h"
#include "scenario/cmd_handler.h"
#include "scenario/read_log.h"
#include "scenario/scn_machine.h"
#include "shell/message_output.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/text_choice.h"

namespace kest {

namespace {

using plat::Sjis;

// Answers the engine's message events, above all the begin, pass and end of waits and choices. A
// begin event works out which actions are allowed and stores them in g_hook.enable and in the
// request module; each pass then reads pointer, keys, wheel and requests and may run one action
// through ActionRun. An action runs with requests switched off, and afterwards either ends the
// wait or has the enable word put back. The end event clears the word again. While an action runs,
// g_hook.menuOpen makes choice events pass without touching this state, so the action can show
// choices of its own.
constexpr const char* kSourcePath = "kest\\message_hook";
constexpr int kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkSpace = 0x20, kVkLeft = 0x25,
              kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
constexpr const char* kTitleQuestion = "現在のゲームを終了して\nタイトル画面へ戻りますか？";
constexpr const char* kQuickLoadQuestion =
    "現在のゲームを終了して\n保存されているデータから再開してよろしいですか？";

int SystemMenuChoose(plat::Window* window, uint32_t enable);

// Lives across events: begin fills it, the passes keep it current. `enable` is the word ActionRun
// saves before an action and restores after it.
struct HookState {
  bool menuOpen = false;  ///< an action runs
  bool lastSkip = false;  ///< the last skip-possible result
  uint32_t enable = 0;    ///< the enable word of the current wait
};
HookState g_hook;
ActionHooks g_actions;
HookTrace g_trace;

// Wait buttons and actions need both a nonzero permit word and font size mode 1; otherwise a wait
// has just its click mark.
bool Permitted() {
  return G().sysPermit.load() != 0 && MessageFontSizeModeGet() == 1;
}

bool AnySave(plat::Window* window) {
  return SaveAnyExist(window) == 1;
}
// Asks only whether the quick save slot is filled; the saving itself is done in ActionRun.
bool QuickSave(plat::Window* window) {
  return SaveSlotExists(window, kQuickSaveSlot) == 1;
}

// The save checks of every enable word: load only with a save, quick load only with slot 20.
uint32_t SaveChecks(plat::Window* window, uint32_t enable) {
  if (!AnySave(window)) enable &= ~static_cast<uint32_t>(kPermitLoadList);
  if (!QuickSave(window)) enable &= ~static_cast<uint32_t>(kPermitQuickLoad);
  return enable;
}

// After an action that may have saved: load and quick load come back when SysPermit allows them and
// a save, or slot 20, now exists.
uint32_t SaveChecksAgain(plat::Window* window, uint32_t enable) {
  // Starts from the permit word because the begin event may have removed these bits for lack of a
  // save. After a first quick save, a permitted quick load thus appears within the same wait. Bits
  // are only added here, never removed.
  const uint32_t permit = G().sysPermit.load();
  if ((permit & kPermitLoadList) && AnySave(window)) enable |= kPermitLoadList;
  if ((permit & kPermitQuickLoad) && QuickSave(window)) enable |= kPermitQuickLoad;
  return enable;
}

bool MainShown() {
  const uint32_t main = MessageMainWindowGet();
  return main && zek::MessageWindowIsShown(main);
}

// Keeps the click or key that closed a menu or moved the hover from acting again in the next pass.
// Action requests are kept apart and are not cleared here.
void InputDrop() {
  zek::ButtonFlagsClear();
  zek::KeyClear();
  zek::WheelClear();
}

void ApplyPending(plat::Window* window) {
  MessageFontApply(window);
  TextAttrApply(window);
}

// The game's yes/no question over the stage (the save module's confirm box).
bool Confirm(plat::Window* window, const char* utf8) {
  const std::string& text = Sjis(utf8);
  // An installed hook answers in place of the box.
  if (g_actions.confirm) return g_actions.confirm(window, text.c_str());
  return ConfirmBox(window, text.c_str()) == 1;
}

// Ends the scenario run as its end instruction does.
void RunEnd(plat::Window* window) {
  int32_t r = 0;
  // A failure is reported but not returned; callers end their wait either way.
  if (zek::ScnCoreExec(window, zek::kScnEnd, 0, nullptr, &r) != 1)
    zek::InternalErrorBox(window, __LINE__, kSourcePath, zek::ErrorText(0x1012));
}

// Right-click pause of action 1: the windows stay hidden until a click, a right click, Esc or quitting.
void EraseRun(plat::Window* window) {
  // Carries what the hide call recorded to the call that shows the windows again. Headless runs
  // skip the loop, as nobody would click.
  int32_t hidden[zek::kMessageWindowCount] = {};
  zek::MessageWindowHideAll(window, hidden);
  if (!zek::HeadlessAnswering())
    while (!zek::Engine().quit.load()) {
      if (zek::SkipCheck() == 1 || zek::Button(zek::kButtonRight).click.exchange(false) ||
          zek::KeyPushGet(kVkEscape))
        break;
      plat::Clock::Sleep(10);
    }
  zek::MessageWindowShowAgain(window, hidden);
}

// Runs action n. True when it ends the wait (or aborts the choice); *answer gets the hook's answer when
// the action gives one.
bool ActionRun(plat::Window* window, uint32_t handle, int event, int n, zek::ClickWaitRec* rec, bool choice,
               int count, int* answer) {
  // Set before anything else, so that a choice opened by the action is ignored by the choice
  // events.
  g_hook.menuOpen = true;
  const uint32_t enable = g_hook.enable;
  // With the word at 0, keys and buttons request nothing while the action runs; the old word was
  // saved on the line above.
  RequestEnableSet(window, 0);
  if (!choice) ClickMarkStop(1);
  if (n >= 0 && n < 14) ++g_trace.runs[n];
  bool end = false;
  bool valued = false;
  switch (n) {
    case kActionSystemMenu: {
      auto run = g_actions.systemMenu ? g_actions.systemMenu : SystemMenuRun;
      end = run(window, event, enable) == 1;
      break;
    }
    case kActionErase:
      EraseRun(window);
      break;
    case kActionHistory: {
      auto view = g_actions.backlog ? g_actions.backlog : BacklogView;
      view(window, handle, event);
      break;
    }
    case kActionQuickSave:
      GameSaveWrite(window, kQuickSaveSlot);
      break;
    case kActionSaveList:
      SaveMenuRun(window);
      break;
    case kActionLoadList:
      end = LoadMenuRun(window, 1) == 1;
      break;
    case kActionQuickLoad:
      // The slot is checked again at the moment of use, and the player is asked only if it is
      // filled.
      if (QuickSave(window) && Confirm(window, kQuickLoadQuestion))
        end = GameSaveLoad(window, kQuickSaveSlot) == 1;
      break;
    case kActionAuto:
      // Auto does not end the wait: it gives the record a timeout and the hook answer 1. Being
      // valued, it skips the restoring of click mark and enable word below. In a choice it does
      // nothing.
      if (!choice) {
        zek::MessageAutoSet(0, 0);
        GameAutoFlagSet(true);
        zek::Button(zek::kButtonLeft).click = false;
        rec->timeout = zek::MessageAutoTimeGet(0);
        *answer = 1;
        valued = true;
      }
      break;
    case kActionSkip:
      if (!choice) {
        zek::SkipRunRequest(window, 1);
        end = true;
        *answer = 0;
        valued = true;
      }
      break;
    case kActionQuit:
      // Only posts the message; the wait goes on until the window procedure has dealt with it.
      if (window) window->Post(plat::Msg::Close);
      break;
    case kActionNext:
      if (!choice) {
        end = true;
        *answer = 0;
        valued = true;
      }
      break;
    case kActionTitle:
      if (Confirm(window, kTitleQuestion)) {
        RunEnd(window);
        end = true;
      }
      break;
    default:  // 4 and 5: nothing
      break;
  }
  // Tells the waiting code through its record to stop; the return value alone would not tell an
  // ended wait from an idle pass, since both answer 0.
  if (end) rec->stop = 1;
  g_hook.menuOpen = false;
  WaitButtons().hover = -1;
  InputDrop();
  // Chosen menu items set their bit without looking at the enable word, so requests may have
  // gathered during the action and are thrown away.
  ActionRequestTake();
  // The wait goes on: the click mark returns, and buttons and menu items get the saved word plus
  // any load bits a new save allows.
  if (!valued && !end) {
    if (!choice) ClickMarkStart();
    const uint32_t e = SaveChecksAgain(window, enable);
    g_hook.enable = e;
    WaitButtonEnableUpdate(e, count, MainShown());
    RequestEnableSet(window, e);
  }
  return end;
}

// Next (step 1) or previous (-1) enabled button from `from` (-1: from the first or the last).
int HoverStep(int from, int step, int count) {
  const WaitButtonState& w = WaitButtons();
  // With no hover, a forward step starts at the first button and a backward step at the last.
  // Disabled ones are passed over: from 1 with 2 disabled, a forward step gives 3. Running off an
  // end gives -1, so the next press comes in from the other side.
  int i = from < 0 ? (step > 0 ? 0 : count - 1) : from + step;
  for (; i >= 0 && i < count; i += step)
    if (w.enabled[i]) return i;
  return -1;
}

// One pass of a wait (choice false) or a choice: the hook's answer.
int Pass(plat::Window* window, uint32_t handle, int event, zek::ClickWaitRec* rec, bool choice, int count,
         bool root) {
  // Comes before the permit test so that the click mark keeps moving where no buttons are allowed.
  if (!choice) ClickMarkStep();
  if (!Permitted()) return 0;
  WaitButtonState& w = WaitButtons();
  const uint32_t permit = G().sysPermit.load();
  // 1. The skip test can change during a wait.
  if (!choice && (permit & kPermitSkip)) {
    const bool s = zek::SkipModeActive() != 0;
    // Acts only on a change, because RequestEnableSet also clears waiting requests and would lose
    // them if called each pass.
    if (s != g_hook.lastSkip) {
      g_hook.lastSkip = s;
      g_hook.enable = s ? g_hook.enable | kPermitSkip : g_hook.enable & ~static_cast<uint32_t>(kPermitSkip);
      RequestEnableSet(window, g_hook.enable);
      WaitButtonEnableUpdate(g_hook.enable, count, MainShown());
      w.hover = -1;
      // Makes a resting pointer count as moved, so that this pass takes the hover from its
      // position again.
      w.lastX = w.lastY = -1;
      InputDrop();
    }
  }
  // 2. The pointer.
  int32_t x = -1, y = -1;
  zek::PointerPosGet(&x, &y);
  const int hit = WaitButtonHit(x, y, count);
  int hover = w.hover;
  bool over = false;
  // A resting pointer leaves a hover chosen by keys alone. If it lies on button 2 and the Right
  // key moved the hover to 3, `over` is false on later passes: a left click does not start 3, but
  // Enter does.
  if (x == w.lastX && y == w.lastY) {
    over = hit >= 0 && hit == w.hover;
  } else {
    hover = hit;
    over = hit >= 0;
  }
  w.lastX = x, w.lastY = y;
  // 3. Keys.
  if (!choice) {
    if (zek::KeyShiftCountGet(kVkTab) || zek::KeyCountGet(kVkLeft) || zek::KeyShiftCountGet(kVkLeft))
      hover = HoverStep(hover, -1, count);
    if (zek::KeyCountGet(kVkTab) || zek::KeyCountGet(kVkRight) || zek::KeyShiftCountGet(kVkRight))
      hover = HoverStep(hover, 1, count);
    // Goes through ActionRequest, so the enable word decides whether the key has any effect; the
    // wheel entries below do the same.
    if (zek::KeyPushGet(kVkUp)) ActionRequest(kActionHistory);
    if (zek::KeyPushGet(kVkDown)) ActionRequest(kActionNext);
  }
  // 4. The wheel.
  const int notches = zek::WheelGet();
  if (notches > 0) KeyEntryRequest(kKeyEntryWheelUp);
  if (notches < 0) KeyEntryRequest(kKeyEntryWheelDown);
  // 5. A request drops the hover.
  if (ActionRequestGet() != 0) hover = -1;
  // 6. States.
  if (hover != w.hover) {
    // A changed hover drops pending clicks and keys, so a button can be started from the next pass
    // at the earliest.
    w.hover = hover;
    InputDrop();
  }
  WaitButtonStatesShow(window, count, root);
  // 7. What starts an action.
  int action = -1;
  // Requests come before buttons. Taking the word clears it, and the lowest set bit wins: 0x1008
  // holds bits 3 and 12, so action 3 runs and 12 is dropped.
  if (const uint32_t req = ActionRequestTake()) {
    for (int i = 0; i < 14; ++i)
      if (req & (1u << i)) {
        action = i;
        break;
      }
  } else if (w.hover >= 0 && over && zek::Button(zek::kButtonLeft).click.exchange(false)) {
    // A button's index is also its action number.
    action = w.hover;
  } else if (!choice && w.hover >= 0 && (zek::KeyPushGet(kVkReturn) || zek::KeyPushGet(kVkSpace))) {
    action = w.hover;
  }
  if (action >= 0) {
    int answer = -1;
    const bool end = ActionRun(window, handle, event, action, rec, choice, count, &answer);
    // For a choice 1 means abort; a wait learns of its end from rec->stop. The separate answer
    // therefore counts only for an action that leaves the wait running, which is auto.
    if (end) return choice ? 1 : 0;
    if (answer >= 0) return answer;
    // The action may have taken a while and has cleared the hover, so the earlier pointer test no
    // longer counts.
    over = false;
  }
  return over && !choice ? 1 : 0;
}

void WaitBegin(plat::Window* window, zek::ClickWaitRec* rec) {
  // In the game's auto mode a wait that came with timeout -1 gets one worked out from its units,
  // and neither click mark nor buttons are started.
  if (GameAutoFlagGet() && rec->timeout == -1) {
    rec->timeout = zek::MessageAutoTimeGet(rec->units);
    return;
  }
  ClickMarkStart();
  if (!Permitted()) return;
  zek::KeyClear();
  zek::WheelClear();
  WaitButtonState& w = WaitButtons();
  w.hover = -1;
  w.lastX = w.lastY = -1;
  zek::Button(zek::kButtonLeft).click = false;
  uint32_t enable = G().sysPermit.load();
  // Remembers the skip state the word is built from, so that Pass reacts only when it changes and
  // can bring the skip bit back.
  g_hook.lastSkip = zek::SkipModeActive() != 0;
  if (!g_hook.lastSkip) enable &= ~static_cast<uint32_t>(kPermitSkip);
  enable = SaveChecks(window, enable);
  g_hook.enable = enable;
  RequestEnableSet(window, enable);
  WaitButtonEnableUpdate(enable, kWaitButtonCount, MainShown());
}

void WaitEnd(plat::Window* window, bool root) {
  // From here until the next begin event, assigned keys find nothing enabled and leave no request
  // behind.
  RequestEnableSet(window, 0);
  g_hook.enable = 0;
  ClickMarkStop(1);
  if (Permitted()) WaitButtonsIdle(window, root);
}

void ChoiceBegin(plat::Window* window, int event) {
  // Stands before the menuOpen test, so a choice shown by an action ends auto mode too.
  if (GameAutoFlagGet()) {
    zek::MessageAutoSet(-1, 0);
    GameAutoFlagSet(false);
  }
  if (g_hook.menuOpen || !Permitted()) return;
  zek::WheelClear();
  WaitButtonState& w = WaitButtons();
  w.hover = -1;
  w.lastX = w.lastY = -1;
  // Skip and auto are taken out because ActionRun ignores both in a choice; event 512, which uses
  // the root button count, also loses erase.
  uint32_t enable = G().sysPermit.load() & ~static_cast<uint32_t>(kPermitSkip | kPermitAuto);
  if (event == 512) enable &= ~static_cast<uint32_t>(kPermitErase);
  enable = SaveChecks(window, enable);
  g_hook.enable = enable;
  RequestEnableSet(window, enable);
  WaitButtonEnableUpdate(enable, event == 512 ? kRootButtonCount : kWaitButtonCount, MainShown());
}

}  // namespace

int32_t MessageAutoSet(int32_t on, int32_t value) {
  // A negative value also ends the game's own auto mode; other values leave that flag as it is.
  if (on < 0) GameAutoFlagSet(false);
  return zek::MessageAutoSet(on, value);
}

void ActionHooksSet(const ActionHooks& hooks) {
  g_actions = hooks;
}
HookTrace& HookTraceGet() {
  return g_trace;
}

// Installed action hooks stay in place.
void MessageHookReset() {
  g_hook = HookState{};
  g_trace = HookTrace{};
}

int SystemMenuRun(plat::Window* window, int, uint32_t enable) {
  // The veil over the stage (multiply) while the menu is up.
  StageVeil veil;
  // The veil is a local object linked into the stage, so it must be removed before this function
  // returns.
  StageVeilLink(&veil, 0x7F7F7F, 6, zek::kRootBandTop, true, false);
  const int result = SystemMenuChoose(window, enable);
  StageVeilRemove(&veil);
  return result;
}

namespace {

// Returns 1 when a save was loaded or the run was ended, so that the wait behind it ends as well;
// 0 goes back to the game.
int SystemMenuChoose(plat::Window* window, uint32_t enable) {
  struct Item {
    uint32_t bit;
    int what;
    const char* text;
  };
  static const Item kItems[] = {
      {kPermitSaveList, 0, "ＳＡＶＥ…………ゲームデータを保存する"},
      {kPermitLoadList, 1, "ＬＯＡＤ…………別のゲームデータに復帰する"},
      {kPermitTitle, 2, "タイトルへ戻る…ゲームを終了してタイトルへ戻る"},
      {0, 3, "ゲームへ戻る……このままゲームを続ける"},
  };
  // Headless runs answer every choice at once: a choice that shows the menu again would never end.
  int rounds = zek::HeadlessAnswering() ? 1 : -1;
  for (;; --rounds) {
    if (rounds == 0) return 0;
    // Built again each round: a save made from the menu brings its load item.
    std::vector<const char*> items;
    // Maps the chosen row to its action, since left-out items shift the rows: without the load
    // item, row 1 is whats[1] = 2, the title. The last item has no bit and is always offered, so
    // the list is never empty.
    std::vector<int> whats;
    for (const Item& it : kItems)
      if (it.bit == 0 || (enable & it.bit)) {
        items.push_back(Sjis(it.text).c_str());
        whats.push_back(it.what);
      }
    int32_t chosen = -1;
    const GameState& g = G();
    // Any result but 0x1000 leaves the menu without an action.
    if (zek::SelectWindowRun(window, 0, 0x8105, 33, 0xFFFFFF, 0, g.systemFont, zek::kMsgNoBackdrop, 0,
                             nullptr, 1, static_cast<int>(items.size()), items.data(), &chosen, 0,
                             0) != 0x1000)
      return 0;
    if (chosen < 0 || chosen >= static_cast<int32_t>(whats.size())) return 0;
    switch (whats[static_cast<size_t>(chosen)]) {
      case 0:
        SaveMenuRun(window);
        // Lets the next round offer the load item after a first save.
        enable = SaveChecksAgain(window, enable);
        continue;
      case 1:
        if (LoadMenuRun(window, 1) == 1) return 1;
        continue;
      case 2:
        if (Confirm(window, kTitleQuestion)) {
          RunEnd(window);
          return 1;
        }
        continue;
      default:
        return 0;
    }
  }
}

}  // namespace

int MessageEventHook(plat::Window* window, uint32_t handle, int event, intptr_t arg) {
  // Takes the place of the record when a wait or choice event brings none, so Pass can write to
  // it; what it writes is then dropped. `arg` is used as a record only in those events.
  zek::ClickWaitRec local;
  auto* rec = reinterpret_cast<zek::ClickWaitRec*>(arg);
  switch (event) {
    case 1: {
      const auto* area = reinterpret_cast<const int32_t*>(arg);
      int32_t kind = 0;
      if (const zek::MessageWindowHold r(window, handle); r) kind = r->tag;
      if (area) MessageFrameDecorate(window, handle, kind, area[0], area[1], area[2], area[3]);
      return 1;
    }
    case 2:
      zek::Button(zek::kButtonLeft).click = false;
      zek::Button(zek::kButtonRight).click = false;
      return MessageFontSizeModeGet() == 1 ? 1 : 0;
    case 3:
      if (arg == 1) {
        zek::ButtonFlags& left = zek::Button(zek::kButtonLeft);
        zek::ButtonFlags& right = zek::Button(zek::kButtonRight);
        // Cleared first so that an old click does not end the pause, and again afterwards so that
        // the click ending it does not reach what follows.
        left.click = right.click = false;
        if (!zek::HeadlessAnswering())
          while (!left.click.load() && !right.click.load() && !zek::Engine().quit.load())
            plat::Clock::Sleep(10);
        left.click = right.click = false;
      }
      return 1;
    case 4:
      BacklogPageCleared(window, handle, reinterpret_cast<const void*>(arg));
      return 0;
    case 5:
    case 8:
    case 11:
      WaitBegin(window, rec ? rec : &local);
      return 0;
    case 6:
    case 9:
      ApplyPending(window);
      return Pass(window, handle, event, rec ? rec : &local, false, kWaitButtonCount, false);
    case 12:
      // Unlike events 6 and 9, this pass does not apply pending font and text settings.
      return Pass(window, handle, event, rec ? rec : &local, false, kWaitButtonCount, false);
    case 7:
    case 10:
    case 13:
      WaitEnd(window, false);
      return 0;
    case 15:
      ApplyPending(window);
      return 0;
    case 17:
    case 20:
    case 512:
      ChoiceBegin(window, event);
      return 0;
    case 18:
    case 21:
    case 513:
      ApplyPending(window);
      // A choice opened by a running action gets no buttons and no actions, which keeps ActionRun
      // from being entered a second time.
      if (g_hook.menuOpen || !Permitted()) return 0;
      return Pass(window, handle, event, rec ? rec : &local, true,
                  event == 513 ? kRootButtonCount : kWaitButtonCount, event == 513);
    case 19:
    case 22:
    case 514:
      // The end event of such an inner choice must not clear the enable word or idle the buttons
      // of the outer wait.
      if (!g_hook.menuOpen && Permitted()) WaitEnd(window, event == 514);
      return 0;
    case 28:
      return GlyphStripEvent(window, handle, arg);
    case 30:
      return GlyphScrambleEvent(window, handle, arg);
    case 31:
      return 1;
    case 32:
    case 33: {
      const auto* ev = reinterpret_cast<const zek::MessageSoundEventRec*>(arg);
      const char* name = ev ? ev->name : nullptr;
      return event == 32 ? BacklogVoiceStart(window, handle, name) : BacklogVoiceEnd(window, handle, name);
    }
    default:
      return 0;
  }
}

}  // namespace kest
