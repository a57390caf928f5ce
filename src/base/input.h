// Input that the window procedure records for the scene thread: key tables, mouse-button flags, the
// wheel ring, the input tick; and what reads it: the skip test, click and timed waits, the client cursor.
#pragma once
#include <atomic>
#include <cstdint>

namespace plat {
class Window;
}

namespace zek {

// ---- Key tables (virtual keys 0-255, guarded by the key mutex, 100 ms) ----

/// Records a key-down message: the new-press flag unless `autoRepeat` (the key was already down), and
/// `repeat` added to the Shift or plain press count (capped at 255); sets the any-key flag. A lock
/// time-out drops the event. Window thread.
void KeyDownRecord(uint32_t vk, uint32_t repeat, bool autoRepeat, bool shift);
/// Records a key-up (for the held-key test).
void KeyUpRecord(uint32_t vk);
/// True while the key is held down (from the recorded key-down and key-up messages).
bool KeyIsDown(uint32_t vk);

/// The new-press flag. Every reader that gives non-zero clears that key in all three tables; a key
/// outside 0-255 or a lock time-out gives 0.
int KeyPushGet(int key);
/// The press count without Shift.
int KeyCountGet(int key);
/// The press count with Shift.
int KeyShiftCountGet(int key);
/// Both counts added, at most 255.
int KeyAnyCountGet(int key);
/// The any-key flag; then every table is cleared (a time-out gives 0 and clears nothing).
int KeyAnyGet();
/// Clears the three tables and the any-key flag (also after a lock time-out).
void KeyClear();

// ---- Mouse buttons ----

enum MouseButton { kButtonLeft = 0, kButtonRight = 1, kButtonMiddle = 2 };

/// Flags of one button. The left jump flag is the click-jump flag and the right one the cancel-jump flag
/// of the scenario dispatcher. Single words, written by the window thread, read by the scene thread.
struct ButtonFlags {
  std::atomic<bool> click{false};
  std::atomic<bool> jump{false};
  std::atomic<bool> held{false};
};
/// The flags of a button (0 left, 1 right, 2 middle).
ButtonFlags& Button(int button);
/// A press: click, jump and held flags set, input tick now.
void ButtonDownRecord(int button);
/// A release: held flag cleared.
void ButtonUpRecord(int button);
/// Clears click, jump and held flags of all three buttons.
void ButtonFlagsClear();

// ---- Wheel ring (16 entries, wheel mutex 100 ms; 3000 ms for a mode change) ----

/// Wheel modes (menu commands 1306-1308).
enum WheelMode { kWheelNormal = 0, kWheelSlow1 = 1, kWheelSlow2 = 2 };
/// Records a wheel message with its tick and signed delta (multiples of 120).
void WheelPush(uint32_t tick, int delta);
/// The notches asked for since the last read (entries younger than 200 ms); clears the ring.
int WheelGet();
/// Clears all entries and the index.
void WheelClear();
/// Sets the mode (outside 0-2: 0) and clears the ring; answers the previous mode.
int WheelModeSet(int mode);
/// The current mode.
int WheelModeGet();

// ---- Flags that other parts own and the skip test reads ----

/// Single words written by one side (menus, the window procedure, auto mode, skip mode).
struct InputFlags {
  std::atomic<bool> skipAllowed{false};      // menu 1300/1301
  std::atomic<bool> skipRunning{false};      // menu 1302/1303
  std::atomic<bool> ctrlSkip{false};         // menu 1299: Ctrl held skips
  std::atomic<bool> windowActive{true};      // the main window is active
  std::atomic<bool> windowMinimised{false};  // the main window is minimised
  std::atomic<bool> menuOpen{false};         // between menu-loop start and end
  std::atomic<bool> dialogOpen{false};       // a menu or dialog is open (no skipping)
  std::atomic<bool> haltedAtUnread{false};   // skip mode halted at unread text
  std::atomic<bool> skippingRead{false};     // skip mode advances over read text
  std::atomic<bool> autoMode{false};         // auto mode on
  std::atomic<int> autoRightClick{0};        // auto mode's right-click option (non-zero: on)
  std::atomic<bool> cursorControl{false};    // menu 1304: the engine may move the pointer
  std::atomic<int> scrollX{0};               // the stage's scroll position in the client area
  std::atomic<int> scrollY{0};
  std::atomic<uint32_t> lastInputTick{0};  // tick of the last key, button, wheel, move or menu close
};
/// The one record of these flags.
InputFlags& Input();

/// Puts every table and flag of this module back as start-up leaves it (tests and start-up).
void InputReset();
/// Marks input now (the last-input tick).
void InputTickNow();
/// Milliseconds since the last input; 0 while a menu is open.
uint32_t IdleTimeGet();

/// The advance switch: whether keys and clicks may advance text at all. Answers the previous setting.
int SkipEnableSet(int on);

/// 1 when the player asks to advance now or the program is quitting or aborting the run, else 0.
/// Reading Enter and Space and the left click consumes them.
int SkipCheck();

// ---- Cursor ----

/// Stores the client cursor (a cursor slot number) and posts 0x6FF to `window`; answers the previous.
int CursorSet(plat::Window* window, int cursor);
/// The client cursor.
int CursorGet();
/// Moves the pointer to stage point (x, y) when cursor control is on; answers 0 when it is off, else 1.
int CursorWarp(plat::Window* window, int x, int y);
/// What moves the pointer to a client point: installed by the shell (none: the pointer stays).
using PointerWarpFn = void (*)(plat::Window* window, int clientX, int clientY);
void PointerWarpHookSet(PointerWarpFn fn);

// ---- Waits ----

/// The record of a click or timed wait, handed to the message-event hook.
struct ClickWaitRec {
  int32_t kind = 0;     // 1 end of a message, 2 page wait, 3 another kind of the message code, else other
  uint32_t handle = 0;  // the message window: the hook's value
  int32_t tag = 0;      // a value of the window
  int32_t units = 0;    // half-width units on the page (cleared unless kind is 1 or 2)
  int32_t timeout = 0;  // milliseconds, -1 endless; the hook may change it
  int32_t stop = 0;     // the hook sets 1 to end the wait
  int32_t phase = 0;    // 1 at start and end, 0 around a hide cycle
};

/// The game's message-event hook: (window, value, event, argument) -> its answer. The argument is the
/// site's record as an address, or a plain number for events that pass one.
using MessageEventHookFn = int (*)(plat::Window* window, uint32_t value, int event, intptr_t arg);
void MessageEventHookSet(MessageEventHookFn fn);
MessageEventHookFn MessageEventHookGet();

/// Hides the message windows until the next click (the right-click pause); 1 when ended by a click.
/// Installed by the message windows; without it the wait counts as ended by a click.
using WindowHideWaitFn = int (*)(plat::Window* window);
void WindowHideWaitHookSet(WindowHideWaitFn fn);

/// Waits for the player: `timeoutMs` -1 is endless. With `clear` the left click and keys are cleared
/// first. 1 when ended by the player, quitting or aborting; 0 when the time ran out or the hook ended it.
int ClickWait(plat::Window* window, ClickWaitRec* rec, int32_t timeoutMs, int clear);
/// Runs without a player (headless): every endless click wait is answered at once, as by a click, a
/// timed click wait passes at once and text is drawn without per-character delays.
void ClickWaitAnsweredSet(bool on);
bool ClickWaitAnsweredGet();
/// Waits `ms` (polling every 5 ms). -1 gives 0 at once; quitting or aborting gives 0; else 1.
int WaitTime(int32_t ms);
/// Waits until `ms` have passed since `start` (or a skip when `skippable`, or quit/abort); answers the
/// tick at which it ended.
uint32_t WaitUntil(uint32_t start, uint32_t ms, int skippable);

}  // namespace zek
