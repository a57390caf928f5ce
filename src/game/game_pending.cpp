// Placeholders for the game operations still to be written (see game_pending.h): no effect, success.
#include "game/game_pending.h"

namespace kest {


}  // namespace kest
