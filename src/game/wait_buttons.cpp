// The wait buttons: layout, creation, enables, hit test and states.
#include "game/wait_buttons.h"

#include "game/message_layout.h"
#include "graphics/bitmap_slots.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/sprite_slots.h"
#include "shell/message_window.h"
#include "shell/message_window_pages.h"

namespace kest {

namespace {

// Drives two sets of button sprites from one layout table: a set tied to a message window, and a
// root-layer set that uses the first rows of the same table. WaitButtonsCreate fills a single
// function-static state, WaitButtonEnableUpdate writes its enable flags, WaitButtonHit tests
// points against the table, and WaitButtonStatesShow turns hover and enables into sprite states.
// Both state passes gather the touched rectangles into one union, so the surface is updated once
// per pass.
constexpr zek::ButtonLayout kLayouts[kWaitButtonCount] = {
    {10, 744, 504, 32, 20, {{0, 0}, {0, 120}, {0, 240}}},
    {10, 744, 530, 32, 20, {{0, 20}, {0, 140}, {0, 260}}},
    {10, 744, 556, 32, 20, {{0, 40}, {0, 160}, {0, 280}}},
    {10, 24, 504, 32, 20, {{0, 60}, {0, 180}, {0, 300}}},
    {10, 24, 530, 32, 20, {{0, 80}, {0, 200}, {0, 320}}},
    {10, 24, 556, 32, 20, {{0, 100}, {0, 220}, {0, 340}}},
};

// An empty or inverted rectangle returns early, so a pass that gathered no area costs no surface
// update.
void Redraw(plat::Window* window, const zek::DispRect& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  const zek::SlotStage& stage = zek::SlotStageGet();
  if (stage.surface) zek::SurfaceUpdate(1, stage.surface, &r, stage.rootList);
  (void)window;
}

}  // namespace

const zek::ButtonLayout& WaitButtonLayout(int i) {
  return kLayouts[i];
}

WaitButtonState& WaitButtons() {
  static WaitButtonState state;
  return state;
}

uint32_t WaitButtonPictureLoad(plat::Window* window, int32_t kind) {
  return SysPictureLoad(window, kind, 10);
}

void WaitButtonsCreate(plat::Window* window, uint32_t messageWindow) {
  WaitButtonState& w = WaitButtons();
  // Releasing first frees the previous sprites and picture slot and resets the flags, so the new
  // buttons start disabled and without a hover.
  WaitButtonsRelease(window);
  w.window = messageWindow;
  w.picture = WaitButtonPictureLoad(window, zek::kSlotGame);
  if (!w.picture) return;
  // Without a message window the main set is skipped, but the root set below is still tried.
  w.created = messageWindow != 0;
  for (int i = 0; i < kWaitButtonCount && w.created; ++i)
    if (!zek::ButtonCreate(window, &w.main[i], zek::kSlotMessage, static_cast<int32_t>(messageWindow),
                           12 | zek::kSprtLayerWindow, &kLayouts[i], w.picture))
      w.created = false;
  w.rootCreated = true;
  for (int i = 0; i < kRootButtonCount; ++i)
    if (!zek::ButtonCreate(window, &w.root[i], zek::kSlotGame, 0, 14, &kLayouts[i], w.picture))
      w.rootCreated = false;
  // A half-built set is released as a whole. The two flags are separate, so one set can work when
  // the other failed.
  if (!w.created)
    for (zek::ButtonSprt& b : w.main) zek::ButtonRelease(window, &b, -2, nullptr);
  if (!w.rootCreated)
    for (zek::ButtonSprt& b : w.root) zek::ButtonRelease(window, &b, -2, nullptr);
  WaitButtonsIdle(window, true);
}

void WaitButtonsRelease(plat::Window* window) {
  WaitButtonState& w = WaitButtons();
  for (zek::ButtonSprt& b : w.main) zek::ButtonRelease(window, &b, -1, nullptr);
  for (zek::ButtonSprt& b : w.root) zek::ButtonRelease(window, &b, -1, nullptr);
  // The picture slot is shared by both sets, so it goes last, after the sprites that use it.
  if (w.picture) zek::BitmapSlotRelease(w.picture);
  w = WaitButtonState{};
}

void WaitButtonEnableUpdate(uint32_t enable, int count, bool windowShown) {
  WaitButtonState& w = WaitButtons();
  for (int i = 0; i < kWaitButtonCount; ++i) {
    // With enable 9 (bits 0 and 3) and count 3, button 0 is enabled and button 3 is not, because 3
    // is past the count.
    w.enabled[i] = i < count && (enable & (1u << i)) != 0;
    if (i == 3 && !windowShown) w.enabled[i] = false;
  }
}

int WaitButtonHit(int32_t x, int32_t y, int count) {
  const WaitButtonState& w = WaitButtons();
  for (int i = 0; i < count && i < kWaitButtonCount; ++i) {
    // The right and bottom edges are exclusive: a button at x 744 with width 32 takes x from 744
    // to 775.
    const zek::ButtonLayout& l = kLayouts[i];
    if (w.enabled[i] && x >= l.x && x < l.x + l.width && y >= l.y && y < l.y + l.height) return i;
  }
  return -1;
}

void WaitButtonStatesShow(plat::Window* window, int count, bool root) {
  WaitButtonState& w = WaitButtons();
  if (root ? !w.rootCreated : !w.created) return;
  zek::ButtonSprt* set = root ? w.root : w.main;
  zek::DispRect all{};
  // The count indexes the chosen set directly, so it must not exceed six, or three with `root`.
  for (int i = 0; i < count; ++i) {
    // Hover wins over the enable flag.
    int state = w.hover == i ? 2 : (w.enabled[i] ? 1 : 0);
    if (root && state == 0) state = -1;
    zek::DispRect r{};
    zek::ButtonStateSet(window, state, &set[i], &r);
    all = zek::DispRectUnion(all, r);
  }
  Redraw(window, all);
}

void WaitButtonsIdle(plat::Window* window, bool root) {
  WaitButtonState& w = WaitButtons();
  zek::DispRect all{};
  if (w.created)
    for (zek::ButtonSprt& b : w.main) {
      zek::DispRect r{};
      zek::ButtonStateSet(window, 0, &b, &r);
      all = zek::DispRectUnion(all, r);
    }
  if (root && w.rootCreated)
    for (zek::ButtonSprt& b : w.root) {
      zek::DispRect r{};
      zek::ButtonStateSet(window, -1, &b, &r);
      all = zek::DispRectUnion(all, r);
    }
  Redraw(window, all);
}

}  // namespace kest
