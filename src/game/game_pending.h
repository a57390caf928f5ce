// Game operations whose modules are still to be written: each stands here with its final name and form,
// does nothing and answers success, so that the hooks, scenes and dispatcher call them already. Each is
// filled in (and moved to its own file) when its module is built.
#pragma once
#include <cstdint>

#include "game/message_hook.h"
#include "game/message_layout.h"
#include "game/wait_buttons.h"

namespace plat {
class Window;
}

namespace kest {

/// Clears save slots that no longer match the system save (at decoder set-up).
int SaveInvalidSweep(plat::Window* window);
/// Takes the save-point snapshot before instruction `code`.
int SaveSnapshot(plat::Window* window, int32_t code);
/// The live save block's variable area (8192 bytes) after a load, or null when there is none.
const uint8_t* SaveBlockVariablesGet();


}  // namespace kest
