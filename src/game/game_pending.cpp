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
int MessageFontApply(plat::Window*) {
  return 1;
}
int TextAttrApply(plat::Window*) {
  return 0;
}
int MessageLayerLoad(plat::Window*) {
  return 1;
}
void MessageLayerFree(plat::Window*, int) {}
int32_t FontSizeModeSet(plat::Window*, int32_t, int32_t) {
  return 2;
}
int32_t MessageAutoSet(int32_t, int32_t) {
  return -1;
}
void WaitButtonsRelease(plat::Window*) {}

}  // namespace kest
