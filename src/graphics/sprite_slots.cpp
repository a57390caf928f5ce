// The sprite slot table: handles, allocation in fill order, creation over bitmap slots, linking into
// bands and groups, release with the sprite time arguments, and the sprite queries and setters.
#include "graphics/sprite_slots.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "graphics/bitmap_slots_internal.h"
#include "graphics/compose.h"
#include "graphics/surface.h"

namespace zek {

namespace {

// Each sprite pairs a display object with a reference to a bitmap slot, and callers know it only
// by a handle that is compared in full on lookup. SprtCreate takes the bitmap reference, claims a
// slot, settles picture, mask and position, and leaves the object unlinked; the wrappers around it
// then link the object into a root band, a message window or a given group. Release runs the other
// way through SlotEmpty: hide, unlink under the surface lock, release the object, give the bitmap
// back. Surface, root list and redraw hook come from SlotStageGet at the time of use.
SprtSlot g_sprites[kSprtSlotCount];
// The serial becomes part of each handle made by SprtSlotAlloc, so a handle left over from an
// earlier sprite in the same slot normally fails the comparison in SprtSlotGet.
uint32_t g_sprtSerial = 1;
SprtWindowLayerFn g_windowLayer = nullptr;
SprtShowFn g_show = nullptr;

// Positions and sizes come from scenarios: sums saturate instead of overflowing.
int32_t Add32(int64_t a, int64_t b) {
  // For example, 2147483647 + 10 gives 2147483647. The 64-bit parameters also let SprtPosGet pass
  // the negated offset INT32_MIN without overflow.
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

int32_t SprtKindOf(int i) {
  return g_sprites[i].kind != kSlotFree ? g_sprites[i].kind : -1;
}

// The slot of a valid handle that is in use.
SprtSlot* UsedSlot(EngineHandle handle) {
  SprtSlot* s = SprtSlotGet(handle);
  return s && s->kind != kSlotFree ? s : nullptr;
}

// Empties a slot: the fields back to a free slot's (the object must be unlinked already).
void SlotFieldsClear(SprtSlot& s) {
  // Handle 0 makes SprtSlotGet refuse the old handle from here on. The bitmap reference is only
  // forgotten, not given back, so the caller must have released it before.
  s.handle = 0;
  s.kind = kSlotFree;
  s.group = -1;
  s.bitmap = 0;
  s.anchor = -1;
  s.maskFlag = 0;
  s.whole = 0;
  s.pictureWidth = s.pictureHeight = 0;
  s.offsetX = s.offsetY = 0;
  s.layerPosition = 0;
}

DispRect StageRect() {
  const ScreenSurface* surface = SlotStageGet().surface;
  return surface ? DispRect{0, 0, surface->width, surface->height} : DispRect{};
}

// The layer group of the message window a kind-2 sprite belongs to, when that window is created.
DispObj* WindowLayer(const SprtSlot& s) {
  // For message sprites the group field doubles as the window number given to the hook. Null sends
  // callers back to the object's own parent or to the root bands.
  if (s.kind != kSlotMessage || !g_windowLayer) return nullptr;
  return g_windowLayer(static_cast<uint32_t>(s.group));
}

// Takes the object out of whatever holds it.
void ObjectUnlink(SprtSlot& s, int redraw) {
  const SlotStage& stage = SlotStageGet();
  DispObj* obj = &s.obj;
  // The window layer is used only when it really is the parent: a message sprite may also sit in a
  // root band or in a group chosen through SprtCreateInLayer. Objects without a parent are taken
  // out of the root list.
  if (!DispObjIsLinked(obj)) return;
  DispObj* layer = WindowLayer(s);
  if (layer && obj->parent == layer)
    DispGroupRemove(redraw, stage.surface, stage.rootList, layer, obj);
  else if (obj->parent)
    DispGroupRemove(redraw, stage.surface, stage.rootList, obj->parent, obj);
  else
    DispObjUnlink(redraw, stage.surface, stage.rootList, obj);
}

// Empties a used slot whatever its kind (the body of SprtSlotRelease). False when the surface lock
// could not be had for a linked object: unlinking without it could corrupt the list, so the slot stays.
bool SlotEmpty(plat::Window* /*window*/, SprtSlot& s, int32_t time) {
  const SlotStage& stage = SlotStageGet();
  DispObj* obj = &s.obj;
  if (DispObjIsLinked(obj)) {
    // Only a visible sprite that overlaps the stage needs hiding or a redraw. A sprite at left 700
    // on a 640 wide stage goes without either.
    const bool onStage = DispObjIsVisible(obj) && !DispRectIntersect(obj->rect, StageRect()).Empty();
    // A negative time never draws at once: -2 is silent, and other negative values only report the
    // change through dirtySet.
    if (time < 0) {
      if (onStage && time != -2 && stage.dirtySet) stage.dirtySet();
    } else if (onStage) {
      // The hook gets the handle, so it has to run while the slot is still filled and the object
      // still linked. Without a hook the sprite is hidden at once and the time is ignored.
      if (g_show)
        g_show(s.handle, 0, time);
      else
        DispObjShow(1, obj, 0, stage.surface, stage.rootList);
    }
  }
  // The link is tested again because the hide step above calls out through a hook. On a failed
  // lock the sprite may already be hidden, but it keeps its handle, bitmap and link, so the
  // release can be tried again.
  if (DispObjIsLinked(obj)) {
    SurfaceLockHold hold(stage.surface);
    if (!hold.Held()) return false;
    ObjectUnlink(s, time >= 0 ? 1 : 0);
  }
  // The object was set up with the bitmap's picture and mask, so it is released before the bitmap
  // reference that keeps them.
  DispObjRelease(obj, stage.surface);  // a sprite object that is not linked is drawn by nobody
  const EngineHandle bitmap = s.bitmap;
  s.bitmap = 0;
  BitmapSlotRelease(bitmap);
  SlotFieldsClear(s);
  return true;
}

// Links a new sprite: root band `layer`, or the bands of its message window. False when the link was
// refused (the surface lock timed out).
bool RootOrWindowLink(SprtSlot& s, int32_t layer) {
  // Layer -1 asks for a sprite that stays unlinked, which counts as success.
  if (layer == -1) return true;
  const SlotStage& stage = SlotStageGet();
  if ((layer & kSprtLayerWindow) && s.kind == kSlotMessage) {
    if (DispObj* group = WindowLayer(s)) {
      // With the window flag removed, bands below 1 become 1 and those above the top become
      // kSprtWindowBandTop.
      const int band = std::clamp(layer & ~kSprtLayerWindow, 1, kSprtWindowBandTop);
      return DispGroupAdd(1, stage.surface, stage.rootList, group, band, &s.obj) >= 0;
    }
  }
  // Without a root list there is nothing to link into; the sprite is kept unlinked instead of
  // being treated as refused.
  if (!stage.rootList) return true;
  const int band = std::clamp(layer, 1, kRootBandTop);
  // The root list's elements serve as band markers: layer 3 puts the object directly before
  // rootList[3], and layer 0 or -5 is treated as band 1.
  return DispObjInsertBefore(1, stage.surface, stage.rootList, &stage.rootList[band], &s.obj) != nullptr;
}

bool GroupLink(SprtSlot& s, DispObj* group, int32_t layer) {
  // A missing or unsuitable group leaves the sprite unlinked but alive, since only a refused link
  // makes Linked release it.
  if (!group || group->type != kDispGroup || group->lastBand < 0) return true;
  const SlotStage& stage = SlotStageGet();
  // With lastBand 4 the usable range is 1 to 5, so layer 9 becomes 5 and layer 0 becomes 1.
  const int band = std::clamp(layer, 1, std::max(1, group->lastBand + 1));
  return DispGroupAdd(1, stage.surface, stage.rootList, group, band, &s.obj) >= 0;
}

// A new sprite whose link was refused is released (it is not linked, so that needs no lock): the
// caller gets 0 rather than a sprite that is never drawn.
EngineHandle Linked(plat::Window* window, EngineHandle handle, bool linked) {
  if (linked) return handle;
  SprtSlotRelease(window, handle, 0, -2);
  return 0;
}

// After creation: a sprite that cannot be found is released and gives 0.
SprtSlot* CreatedSlot(plat::Window* window, EngineHandle handle) {
  if (handle == 0) return nullptr;
  SprtSlot* s = UsedSlot(handle);
  if (!s) SprtSlotRelease(window, handle, 0, -1);
  return s;
}

// Redraws a sprite's rectangle, from the root list when it does not cover it.
int ObjectRedraw(SprtSlot& s) {
  const SlotStage& stage = SlotStageGet();
  DispObj* obj = &s.obj;
  if (!DispObjIsLinked(obj) || !DispObjShown(*obj) || !stage.surface) return 0;
  DispObj* start = DispObjIsTransparent(obj) || !stage.rootList ? stage.rootList : obj;
  if (!start) return 0;
  const DispRect rect = obj->rect;
  SurfaceUpdate(1, stage.surface, &rect, start);
  return 1;
}

}  // namespace

void SprtSlotTableClear() {
  // Overwrites the slots without calling SlotEmpty or BitmapSlotRelease, so sprites still in use
  // have to be released first. Restarting the serial means later handles can equal ones given out
  // before.
  for (SprtSlot& s : g_sprites) s = SprtSlot{};
  g_sprtSerial = 1;
}

SprtSlot* SprtSlotAt(int index) {
  return index >= 0 && index < kSprtSlotCount ? &g_sprites[index] : nullptr;
}

SprtSlot* SprtSlotGet(EngineHandle handle) {
  if (handle == 0 || SlotHandleKind(handle) != kHandleKindSprite) return nullptr;
  const uint32_t index = SlotHandleIndex(handle);
  if (index >= static_cast<uint32_t>(kSprtSlotCount)) return nullptr;
  SprtSlot& s = g_sprites[index];
  // The index alone would find whichever sprite now occupies the slot; comparing the whole handle
  // also checks the serial.
  return s.handle == handle ? &s : nullptr;
}

void SprtWindowLayerFnSet(SprtWindowLayerFn fn) {
  g_windowLayer = fn;
}
void SprtShowFnSet(SprtShowFn fn) {
  g_show = fn;
}

EngineHandle SprtSlotAlloc(plat::Window* window, int32_t kind, int32_t group) {
  // Kind 0 marks a free slot: a sprite of kind 0 could never be released.
  if (kind == kSlotFree) return 0;
  bool crossing = false;
  const int index = slots::FreeSlotFind(kSprtSlotCount, kind, SprtKindOf, crossing);
  if (index < 0) return 0;
  if (crossing) slots::CrossingWarn(window, "SPRT");
  SprtSlot& s = g_sprites[index];
  // Leftovers are emptied with time -1, so no fade runs. If a linked leftover cannot be unlinked
  // for want of the lock, allocation fails and the slot is left alone.
  if (DispObjIsLinked(&s.obj) || s.obj.type != kDispNone || s.bitmap != 0) {
    if (!SlotEmpty(window, s, -1)) return 0;  // whatever a free slot still holds goes first
  }
  SlotFieldsClear(s);
  DispObjReset(&s.obj);
  s.handle = SlotHandleMake(kHandleKindSprite, slots::SerialNext(g_sprtSerial), static_cast<uint32_t>(index));
  s.kind = kind;
  s.group = group;
  return s.handle;
}

int SprtSlotRelease(plat::Window* window, EngineHandle handle, int32_t kindFilter, int32_t time) {
  SprtSlot* s = UsedSlot(handle);
  // A filter of 0 accepts every kind. The result 0 covers an unknown handle, a kind that does not
  // match and a lock timeout; after a timeout the handle is still valid.
  if (!s || (kindFilter != 0 && s->kind != kindFilter)) return 0;
  return SlotEmpty(window, *s, time) ? 1 : 0;
}

int SprtSlotReleaseGroup(plat::Window* window, int32_t kind, int32_t group, int32_t time) {
  int left = 0;
  for (SprtSlot& s : g_sprites) {
    if (s.kind == kSlotFree || s.kind != kind) continue;
    // Group 0 of the scenario kind is a wildcard: it releases scenario sprites of groups 0, 3 and
    // 7 alike, while other kinds need an exact match. A failed release is counted and the loop
    // goes on, so a result above 0 tells how many matching sprites remain.
    if (s.group == group || (kind == kSlotScenario && group == 0))
      if (SprtSlotRelease(window, s.handle, kind, time) != 1) ++left;
  }
  return left;
}

int SprtSlotCount(int32_t kind) {
  int n = 0;
  for (const SprtSlot& s : g_sprites)
    if (s.kind == kind) ++n;
  return n;
}

int SprtSlotCountFree() {
  return SprtSlotCount(kSlotFree);
}

EngineHandle SprtCreate(plat::Window* window, EngineHandle reuse, int32_t kind, int32_t group,
                        const char* name, EngineHandle bitmap, uint32_t flags, int32_t anchor, int32_t x,
                        int32_t y, int32_t width, int32_t height, int32_t u, int32_t v, int32_t mu,
                        int32_t mv) {
  // This reference belongs to the new sprite. Until it is stored in the slot near the end, each
  // failure path has to give it back itself.
  const EngineHandle bmp = BitmapSlotAlloc(window, bitmap, kind);
  if (bmp == 0) return 0;
  EngineHandle handle = 0;
  if (reuse != 0) {
    SprtSlot* old = SprtSlotGet(reuse);
    if (!old || kind == kSlotFree || (old->kind != kSlotFree && SprtSlotRelease(window, reuse, 0, -1) != 1)) {
      BitmapSlotRelease(bmp);
      return 0;
    }
    // Releasing the old sprite cleared the handle, so it is put back: callers holding it now reach
    // the new sprite. No new serial is used.
    old->handle = reuse;
    old->kind = kind;
    old->group = group;
    handle = reuse;
  } else {
    handle = SprtSlotAlloc(window, kind, group);
    if (handle == 0) {
      BitmapSlotRelease(bmp);
      return 0;
    }
  }
  SprtSlot& s = *SprtSlotGet(handle);
  // Serves failures after the slot is claimed. The slot's bitmap field is still 0 then, so
  // releasing the slot does not give the same reference back twice.
  auto fail = [&]() -> EngineHandle {
    BitmapSlotRelease(bmp);
    SprtSlotRelease(window, handle, 0, -1);
    return 0;
  };

  // A negative mask offset, in either direction, means the sprite has no mask.
  const bool maskWanted = mu >= 0 && mv >= 0;
  BitmapSlot* b = BitmapSlotGet(bmp);
  if (!b) return fail();
  // A given bitmap that already has a picture is used as it is and the name is ignored. Otherwise
  // the picture is loaded by name, and the slot is looked up again because loading fills it.
  if (!(bitmap != 0 && b->picture)) {
    if (b->picture == nullptr && name && *name) {
      const SlotPictureOps& ops = SlotPictureOpsGet();
      if (!ops.load || ops.load(window, 0, bmp, name, maskWanted ? 1 : 0) != 1) return fail();
      b = BitmapSlotGet(bmp);
      if (!b || !b->picture) return fail();
    } else if (!b->picture) {
      return fail();
    }
  }
  // Must be worked out before the -1 values are replaced. Width -1 with height 40 takes the full
  // bitmap width but does not count as whole.
  const bool whole = width == -1 && height == -1;
  if (width == -1) width = b->width;
  if (height == -1) height = b->height;

  if (!maskWanted) {
    if (b->mask || b->maskData.memory) BitmapSlotMaskFree(b);
  } else if (!b->mask || !b->mask->memory) {
    // A wanted mask that is missing is made here at the picture's size, after freeing whatever the
    // slot's mask storage still holds.
    SurfaceLockHold hold(SlotStageGet().surface);
    MaskFree(&b->maskData);
    if (MaskCreate(&b->maskData, b->picture->width, b->picture->height, 255) == 1)
      b->mask = &b->maskData;
    else
      b->mask = nullptr;
    if (!b->mask) return fail();
  }

  const int32_t offX = b->picture->originX, offY = b->picture->originY;
  int32_t px = Add32(x, offX), py = Add32(y, offY);
  // An anchor replaces x and y. The hook receives the size enlarged by the picture's origin, and
  // the origin is added to its answer: width 100 and origin 10 pass 110, and an answer of 200
  // gives 210. Without a hook the answer is 0, 0.
  if (anchor != -1) {
    int32_t ax = 0, ay = 0;
    const SlotPictureOps& ops = SlotPictureOpsGet();
    if (ops.anchorPos) ops.anchorPos(&ax, &ay, anchor, Add32(width, offX), Add32(height, offY));
    px = Add32(ax, offX);
    py = Add32(ay, offY);
  }

  // The object's rectangle is position + size: keep that sum inside 32 bits.
  px = static_cast<int32_t>(std::clamp<int64_t>(px, int64_t{INT32_MIN} - std::min(width, 0),
                                                int64_t{INT32_MAX} - std::max(width, 0)));
  // With height 100, a top of 2147483647 is pulled back to 2147483547 so that the bottom edge
  // still fits. A negative height moves the lower limit up instead.
  py = static_cast<int32_t>(std::clamp<int64_t>(py, int64_t{INT32_MIN} - std::min(height, 0),
                                                int64_t{INT32_MAX} - std::max(height, 0)));

  DispObj* obj = &s.obj;
  DispObjReset(obj);
  // Negative picture offsets become 0, whereas mask offsets are passed unchanged, as a negative
  // one has already led to a null mask.
  if (!DispSprtInit(obj, flags, px, py, width, height, b->picture, std::max(u, 0), std::max(v, 0),
                    maskWanted ? b->mask : nullptr, mu, mv))
    return fail();
  // The slot table is a static array, so this pointer back to the slot keeps its address.
  obj->owner = reinterpret_cast<intptr_t>(&s);
  // From here the slot owns the bitmap reference, and SlotEmpty gives it back.
  s.bitmap = bmp;
  s.anchor = anchor;
  s.maskFlag = maskWanted ? 1 : 0;
  s.whole = whole ? 1 : 0;
  s.pictureWidth = b->width;
  s.pictureHeight = b->height;
  s.offsetX = offX;
  s.offsetY = offY;
  s.layerPosition = 0;
  return handle;
}

EngineHandle SprtCreateXY(plat::Window* window, int32_t kind, int32_t group, const char* name,
                          EngineHandle bitmap, int32_t layer, uint32_t flags, int32_t x, int32_t y,
                          int32_t width, int32_t height, int32_t u, int32_t v, int32_t mu, int32_t mv) {
  const EngineHandle h =
      SprtCreate(window, 0, kind, group, name, bitmap, flags, -1, x, y, width, height, u, v, mu, mv);
  SprtSlot* s = CreatedSlot(window, h);
  if (!s) return 0;
  return Linked(window, h, RootOrWindowLink(*s, layer));
}

EngineHandle SprtCreateAnchor(plat::Window* window, int32_t kind, int32_t group, const char* name,
                              EngineHandle bitmap, int32_t layer, uint32_t flags, int32_t anchor,
                              int32_t width, int32_t height, int32_t u, int32_t v, int32_t mu, int32_t mv) {
  // The zeros matter only when the anchor is -1: the sprite then lands at the picture's own
  // origin.
  const EngineHandle h =
      SprtCreate(window, 0, kind, group, name, bitmap, flags, anchor, 0, 0, width, height, u, v, mu, mv);
  SprtSlot* s = CreatedSlot(window, h);
  if (!s) return 0;
  return Linked(window, h, RootOrWindowLink(*s, layer));
}

EngineHandle SprtCreateInLayer(plat::Window* window, int32_t kind, int32_t group, const char* name,
                               EngineHandle bitmap, DispObj* groupObj, int32_t layer, uint32_t flags,
                               int32_t x, int32_t y, int32_t width, int32_t height, int32_t u, int32_t v,
                               int32_t mu, int32_t mv) {
  const EngineHandle h =
      SprtCreate(window, 0, kind, group, name, bitmap, flags, -1, x, y, width, height, u, v, mu, mv);
  SprtSlot* s = CreatedSlot(window, h);
  if (!s) return 0;
  return Linked(window, h, GroupLink(*s, groupObj, layer));
}

namespace {
EngineHandle BlankBitmap(plat::Window* window, int32_t kind, int withMask, int depth,
                         const PaletteEntry* palette, int coloursUsed, int32_t width, int32_t height) {
  const SlotPictureOps& ops = SlotPictureOpsGet();
  if (!ops.createBlank) return 0;
  // Only withMask 1 asks for a mask; other values count as 0, matching the -1 mask offsets the
  // callers then pass.
  return ops.createBlank(window, 0, kind, withMask == 1 ? 1 : 0, depth, palette, coloursUsed, width, height);
}
}  // namespace

EngineHandle SprtCreateBlank(plat::Window* window, int32_t kind, int32_t group, int32_t layer, uint32_t flags,
                             int withMask, int depth, const PaletteEntry* palette, int coloursUsed, int32_t x,
                             int32_t y, int32_t width, int32_t height) {
  const EngineHandle bmp = BlankBitmap(window, kind, withMask, depth, palette, coloursUsed, width, height);
  if (bmp == 0) return 0;
  // Offsets 0, 0 make SprtCreate keep the blank bitmap's mask, while -1 tells it to do without
  // one.
  const int32_t m = withMask == 1 ? 0 : -1;
  const EngineHandle h =
      SprtCreateXY(window, kind, group, nullptr, bmp, layer, flags, x, y, width, height, 0, 0, m, m);
  // This also runs when creation failed. SprtCreate or the release in Linked has then given back
  // the sprite's reference, so this drops the one from BlankBitmap.
  BitmapSlotRelease(bmp);  // the sprite keeps the only reference
  return h;
}

EngineHandle SprtCreateBlankInLayer(plat::Window* window, int32_t kind, int32_t group, DispObj* groupObj,
                                    int32_t layer, uint32_t flags, int withMask, int depth,
                                    const PaletteEntry* palette, int coloursUsed, int32_t x, int32_t y,
                                    int32_t width, int32_t height) {
  const EngineHandle bmp = BlankBitmap(window, kind, withMask, depth, palette, coloursUsed, width, height);
  if (bmp == 0) return 0;
  const int32_t m = withMask == 1 ? 0 : -1;
  const EngineHandle h = SprtCreateInLayer(window, kind, group, nullptr, bmp, groupObj, layer, flags, x, y,
                                           width, height, 0, 0, m, m);
  BitmapSlotRelease(bmp);
  return h;
}

int SprtRectGet(EngineHandle handle, DispRect* rect) {
  SprtSlot* s = UsedSlot(handle);
  // The rectangle is written even for an invalid handle, as a default one, so the caller need not
  // set it beforehand.
  if (rect) *rect = s ? s->obj.rect : DispRect{};
  return s ? 1 : 0;
}

int SprtPosGet(EngineHandle handle, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  SprtSlot* s = UsedSlot(handle);
  if (!s) return 0;
  // Undoes the origin added at creation: x 100 with origin 8 is stored as left 108 and read back
  // as 100. The size gets the origin added, so a drawn width of 50 reads as 58, the same extent
  // the anchor hook was given.
  if (x) *x = Add32(s->obj.rect.left, -int64_t{s->offsetX});
  if (y) *y = Add32(s->obj.rect.top, -int64_t{s->offsetY});
  if (w) *w = Add32(s->obj.drawWidth, s->offsetX);
  if (h) *h = Add32(s->obj.drawHeight, s->offsetY);
  return 1;
}

int SprtVisibleGet(EngineHandle handle) {
  SprtSlot* s = SprtSlotGet(handle);
  return s && DispObjIsVisible(&s->obj) ? 1 : 0;
}

int SprtVisibleCheck(EngineHandle handle) {
  SprtSlot* s = UsedSlot(handle);
  // Stricter than SprtVisibleGet: the slot must also be in use and its object set up.
  return s && s->obj.type != kDispNone && DispObjIsVisible(&s->obj) ? 1 : 0;
}

int SprtRedraw(EngineHandle handle) {
  SprtSlot* s = UsedSlot(handle);
  return s ? ObjectRedraw(*s) : 0;
}

int SprtAlphaApply(EngineHandle handle, int opacity, DispRect* rect) {
  SprtSlot* s = UsedSlot(handle);
  if (!s) return -1;
  const SlotStage& stage = SlotStageGet();
  SurfaceLockHold hold(stage.surface);
  // The change is made without drawing. A caller that passes rect gets the area and has to redraw
  // it itself, which lets several changes share one update; with null the sprite is redrawn here,
  // and only if the value changed. Opacity 300 on a sprite at 255 is clamped to 255 and draws
  // nothing.
  const int old = DispObjAlphaSet(0, &s->obj, opacity, stage.surface, stage.rootList);
  if (rect)
    *rect = s->obj.rect;
  else if (old != std::clamp(opacity, 0, 255))
    ObjectRedraw(*s);
  return old;
}

int SprtBlendModeApply(EngineHandle handle, int subMode, DispRect* rect) {
  SprtSlot* s = UsedSlot(handle);
  if (!s || subMode < 0 || subMode > kDispSubModeMax) return -1;
  const SlotStage& stage = SlotStageGet();
  SurfaceLockHold hold(stage.surface);
  DispObj* obj = &s->obj;
  const int old = obj->subMode;
  // Flags are kept as well because the blend mode can change while the sub-mode stays the same,
  // and that needs a redraw too. Both old values must be read before the setters below overwrite
  // them.
  const uint32_t oldFlags = obj->flags;
  // The sub-mode is stored while the mode is 5; a sub-mode of 0 then goes back to mode 0.
  DispObjBlendSet(0, obj, 5u << kDispBlendShift, stage.surface, stage.rootList);
  DispObjBlendSubSet(0, obj, subMode, stage.surface, stage.rootList);
  if (subMode == 0) DispObjBlendSet(0, obj, 0, stage.surface, stage.rootList);
  if (rect)
    *rect = obj->rect;
  else if (old != subMode || oldFlags != obj->flags)
    ObjectRedraw(*s);
  return old;
}

}  // namespace zek
