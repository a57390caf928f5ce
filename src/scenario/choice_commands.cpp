// Rectangle choices, text choice lists, window choices and the click and cancel jumps.
#include "scenario/choice_commands.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/engine_state.h"
#include "base/errors.h"
#include "base/input.h"
#include "base/sjis_text.h"
#include "graphics/anchors.h"
#include "graphics/sprite_anim.h"
#include "graphics/sprite_slots.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "scenario/cmd_chain.h"
#include "scenario/cmd_handler.h"
#include "scenario/message_commands.h"
#include "shell/glyph_font.h"
#include "shell/message_output.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"
#include "shell/text_choice.h"
#include "sound/voice_se.h"

namespace zek {

namespace {

using plat::Sjis;

// Filled by 0x200 to 0x203, 0x220, 0x221, 0x230 and 0x231, then used by the blocking loop 0x204 or
// the poll 0x207. In target, -1 stands for a disabled number, -2 for a plain answer, and any other
// value is a jump position.
RectSelectState g_rect;
// Built by 0x208 and 0x209 and run by 0x20A, 0x20B and 0x222. The window choice 0x302 takes its
// texts from its own operands and leaves this list alone.
TextSelectState g_text;

constexpr int kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkSpace = 0x20;
constexpr int kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
constexpr int kChoiceItemsMax = 32;
constexpr int kRectCursorSlot = 6;
// CmdLoop sends one begin event, one pass event per turn of the interactive loop and one end
// event, all with the same record.
constexpr int kEventRectBegin = 20, kEventRectPass = 21, kEventRectEnd = 22;

// ChoiceCommandsInstall registers ChoiceCommand for each code listed here, so a new row also needs
// a case in ChoiceCommand or CmdSimple; without one it falls through to ScnCoreExec. The handlers
// check the operand count themselves.
constexpr ScnCodeInfo kCodes[] = {
    {0x200, "RectSelectReset", 0, -1, true},    {0x201, "RectSelectEntry", 5, 7, true},
    {0x202, "RectSelectEntryXY", 5, 7, true},   {0x203, "RectSelectNumber", 1, 2, true},
    {0x204, "RectSelect", 0, 1, true},          {0x205, "RectSelectResult", 0, -1, true},
    {0x206, "RectSelectAgain", 0, -1, true},    {0x207, "RectSelectPoll", 0, 2, true},
    {0x208, "TextSelectReset", 0, -1, true},    {0x209, "TextSelectEntry", 2, 2, true},
    {0x20A, "TextSelectMessage", 1, 2, true},   {0x20B, "TextSelectWindow", 2, 4, true},
    {0x20C, "TextSelectAgain", 0, -1, true},    {0x20D, "CancelJumpSet", 0, 1, true},
    {0x20E, "ClickJumpSet", 0, 1, true},        {0x20F, "ClickJumpReturn", 1, 1, true},
    {0x220, "RectSelectIdleTime", 1, 1, true},  {0x221, "RectSelectKeyMode", 1, 1, true},
    {0x222, "TextSelectBox", 4, 4, true},       {0x223, "RectSelectPos", 0, 2, true},
    {0x230, "RectSelectEntrySprt", 2, 4, true}, {0x231, "RectSelectTarget", 3, 3, true},
    {0x302, "WindowSelect", 3, -1, true},       {0x310, "SelectMask", 1, 1, true},
    {0x311, "SelectIdleTime", 1, 1, true},
};

// Warning text that a needed buffer is full, used when the rectangle table or the text list has no
// free entry.
const std::string& FullText() {
  return Sjis("必要なバッファがいっぱいです。");
}

// The result pointer may be null, so handlers store their results through this.
void Put(int32_t* result, int32_t v) {
  if (result) *result = v;
}

bool Quitting() {
  return Engine().quit.load() || Engine().runAbort.load();
}

// Without an installed hook this gives 0, which CmdLoop takes as "go on", since 1 is the return
// value that ends the choice.
int HookCall(plat::Window* window, uint32_t value, int event, intptr_t arg) {
  MessageEventHookFn fn = MessageEventHookGet();
  return fn ? fn(window, value, event, arg) : 0;
}

// Runs the core jump command with a single made-up operand. Its code 0x17 has the high digit 1,
// the same mark by which 0x203 and 0x209 recognise a jump target. Callers pass the return value
// straight on as their own.
int Jump(plat::Window* window, int32_t target, int32_t* result) {
  ScnOperand op;
  op.code = 0x17;
  op.value = target;
  return ScnHostCall(window, kScnJmp, 1, &op, result);
}

// Drops clicks and keys that are still pending, so that input from before a list opened or before
// the highlight moved cannot answer it.
void ChoiceInputClear() {
  Button(kButtonLeft).click = false;
  Button(kButtonRight).click = false;
  KeyClear();
}

// ---- Rectangle choices ----

int Register(plat::Window* window, int32_t number, DispRect r, uint32_t hover, int32_t fade,
             int32_t* result) {
  // The number later indexes action and target, so it is checked before anything is stored. The
  // refusals here return 1 with result -1, unlike a bad operand, which makes the command return 0.
  if (number < 0 || number >= kSelectNumberCount) {
    CommandWarningBox(window, __LINE__, RangeText());
    Put(result, -1);
    return 1;
  }
  if (g_rect.count >= kSelectEntryCount) {
    CommandWarningBox(window, __LINE__, FullText());
    Put(result, -1);
    return 1;
  }
  // Corners may come in either order: left 300 and right 100 are stored as 100 to 300. The empty
  // test has to follow the swap, when a rectangle without area is all that is left to refuse.
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (r.Empty()) {
    TraceLineReport("RectSelectEntry Rect is NULL.");
    Put(result, -1);
    return 1;
  }
  SelectEntry& e = g_rect.entries[g_rect.count];
  e = SelectEntry{};
  e.left = r.left;
  e.top = r.top;
  e.right = r.right;
  e.bottom = r.bottom;
  // The hover flag also decides keyboard access: an entry without a hover sprite can be clicked,
  // but Reachable leaves it out of Tab and arrow movement.
  e.flags = kSelectEntryUsed | (hover ? kSelectEntryHover : 0u);
  e.number = number;
  e.hoverSprite = hover;
  e.fadeTime = fade;
  // The result is the entry's index, which 0x231 expects as its first operand; it is not the
  // selection number.
  Put(result, g_rect.count++);
  return 1;
}

// Three forms of one registration: 0x201 gives number and four edges, 0x202 number, position and
// size, 0x230 number and sprite. Each may be followed by a hover sprite and a fade time.
int CmdEntry(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result) {
  const int32_t fixed = code == 0x230 ? 2 : 5;
  if (count < fixed) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 0;
  }
  // Seven holds the longest form, five fixed operands plus two optional ones. Operands beyond that
  // are ignored, and missing optional ones count as 0.
  int32_t v[7] = {};
  const int32_t n = std::min<int32_t>(count, fixed + 2);
  for (int32_t i = 0; i < n; ++i)
    if (!CmdIntGet(window, operands[i], &v[i])) return 0;
  const uint32_t hover = n > fixed ? static_cast<uint32_t>(v[fixed]) : 0u;
  const int32_t fade = n > fixed + 1 ? v[fixed + 1] : 0;
  DispRect r;
  if (code == 0x201) {
    r = {v[1], v[2], v[3], v[4]};
  } else if (code == 0x202) {
    // Position 10, 20 with size 100 by 30 becomes the edges 10, 20, 110, 50.
    r = {v[1], v[2], v[1] + v[3], v[2] + v[4]};
  } else {
    // The sprite's rectangle is copied at registration, so the entry does not follow the sprite if
    // it moves later.
    if (!SprtRectGet(static_cast<uint32_t>(v[1]), &r)) {
      InvalidIdBox(window, "RectSelectEntrySprt", static_cast<uint32_t>(v[1]), __LINE__);
      Put(result, -1);
      return 1;
    }
  }
  return Register(window, v[0], r, hover, fade, result);
}

// After 0x200 every number is disabled, so an entry takes part once 0x203 has enabled its number.
// Several entries may share one number and are then switched together. The range test guards the
// index into action.
bool TakesPart(const SelectEntry& e) {
  return (e.flags & kSelectEntryUsed) && e.number >= 0 && e.number < kSelectNumberCount &&
         g_rect.action[e.number] != kSelectDisabled;
}
bool Reachable(const SelectEntry& e) {
  return TakesPart(e) && (e.flags & kSelectEntryHover);
}
// The point from which SelectNearest measures: the one set by 0x231, otherwise the centre. Edges
// 100 and 300 give 200.
void KeyPoint(const SelectEntry& e, int32_t* x, int32_t* y) {
  if (e.flags & kSelectEntryTarget) {
    *x = e.targetX;
    *y = e.targetY;
  } else {
    *x = (e.left + e.right) / 2;
    *y = (e.top + e.bottom) / 2;
  }
}
// Right and bottom edges are exclusive, so two rectangles that share an edge do not both match.
// Where rectangles overlap, the one registered first wins; disabled ones are skipped and do not
// cover those behind them.
int EntryAt(int32_t x, int32_t y) {
  for (int i = 0; i < g_rect.count; ++i) {
    const SelectEntry& e = g_rect.entries[i];
    if (TakesPart(e) && e.left <= x && x < e.right && e.top <= y && y < e.bottom) return i;
  }
  return -1;
}

// Tab order: the next (or previous) key-reachable entry in registration order, none past the end.
int TabNext(int cur) {
  // With no highlight (-1) the search starts at entry 0. Past the last entry it gives -1, which
  // turns the highlight off, and the next Tab then starts at the front again.
  for (int i = cur < 0 ? 0 : cur + 1; i < g_rect.count; ++i)
    if (Reachable(g_rect.entries[i])) return i;
  return -1;
}
int TabPrev(int cur) {
  // With no highlight the search starts at the last entry, count - 1.
  for (int i = (cur < 0 ? g_rect.count : cur) - 1; i >= 0; --i)
    if (Reachable(g_rect.entries[i])) return i;
  return -1;
}

// Either index may be -1 for "no entry". Both sprites go into one call so that they fade together,
// over the longer of the two times: 200 and 500 give 500.
void HoverFade(int in, int out) {
  const uint32_t hin = in >= 0 ? g_rect.entries[in].hoverSprite : 0u;
  const uint32_t hout = out >= 0 ? g_rect.entries[out].hoverSprite : 0u;
  if (!hin && !hout) return;
  const int32_t tin = in >= 0 ? g_rect.entries[in].fadeTime : 0;
  const int32_t tout = out >= 0 ? g_rect.entries[out].fadeTime : 0;
  SprtOLFade(hin, hout, std::max(tin, tout));
}

// Blocks until an entry is chosen or the wait ends otherwise. The outcome is a selection number
// from 0 up, -1 for cancel, a stop by the hook or quitting, or -4 when the idle time runs out. A
// chosen number is then either returned or jumped to, as 0x203 set it.
int CmdLoop(plat::Window* window, int32_t count, ScnOperand* operands, int32_t* result) {
  int32_t cancellable = 0;
  if (count >= 1 && !CmdIntGet(window, operands[0], &cancellable)) return 0;
  if (g_rect.returnPos == -1) {
    CommandWarningBox(window, __LINE__, NotReadyText());
    return 0;
  }
  // Idle time and key mode count for one run: they are taken here and put back to their defaults,
  // so a script sets them again before each 0x204.
  const int32_t idle = g_rect.idleNext;
  const int32_t keyMode = g_rect.keyModeNext;
  g_rect.idleNext = -1;
  g_rect.keyModeNext = 0;
  std::vector<int> reach;
  int parts = 0;
  for (int i = 0; i < g_rect.count; ++i) {
    if (TakesPart(g_rect.entries[i])) ++parts;
    if (Reachable(g_rect.entries[i])) reach.push_back(i);
  }
  // With neither cancel nor idle time, a list without a selectable entry would give the user no
  // way to finish, so it is refused before the wait begins.
  if (!cancellable && idle <= 0) {
    if (g_rect.count == 0) {
      CommandWarningBox(window, __LINE__, NotReadyText());
      return 0;
    }
    if (parts == 0) {
      CommandWarningBox(window, __LINE__, Sjis("有効な選択番号が存在しません。"));
      return 0;
    }
  }
  // The record lives on this call's stack, so a hook must not keep its address after the end
  // event. Setting its stop field ends the loop in the same way as returning 1.
  ClickWaitRec rec;  // the zeroed 28-byte record of events 20-22
  const intptr_t arg = reinterpret_cast<intptr_t>(&rec);
  HookCall(window, 0, kEventRectBegin, arg);
  ChoiceInputClear();
  // The transcript names the entries that can be chosen by their numbers, as "chose" names the answer.
  std::string offered;
  for (int i = 0; i < g_rect.count; ++i)
    if (TakesPart(g_rect.entries[i]))
      offered += (offered.empty() ? "" : "|") + std::to_string(g_rect.entries[i].number);
  plat::TranscriptLine("choice " + offered);

  int number = -1;       // the result number, or a negative result
  bool byClick = false;  // ended by a left or right click
  int cur = -1;
  int32_t px = -1, py = -1;
  if (HeadlessAnswering()) {
    // Maps the position given by HeadlessChoiceTake back to an entry index, because disabled
    // entries are not counted in that position. If no position comes back, the result is -1, or -4
    // when the list has an idle time and cannot be cancelled.
    std::vector<int> list;
    for (int i = 0; i < g_rect.count; ++i)
      if (TakesPart(g_rect.entries[i])) list.push_back(i);
    const int k = HeadlessChoiceTake(static_cast<int>(list.size()), -1);
    number = k >= 0 ? g_rect.entries[list[k]].number : cancellable ? -1 : idle > 0 ? -4 : -1;
  } else {
    // On the first poll every other visible hover sprite is hidden.
    for (int i = 0; i < g_rect.count; ++i) {
      const uint32_t h = g_rect.entries[i].hoverSprite;
      if (h && SprtVisibleGet(h)) SprtShow(h, 0, -1);
    }
    int32_t lastX = -1, lastY = -1;
    // The starting position is noted first, so a pointer already resting on an entry does not
    // highlight it until it moves.
    PointerPosGet(&lastX, &lastY);
    for (;;) {
      PointerPosGet(&px, &py);
      const int under = EntryAt(px, py);
      int target = cur;
      // The pointer takes the highlight over in passes where it has moved. Otherwise a resting
      // mouse would undo each step made by key.
      if (px != lastX || py != lastY) target = under;
      lastX = px;
      lastY = py;
      // Key mode bits: 1 Tab and Shift+Tab, 2 Up and Down, 4 Left and Right, 8 arrows go to the
      // nearest entry in their direction instead of by registration order. Mode 0 also turns
      // Escape off, but not Enter and Space.
      if (keyMode != 0) {
        if (keyMode & 0x1) {
          if (KeyCountGet(kVkTab) > 0) target = TabNext(cur);
          if (KeyShiftCountGet(kVkTab) > 0) target = TabPrev(cur);
        }
        const bool vert = keyMode & 0x2, horiz = keyMode & 0x4;
        const int up = vert ? KeyAnyCountGet(kVkUp) : 0, down = vert ? KeyAnyCountGet(kVkDown) : 0;
        const int left = horiz ? KeyAnyCountGet(kVkLeft) : 0, right = horiz ? KeyAnyCountGet(kVkRight) : 0;
        if (keyMode & 0x8) {
          // If several arrows are down, Up goes before Down, Left and Right. When nothing lies in
          // that direction SelectNearest gives -1 and the highlight goes off; the next press then
          // starts from the opposite side.
          const int dir = up ? 0 : down ? 1 : left ? 2 : right ? 3 : -1;
          if (dir >= 0)
            target = SelectNearest(g_rect, reach.data(), static_cast<int>(reach.size()), cur, dir);
        } else {
          if (down || right) target = TabNext(cur);
          if (up || left) target = TabPrev(cur);
        }
      }
      const bool escape = keyMode != 0 && KeyPushGet(kVkEscape);
      // The right click is consumed even when the list cannot be cancelled, so it does not stay
      // pending for later.
      const bool rightClick = Button(kButtonRight).click.exchange(false);
      if ((escape || rightClick) && cancellable) {
        SysSESlotPlay(window, 1, 0, 0, 0, 0);
        number = -1;
        byClick = rightClick;
        break;
      }
      // Moving the highlight also clears pending input, so a click or key that came in before the
      // move does not answer the newly highlighted entry.
      if (target != cur) {
        HoverFade(target, cur);
        if (cur >= 0) SysSESlotPlay(window, 3, 0, 0, 0, 0);
        if (target >= 0) SysSESlotPlay(window, 2, 0, 0, 0, 0);
        cur = target;
        ChoiceInputClear();
      }
      if (idle > 0 && IdleTimeGet() >= static_cast<uint32_t>(idle)) {
        number = -4;
        break;
      }
      const int enter = KeyPushGet(kVkReturn), space = KeyPushGet(kVkSpace);
      const bool click = Button(kButtonLeft).click.exchange(false);
      // Enter and Space answer whatever is highlighted. A click must also lie on that entry, since
      // keys may have moved the highlight away from the pointer; a click elsewhere is consumed
      // without effect.
      if (cur >= 0 && ((enter || space) || (click && under == cur))) {
        SysSESlotPlay(window, 0, 0, 0, 0, 0);
        number = g_rect.entries[cur].number;
        // If a key and a click fall in the same pass, it counts as a key answer and no click
        // position is kept.
        byClick = click && !(enter || space);
        break;
      }
      if (HookCall(window, 0, kEventRectPass, arg) == 1 || rec.stop != 0) {
        number = -1;
        break;
      }
      if (Quitting()) break;
      plat::Clock::Sleep(1);
    }
  }
  // Each way out after the begin event passes through here, so cursor slot 0 is set again and the
  // hook gets its end event even after a cancel or when quitting.
  CursorSet(window, 0);
  HookCall(window, 0, kEventRectEnd, arg);
  // When quitting, a number picked in the meantime is dropped: nothing is jumped to and no "chose"
  // line is written.
  if (Quitting()) {
    g_rect.lastNumber = -1;
    g_rect.lastX = g_rect.lastY = -1;
    Put(result, -1);
    return 1;
  }
  // Stored before a possible jump, so that 0x205 and 0x223 can still report the answer at the jump
  // target. The position is -1, -1 unless a click ended the choice.
  g_rect.lastNumber = number;
  g_rect.lastX = byClick ? px : -1;
  g_rect.lastY = byClick ? py : -1;
  plat::TranscriptLine("chose " + std::to_string(number));
  if (number < 0) {
    Put(result, number);
    return 1;
  }
  switch (g_rect.action[number]) {
    case kSelectAnswer:
      Put(result, number);
      return 1;
    case kSelectJump:
      return Jump(window, g_rect.target[number], result);
    default:
      CommandWarningBox(window, __LINE__, Sjis("※プログラムエラーです。"));
      return 0;
  }
}

// The form for scripts that run their own loop: it returns at once with the number under the
// pointer and the buttons held. Without operands it just sets cursor slot 0 again, which ends such
// a loop.
int CmdPoll(plat::Window* window, int32_t count, ScnOperand* operands, int32_t* result) {
  if (count == 0) {
    CursorSet(window, 0);
    return 1;
  }
  if (count < 2) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 0;
  }
  // Gives up a little time on each call, as the script is expected to call this over and over.
  plat::Clock::Sleep(1);
  if (g_rect.returnPos == -1) {
    CommandWarningBox(window, __LINE__, NotReadyText());
    return 0;
  }
  // Polling reports numbers and does not jump, so it refuses to run if 0x203 has given any number
  // a jump target; -1 and -2 are the permitted values.
  for (int i = 0; i < kSelectNumberCount; ++i) {
    if (g_rect.target[i] != -1 && g_rect.target[i] != -2) {
      CommandWarningBox(window, __LINE__, Sjis("選択番号の初期化が間違っています。"));
      return 0;
    }
  }
  int32_t px = -1, py = -1;
  PointerPosGet(&px, &py);
  int32_t number = -1;
  for (int i = 0; i < g_rect.count; ++i) {
    const SelectEntry& e = g_rect.entries[i];
    // Unlike EntryAt, the first used rectangle under the pointer ends the search even if its
    // number is disabled, so here a disabled entry does cover those registered after it.
    if ((e.flags & kSelectEntryUsed) && e.left <= px && px < e.right && e.top <= py && py < e.bottom) {
      if (e.number >= 0 && e.number < kSelectNumberCount && g_rect.target[e.number] == -2) number = e.number;
      break;
    }
  }
  // Left is 1, right 2 and middle 4, so left and right held together give 3. These are held
  // states, not clicks, and reading them consumes nothing.
  const int32_t buttons = (Button(kButtonLeft).held.load() ? 1 : 0) |
                          (Button(kButtonRight).held.load() ? 2 : 0) |
                          (Button(kButtonMiddle).held.load() ? 4 : 0);
  if (!CmdValueSet(window, operands[0], number) || !CmdValueSet(window, operands[1], buttons)) return 0;
  Put(result, number);
  return 1;
}

// ---- Text choices ----

// Runs the text list: 0x20A in a message window, 0x20B and 0x222 in a temporary one.
int TextListRun(plat::Window* window, bool inWindow, uint32_t handle, int32_t anchor, int32_t cancellable,
                int32_t x, int32_t y, int32_t* result) {
  if (g_text.returnPos == -1 || g_text.count == 0) {
    CommandWarningBox(window, __LINE__, NotReadyText());
    return 0;
  }
  // The mask set by 0x310 is fetched by exchanging it for -1, then stored again with the bits of
  // entries whose target is -1 cleared. With no mask set and the second of three entries at -1,
  // the bits become 0xFFFFFFFD.
  int32_t mask = SelectMaskSet(-1);
  uint32_t bits = mask == -1 ? 0xFFFFFFFFu : static_cast<uint32_t>(mask);
  for (int i = 0; i < g_text.count; ++i)
    if (g_text.items[i].target == -1) bits &= ~(1u << i);
  SelectMaskSet(static_cast<int32_t>(bits) == -1 ? -1 : static_cast<int32_t>(bits));
  // The list borrows the text pointers of g_text, so its items must not be changed while the
  // choice is running.
  std::vector<const char*> list;
  for (int i = 0; i < g_text.count; ++i) list.push_back(g_text.items[i].text.c_str());
  int k = -1;
  if (inWindow) {
    k = MessageSelectRun(window, 0, handle, 0, nullptr, nullptr, cancellable, static_cast<int>(list.size()),
                         list.data());
    if (k == -2) {
      CommandWarningBox(window, __LINE__, Sjis("コマンドの実行の際にエラーが起こりました。"));
      return 0;
    }
  } else {
    const MessageWindowDefaults& d = MessageWindowDefaultsGet();
    int32_t r = -1;
    const uint32_t err = SelectWindowRun(window, 0, kMsgTagChoice, anchor, d.textColour, d.backColour,
                                         MessageDefaultFontGet(window), d.backdrop, 0, nullptr, cancellable,
                                         static_cast<int>(list.size()), list.data(), &r, x, y);
    if (err != kErrNone) {
      CommandWarningBox(window, __LINE__, ErrorText(err));
      return 0;
    }
    k = r;
  }
  // The transcript counts from 1, so the first entry is written as "chose 1"; negative outcomes
  // are written as they are.
  plat::TranscriptLine("chose " + std::to_string(k >= 0 ? k + 1 : k));
  if (k < 0) {
    Put(result, k);
    return 1;
  }
  const TextSelectItem& item = g_text.items[k];
  // A value entry hands its own target to the script, not its position in the list; a label entry
  // jumps there.
  if (item.isValue) {
    Put(result, item.target);
    return 1;
  }
  return Jump(window, item.target, result);
}

int CmdTextRun(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result) {
  if (code == 0x20A) {
    if (count < 1) {
      CommandWarningBox(window, __LINE__, ParamCountText());
      return 0;
    }
    int32_t v[2] = {};
    const int32_t n = std::min<int32_t>(count, 2);
    for (int32_t i = 0; i < n; ++i)
      if (!CmdIntGet(window, operands[i], &v[i])) return 0;
    // A single operand is the cancel flag; with two, the window comes first and the flag second.
    // Window 0, or none given, means the current message window.
    uint32_t handle = n == 2 ? static_cast<uint32_t>(v[0]) : 0u;
    if (handle == 0) handle = MessageCurrentWindowGet();
    return TextListRun(window, true, handle, 0, n == 2 ? v[1] : v[0], 0, 0, result);
  }
  if (code == 0x20B) {
    if (count < 2) {
      CommandWarningBox(window, __LINE__, ParamCountText());
      return 0;
    }
    // The operands are anchor, cancel flag, x and y; the last two stay 0 when they are left out.
    int32_t v[4] = {};
    const int32_t n = std::min<int32_t>(count, 4);
    for (int32_t i = 0; i < n; ++i)
      if (!CmdIntGet(window, operands[i], &v[i])) return 0;
    return TextListRun(window, false, 0, v[0], v[1], v[2], v[3], result);
  }
  // 0x222: a text shown in a window of its own beside the list.
  if (count < 4) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 0;
  }
  int32_t v[3] = {};
  for (int i = 0; i < 3; ++i)
    if (!CmdIntGet(window, operands[i], &v[i])) return 0;
  const char* s = CmdStringGet(window, operands[3]);
  if (!s) return 0;
  const std::string text = s;
  FontRec* font = MessageDefaultFontGet(window);
  uint32_t box = 0;
  // Without a default font no text window is made, box stays 0 and the list still runs on its own.
  if (font) {
    int widest = 0, lines = 0;
    TextExtent(text.c_str(), &widest, &lines);
    // The window fits the text: 20 columns of half width 12 and 2 lines of height 24 give 240 by
    // 48. The size must be known first, because AnchorPosGet needs it to place the window.
    const int32_t w = widest * font->halfWidth, h = lines * font->cellHeight;
    int32_t bx = 0, by = 0;
    AnchorPosGet(&bx, &by, v[2], w, h);
    const MessageWindowDefaults& d = MessageWindowDefaultsGet();
    box = MessageWindowCreate(window, 0x10, 0, kMsgTagText, d.textColour, d.backColour, bx, by, w, h, font,
                              kMsgNoBackdrop);
    if (box) {
      MessageWindowShow(window, box);
      plat::TranscriptLineSjis("text ", MessageTranscriptText(window, text.c_str()));
      int32_t units = 0;
      MessageTextStep(window, box, text.c_str(), 0, &units);
    }
  }
  // The return value is held back so that the text window is freed whether the list ended with an
  // answer, a cancel, an error or a jump.
  const int r = TextListRun(window, false, 0, v[0], v[1], 0, 0, result);
  if (box) MessageWindowFree(window, box);
  return r;
}

int CmdWindowSelect(plat::Window* window, int32_t count, ScnOperand* operands, int32_t* result) {
  if (count < 3) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    return 0;
  }
  int32_t anchor = 0, cancellable = 0;
  if (!CmdIntGet(window, operands[0], &anchor) || !CmdIntGet(window, operands[1], &cancellable)) return 0;
  // The first two operands are the anchor and the cancel flag, the rest are the texts. Too many
  // texts give a warning and are cut to 32, and the command goes on.
  int32_t n = count - 2;
  if (n > kChoiceItemsMax - 1) {
    CommandWarningBox(window, __LINE__, ParamCountText());
    n = std::min<int32_t>(n, kChoiceItemsMax);
  }
  std::vector<std::string> items;
  for (int32_t i = 0; i < n; ++i) {
    const char* s = CmdStringGet(window, operands[2 + i]);
    if (!s) return 0;
    items.emplace_back(s);
  }
  // Pointers are taken in a second pass, once items has stopped growing. Taken during the first
  // loop, they could dangle when the vector moves its strings.
  std::vector<const char*> list;
  for (const std::string& s : items) list.push_back(s.c_str());
  // The pending sound is copied before it is cleared, so it goes to this one window and is not
  // left over for a later one.
  const MessagePendingSound p = MessagePendingSoundGet();
  MessagePendingSoundSet(0, std::string());
  const MessageWindowDefaults& d = MessageWindowDefaultsGet();
  int32_t r = -1;
  const uint32_t err =
      SelectWindowRun(window, MessageCurrentWindowGet(), kMsgTagChoice, anchor, d.textColour, d.backColour,
                      MessageDefaultFontGet(window), d.backdrop, p.kind, p.name.c_str(), cancellable,
                      static_cast<int>(list.size()), list.data(), &r, 0, 0);
  if (err != kErrNone) {
    CommandWarningBox(window, __LINE__, ErrorText(err));
    return 0;
  }
  // Answers count from 1 here: the first text gives 1, and negative outcomes pass through
  // unchanged.
  const int32_t answer = r >= 0 ? r + 1 : r;
  plat::TranscriptLine("chose " + std::to_string(answer));
  Put(result, answer);
  return 1;
}

// ---- The other commands ----

int CmdSimple(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result) {
  auto need = [&](int32_t n) {
    if (count >= n) return true;
    CommandWarningBox(window, __LINE__, ParamCountText());
    return false;
  };
  switch (code) {
    // Starts a new rectangle list: no entries, every number disabled. The idle time is cleared
    // too, so 0x220 has to come after this command; the key mode of 0x221 is left as it was.
    case 0x200: {
      Button(kButtonLeft).click = false;
      for (SelectEntry& e : g_rect.entries) e = SelectEntry{};
      g_rect.count = 0;
      for (int i = 0; i < kSelectNumberCount; ++i) {
        g_rect.action[i] = kSelectDisabled;
        g_rect.target[i] = -1;
      }
      g_rect.lastNumber = g_rect.lastX = g_rect.lastY = -1;
      // The position 0x206 returns to. It also marks the list as begun, since 0x204, 0x206 and
      // 0x207 refuse to run while it is -1.
      g_rect.returnPos = ScnPcGet();
      if (CursorSlotLoaded(kRectCursorSlot)) CursorSet(window, kRectCursorSlot);
      g_rect.idleNext = -1;
      Put(result, 1);
      return 1;
    }
    case 0x203: {
      if (!need(1)) return 0;
      int32_t number = 0;
      if (!CmdIntGet(window, operands[0], &number)) return 0;
      if (number < 0 || number >= kSelectNumberCount) {
        CommandWarningBox(window, __LINE__, RangeText());
        Put(result, -1);
        return 1;
      }
      // Without a second operand the number becomes a plain answer, the same as an explicit -2.
      int32_t action = kSelectAnswer, target = -2;
      if (count >= 2) {
        int32_t t = 0;
        if (!CmdIntGet(window, operands[1], &t)) return 0;
        // The operand's kind is tested before its value: code 0x17 >> 4 is 1, a jump target
        // whatever its value. Of plain numbers, -1 disables, -2 means answer and others are
        // refused.
        if ((operands[1].code >> 4) == 1) {
          action = kSelectJump;
          target = t;
        } else if (t == -1) {
          action = kSelectDisabled;
          target = -1;
        } else if (t != -2) {
          CommandWarningBox(window, __LINE__, RangeText());
          Put(result, -1);
          return 1;
        }
      }
      g_rect.action[number] = action;
      g_rect.target[number] = target;
      Put(result, number);
      return 1;
    }
    case 0x205:
      Put(result, g_rect.lastNumber);
      return 1;
    case 0x206:
    case 0x20C: {
      const int32_t pos = code == 0x206 ? g_rect.returnPos : g_text.returnPos;
      if (pos == -1) {
        CommandWarningBox(window, __LINE__, NotReadyText());
        return 0;
      }
      return Jump(window, pos, result);
    }
    case 0x208:
      for (TextSelectItem& it : g_text.items) it = TextSelectItem{};
      g_text.count = 0;
      g_text.returnPos = ScnPcGet() + 1;
      Put(result, 1);
      return 1;
    case 0x209: {
      if (!need(2)) return 0;
      const char* s = CmdStringGet(window, operands[0]);
      if (!s) return 0;
      int32_t t = 0;
      if (!CmdIntGet(window, operands[1], &t)) return 0;
      if (g_text.count >= kTextSelectItemCount) {
        CommandWarningBox(window, __LINE__, FullText());
        return 0;
      }
      TextSelectItem& it = g_text.items[g_text.count];
      it.text = s;
      it.target = t;
      // By the same test as in 0x203, an operand that is not a jump target is kept as a value to
      // return.
      it.isValue = (operands[1].code >> 4) != 1;
      Put(result, g_text.count++);
      return 1;
    }
    case 0x220:
    case 0x311: {
      if (!need(1)) return 0;
      int32_t ms = 0;
      if (!CmdIntGet(window, operands[0], &ms)) return 0;
      // Values below -1 give a warning and count as -1. For 0x220 a 0 also means no idle time,
      // while 0x311 passes 0 on to SelectIdleTimeoutSet.
      if (ms < -1) {
        CommandWarningBox(window, __LINE__, ParamCountText());
        ms = -1;
      }
      if (code == 0x311) {
        Put(result, SelectIdleTimeoutSet(ms));
      } else {
        const int32_t old = g_rect.idleNext;
        g_rect.idleNext = ms <= 0 ? -1 : ms;
        Put(result, old);
      }
      return 1;
    }
    case 0x221: {
      if (!need(1)) return 0;
      int32_t mode = 0;
      if (!CmdIntGet(window, operands[0], &mode)) return 0;
      if (mode < 0 || mode > 15) {
        CommandWarningBox(window, __LINE__, ParamCountText());
        mode = 0;
      }
      // The result is the mode that was waiting until now; the next 0x204 uses the new one and
      // sets it back to 0.
      Put(result, std::exchange(g_rect.keyModeNext, mode));
      return 1;
    }
    case 0x223: {
      // An operand that cannot be written is skipped without a warning, so a script may ask for
      // one coordinate or just the packed result.
      if (count >= 1 && ScnOperandIsWritable(operands[0].code) &&
          !CmdValueSet(window, operands[0], g_rect.lastX))
        return 0;
      if (count >= 2 && ScnOperandIsWritable(operands[1].code) &&
          !CmdValueSet(window, operands[1], g_rect.lastY))
        return 0;
      // Packs both coordinates into one number: x 320, y 240 gives 2400320. After an answer
      // without a click both are -1, which gives -10001.
      Put(result, g_rect.lastY * 10000 + g_rect.lastX);
      return 1;
    }
    case 0x231: {
      if (!need(3)) return 0;
      int32_t v[3] = {};
      for (int i = 0; i < 3; ++i)
        if (!CmdIntGet(window, operands[i], &v[i])) return 0;
      // The first operand is the entry index returned at registration, so the entry must already
      // exist. The point set here steers arrow movement and does not change the clickable area.
      if (v[0] < 0 || v[0] >= g_rect.count) {
        CommandWarningBox(window, __LINE__, RangeText());
        return 1;
      }
      SelectEntry& e = g_rect.entries[v[0]];
      e.targetX = v[1];
      e.targetY = v[2];
      e.flags |= kSelectEntryTarget;
      return 1;
    }
    case 0x310: {
      if (!need(1)) return 0;
      int32_t mask = 0;
      if (!CmdIntGet(window, operands[0], &mask)) return 0;
      Put(result, SelectMaskSet(mask));
      return 1;
    }
    case 0x20D:
    case 0x20E: {
      int32_t label = -1;
      if (count >= 1 && !CmdIntGet(window, operands[0], &label)) return 0;
      CommandJumps& j = CommandJumpsGet();
      int32_t& slot = code == 0x20D ? j.cancelJump : j.clickJump;
      const int32_t old = slot;
      // Without an operand the jump is switched off (-1). The previous label is returned, so a
      // script can put it back later.
      slot = count >= 1 ? label : -1;
      // Clears a jump request already pending on that button, so an earlier click does not set off
      // the newly set label.
      Button(code == 0x20D ? kButtonRight : kButtonLeft).jump = false;
      Put(result, old);
      return 1;
    }
    case 0x20F: {
      if (!need(1)) return 0;
      int32_t go = 0;
      if (!CmdIntGet(window, operands[0], &go)) return 0;
      Button(kButtonLeft).jump = false;
      Button(kButtonRight).jump = false;
      CommandJumps& j = CommandJumpsGet();
      const int32_t saved = j.savedReturn;
      // The saved position is reported whether or not the script goes back to it.
      Put(result, saved);
      if (go == 1) {
        if (saved == -1) {
          CommandWarningBox(window, __LINE__, NotReadyText());
          return 0;
        }
        // Cleared before the jump, so each saved position can be used for one return. Any operand
        // other than 1 discards it and the script continues with the next command.
        j.savedReturn = -1;
        return Jump(window, saved, result);
      }
      j.savedReturn = -1;
      return 1;
    }
    default:
      return ScnCoreExec(window, code, count, operands, result);
  }
}

}  // namespace

RectSelectState& RectSelectStateGet() {
  return g_rect;
}
TextSelectState& TextSelectStateGet() {
  return g_text;
}

// Finds the entry an arrow key leads to: dir 0 up, 1 down, 2 left, 3 right. If from is not among
// the reachable entries, as with -1, the search starts at the edge opposite the direction. Gives
// -1 if nothing qualifies.
int SelectNearest(const RectSelectState& st, const int* reachable, int reachableCount, int from, int dir) {
  int32_t fx = 0, fy = 0;
  bool haveFrom = false;
  for (int i = 0; i < reachableCount; ++i)
    if (reachable[i] == from) haveFrom = true;
  if (haveFrom) KeyPoint(st.entries[from], &fx, &fy);
  int best = -1;
  double bestDist = 0;
  int32_t bestKey = 0;
  for (int i = 0; i < reachableCount; ++i) {
    const int e = reachable[i];
    if (e == from) continue;
    int32_t x = 0, y = 0;
    KeyPoint(st.entries[e], &x, &y);
    if (haveFrom) {
      // The differences are widened to 64 bits so that their squares do not overflow for large
      // coordinates.
      const int64_t dx = int64_t{x} - fx, dy = int64_t{y} - fy;
      // An entry qualifies by lying on the right side by any amount, however far off to the side
      // it is. From 100, 100 going down, points 100, 200 and 160, 180 are both at distance 100,
      // and on such a tie the one listed first is kept.
      const bool in = dir == 0 ? dy < 0 : dir == 1 ? dy > 0 : dir == 2 ? dx < 0 : dx > 0;
      if (!in) continue;
      const double d = dx == 0   ? static_cast<double>(std::llabs(dy))
                       : dy == 0 ? static_cast<double>(std::llabs(dx))
                                 : std::sqrt(static_cast<double>(dx * dx + dy * dy));
      if (best < 0 || d < bestDist) {
        best = e;
        bestDist = d;
      }
    } else {
      // Up: the largest y; Down: the smallest y; Left: the largest x; Right: the smallest x.
      const int32_t key = dir == 0 ? -y : dir == 1 ? y : dir == 2 ? -x : x;
      if (best < 0 || key < bestKey) {
        best = e;
        bestKey = key;
      }
    }
  }
  return best;
}

void ChoiceCommandsReset() {
  g_rect = RectSelectState{};
  // Targets are set to -1 explicitly, the value that goes with a disabled number and that CmdPoll
  // accepts.
  for (int i = 0; i < kSelectNumberCount; ++i) g_rect.target[i] = -1;
  g_text = TextSelectState{};
}

// Besides the handlers this hooks up ChoiceCommandsReset, so that the command state's clearing
// also empties both choice lists.
void ChoiceCommandsInstall() {
  for (const ScnCodeInfo& c : kCodes) CommandHandlerSet(c.code, ChoiceCommand);
  ChoiceClearHookSet(ChoiceCommandsReset);
}

std::span<const ScnCodeInfo> ChoiceCommandCodeTable() {
  return kCodes;
}

// Sends the commands with handlers of their own to them; the rest go to CmdSimple, which passes
// unknown codes on to ScnCoreExec.
int ChoiceCommand(plat::Window* window, int32_t code, int32_t count, ScnOperand* operands, int32_t* result) {
  switch (code) {
    case 0x201:
    case 0x202:
    case 0x230:
      return CmdEntry(window, code, count, operands, result);
    case 0x204:
      return CmdLoop(window, count, operands, result);
    case 0x207:
      return CmdPoll(window, count, operands, result);
    case 0x20A:
    case 0x20B:
    case 0x222:
      return CmdTextRun(window, code, count, operands, result);
    case 0x302:
      return CmdWindowSelect(window, count, operands, result);
    default:
      return CmdSimple(window, code, count, operands, result);
  }
}

}  // namespace zek
