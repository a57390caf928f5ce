// Display objects and the display list: typed objects (fill, pictures, sprites, tone, colour through a
// mask, warp, group) in lists divided into priority bands by anchors, with their constructors and setters.
#pragma once
#include <cstdint>

namespace zek {

struct BitmapImage;
struct MaskData;
struct WarpMap;
struct ScreenSurface;

/// A rectangle in surface coordinates; right and bottom are exclusive.
struct DispRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};

/// The intersection of two rectangles (empty when they do not meet). Inline: the compositor asks it for
/// every object of every band.
inline DispRect DispRectIntersect(const DispRect& a, const DispRect& b) {
  const DispRect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                   a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  return r.Empty() ? DispRect{} : r;
}
/// The union of two rectangles; an empty one counts as absent.
DispRect DispRectUnion(const DispRect& a, const DispRect& b);

/// Display object types.
enum DispType : int32_t {
  kDispNone = 0,       // unconstructed object or anchor
  kDispFill = 1,       // colour rectangle
  kDispImage = 2,      // picture with its own pixels
  kDispDib = 3,        // picture in a drawing buffer of its own
  kDispBitmap = 4,     // picture owned elsewhere
  kDispSprt = 5,       // picture owned elsewhere, with source offset, mask and drawn size
  kDispTone = 6,       // colour table applied to luminance
  kDispMaskColor = 7,  // colour through a mask
  kDispWarp = 8,       // full-surface warp through a map
  kDispGroup = 9,      // a list of its own
};

/// A colour reference (0x00BBGGRR) as the display's 0x00RRGGBB, and back (the same swap).
inline constexpr uint32_t DispColorSwapRB(uint32_t c) {
  return (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu);
}

/// Flag bits of a display object.
inline constexpr uint32_t kDispColorBits = 0x00FFFFFFu;  // colour or colour key, 0x00RRGGBB
inline constexpr uint32_t kDispKeyOn = 1u << 24;         // colour key on
inline constexpr uint32_t kDispMaskOnOff = 1u << 25;     // mask read as on/off (> 127) instead of alpha
inline constexpr uint32_t kDispGroupHidden = 1u << 27;   // hidden by its group
inline constexpr uint32_t kDispBlendBits = 7u << 28;     // blend mode 0-7
inline constexpr uint32_t kDispHidden = 1u << 31;        // hidden
inline constexpr int kDispBlendShift = 28;
/// The largest blend sub-mode.
inline constexpr uint8_t kDispSubModeMax = 17;

/// A display object. Anchors are objects of type 0 with owner -1. Objects live in their owners' records;
/// pictures, masks and maps are not owned, except the record of types 2 and 3 (freed by DispObjRelease).
struct DispObj {
  DispObj* next = nullptr;
  DispObj* prev = nullptr;
  int32_t type = kDispNone;
  intptr_t owner = 0;  // -1 in anchors; free for the owner's use otherwise
  uint32_t flags = 0;
  DispObj* parent = nullptr;  // the group whose list holds this object
  DispRect rect;              // for a group, the union of its children's rectangles

  // Fill (1) and colour through a mask (7).
  int32_t depth = 0;    // fill depth 4, 8 or 24
  uint32_t colour = 0;  // masked to the depth (fill) or 0x00RRGGBB (7)
  // Picture types 2-5.
  uint32_t key = 0;              // colour key masked to the source depth
  uint8_t opacity = 255;         // 255 opaque, 0 not drawn
  uint8_t subMode = 0;           // blend sub-mode (sprites in blend mode 5)
  BitmapImage* image = nullptr;  // types 2 and 3 own it; types 4 and 5 do not
  // Sprite (5) and colour through a mask (7).
  int32_t u = 0, v = 0;      // source offset in the picture
  MaskData* mask = nullptr;  // not owned, may be null
  int32_t mu = 0, mv = 0;    // offset in the mask
  int32_t drawWidth = 0, drawHeight = 0;
  // Tone (6): 256 entries blue, green, red, 0.
  uint8_t table[256 * 4] = {};
  // Warp (8).
  int32_t warpWidth = 0, warpHeight = 0;
  int32_t snapStride = 0;
  uint32_t snapSize = 0;
  uint8_t* snapshot = nullptr;  // owned, the surface's picture before the warp
  WarpMap* map = nullptr;       // not owned
  // Group (9).
  int32_t lastBand = -1;       // anchor count - 1
  DispObj* anchors = nullptr;  // the group's own list, not owned
};

/// The blend mode of an object (flag bits 28-30).
inline int DispBlendMode(const DispObj& o) {
  return static_cast<int>((o.flags & kDispBlendBits) >> kDispBlendShift);
}
/// True when neither hidden bit is set.
inline bool DispObjShown(const DispObj& o) {
  return (o.flags & (kDispHidden | kDispGroupHidden)) == 0;
}
/// True for an anchor node.
inline bool DispIsAnchor(const DispObj& o) {
  return o.type == kDispNone && o.owner == -1;
}

// --- Anchors and lists ---

/// Makes `count` anchors chained in array order (a DispList). Answers the first, or null for count <= 0.
DispObj* DispAnchorInit(DispObj* anchors, int count);

// --- Queries ---

/// 1 when a redraw must start below the object (in a group, keyed, blended, masked, translucent or of a
/// type that does not cover its rectangle), else 0.
int DispObjIsTransparent(const DispObj* obj);
/// Whether the object is in a list.
bool DispObjIsLinked(const DispObj* obj);
/// Whether bit 31 is clear.
bool DispObjIsVisible(const DispObj* obj);

// --- Life ---

/// Clears links, type and parent and empties the rectangle.
void DispObjReset(DispObj* obj);
/// Frees what the type owns and makes the object type 0 with an empty rectangle; a group first takes
/// every child out of its list (without redraw). 0 when the surface lock could not be had (nothing
/// changes), else 1.
int DispObjRelease(DispObj* obj, ScreenSurface* surface = nullptr);

// --- Links ---

/// Links obj before `node` under the surface lock and redraws it when shown. Null when obj is already
/// linked, node is null, or the lock could not be had.
DispObj* DispObjInsertBefore(int redraw, ScreenSurface* surface, DispObj* list, DispObj* node, DispObj* obj);
/// Links obj after `node`; as DispObjInsertBefore.
DispObj* DispObjInsertAfter(int redraw, ScreenSurface* surface, DispObj* list, DispObj* node, DispObj* obj);
/// Unlinks obj under the surface lock, redraws where it was, clears its hidden-by-group bit. Null when
/// it was not linked or the lock could not be had.
DispObj* DispObjUnlink(int redraw, ScreenSurface* surface, DispObj* list, DispObj* obj);

// --- Setters ---

/// Shows (show != 0) or hides the object; a group marks or unmarks its subtree hidden-by-group.
/// Answers 1 when it was visible before.
int DispObjShow(int redraw, DispObj* obj, int show, ScreenSurface* surface, DispObj* list);
/// Replaces flag bits 24-31 (the hidden-by-group bit stays the group's).
void DispObjAttSet(int redraw, DispObj* obj, uint32_t value, ScreenSurface* surface, DispObj* list);
/// flags & 0xFF000000.
uint32_t DispObjAttGet(const DispObj* obj);
/// flags & 0xFFFFFF.
uint32_t DispObjKeyGet(const DispObj* obj);
/// Replaces the flags word (the hidden-by-group bit stays the group's).
void DispObjFlagsSet(int redraw, DispObj* obj, uint32_t value, ScreenSurface* surface, DispObj* list);
/// Sets the colour key (flag bits 0-23, and the key field masked to the source depth).
void DispObjKeySet(int redraw, DispObj* obj, uint32_t key, ScreenSurface* surface, DispObj* list);
/// Sets the blend mode from value's bits 28-30; the other flag bits stay.
void DispObjBlendSet(int redraw, DispObj* obj, uint32_t value, ScreenSurface* surface, DispObj* list);
/// out := flags & 0x7F000000.
void DispObjBlendGet(const DispObj* obj, uint32_t* out);
/// Sets the opacity of a picture type (2-5); answers the old one, -1 for other types.
int DispObjAlphaSet(int redraw, DispObj* obj, int opacity, ScreenSurface* surface, DispObj* list);
/// Sets the sub-mode of a picture type in blend mode 5; answers the old one, -1 when refused.
int DispObjBlendSubSet(int redraw, DispObj* obj, int subMode, ScreenSurface* surface, DispObj* list);
/// rectangle := (x, y, x + width, y + height); redraws the union of old and new.
void DispObjRectSet(int redraw, DispObj* obj, int32_t x, int32_t y, int32_t width, int32_t height,
                    ScreenSurface* surface, DispObj* list);
/// Shifts the object (a group: its whole subtree). Null when dx = dy = 0 or the object is type 0.
DispObj* DispObjMove(int redraw, DispObj* obj, int32_t dx, int32_t dy, ScreenSurface* surface, DispObj* list);
/// Moves the object's top-left corner to (x, y).
void DispObjPosSet(int redraw, DispObj* obj, int32_t x, int32_t y, ScreenSurface* surface, DispObj* list);

/// The last visible object of type 1-4 or 6 from node to the list's end (groups are not entered) whose
/// rectangle holds the point. The point is turned from client into surface coordinates in place; a
/// point outside the surface gives null.
DispObj* DispHitTest(const ScreenSurface* surface, int32_t point[2], DispObj* node);

// --- Fill, tone, colour through a mask ---

/// Type 1 of depth 4, 8 or 24 (null, type 0, otherwise).
DispObj* DispFillInit(DispObj* obj, uint32_t flags, int32_t x, int32_t y, int32_t width, int32_t height,
                      int32_t depth);
/// Sets a fill's colour; null for a bad depth (the flags keep the colour).
DispObj* DispFillColorSet(int redraw, DispObj* obj, uint32_t colour, ScreenSurface* surface, DispObj* list);
/// out := flags & 0xFFFFFF.
void DispFillColorGet(const DispObj* obj, uint32_t* out);
/// Type 6 with a copy of `table` (256 entries blue, green, red, x), or the grey ramp for null.
DispObj* DispToneInit(DispObj* obj, uint32_t flags, int32_t x, int32_t y, int32_t width, int32_t height,
                      const uint8_t* table);
/// Replaces a tone table and redraws.
void DispToneSet(int redraw, DispObj* obj, const uint8_t* table, ScreenSurface* surface, DispObj* list);
/// Copies length / 4 entries (at most 256) out.
void DispToneGet(const DispObj* obj, uint8_t* out, int length);
/// Type 7: the flags' colour through `mask` at (mu, mv).
DispObj* DispMaskColorInit(DispObj* obj, uint32_t flags, int32_t x, int32_t y, int32_t width, int32_t height,
                           MaskData* mask, int32_t mu, int32_t mv);
/// Sets the colour of a type 7 object.
void DispMaskColorSet(int redraw, DispObj* obj, uint32_t colour, ScreenSurface* surface, DispObj* list);

// --- Pictures ---

/// Type 2, taking over `image`'s pixels (the caller's record is left empty). Null for depths other
/// than 4, 8, 24.
DispObj* DispImageInit(DispObj* obj, uint32_t flags, int32_t x, int32_t y, BitmapImage* image);
/// Locks a type 2 or 3 object's pixels; null on failure.
uint8_t* DispImageLock(DispObj* obj);
/// Unlocks them; 1 while an outer lock remains.
int DispImageUnlock(DispObj* obj);
/// Type 3: a new empty picture of `image`'s size, depth and palette, for drawing into.
DispObj* DispDibInit(DispObj* obj, uint32_t flags, int32_t x, int32_t y, const BitmapImage* image);
/// Writes count palette entries into a type 3 object of 8 bits or less; answers obj (also for deeper
/// pictures, which are left alone), null for other types.
DispObj* DispDibPaletteSet(DispObj* obj, const uint8_t* colours, int count);
/// Type 4 over a picture owned elsewhere (null image: empty rectangle).
DispObj* DispBitmapInit(DispObj* obj, uint32_t flags, int32_t x, int32_t y, BitmapImage* image);
/// Swaps the picture of a type 4 object and redraws.
DispObj* DispBitmapSet(int redraw, DispObj* obj, BitmapImage* image, ScreenSurface* surface, DispObj* list);
/// Type 5: a picture owned elsewhere drawn from (u, v), optionally through a mask at (mu, mv).
DispObj* DispSprtInit(DispObj* obj, uint32_t flags, int32_t x, int32_t y, int32_t width, int32_t height,
                      BitmapImage* image, int32_t u, int32_t v, MaskData* mask, int32_t mu, int32_t mv);
/// Moves a sprite's source and mask offsets (clamped to the picture and mask) and redraws.
void DispSprtUVSet(int redraw, DispObj* obj, int32_t u, int32_t v, int32_t mu, int32_t mv,
                   ScreenSurface* surface, DispObj* list);
/// Mirrors a sprite's picture and mask in place (shared by every object that uses them) and redraws.
void DispSprtMirror(int redraw, DispObj* obj, ScreenSurface* surface, DispObj* list);
/// Type 8 over the whole surface with a snapshot of its pixels; the map must be the surface's size.
/// On failure the object is reset and null answered.
DispObj* DispWarpInit(DispObj* obj, uint32_t flags, ScreenSurface* surface, WarpMap* map);

// --- Groups ---

/// Type 9 over `count` anchors (its own list). Null when count <= 0 or anchors is null.
DispObj* DispGroupInit(DispObj* obj, uint32_t flags, int count, DispObj* anchors);
/// Links obj on top of `band` of the group (clamped to 1 .. last band; a one-anchor group takes it
/// after its anchor, band 0). Answers the band used, -1 when refused.
int DispGroupAdd(int redraw, ScreenSurface* surface, DispObj* list, DispObj* group, int band, DispObj* obj);
/// Takes obj out of the group and recomputes its bounds. -1 when obj is not linked (or the lock could
/// not be had), else 0.
int DispGroupRemove(int redraw, ScreenSurface* surface, DispObj* list, DispObj* group, DispObj* obj);
/// Recomputes a group's rectangle from every non-anchor node of its list.
void DispGroupBoundsUpdate(DispObj* group);

}  // namespace zek
