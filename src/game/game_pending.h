// Game operations whose modules are still to be written: each stands here with its final name and form,
// does nothing and answers success, so that the hooks, scenes and dispatcher call them already. Each is
// filled in (and moved to its own file) when its module is built.
#pragma once
#include <cstdint>

#include "game/message_hook.h"
#include "game/message_layout.h"
#include "game/save_file.h"
#include "game/save_point.h"
#include "game/wait_buttons.h"

namespace plat {
class Window;
}

namespace kest {



}  // namespace kest
