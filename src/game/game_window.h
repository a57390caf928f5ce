// The game's window procedure in front of the engine's and its menu bar: menu commands, assigned keys
// and mouse buttons become action requests; the game's menu options; its dialogs and the debug overlay.
#pragma once
#include <cstdint>

#include "platform/window.h"

namespace plat {
struct Menu;
}

namespace kest {

/// Menu ids of the game's own items.
inline constexpr uint32_t kMenuFontDialog = 1792;
inline constexpr uint32_t kMenuKeyDialog = 1798;
inline constexpr uint32_t kMenuAutoMode = 1802;
inline constexpr uint32_t kMenuQuickLoad = 1808;

/// `GameWndProc`: takes what the game handles and passes everything else to MainWndProc.
intptr_t GameWndProc(plat::Window& window, plat::Msg msg, uintptr_t wParam, intptr_t lParam);
/// `GameMenuBuild`: the game's menu bar (the attribute submenu only on systems above version 4.00).
plat::Menu* GameMenuBuild();

/// What the game's dialogs and the debug overlay install: the font dialog (1792), the key dialog
/// (1798) and the F7 overlay toggle. A null entry does nothing.
struct GameDialogHooks {
  void (*font)(plat::Window* window) = nullptr;
  void (*keys)(plat::Window* window) = nullptr;
  void (*overlayToggle)(plat::Window* window) = nullptr;
};
void GameDialogHooksSet(const GameDialogHooks& hooks);

/// The menu-loop flag the hook keeps.
bool GameMenuLoopGet();

}  // namespace kest
