// The bitmap slot table: handles, allocation in fill order, references, collection and the pictures
// and masks the slots own.
#include "graphics/bitmap_slots.h"

#include <cstring>
#include <string>

#include "base/engine_state.h"
#include "base/errors.h"
#include "graphics/bitmap_slots_internal.h"
#include "graphics/sprite_slots.h"
#include "graphics/surface.h"
#include "platform/text.h"

namespace zek {

namespace {

// Hands out counted handles to a fixed array of bitmap slots and owns the pictures and masks put
// into them. A slot is in use while its count is above zero; the last release frees its records
// and clears its handle. Each handle combines a slot index with a serial, so a lookup can refuse a
// handle from an earlier use of the slot. Records are freed or replaced within a hold on the
// stage's surface, and collection rebuilds the counts from the sprite table.
BitmapSlot g_bitmaps[kBitmapSlotCount];
uint32_t g_bitmapSerial = 1;
SlotStage g_stage;
SlotPictureOps g_pictureOps;

// An unreferenced slot gives -1 whatever kind it still stores; FreeSlotFind takes a negative kind
// as free.
int32_t BitmapKindOf(int i) {
  return g_bitmaps[i].refs != 0 ? g_bitmaps[i].kind : -1;
}

// Frees the picture and mask records of a slot (the caller holds the surface lock or goes on without).
void RecordsFree(BitmapSlot& s) {
  BitmapFree(&s.image);
  MaskFree(&s.maskData);
  s.picture = nullptr;
  s.mask = nullptr;
}

}  // namespace

namespace slots {

// Background and scenario entries fill from index 0 up, other kinds from the top down, so the
// groups grow towards each other. With slot 0 background, slot 1 of another kind and slot 2 free,
// a scenario request returns 2 with crossing set. Crossing does not stop the allocation.
int FreeSlotFind(int count, int32_t kind, int32_t (*kindOf)(int index), bool& crossing) {
  crossing = false;
  if (kind == kSlotBackground || kind == kSlotScenario) {
    for (int i = 0; i < count; ++i) {
      const int32_t k = kindOf(i);
      if (k < 0) return i;
      if (k != kSlotBackground && k != kSlotScenario) crossing = true;
    }
    return -1;
  }
  for (int i = count - 1; i >= 0; --i) {
    const int32_t k = kindOf(i);
    if (k < 0) return i;
    if (k == kSlotScenario) crossing = true;
  }
  return -1;
}

void CrossingWarn(plat::Window* window, const char* table) {
  if (!(Engine().flags.load() & kEngineDebugMode)) return;
  plat::BoxSpec box;
  box.owner = window;
  box.titleSjis = AppTitle();
  box.textSjis = plat::Sjis("管理 ID 境界がクロスしています。\n\n") + table + "\n";
  box.buttons = plat::BoxButtons::Ok;
  box.icon = plat::BoxIcon::Warning;
  ReportBoxShow(box);
}

uint32_t SerialNext(uint32_t& counter) {
  ++counter;
  // The serial wraps to 1 and is never 0. A counter starting at 1 gives 2 first.
  if (counter > kSlotSerialMax || counter == 0) counter = 1;
  return counter;
}

}  // namespace slots

void SlotStageSet(const SlotStage& stage) {
  g_stage = stage;
}
const SlotStage& SlotStageGet() {
  return g_stage;
}

void SlotPictureOpsSet(const SlotPictureOps& ops) {
  g_pictureOps = ops;
}
const SlotPictureOps& SlotPictureOpsGet() {
  return g_pictureOps;
}

void BitmapSlotTableClear() {
  SurfaceLockHold hold(g_stage.surface);
  for (BitmapSlot& s : g_bitmaps) {
    // The records must go before the slot is overwritten, or the ids of their blocks would be
    // lost.
    RecordsFree(s);
    s = BitmapSlot{};
  }
  g_bitmapSerial = 1;
}

BitmapSlot* BitmapSlotAt(int index) {
  return index >= 0 && index < kBitmapSlotCount ? &g_bitmaps[index] : nullptr;
}

BitmapSlot* BitmapSlotGet(EngineHandle handle) {
  if (handle == 0 || SlotHandleKind(handle) != kHandleKindBitmap) return nullptr;
  const uint32_t index = SlotHandleIndex(handle);
  if (index >= static_cast<uint32_t>(kBitmapSlotCount)) return nullptr;
  BitmapSlot& s = g_bitmaps[index];
  return s.handle == handle ? &s : nullptr;
}

EngineHandle BitmapSlotAlloc(plat::Window* window, EngineHandle handle, int32_t kind) {
  // A nonzero handle just gains a reference; kind is ignored on this path.
  if (handle != 0) {
    BitmapSlot* s = BitmapSlotGet(handle);
    if (!s) return 0;
    ++s->refs;
    return handle;
  }
  bool crossing = false;
  const int index = slots::FreeSlotFind(kBitmapSlotCount, kind, BitmapKindOf, crossing);
  if (index < 0) return 0;
  if (crossing) slots::CrossingWarn(window, "BITMAP");
  BitmapSlot& s = g_bitmaps[index];
  if (s.picture || s.mask || s.image.memory || s.maskData.memory) {
    // What a slot whose count was zeroed still holds goes before it is reused.
    SurfaceLockHold hold(g_stage.surface);
    RecordsFree(s);
  }
  s.handle =
      SlotHandleMake(kHandleKindBitmap, slots::SerialNext(g_bitmapSerial), static_cast<uint32_t>(index));
  s.kind = kind;
  s.refs = 1;
  s.attributes = 0;
  s.width = s.height = 0;
  s.fileName[0] = '\0';
  return s.handle;
}

int BitmapSlotRelease(EngineHandle handle) {
  BitmapSlot* s = BitmapSlotGet(handle);
  if (!s) return 0;
  if (--s->refs > 0) return 1;
  {
    SurfaceLockHold hold(g_stage.surface);  // sprites may be drawing the picture
    RecordsFree(*s);
  }
  s->handle = 0;
  s->refs = 0;
  s->fileName[0] = '\0';
  return 0;
}

// Counts held by anything but sprites do not survive this: a bitmap with count 3 shown by one
// sprite ends with count 1, and one shown by none is freed. Kind 0 covers the whole table.
void BitmapSlotCollect(plat::Window* /*window*/, int32_t kind) {
  // Handles stay in place here because the sprite pass below looks the slots up by them.
  for (BitmapSlot& s : g_bitmaps)
    if (s.handle != 0 && (kind == 0 || s.kind == kind)) s.refs = 0;
  // Every sprite that shows a bitmap of the kind counts, whatever its own kind: a bitmap still drawn by
  // a sprite of another owner must not be freed under it.
  for (int i = 0; i < kSprtSlotCount; ++i) {
    const SprtSlot* sp = SprtSlotAt(i);
    if (sp->kind == kSlotFree) continue;
    BitmapSlot* b = BitmapSlotGet(sp->bitmap);
    if (b && (kind == 0 || b->kind == kind)) ++b->refs;
  }
  for (BitmapSlot& s : g_bitmaps)
    if (s.handle != 0 && (kind == 0 || s.kind == kind) && s.refs == 0) {
      // BitmapSlotRelease decrements first, so a count of 1 is what brings it to 0 and into the
      // freeing branch.
      s.refs = 1;
      BitmapSlotRelease(s.handle);
    }
}

int BitmapSlotCount(int32_t kind) {
  int n = 0;
  for (const BitmapSlot& s : g_bitmaps)
    if (s.refs > 0 && s.kind == kind) ++n;
  return n;
}

int BitmapSlotCountFree() {
  int n = 0;
  for (const BitmapSlot& s : g_bitmaps)
    if (s.refs == 0) ++n;
  return n;
}

// Handle and count are untouched, so the slot stays allocated without a picture or mask.
void BitmapSlotPictureFree(BitmapSlot* slot) {
  if (!slot) return;
  SurfaceLockHold hold(g_stage.surface);
  RecordsFree(*slot);
}

void BitmapSlotPictureSet(BitmapSlot* slot, BitmapImage* image, MaskData* mask) {
  if (!slot) return;
  SurfaceLockHold hold(g_stage.surface);
  RecordsFree(*slot);
  if (image) {
    // The block changes owner: the slot takes the record and the caller's copy is emptied, so that
    // only one of them frees it.
    slot->image = *image;
    *image = BitmapImage{};
    slot->picture = &slot->image;
    slot->width = slot->image.width;
    slot->height = slot->image.height;
  }
  if (mask) {
    slot->maskData = *mask;
    *mask = MaskData{};
    // A mask record without a block leaves the pointer null, so the slot counts as unmasked.
    if (slot->maskData.memory) slot->mask = &slot->maskData;
  }
}

void BitmapSlotMaskFree(BitmapSlot* slot) {
  if (!slot) return;
  SurfaceLockHold hold(g_stage.surface);
  MaskFree(&slot->maskData);
  slot->mask = nullptr;
}

}  // namespace zek
