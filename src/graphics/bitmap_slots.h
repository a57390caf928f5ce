// The 128 bitmap slots that hold every loaded picture with its mask, the engine handles that name them
// (kind 1), slot owners and fill order, reference counts, and the stage the slot tables draw on.
#pragma once
#include <cstdint>

#include "graphics/bitmap.h"
#include "graphics/display_list.h"
#include "graphics/mask.h"

namespace plat {
class Window;
}

namespace zek {

struct ScreenSurface;

/// An engine handle: kind << 28 | serial << 16 | index.
using EngineHandle = uint32_t;

/// The handle kinds of the slot tables.
inline constexpr uint32_t kHandleKindBitmap = 1;
inline constexpr uint32_t kHandleKindSprite = 2;
/// The largest serial; the one after it is 1.
inline constexpr uint32_t kSlotSerialMax = 4095;

/// Makes a handle from its kind, serial and index.
inline constexpr EngineHandle SlotHandleMake(uint32_t kind, uint32_t serial, uint32_t index) {
  return (kind & 0xFu) << 28 | (serial & 0xFFFu) << 16 | (index & 0xFFFFu);
}
/// The parts of a handle.
inline constexpr uint32_t SlotHandleKind(EngineHandle h) {
  return h >> 28;
}
inline constexpr uint32_t SlotHandleSerial(EngineHandle h) {
  return (h >> 16) & 0xFFFu;
}
inline constexpr uint32_t SlotHandleIndex(EngineHandle h) {
  return h & 0xFFFFu;
}

/// The owner of a bitmap or sprite slot. Kinds 1 and 4 fill a table from the first index upward, the
/// others from the last index downward.
enum SlotKind : int32_t {
  kSlotFree = 0,        ///< (sprites) the slot is free
  kSlotBackground = 1,  ///< the background picture
  kSlotMessage = 2,     ///< message-window parts; group = the window's handle
  kSlotGame = 3,        ///< the game module's interface
  kSlotScenario = 4,    ///< scenario objects; group 1 bodies, group 2 sprites
};

/// Attribute bits of a bitmap slot (cleared on allocation).
enum BitmapSlotAttribute : uint32_t {
  kBitmapAttDrawn = 1u << 0,           ///< drawn into in memory
  kBitmapAttMirrored = 1u << 1,        ///< mirrored (toggled by each mirroring)
  kBitmapAttMaskBlurred = 1u << 3,     ///< its mask was blurred too
  kBitmapAttBlurKind = 0xFu << 4,      ///< the blur kind last applied
  kBitmapAttBlurPasses = 0xFFu << 8,   ///< the blur pass count last applied
  kBitmapAttNotSaved = 1u << 16,       ///< the snapshot has reported that it cannot be saved
  kBitmapAttNotRestorable = 1u << 17,  ///< with bit 0: cannot be restored from its file
};

/// Slots in the bitmap table.
inline constexpr int kBitmapSlotCount = 128;
/// Length of a slot's file name buffer (terminator included).
inline constexpr int kBitmapSlotNameSize = 256;

/// One bitmap slot. Fields in the documented order.
struct BitmapSlot {
  EngineHandle handle = 0;  ///< 0 when never used or freed
  int32_t kind = 0;         ///< SlotKind
  int32_t refs = 0;         ///< reference count; 0 = free
  uint32_t attributes = 0;  ///< BitmapSlotAttribute bits
  int32_t width = 0;        ///< of the loaded picture
  int32_t height = 0;
  BitmapImage* picture = nullptr;  ///< &image while the slot has a picture
  MaskData* mask = nullptr;        ///< &maskData while the slot has a mask
  BitmapImage image;
  MaskData maskData;
  char fileName[kBitmapSlotNameSize] =
      {};  ///< the picture name it was loaded from; empty when made in memory
};

/// Where the slot tables draw: the screen surface, the root display list (32 anchors, bands 1-31) and the
/// screen's redraw-pending flag. Set by the shell when the screen is made; any may be null.
struct SlotStage {
  ScreenSurface* surface = nullptr;
  DispObj* rootList = nullptr;
  void (*dirtySet)() = nullptr;  ///< marks a redraw pending (the screen freeze state)
};
/// Anchors of the root list and so its top band.
inline constexpr int kRootAnchorCount = 32;
inline constexpr int kRootBandTop = kRootAnchorCount - 1;
void SlotStageSet(const SlotStage& stage);
const SlotStage& SlotStageGet();

/// What the picture loader provides to the slot tables; it installs them. A null entry fails.
struct SlotPictureOps {
  /// Loads picture `name` (with its mask when withMask is 1) into the bitmap slot. 1 or 0.
  int (*load)(plat::Window* window, uint32_t flags, EngineHandle bitmap, const char* name,
              int withMask) = nullptr;
  /// A new blank picture (colour 0; with a zero mask when withMask is 1) in a bitmap slot. Handle or 0.
  EngineHandle (*createBlank)(plat::Window* window, EngineHandle reuse, int32_t kind, int withMask, int depth,
                              const PaletteEntry* palette, int coloursUsed, int32_t width,
                              int32_t height) = nullptr;
  /// The stage position of a w x h picture placed by an anchor code. 1, or 0 for a bad code.
  int (*anchorPos)(int32_t* x, int32_t* y, int32_t code, int32_t w, int32_t h) = nullptr;
};
void SlotPictureOpsSet(const SlotPictureOps& ops);
const SlotPictureOps& SlotPictureOpsGet();

/// Zeroes the bitmap table and sets its serial to 1 (screen creation). Pictures still held are freed.
void BitmapSlotTableClear();

/// The slot at `index`, or null past the table (snapshot, debug dialog).
BitmapSlot* BitmapSlotAt(int index);
/// The slot a valid handle names: top nibble 1, index below 128 and the slot's handle equal to it.
BitmapSlot* BitmapSlotGet(EngineHandle handle);

/// With a non-zero handle: one more reference to that slot; the handle, or 0 when it is invalid. With 0:
/// takes a free slot for `kind` (reference count 1, attributes 0); its new handle, or 0 when none is free.
EngineHandle BitmapSlotAlloc(plat::Window* window, EngineHandle handle, int32_t kind);
/// Drops one reference: 1 while references remain; 0 when the slot was freed (picture, mask and name
/// gone, handle 0) or the handle is invalid.
int BitmapSlotRelease(EngineHandle handle);
/// Recounts the references of every bitmap slot of `kind` (0: all) from the sprites that name them and
/// frees those that no sprite names.
void BitmapSlotCollect(plat::Window* window, int32_t kind);
/// Slots of `kind` with references.
int BitmapSlotCount(int32_t kind);
/// Free slots.
int BitmapSlotCountFree();

/// Frees the slot's picture and mask under the surface lock and clears both pointers (the handle,
/// references and name stay). For the picture loader before it loads again.
void BitmapSlotPictureFree(BitmapSlot* slot);
/// Takes over `image` (and `mask` when not null; both records are left empty) as the slot's picture and
/// mask, after freeing what it held; width and height follow the picture.
void BitmapSlotPictureSet(BitmapSlot* slot, BitmapImage* image, MaskData* mask);
/// Frees only the slot's mask (every sprite that shares the picture loses it).
void BitmapSlotMaskFree(BitmapSlot* slot);

}  // namespace zek
