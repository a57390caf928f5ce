// The game's message-event hook: what the game adds at each point of the engine's message windows,
// waits and choices: the frame of a new window, the backlog's page and voice events, the wait buttons
// and the player's actions (system menu, erase, quick save, history, save and load lists, quick load,
// auto mode, skip, quit, next message, back to title), the system menu.
//
// Threads: the scene thread (waits and choices) or the thread that raises a renderer event.
#pragma once
#include <cstdint>

namespace plat {
class Window;
}

namespace kest {

/// Bits of `SysPermit` (the action numbers).
enum SysPermitBit : uint32_t {
  kPermitErase = 0x02,
  kPermitQuickSave = 0x04,
  kPermitHistory = 0x08,
  kPermitSaveList = 0x40,
  kPermitLoadList = 0x80,
  kPermitQuickLoad = 0x100,
  kPermitAuto = 0x200,
  kPermitSkip = 0x400,
  kPermitNext = 0x1000,
  kPermitTitle = 0x2000,
};

/// Auto mode: on >= 0 switches the engine's auto mode on, < 0 off (which also ends the game's own auto
/// mode). The previous state (-1 off, 0 on).
int32_t MessageAutoSet(int32_t on, int32_t value);

/// `MessageEventHook`, installed with MessageEventHookSet.
int MessageEventHook(plat::Window* window, uint32_t handle, int event, intptr_t arg);

/// What an action runs: the hook's own unless a test installs another (a null entry keeps the default).
struct ActionHooks {
  int (*systemMenu)(plat::Window* window, int event, uint32_t enable) = nullptr;  ///< 1: load or title
  void (*backlog)(plat::Window* window, uint32_t handle, int event) = nullptr;
  bool (*confirm)(plat::Window* window, const char* sjisText) = nullptr;
};
void ActionHooksSet(const ActionHooks& hooks);

/// `SystemMenuRun`: the in-game menu; 1 when a load or a return to the title happened.
int SystemMenuRun(plat::Window* window, int event, uint32_t enable);

/// The actions run so far (bit n: action n ran at least once; tests).
struct HookTrace {
  int runs[14] = {};
};
HookTrace& HookTraceGet();

/// Puts the hook's state back as at start (tests, run start).
void MessageHookReset();

}  // namespace kest
