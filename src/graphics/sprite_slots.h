// The 256 sprite slots: pictures placed on the screen as sprite display objects, their handles (kind 2),
// creation from a bitmap slot or a picture name, linking into root bands, message-window bands and
// groups, release with the sprite time arguments, and the queries and setters the commands use.
//
// Sprite time arguments: above 0 animate over that many ms, 0 change at once with a redraw, -1 change
// and only mark the redraw pending, -2 change with neither.
#pragma once
#include <cstdint>

#include "graphics/bitmap_slots.h"
#include "graphics/display_list.h"

namespace plat {
class Window;
}

namespace zek {

/// Slots in the sprite table.
inline constexpr int kSprtSlotCount = 256;
/// A layer with this bit puts a kind-2 sprite into its message window's bands.
inline constexpr int32_t kSprtLayerWindow = 0x1000000;
/// Bands of a message window's layer group that sprites may use.
inline constexpr int kSprtWindowBandTop = 15;

/// One sprite slot. Fields in the documented order.
struct SprtSlot {
  EngineHandle handle = 0;
  int32_t kind = 0;          ///< SlotKind; 0 = free
  int32_t group = -1;        ///< owner's group; -1 after release
  EngineHandle bitmap = 0;   ///< the bitmap slot it shows (holds one reference)
  int32_t anchor = -1;       ///< AnchorCode it was placed by; -1 = by x, y
  int32_t maskFlag = 0;      ///< 1 = drawn through the bitmap's mask
  int32_t whole = 0;         ///< 1 = created with width and height -1
  int32_t pictureWidth = 0;  ///< copied from the bitmap slot
  int32_t pictureHeight = 0;
  int32_t offsetX = 0;  ///< the picture's origin, added to every position given
  int32_t offsetY = 0;
  uint32_t layerPosition = 0;  ///< band << 16 | order in the band (the snapshot writes it)
  DispObj obj;                 ///< type 5; owner word = this slot
};

/// Zeroes the sprite table and sets its serial to 1 (screen creation). Objects are not unlinked: call it
/// before the lists are built or after they are gone.
void SprtSlotTableClear();
/// The slot at `index`, or null past the table.
SprtSlot* SprtSlotAt(int index);
/// The slot a valid handle names: top nibble 2, index below 256 and the slot's handle equal to it.
SprtSlot* SprtSlotGet(EngineHandle handle);

/// The layer group of message window `window` when it is valid and created, else null. Installed by the
/// message-window module.
using SprtWindowLayerFn = DispObj* (*)(uint32_t window);
void SprtWindowLayerFnSet(SprtWindowLayerFn fn);
/// `SprtShow` of the animation module: show (1) or hide, at once or over `time` ms. Installed by it;
/// without it, release hides at once with a redraw.
using SprtShowFn = int (*)(EngineHandle handle, int show, int32_t time);
void SprtShowFnSet(SprtShowFn fn);

/// Takes a free slot for `kind` (not 0) and `group`; the new handle or 0.
EngineHandle SprtSlotAlloc(plat::Window* window, int32_t kind, int32_t group);
/// Releases a used sprite whose kind passes `kindFilter` (0: any). `time` as the sprite time arguments.
/// 1 released, 0 invalid or filtered out, or (for a linked sprite) the surface lock timed out.
int SprtSlotRelease(plat::Window* window, EngineHandle handle, int32_t kindFilter, int32_t time);
/// Releases every sprite of `kind` and `group` (kind 4 with group 0: every kind-4 sprite). The number of
/// sprites left in place because their release was refused (the surface lock timed out): 0 when all went.
int SprtSlotReleaseGroup(plat::Window* window, int32_t kind, int32_t group, int32_t time);
/// Slots whose kind equals `kind`.
int SprtSlotCount(int32_t kind);
/// Free slots.
int SprtSlotCountFree();

/// Makes an unlinked sprite showing the bitmap slot `bitmap` (0: a new slot of `kind` loaded from
/// `name`) at x, y (anchor -1) or by `anchor`; width or height -1 take the picture's. A mask is used when
/// mu and mv are both >= 0. `reuse` (a valid sprite handle or 0) is emptied and refilled under the same
/// handle. The sprite handle, or 0 with nothing left behind.
EngineHandle SprtCreate(plat::Window* window, EngineHandle reuse, int32_t kind, int32_t group,
                        const char* name, EngineHandle bitmap, uint32_t flags, int32_t anchor, int32_t x,
                        int32_t y, int32_t width, int32_t height, int32_t u, int32_t v, int32_t mu,
                        int32_t mv);
/// SprtCreate at x, y, then linked on top of `layer` (-1: not linked) with a redraw. A link refused for
/// want of the surface lock releases the new sprite and gives 0.
EngineHandle SprtCreateXY(plat::Window* window, int32_t kind, int32_t group, const char* name,
                          EngineHandle bitmap, int32_t layer, uint32_t flags, int32_t x, int32_t y,
                          int32_t width, int32_t height, int32_t u, int32_t v, int32_t mu, int32_t mv);
/// SprtCreate by `anchor`, then linked as SprtCreateXY.
EngineHandle SprtCreateAnchor(plat::Window* window, int32_t kind, int32_t group, const char* name,
                              EngineHandle bitmap, int32_t layer, uint32_t flags, int32_t anchor,
                              int32_t width, int32_t height, int32_t u, int32_t v, int32_t mu, int32_t mv);
/// SprtCreate at x, y, then added to display group `groupObj` on top of `layer` (clamped to its bands).
EngineHandle SprtCreateInLayer(plat::Window* window, int32_t kind, int32_t group, const char* name,
                               EngineHandle bitmap, DispObj* groupObj, int32_t layer, uint32_t flags,
                               int32_t x, int32_t y, int32_t width, int32_t height, int32_t u, int32_t v,
                               int32_t mu, int32_t mv);
/// A sprite over a new blank picture of width x height at `depth` bits with `palette` (with a mask when
/// withMask is 1), at x, y, linked as SprtCreateXY. The sprite holds the picture's only reference.
EngineHandle SprtCreateBlank(plat::Window* window, int32_t kind, int32_t group, int32_t layer, uint32_t flags,
                             int withMask, int depth, const PaletteEntry* palette, int coloursUsed, int32_t x,
                             int32_t y, int32_t width, int32_t height);
/// The same, added to display group `groupObj` as SprtCreateInLayer.
EngineHandle SprtCreateBlankInLayer(plat::Window* window, int32_t kind, int32_t group, DispObj* groupObj,
                                    int32_t layer, uint32_t flags, int withMask, int depth,
                                    const PaletteEntry* palette, int coloursUsed, int32_t x, int32_t y,
                                    int32_t width, int32_t height);

/// 1 and the object's screen rectangle; 0 with the rectangle zeroed for an invalid handle.
int SprtRectGet(EngineHandle handle, DispRect* rect);
/// 1 with the position (rectangle corner less the offsets) and the size (drawn size plus the offsets).
int SprtPosGet(EngineHandle handle, int32_t* x, int32_t* y, int32_t* w, int32_t* h);
/// Whether the sprite's object is shown (bit 31 clear); 0 for an invalid handle.
int SprtVisibleGet(EngineHandle handle);
/// The same, and 0 for a free slot or an object without a type.
int SprtVisibleCheck(EngineHandle handle);
/// Recomposes and presents the rectangle of a shown, linked sprite. 1 when redrawn.
int SprtRedraw(EngineHandle handle);
/// Sets the opacity (0-255) under the surface lock; redraws when rect is null, else copies the sprite's
/// rectangle out. The old opacity, -1 for an invalid handle.
int SprtAlphaApply(EngineHandle handle, int opacity, DispRect* rect);
/// Sets the blend sub-mode (0-17; blend mode 5 above 0, mode 0 for 0) as SprtAlphaApply. The old
/// sub-mode, -1 for an invalid handle or a sub-mode outside 0-17.
int SprtBlendModeApply(EngineHandle handle, int subMode, DispRect* rect);

}  // namespace zek
