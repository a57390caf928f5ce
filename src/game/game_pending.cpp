// Placeholders for the game operations still to be written (see game_pending.h): no effect, success.
#include "game/game_pending.h"

namespace kest {

int SaveInvalidSweep(plat::Window*) {
  return 1;
}
int SaveSnapshot(plat::Window*, int32_t) {
  return 1;
}
const uint8_t* SaveBlockVariablesGet() {
  return nullptr;
}

}  // namespace kest
