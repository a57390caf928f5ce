// Key tables, button flags, the wheel ring, the skip test, click and timed waits and the client cursor.
#include "base/input.h"

#include <algorithm>
#include <cstring>

#include "base/engine_state.h"
#include "base/utility.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "platform/window.h"

namespace zek {

namespace {

// Holds the input state that recording functions fill and the scene's waits consume. Key and wheel
// records go through their own mutexes, while buttons and flags are atomics that need no lock.
// Reading is mostly destructive: a key or wheel value that was read is gone, so two readers
// compete for the same press. SkipCheck combines keys, clicks, skip modes and quitting into one
// answer, and ClickWait and WaitUntil poll it between short sleeps. The game and the shell take
// part through installed hooks, each of which may be null.
constexpr uint32_t kVkReturn = 0x0D;
constexpr uint32_t kVkSpace = 0x20;
constexpr uint32_t kVkControl = 0x11;
constexpr uint32_t kMsgCursorApply = 0x6FF;
constexpr uint32_t kTableWaitMs = 100;
constexpr uint32_t kWheelModeWaitMs = 3000;
constexpr uint32_t kWheelAgeMs = 200;

// The three byte tables and `anyKey` are guarded by `g_keyMutex`; `down` is atomic and is read and
// written without it.
struct KeyTables {
  uint8_t push[256];
  uint8_t count[256];
  uint8_t shiftCount[256];
  uint32_t anyKey;
  std::atomic<bool> down[256];
};

struct WheelEntry {
  bool used;
  int delta;
  uint32_t tick;
};

// `index` names the entry written last. Normal mode leaves it in place, so that just the newest
// message is kept; the slow modes step it to collect up to 16.
struct WheelRing {
  WheelEntry entries[16];
  int index;
  int mode;
};

plat::Mutex g_keyMutex;
KeyTables g_keys{};
plat::Mutex g_wheelMutex;
WheelRing g_wheel{};
ButtonFlags g_buttons[3];
InputFlags g_flags;
std::atomic<bool> g_advance{false};
std::atomic<int> g_cursor{0};
std::atomic<PointerWarpFn> g_pointerWarp{nullptr};
std::atomic<MessageEventHookFn> g_eventHook{nullptr};
std::atomic<WindowHideWaitFn> g_hideWait{nullptr};

bool KeyValid(int key) {
  return key >= 0 && key <= 255;
}

// Clears one key in the three tables; the caller holds the key mutex.
void KeyForget(int key) {
  g_keys.push[key] = 0;
  g_keys.count[key] = 0;
  g_keys.shiftCount[key] = 0;
}

void TablesClear() {
  std::memset(g_keys.push, 0, sizeof g_keys.push);
  std::memset(g_keys.count, 0, sizeof g_keys.count);
  std::memset(g_keys.shiftCount, 0, sizeof g_keys.shiftCount);
  g_keys.anyKey = 0;
}

void RingClear() {
  for (auto& e : g_wheel.entries) e = WheelEntry{};
  g_wheel.index = 0;
}

// Reads one table entry, clearing the key when the value is non-zero.
int KeyRead(int key, const uint8_t* table) {
  if (!KeyValid(key)) return 0;
  plat::MutexHold hold(g_keyMutex, kTableWaitMs);
  if (!hold.Held()) return 0;
  const int v = table[key];
  // A zero answer clears nothing: asking for the push flag of a key that has only a count leaves
  // the count for its own reader.
  if (v != 0) KeyForget(key);
  return v;
}

bool QuitOrAbort() {
  return Engine().quit.load() || Engine().runAbort.load();
}

int HookCall(plat::Window* window, uint32_t value, int event, intptr_t arg) {
  MessageEventHookFn fn = g_eventHook.load();
  // Without a hook the answer is 0, which ClickWait takes as not busy.
  return fn ? fn(window, value, event, arg) : 0;
}

}  // namespace

// ---- Keys ----

void KeyDownRecord(uint32_t vk, uint32_t repeat, bool autoRepeat, bool shift) {
  if (vk > 255) return;
  // Set before the lock is tried, so a time-out loses the press but not the held state.
  g_keys.down[vk] = true;
  plat::MutexHold hold(g_keyMutex, kTableWaitMs);
  if (!hold.Held()) return;
  if (!autoRepeat) g_keys.push[vk] = 1;
  uint8_t& c = shift ? g_keys.shiftCount[vk] : g_keys.count[vk];
  // Both limits keep the sum inside a byte: a count of 250 with a repeat of 10 gives 255, where a
  // plain byte would wrap to 4.
  c = static_cast<uint8_t>(std::min<uint32_t>(255, c + std::min<uint32_t>(repeat, 255)));
  g_keys.anyKey |= 1;
}

void KeyUpRecord(uint32_t vk) {
  if (vk <= 255) g_keys.down[vk] = false;
}

bool KeyIsDown(uint32_t vk) {
  return vk <= 255 && g_keys.down[vk].load();
}

int KeyPushGet(int key) {
  return KeyRead(key, g_keys.push);
}
int KeyCountGet(int key) {
  return KeyRead(key, g_keys.count);
}
int KeyShiftCountGet(int key) {
  return KeyRead(key, g_keys.shiftCount);
}

int KeyAnyCountGet(int key) {
  if (!KeyValid(key)) return 0;
  plat::MutexHold hold(g_keyMutex, kTableWaitMs);
  if (!hold.Held()) return 0;
  // The sum is made as int, so 200 plain and 100 Shift presses give 255 and not a wrapped 44.
  const int v = std::min(255, g_keys.count[key] + g_keys.shiftCount[key]);
  if (v != 0) KeyForget(key);
  return v;
}

int KeyAnyGet() {
  plat::MutexHold hold(g_keyMutex, kTableWaitMs);
  if (!hold.Held()) return 0;
  const int v = static_cast<int>(g_keys.anyKey & 1);
  // The flag does not say which key it was, and unread presses of every key are dropped along with
  // it.
  TablesClear();
  return v;
}

void KeyClear() {
  plat::MutexHold hold(g_keyMutex, kTableWaitMs);
  TablesClear();
}

// ---- Buttons ----

ButtonFlags& Button(int button) {
  // Out-of-range numbers fall on the nearest button: -1 gives left, 7 gives middle.
  return g_buttons[std::clamp(button, 0, 2)];
}

void ButtonDownRecord(int button) {
  ButtonFlags& b = Button(button);
  // Click and jump outlast the release until a reader or a clear resets them, so a short press
  // between two polls is still seen.
  b.click = true;
  b.jump = true;
  b.held = true;
  InputTickNow();
}

void ButtonUpRecord(int button) {
  Button(button).held = false;
}

void ButtonFlagsClear() {
  for (auto& b : g_buttons) {
    b.click = false;
    b.jump = false;
    b.held = false;
  }
}

// ---- Wheel ----

void WheelPush(uint32_t tick, int delta) {
  plat::MutexHold hold(g_wheelMutex, kTableWaitMs);
  if (!hold.Held()) return;
  // Stepping comes before the write, and the mask takes 15 back to 0, overwriting the oldest
  // entry.
  if (g_wheel.mode != kWheelNormal) g_wheel.index = (g_wheel.index + 1) & 15;
  g_wheel.entries[g_wheel.index] = WheelEntry{true, delta, tick};
}

int WheelGet() {
  plat::MutexHold hold(g_wheelMutex, kTableWaitMs);
  if (!hold.Held()) return 0;
  int64_t total = 0;
  if (g_wheel.mode == kWheelNormal) {
    const WheelEntry& e = g_wheel.entries[g_wheel.index];
    if (e.used && TimeElapsed(e.tick) < kWheelAgeMs) total = e.delta;
  } else {
    for (const WheelEntry& e : g_wheel.entries)
      if (e.used && TimeElapsed(e.tick) < kWheelAgeMs) total += e.delta;
    // Slow modes need several messages for one notch: with kWheelSlow1, three of 120 make 360 / 3
    // = 120, which is one notch below. With the other mode it takes six.
    total /= (g_wheel.mode == kWheelSlow1) ? 3 : 6;
  }
  // Nothing carries over: two messages of 120 in kWheelSlow1 give 240 / 3 = 80, thus 0 notches,
  // and are then forgotten.
  RingClear();
  return static_cast<int>(total / 120);
}

void WheelClear() {
  plat::MutexHold hold(g_wheelMutex, kTableWaitMs);
  RingClear();
}

int WheelModeSet(int mode) {
  plat::MutexHold hold(g_wheelMutex, kWheelModeWaitMs);
  const int old = g_wheel.mode;
  // After a time-out the mode and the ring stay as they were, and the caller gets the mode still
  // in force.
  if (!hold.Held()) return old;
  g_wheel.mode = (mode >= 0 && mode <= 2) ? mode : kWheelNormal;
  // Entries gathered under the old mode would be weighed wrongly under the new one.
  RingClear();
  return old;
}

int WheelModeGet() {
  return g_wheel.mode;
}

// ---- Flags, idle time, skip test ----

InputFlags& Input() {
  return g_flags;
}

// Installed hooks are left in place; only input state returns to its start values.
void InputReset() {
  {
    plat::MutexHold hold(g_keyMutex, kTableWaitMs);
    TablesClear();
    for (auto& d : g_keys.down) d = false;
  }
  {
    plat::MutexHold hold(g_wheelMutex, kWheelModeWaitMs);
    RingClear();
    g_wheel.mode = kWheelNormal;
  }
  ButtonFlagsClear();
  InputFlags& f = g_flags;
  f.skipAllowed = false;
  f.skipRunning = false;
  f.ctrlSkip = false;
  f.windowActive = true;
  f.windowMinimised = false;
  f.menuOpen = false;
  f.dialogOpen = false;
  f.haltedAtUnread = false;
  f.skippingRead = false;
  f.autoMode = false;
  f.autoRightClick = 0;
  f.cursorControl = false;
  f.scrollX = 0;
  f.scrollY = 0;
  f.lastInputTick = plat::Clock::Tick();
  g_advance = false;
  g_cursor = 0;
}

void InputTickNow() {
  g_flags.lastInputTick = plat::Clock::Tick();
}

uint32_t IdleTimeGet() {
  // Time spent in a menu does not count as idle.
  if (g_flags.menuOpen.load()) return 0;
  return TimeElapsed(g_flags.lastInputTick.load());
}

int SkipEnableSet(int on) {
  return g_advance.exchange(on != 0) ? 1 : 0;
}

int SkipCheck() {
  InputFlags& f = g_flags;
  // This test comes before the advance switch, so it works with the switch off, and it only looks
  // at the click, leaving it set for another reader.
  if (f.autoMode.load() && f.autoRightClick.load() != 0 && g_buttons[kButtonRight].click.load()) return 1;
  if (g_advance.load()) {
    // Both keys are read before either is tested. Reading them inside the condition would stop at
    // Enter and leave a Space press to end the next wait.
    const int enter = KeyPushGet(kVkReturn);
    const int space = KeyPushGet(kVkSpace);
    if (enter || space) return 1;
    if (g_buttons[kButtonLeft].click.exchange(false)) return 1;
    // A dialog or a halt blocks the automatic skips below only; the keys and the click above still
    // advance.
    if (!f.dialogOpen.load() && !f.haltedAtUnread.load()) {
      if (f.skippingRead.load()) return 1;
      if (f.windowActive.load() &&
          ((f.ctrlSkip.load() && KeyIsDown(kVkControl)) || (f.skipAllowed.load() && f.skipRunning.load())))
        return 1;
    }
  }
  // Quitting and aborting are reported even while the advance switch is off, so skippable waits
  // end in any case.
  return QuitOrAbort() ? 1 : 0;
}

// ---- Cursor ----

int CursorSet(plat::Window* window, int cursor) {
  // Stored before the message is posted, so that whoever handles it finds the new value.
  const int old = g_cursor.exchange(cursor);
  if (window) window->Post(plat::EngineMsg(kMsgCursorApply), 0, 0);
  return old;
}

int CursorGet() {
  return g_cursor.load();
}

int CursorWarp(plat::Window* window, int x, int y) {
  if (!g_flags.cursorControl.load()) return 0;
  if (!window || g_flags.windowMinimised.load()) return 1;
  // Stage points become client points by taking off the scroll: x = 500 at scrollX = 120 gives
  // 380. Points outside the client area move nothing but still answer 1.
  const int cx = x - g_flags.scrollX.load();
  const int cy = y - g_flags.scrollY.load();
  int w = 0, h = 0;
  window->ClientSizeGet(w, h);
  if (cx >= 0 && cy >= 0 && cx < w && cy < h) {
    if (PointerWarpFn fn = g_pointerWarp.load()) fn(window, cx, cy);
  }
  return 1;
}

void PointerWarpHookSet(PointerWarpFn fn) {
  g_pointerWarp = fn;
}

// ---- Waits ----

void MessageEventHookSet(MessageEventHookFn fn) {
  g_eventHook = fn;
}
MessageEventHookFn MessageEventHookGet() {
  return g_eventHook.load();
}
void WindowHideWaitHookSet(WindowHideWaitFn fn) {
  g_hideWait = fn;
}

namespace {
std::atomic<bool> g_clickAnswered{false};
}  // namespace

void ClickWaitAnsweredSet(bool on) {
  g_clickAnswered = on;
}
bool ClickWaitAnsweredGet() {
  return g_clickAnswered.load();
}

int ClickWait(plat::Window* window, ClickWaitRec* rec, int32_t timeoutMs, int clear) {
  const uint32_t start = plat::Clock::Tick();
  if (clear == 1) {
    g_buttons[kButtonLeft].click = false;
    KeyClear();
  }
  // Leaving here comes before any hook call or cursor change, so there is nothing to undo.
  if (SkipCheck() == 1) return 1;

  ClickWaitRec local;
  ClickWaitRec& r = rec ? *rec : local;
  if (r.kind != 1 && r.kind != 2) r.units = 0;
  r.timeout = timeoutMs;
  r.stop = 0;
  // Fixed at entry: it chooses the events, the cursor and the right-click pause for the whole
  // wait, even when the hook changes `r.timeout` later.
  const bool endless = timeoutMs == -1;

  int evStart = 23, evTick = 24, evEnd = 25, waitCursor = -1;
  if (endless) {
    // An earlier right click must not start the hide pause as soon as the wait begins.
    g_buttons[kButtonRight].click = false;
    switch (r.kind) {
      case 1:
        evStart = 5, evTick = 6, evEnd = 7, waitCursor = 2;
        break;
      case 2:
        evStart = 8, evTick = 9, evEnd = 10, waitCursor = 3;
        break;
      case 3:
        evStart = 11, evTick = 12, evEnd = 13, waitCursor = 4;
        break;
      default:
        evStart = 14, evTick = 15, evEnd = 16, waitCursor = 1;
        break;
    }
  }
  const int oldCursor = waitCursor >= 0 ? CursorSet(window, waitCursor) : CursorGet();
  const intptr_t arg = reinterpret_cast<intptr_t>(&r);
  r.phase = 1;
  HookCall(window, r.handle, evStart, arg);

  int result = 0;
  for (;;) {
    // An answer of 1 holds off the player's input for this round, while `stop`, the time limit and
    // quitting still work.
    const int busy = HookCall(window, r.handle, evTick, arg);
    if (r.stop == 1) {
      result = 0;
      break;
    }
    // Read again each round because the hook may change it, and measured from the start of the
    // wait: a limit set from -1 to 2000 after 3000 ms ends the wait in that same round.
    const int32_t timeout = r.timeout;
    if (busy != 1 && g_clickAnswered.load()) {
      // A run without a player: an endless wait is clicked away at once, a timed one passes at once.
      result = r.timeout == -1 ? 1 : 0;
      break;
    }
    if (busy != 1) {
      // The click is consumed by the last term only, so in auto mode it stays set for the
      // right-click test in SkipCheck.
      if (endless && !g_flags.autoMode.load() && g_buttons[kButtonRight].click.exchange(false)) {
        MessageEventHookFn fn = g_eventHook.load();
        // Event 2 asks for permission and passes a plain number, 1 for kinds 1 and 2, where the
        // other events here pass the record. Without a hook the pause is allowed.
        const int allow = fn ? fn(window, 0, 2, (r.kind == 1 || r.kind == 2) ? 1 : 0) : 1;
        if (allow == 1) {
          CursorSet(window, 0);
          // Phase 0 lets the hook tell this end event, and the start event after the pause, from
          // the real ends of the wait.
          r.phase = 0;
          HookCall(window, r.handle, evEnd, arg);
          WindowHideWaitFn hide = g_hideWait.load();
          // The end event has been sent already, so this path returns directly instead of passing
          // through the common ending, which would send it again.
          if (hide && hide(window) != 1) {
            CursorSet(window, oldCursor);
            return result;
          }
          CursorSet(window, waitCursor);
          HookCall(window, r.handle, evStart, arg);
        }
      }
      if (SkipCheck() == 1) {
        result = 1;
        break;
      }
    }
    if (timeout < 0) {
      plat::Clock::Sleep(5);
    } else {
      plat::Clock::Sleep(std::min<uint32_t>(5, static_cast<uint32_t>(timeout)));
      if (TimeElapsed(start) >= static_cast<uint32_t>(timeout)) {
        result = 0;
        break;
      }
    }
    // Needed beside SkipCheck, which is not called while the hook is busy.
    if (QuitOrAbort()) {
      result = 1;
      break;
    }
  }
  r.phase = 1;
  HookCall(window, r.handle, evEnd, arg);
  if (waitCursor >= 0) CursorSet(window, oldCursor);  // timed waits keep the cursor
  if (result == 1) RandomStir();
  return result;
}

int WaitTime(int32_t ms) {
  if (ms == -1) return 0;
  const uint32_t start = plat::Clock::Tick();
  const uint32_t total = ms < 0 ? 0 : static_cast<uint32_t>(ms);
  while (TimeElapsed(start) < total) {
    if (QuitOrAbort()) return 0;
    // The last sleep is cut to the remainder: 12 ms are slept as 5, 5 and 2.
    plat::Clock::StepSleep(std::min<uint32_t>(5, total - TimeElapsed(start)));
  }
  // Asked once more because quitting may have come during the last sleep.
  return QuitOrAbort() ? 0 : 1;
}

uint32_t WaitUntil(uint32_t start, uint32_t ms, int skippable) {
  for (;;) {
    // One reading serves both the test and the remainder below, so the subtraction cannot go under
    // zero.
    const uint32_t now = plat::Clock::Tick();
    // Time already spent since `start` counts: with `start` 1000 and `ms` 50, a call at 1030 waits
    // another 20 ms, and one at 1060 returns at once.
    if (TimeDiff(start, now) >= ms) return now;
    if (skippable == 1 && SkipCheck() == 1) return now;
    if (QuitOrAbort()) return now;
    plat::Clock::StepSleep(std::min<uint32_t>(5, ms - TimeDiff(start, now)));
  }
}

}  // namespace zek
