// The player's actions requested by keys, mouse buttons and menu commands: the request word the wait
// hook reads and clears, the enable word that says which actions the current wait allows, and the menu
// items that follow the enable word.
#pragma once
#include <cstdint>

namespace plat {
class Window;
}

namespace kest {

/// `ActionCode`: what a key, button or menu item asks for.
enum ActionCode : int32_t {
  kActionNone = -1,
  kActionSystemMenu = 0,
  kActionErase = 1,
  kActionQuickSave = 2,
  kActionHistory = 3,
  kActionSaveList = 6,
  kActionLoadList = 7,
  kActionQuickLoad = 8,
  kActionAuto = 9,
  kActionSkip = 10,
  kActionQuit = 11,
  kActionNext = 12,
  kActionTitle = 13,
};

/// Key table entries of the pseudo-keys the mouse and wheel handlers read.
inline constexpr int kKeyEntryMiddle = 27;
inline constexpr int kKeyEntryRight = 28;
inline constexpr int kKeyEntryWheelUp = 29;
inline constexpr int kKeyEntryWheelDown = 30;
inline constexpr int kKeyEntryExtra1 = 31;
inline constexpr int kKeyEntryExtra2 = 32;

/// Requests action `action` when it is not -1 and the enable word allows it (any thread).
void ActionRequest(int32_t action);
/// Sets request bit `bit` as a chosen menu item does (its item is only offered while enabled).
void ActionRequestBit(int bit);
/// Requests the action of key table entry `entry` (mouse buttons and the wheel).
void KeyEntryRequest(int entry);
/// Requests the action of every key table entry with key code `vk` (0 never matches).
void KeyRequest(uint32_t vk);
/// `GameActionRequest`: the word as it stands; ActionRequestTake reads and clears it.
uint32_t ActionRequestGet();
uint32_t ActionRequestTake();
/// The enable word.
uint32_t RequestEnableGet();

/// Waits while a menu of the window is open (not on the main thread, which runs the menu), clears the
/// requests, stores the enable word and, unless quitting, greys or enables the action items: 1805 and
/// 1807 by bit 0x40, 1806 by 0x80, 1808 by 0x100, 1803 by 0x02, 1281 by 0x2000, 1804 by 0x08, 1802 by
/// 0x200; then waits again while a menu is open.
void RequestEnableSet(plat::Window* window, uint32_t enable);

/// The game's own auto mode (switched on by the auto action): Enter, Esc, Space or a left click end it.
void GameAutoFlagSet(bool on);
bool GameAutoFlagGet();

/// Puts the words back as at start (tests).
void ActionRequestReset();

}  // namespace kest
