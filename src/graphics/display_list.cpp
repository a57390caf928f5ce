// The display list: anchors and bands, linking, groups, the hidden bits, the generic setters and hit
// testing. Picture constructors are in disp_objects.cpp.
#include "graphics/display_list.h"

#include <algorithm>
#include <cstring>

#include "graphics/compose.h"
#include "graphics/disp_internal.h"
#include "graphics/surface.h"

namespace zek {

// Keeps doubly linked lists of display objects and turns each change into a redraw of the area it
// touches. Linking rewires neighbours under the surface lock; the setters change an object, then
// hand a rectangle and a start node to Redraw, which calls SurfaceUpdate. A group heads its own
// list with an array of anchors, derives its rectangle from its children and pushes its hidden
// state down to them as kDispGroupHidden, so DispObjShown needs only an object's own flags.
// Anchors must be set up before anything is inserted, because insertion needs a node to stand
// beside.
DispRect DispRectUnion(const DispRect& a, const DispRect& b) {
  // Empty rectangles must stay out of the min and max below: 0,0,0,0 joined with 100,100,120,110
  // would otherwise grow to 0,0,120,110.
  if (a.Empty()) return b.Empty() ? DispRect{} : b;
  if (b.Empty()) return a;
  return DispRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom)};
}

namespace disp {

void Redraw(int redraw, ScreenSurface* surface, DispObj* list, const DispRect& rect, DispObj* start) {
  // Only the exact value 1 draws. Compound operations pass 0 to their inner calls and redraw once
  // at the end.
  if (redraw != 1 || !surface || !list || rect.Empty()) return;
  SurfaceUpdate(1, surface, &rect, start ? start : list);
}

// Picks the lowest node a redraw has to begin at. A shown, covering object hides what is below it,
// so painting may start there; a hidden or see-through one needs the list from its head.
DispObj* StartOf(DispObj* obj, DispObj* list) {
  return DispObjShown(*obj) && !DispObjIsTransparent(obj) ? obj : list;
}

// Copies the group's effective state, its own bit or the one received from its parent, to its
// direct children and then downwards. The group's flags must therefore be final before the call.
void SubtreeMark(DispObj* group, int depth) {
  if (!group || group->type != kDispGroup || depth > kMaxGroupDepth) return;
  const bool hidden = (group->flags & (kDispHidden | kDispGroupHidden)) != 0;
  for (DispObj* n = group->anchors; n; n = n->next) {
    if (DispIsAnchor(*n)) continue;
    if (hidden)
      n->flags |= kDispGroupHidden;
    else
      n->flags &= ~kDispGroupHidden;
    // A subgroup marks its own subtree by its own state: a hidden subgroup keeps its children marked.
    if (n->type == kDispGroup) SubtreeMark(n, depth + 1);
  }
}

// Rebuilds the rectangles of a whole subtree from the leaves up. A group without children ends
// with an empty rectangle.
void BoundsDeep(DispObj* group, int depth) {
  if (!group || group->type != kDispGroup || depth > kMaxGroupDepth) return;
  DispRect r;
  for (DispObj* n = group->anchors; n; n = n->next) {
    if (DispIsAnchor(*n)) continue;
    // The subgroup's rectangle has to be fresh before the next line reads it.
    if (n->type == kDispGroup) BoundsDeep(n, depth + 1);
    r = DispRectUnion(r, n->rect);
  }
  group->rect = r;
}

// Children can move without their group's rectangle following, so a group is measured again and
// joined with its recorded place: recorded 0 to 10 and now 50 to 60 gives 0 to 60. As a side
// effect the group's rectangle is updated.
DispRect RedrawRect(DispObj* obj) {
  if (obj->type != kDispGroup) return obj->rect;
  const DispRect old = obj->rect;
  BoundsDeep(obj, 0);
  return DispRectUnion(old, obj->rect);
}

}  // namespace disp

using namespace disp;

DispObj* DispAnchorInit(DispObj* anchors, int count) {
  if (!anchors || count <= 0) return nullptr;
  for (int i = 0; i < count; ++i) {
    DispObj& a = anchors[i];
    // Whatever the array held is overwritten, links included, so it must not be part of a list
    // still in use.
    a = DispObj{};
    a.type = kDispNone;
    // Type 0 alone would not tell an anchor from an unconstructed object, whose owner is 0 by
    // default; DispIsAnchor checks both.
    a.owner = -1;
    a.prev = i > 0 ? &anchors[i - 1] : nullptr;
    a.next = i + 1 < count ? &anchors[i + 1] : nullptr;
  }
  return anchors;
}

bool DispObjIsLinked(const DispObj* obj) {
  // One neighbour is enough. The single anchor of a one-anchor list has none, so it counts as
  // unlinked until something is inserted beside it.
  return obj && (obj->next || obj->prev);
}
bool DispObjIsVisible(const DispObj* obj) {
  // Looks at the object's own bit only: an object hidden by its group still counts as visible
  // here, unlike in DispObjShown.
  return obj && !(obj->flags & kDispHidden);
}

// Neighbours are not rewired and nothing is freed, so a linked object has to be unlinked first.
// Flags and owner keep their values.
void DispObjReset(DispObj* obj) {
  if (!obj) return;
  obj->next = obj->prev = nullptr;
  obj->type = kDispNone;
  obj->parent = nullptr;
  obj->rect = DispRect{};
}

namespace {

enum class Where { Before, After };

DispObj* Insert(Where where, int redraw, ScreenSurface* surface, DispObj* list, DispObj* node, DispObj* obj) {
  // An object already in a list is refused because its old neighbours would go on pointing at it.
  if (!obj || !node || obj == node || DispObjIsLinked(obj)) return nullptr;
  {
    // A change of links must not be made without the lock: a time-out fails it instead.
    SurfaceLockHold hold(surface);
    if (!hold.Held()) return nullptr;
    if (where == Where::Before) {
      // The new object's links are set first, since node->prev is still needed here and is
      // overwritten last.
      obj->prev = node->prev;
      obj->next = node;
      if (node->prev) node->prev->next = obj;
      node->prev = obj;
    } else {
      obj->next = node->next;
      obj->prev = node;
      if (node->next) node->next->prev = obj;
      node->next = obj;
    }
  }
  // The redraw comes after the lock's block has ended. Type 0 objects, anchors among them, can be
  // linked but cause no redraw.
  if (obj->type != kDispNone && DispObjShown(*obj))
    Redraw(redraw, surface, list, RedrawRect(obj), StartOf(obj, list));
  return obj;
}

// Sets a flags word, keeping the hidden-by-group bit, which only the group operations move.
void FlagsStore(DispObj* obj, uint32_t value) {
  const bool wasHidden = (obj->flags & kDispHidden) != 0;
  // A caller's bit 27 is dropped and the object's own kept: storing 0x88000012 in an object not
  // hidden by its group gives 0x80000012.
  obj->flags = (value & ~kDispGroupHidden) | (obj->flags & kDispGroupHidden);
  // Children depend only on whether the group is hidden, so the subtree is walked just when that
  // bit flips.
  if (obj->type == kDispGroup && wasHidden != ((obj->flags & kDispHidden) != 0)) SubtreeMark(obj, 0);
}

// Clears the hidden-by-group bit of an object taken out of its group (a group: through its subtree).
void GroupBitClear(DispObj* obj) {
  // The bit goes first, so that SubtreeMark sees only the group's own state; a group hidden in its
  // own right keeps its children marked.
  obj->flags &= ~kDispGroupHidden;
  if (obj->type == kDispGroup) SubtreeMark(obj, 0);
}

}  // namespace

DispObj* DispObjInsertBefore(int redraw, ScreenSurface* surface, DispObj* list, DispObj* node, DispObj* obj) {
  return Insert(Where::Before, redraw, surface, list, node, obj);
}

DispObj* DispObjInsertAfter(int redraw, ScreenSurface* surface, DispObj* list, DispObj* node, DispObj* obj) {
  return Insert(Where::After, redraw, surface, list, node, obj);
}

DispObj* DispObjUnlink(int redraw, ScreenSurface* surface, DispObj* list, DispObj* obj) {
  if (!DispObjIsLinked(obj)) return nullptr;
  bool hadPrev = false;
  {
    SurfaceLockHold hold(surface);
    if (!hold.Held()) return nullptr;
    // Must be read before the links are cleared below; the redraw decision after the block depends
    // on it.
    hadPrev = obj->prev != nullptr;
    if (obj->prev) obj->prev->next = obj->next;
    if (obj->next) obj->next->prev = obj->prev;
    obj->next = obj->prev = nullptr;
  }
  if (hadPrev && obj->type != kDispNone && DispObjShown(*obj))
    Redraw(redraw, surface, list, RedrawRect(obj), list);
  // Cleared only after the redraw test, so taking out an object that its group was hiding does not
  // trigger a redraw.
  GroupBitClear(obj);
  return obj;
}

int DispObjShow(int redraw, DispObj* obj, int show, ScreenSurface* surface, DispObj* list) {
  if (!obj) return 0;
  const int was = (obj->flags & kDispHidden) ? 0 : 1;
  if (show)
    obj->flags &= ~kDispHidden;
  else
    obj->flags |= kDispHidden;
  if (obj->type == kDispGroup) {
    // Relies on the flag change just made: the children take their mark from it.
    SubtreeMark(obj, 0);
    // A child may have moved since the bounds were last made: redraw where the subtree is or was.
    Redraw(redraw, surface, list, RedrawRect(obj), list);
    return was;
  }
  // When hiding, whatever lay beneath has to reappear, so painting starts at the list head.
  Redraw(redraw, surface, list, obj->rect, show ? StartOf(obj, list) : list);
  return was;
}

void DispObjAttSet(int redraw, DispObj* obj, uint32_t value, ScreenSurface* surface, DispObj* list) {
  if (!obj) return;
  // The top byte comes from value and the low 24 bits stay: flags 0x01123456 with value 0x80FFFFFF
  // give 0x80123456.
  FlagsStore(obj, (obj->flags & 0x00FFFFFFu) | (value & 0xFF000000u));
  Redraw(redraw, surface, list, RedrawRect(obj), StartOf(obj, list));
}

uint32_t DispObjAttGet(const DispObj* obj) {
  return obj ? obj->flags & 0xFF000000u : 0;
}
uint32_t DispObjKeyGet(const DispObj* obj) {
  return obj ? obj->flags & 0x00FFFFFFu : 0;
}

void DispObjFlagsSet(int redraw, DispObj* obj, uint32_t value, ScreenSurface* surface, DispObj* list) {
  if (!obj) return;
  // Only the flags word changes; the colour and key fields derived from it at other places stay as
  // they were.
  FlagsStore(obj, value);
  Redraw(redraw, surface, list, RedrawRect(obj), StartOf(obj, list));
}

void DispObjBlendSet(int redraw, DispObj* obj, uint32_t value, ScreenSurface* surface, DispObj* list) {
  if (!obj) return;
  const bool wasHidden = !DispObjShown(*obj);
  // Both hidden bits lie outside the blend bits, so no subtree marking is needed. Value 0x50000000
  // turns flags 0x01000000 into 0x51000000, mode 5.
  obj->flags = (obj->flags & ~kDispBlendBits) | (value & kDispBlendBits);
  if (!wasHidden && !(value & kDispGroupHidden))
    Redraw(redraw, surface, list, RedrawRect(obj), StartOf(obj, list));
}

void DispObjBlendGet(const DispObj* obj, uint32_t* out) {
  // The result holds more than the blend mode: bits 24 to 27 come along, and only the object's own
  // hidden bit is left out.
  if (obj && out) *out = obj->flags & 0x7F000000u;
}

int DispObjAlphaSet(int redraw, DispObj* obj, int opacity, ScreenSurface* surface, DispObj* list) {
  // The range test relies on the picture types being numbered consecutively from kDispImage to
  // kDispSprt.
  if (!obj || obj->type < kDispImage || obj->type > kDispSprt) return -1;
  const int old = obj->opacity;
  // Clamping precedes the narrowing: 300 becomes 255, where the cast alone would give 44.
  const uint8_t now = static_cast<uint8_t>(std::clamp(opacity, 0, 255));
  if (now == obj->opacity) return old;
  obj->opacity = now;
  // StartOf is asked after the change, so an object that has just become translucent is repainted
  // together with what lies under it.
  if (DispObjShown(*obj)) Redraw(redraw, surface, list, obj->rect, StartOf(obj, list));
  return old;
}

int DispObjBlendSubSet(int redraw, DispObj* obj, int subMode, ScreenSurface* surface, DispObj* list) {
  // The blend mode must already be 5 when this is called; otherwise the sub-mode is refused and
  // nothing is stored.
  if (!obj || subMode < 0 || subMode > kDispSubModeMax || obj->type < kDispImage || obj->type > kDispSprt ||
      DispBlendMode(*obj) != 5)
    return -1;
  const int old = obj->subMode;
  if (old == subMode) return old;
  obj->subMode = static_cast<uint8_t>(subMode);
  if (DispObjShown(*obj)) Redraw(redraw, surface, list, obj->rect, StartOf(obj, list));
  return old;
}

void DispObjRectSet(int redraw, DispObj* obj, int32_t x, int32_t y, int32_t width, int32_t height,
                    ScreenSurface* surface, DispObj* list) {
  if (!obj) return;
  const DispRect old = obj->rect;
  // Neither a parent's bounds nor a group's children follow this change, and a group's rectangle
  // set here lasts only until its bounds are next recomputed.
  obj->rect = DispRect{x, y, x + width, y + height};
  if (DispObjShown(*obj)) Redraw(redraw, surface, list, DispRectUnion(old, obj->rect), list);
}

namespace {
void MoveDeep(DispObj* obj, int32_t dx, int32_t dy, int depth) {
  obj->rect.left += dx;
  obj->rect.right += dx;
  obj->rect.top += dy;
  obj->rect.bottom += dy;
  // The object itself has been shifted by now; only a group goes on to its children, so each node
  // moves once.
  if (obj->type != kDispGroup || depth > kMaxGroupDepth) return;
  for (DispObj* n = obj->anchors; n; n = n->next)
    if (!DispIsAnchor(*n)) MoveDeep(n, dx, dy, depth + 1);
}
}  // namespace

DispObj* DispObjMove(int redraw, DispObj* obj, int32_t dx, int32_t dy, ScreenSurface* surface,
                     DispObj* list) {
  if (!obj || (dx == 0 && dy == 0) || obj->type == kDispNone) return nullptr;
  DispRect old = obj->rect;
  if (obj->type == kDispGroup) {
    // Measured before the shift, so the redraw covers where the children really were as well as
    // the recorded place.
    BoundsDeep(obj, 0);
    old = DispRectUnion(old, obj->rect);
  }
  MoveDeep(obj, dx, dy, 0);
  // Brings the group back in line with its children; one without children, whose zero rectangle
  // was shifted too, becomes all zero again.
  if (obj->type == kDispGroup) BoundsDeep(obj, 0);
  if (DispObjShown(*obj)) Redraw(redraw, surface, list, DispRectUnion(old, obj->rect), list);
  return obj;
}

void DispObjPosSet(int redraw, DispObj* obj, int32_t x, int32_t y, ScreenSurface* surface, DispObj* list) {
  if (!obj || obj->type == kDispNone) return;
  // Turns the target into a distance, so groups carry their subtree along: left 30 and x 50 give
  // dx 20.
  DispObjMove(redraw, obj, x - obj->rect.left, y - obj->rect.top, surface, list);
}

DispObj* DispHitTest(const ScreenSurface* surface, int32_t point[2], DispObj* node) {
  if (!surface || !point) return nullptr;
  int32_t px = point[0] - surface->x, py = point[1] - surface->y;
  if (surface->displayWidth > 0 && surface->displayHeight > 0 &&
      (surface->displayWidth != surface->width || surface->displayHeight != surface->height)) {
    // Undoes the display scaling: 100 on a surface 320 wide shown at 640 becomes 50. The product
    // is formed in 64 bits, so it cannot overflow before the division.
    px = static_cast<int32_t>(static_cast<int64_t>(px) * surface->width / surface->displayWidth);
    py = static_cast<int32_t>(static_cast<int64_t>(py) * surface->height / surface->displayHeight);
  }
  // Written back even when nothing is hit, so passing the same array again would convert it twice.
  point[0] = px;
  point[1] = py;
  if (px < 0 || py < 0 || px >= surface->width || py >= surface->height) return nullptr;
  // The walk does not stop at the first match: later nodes lie on top, so each match replaces the
  // one before.
  DispObj* hit = nullptr;
  for (DispObj* n = node; n; n = n->next) {
    const bool kind = (n->type >= kDispFill && n->type <= kDispBitmap) || n->type == kDispTone;
    if (kind && DispObjShown(*n) && px >= n->rect.left && px < n->rect.right && py >= n->rect.top &&
        py < n->rect.bottom)
      hit = n;
  }
  return hit;
}

// --- Fill, tone, colour through a mask ---

namespace {
void ToneCopy(uint8_t* dst, const uint8_t* table) {
  for (int i = 0; i < 256; ++i) {
    if (table) {
      dst[4 * i] = table[4 * i];
      dst[4 * i + 1] = table[4 * i + 1];
      dst[4 * i + 2] = table[4 * i + 2];
    } else {
      // Without a table, entry i is the grey i, i, i; entry 128 is 128, 128, 128, 0.
      dst[4 * i] = dst[4 * i + 1] = dst[4 * i + 2] = static_cast<uint8_t>(i);
    }
    dst[4 * i + 3] = 0;
  }
}
}  // namespace

DispObj* DispFillInit(DispObj* obj, uint32_t flags, int32_t x, int32_t y, int32_t width, int32_t height,
                      int32_t depth) {
  uint32_t mask = 0;
  // The depth is checked before any field is written, so a refused object stays as it was.
  if (!obj || !DepthKeyMask(depth, mask)) return nullptr;
  obj->rect = DispRect{x, y, x + width, y + height};
  obj->flags = flags;
  obj->depth = depth;
  // The flags keep the full 24-bit colour, while this field holds only the bits the depth allows.
  obj->colour = flags & mask;
  obj->type = kDispFill;
  return obj;
}

DispObj* DispFillColorSet(int redraw, DispObj* obj, uint32_t colour, ScreenSurface* surface, DispObj* list) {
  if (!obj) return nullptr;
  obj->flags = (obj->flags & 0xFF000000u) | (colour & 0x00FFFFFFu);
  uint32_t mask = 0;
  if (!DepthKeyMask(obj->depth, mask)) return nullptr;
  obj->colour = colour & mask;
  if (DispObjShown(*obj)) Redraw(redraw, surface, list, obj->rect, StartOf(obj, list));
  return obj;
}

void DispFillColorGet(const DispObj* obj, uint32_t* out) {
  if (obj && out) *out = obj->flags & 0x00FFFFFFu;
}

DispObj* DispToneInit(DispObj* obj, uint32_t flags, int32_t x, int32_t y, int32_t width, int32_t height,
                      const uint8_t* table) {
  if (!obj) return nullptr;
  obj->flags = flags;
  obj->rect = DispRect{x, y, x + width, y + height};
  ToneCopy(obj->table, table);
  obj->type = kDispTone;
  return obj;
}

void DispToneSet(int redraw, DispObj* obj, const uint8_t* table, ScreenSurface* surface, DispObj* list) {
  if (!obj || obj->type != kDispTone) return;
  ToneCopy(obj->table, table);
  // A tone works on the picture beneath it, so the redraw begins at the list head and not at the
  // tone.
  if (DispObjShown(*obj)) Redraw(redraw, surface, list, obj->rect, list);
}

void DispToneGet(const DispObj* obj, uint8_t* out, int length) {
  if (!obj || !out || length <= 0) return;
  // The length is in bytes and a partial entry is dropped: 10 gives 2 entries, and the full table
  // needs 1024.
  const int n = std::min(length / 4, 256);
  for (int i = 0; i < n; ++i) {
    memcpy(out + 4 * i, obj->table + 4 * i, 3);
    out[4 * i + 3] = 0;
  }
}

void DispMaskColorSet(int redraw, DispObj* obj, uint32_t colour, ScreenSurface* surface, DispObj* list) {
  if (!obj || obj->type != kDispMaskColor) return;
  obj->flags = (obj->flags & 0xFF000000u) | (colour & 0x00FFFFFFu);
  obj->colour = colour & 0x00FFFFFFu;
  if (DispObjShown(*obj)) Redraw(redraw, surface, list, obj->rect, list);
}

// --- Groups ---

DispObj* DispGroupInit(DispObj* obj, uint32_t flags, int count, DispObj* anchors) {
  if (!obj || count <= 0 || !anchors) return nullptr;
  DispAnchorInit(anchors, count);
  obj->flags = flags;
  // Three anchors give lastBand 2: the bands lie between neighbouring anchors and are numbered 1
  // and 2.
  obj->lastBand = count - 1;
  obj->anchors = anchors;
  obj->rect = DispRect{};
  obj->type = kDispGroup;
  return obj;
}

namespace {
// True when `group` lies inside `obj`'s subtree (or is obj): adding obj to it would make a cycle.
bool Contains(const DispObj* obj, const DispObj* group, int depth) {
  if (obj == group) return true;
  if (obj->type != kDispGroup || depth > kMaxGroupDepth) return false;
  for (const DispObj* n = obj->anchors; n; n = n->next)
    if (!DispIsAnchor(*n) && Contains(n, group, depth + 1)) return true;
  return false;
}
}  // namespace

int DispGroupAdd(int redraw, ScreenSurface* surface, DispObj* list, DispObj* group, int band, DispObj* obj) {
  if (!group || !obj || group->type != kDispGroup || group->lastBand < 0 || !group->anchors) return -1;
  if (DispObjIsLinked(obj) || Contains(obj, group, 0)) return -1;
  {
    // Held across linking, parent, marks and bounds so that they change together. The insert takes
    // its own hold inside this one, so holds on a surface must nest.
    SurfaceLockHold hold(surface);
    if (!hold.Held()) return -1;
    if (group->lastBand > 0) {
      // Inserting before anchor[band] puts the object above everything already in that band. With
      // lastBand 2, band 0 becomes 1 and band 9 becomes 2.
      band = std::clamp(band, 1, group->lastBand);
      if (!DispObjInsertBefore(0, surface, list, &group->anchors[band], obj)) return -1;
    } else {
      band = 0;
      // A lone anchor has no anchor above it to insert before, so each addition stands ahead of
      // the earlier ones in the list.
      if (!DispObjInsertAfter(0, surface, list, &group->anchors[0], obj)) return -1;
    }
    obj->parent = group;
    if (group->flags & (kDispHidden | kDispGroupHidden))
      obj->flags |= kDispGroupHidden;
    else
      obj->flags &= ~kDispGroupHidden;
    if (obj->type == kDispGroup) SubtreeMark(obj, 0);
    // An addition can only enlarge the bounds, so a union is enough; removal has to measure all
    // children again.
    group->rect = DispRectUnion(group->rect, obj->rect);
  }
  if (obj->type != kDispNone && DispObjShown(*obj)) Redraw(redraw, surface, list, RedrawRect(obj), list);
  return band;
}

int DispGroupRemove(int redraw, ScreenSurface* surface, DispObj* list, DispObj* group, DispObj* obj) {
  if (!DispObjIsLinked(obj)) return -1;
  // An object that is not this group's child is simply unlinked from whatever list it is in.
  if (!group || obj->parent != group) return DispObjUnlink(redraw, surface, list, obj) ? 0 : -1;
  // Read now because DispObjUnlink clears the hidden-by-group bit, after which a hidden child
  // would look shown.
  const bool shown = obj->type != kDispNone && DispObjShown(*obj);
  {
    SurfaceLockHold hold(surface);
    if (!hold.Held()) return -1;
    DispObjUnlink(0, surface, list, obj);
    obj->parent = nullptr;
    DispGroupBoundsUpdate(group);
  }
  if (shown) Redraw(redraw, surface, list, RedrawRect(obj), list);
  GroupBitClear(obj);
  return 0;
}

void DispGroupBoundsUpdate(DispObj* group) {
  if (!group || group->type != kDispGroup) return;
  DispRect r;
  // Goes one level deep and takes subgroups' stored rectangles as they are, unlike BoundsDeep.
  // Groups further up are not updated.
  for (DispObj* n = group->anchors; n; n = n->next)
    if (!DispIsAnchor(*n)) r = DispRectUnion(r, n->rect);
  group->rect = r;
}

}  // namespace zek
