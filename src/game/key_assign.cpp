// Requests from keys, buttons and menu commands, checked against the enable word; the action items'
// grey states.
#include "game/key_assign.h"

#include <atomic>

#include "base/engine_state.h"
#include "base/input.h"
#include "game/game_settings.h"
#include "platform/clock.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "shell/display_menu.h"

namespace kest {

namespace {

std::atomic<uint32_t> g_request{0};
std::atomic<uint32_t> g_enable{0};
std::atomic<bool> g_gameAuto{false};

// Polls every 1 ms while a menu loop is open; never on the main thread, whose loop ends the menu.
void MenuLoopWait() {
  if (plat::IsMainThread()) return;
  while (zek::Input().menuOpen.load() && !zek::Engine().quit.load()) plat::Clock::Sleep(1);
}

}  // namespace

void ActionRequest(int32_t action) {
  if (action < 0 || action > kActionMax) return;
  const uint32_t bit = 1u << action;
  if (g_enable.load() & bit) g_request.fetch_or(bit);
}

void ActionRequestBit(int bit) {
  if (bit >= 0 && bit <= kActionMax) g_request.fetch_or(1u << bit);
}

void KeyEntryRequest(int entry) {
  if (entry < 0 || entry >= kKeyAssignCount) return;
  ActionRequest(GameOptionsGet().keys[static_cast<size_t>(entry)].action);
}

void KeyRequest(uint32_t vk) {
  if (vk == 0) return;
  for (const KeyAssign& k : GameOptionsGet().keys)
    if (k.key != 0 && static_cast<uint32_t>(k.key) == vk) ActionRequest(k.action);
}

uint32_t ActionRequestGet() {
  return g_request.load();
}

uint32_t ActionRequestTake() {
  return g_request.exchange(0);
}

uint32_t RequestEnableGet() {
  return g_enable.load();
}

void RequestEnableSet(plat::Window*, uint32_t enable) {
  MenuLoopWait();
  g_request = 0;
  g_enable = enable;
  if (!zek::Engine().quit.load()) {
    if (plat::Menu* menu = zek::MainMenuGet()) {
      struct Item {
        uint32_t id, bit;
      };
      // Quick load follows bit 0x100 (slot 20 holds a save), which the wait hook keeps only then.
      static constexpr Item kItems[] = {{1805, 0x40}, {1807, 0x40},   {1806, 0x80}, {1808, 0x100},
                                        {1803, 0x02}, {1281, 0x2000}, {1804, 0x08}, {1802, 0x200}};
      for (const Item& it : kItems) plat::MenuEnable(menu, it.id, (enable & it.bit) != 0);
    }
  }
  MenuLoopWait();
}

void GameAutoFlagSet(bool on) {
  g_gameAuto = on;
}

bool GameAutoFlagGet() {
  return g_gameAuto.load();
}

void ActionRequestReset() {
  g_request = 0;
  g_enable = 0;
  g_gameAuto = false;
}

}  // namespace kest
