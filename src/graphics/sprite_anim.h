// Timed sprite changes the scene thread waits for: fades, cross-fades, moves to a point or an anchor,
// batches of moves and fades, and scrolls of the part of the picture a sprite shows.
#pragma once
#include <cstdint>

#include "graphics/bitmap.h"
#include "graphics/mask.h"
#include "graphics/sprite_slots.h"

namespace plat {
class Mutex;
}

namespace zek {

/// What the animations need from the screen module; installed by it. Any entry may be null.
struct SprtAnimHooks {
  plat::Mutex* screenMutex = nullptr;                   ///< taken for 2000 ms, released during each sleep
  int (*frozen)() = nullptr;                            ///< the screen freeze state: non-zero while frozen
  EngineHandle (*backgroundSprite)() = nullptr;         ///< the background's sprite handle (0: none)
  void (*backgroundAnchorSet)(int32_t code) = nullptr;  ///< sets the background's anchor code
};
/// The module's set-up, called by the program's start-up with the screen module's hooks: stores them and
/// installs SprtShow into the sprite slots, so that a sprite released with a time above 0 fades out.
void SprtAnimHooksSet(const SprtAnimHooks& hooks);

/// The step of every animation loop, in ms.
inline constexpr uint32_t kSprtAnimStepMs = 5;

/// The fade of one sprite: a private copy of its picture (blend modes 2-4) or of its mask (others)
/// whose colours or alpha are scaled by the level. Fields in the documented order.
struct ToneFade {
  DispObj* obj = nullptr;
  int32_t blendMode = 0;
  BitmapImage* picture = nullptr;    ///< private picture, or null
  MaskData* mask = nullptr;          ///< private mask, or null
  const uint8_t* src = nullptr;      ///< first source byte of the sprite's picture
  const uint8_t* maskSrc = nullptr;  ///< first source byte of the sprite's mask (null: no mask)
  DispRect rect;
  int32_t width = 0, height = 0;  ///< drawn size
  int32_t depth = 0;
  int32_t rowBytes = 0;
  int32_t pictureWhole = 0, maskWhole = 0;
  BitmapImage* ownPicture = nullptr;
  MaskData* ownMask = nullptr;
  int32_t u = 0, v = 0, mu = 0, mv = 0;
  int32_t savedU = 0, savedV = 0, savedMu = 0, savedMv = 0;
  uint32_t state = 0;  ///< 1 prepared, 2 attached
  // Storage of the private copies and the unfaded palette.
  BitmapImage pictureStore;
  MaskData maskStore;
  PaletteEntry basePalette[256] = {};
  int32_t srcStride = 0;  ///< row bytes of the sprite's picture or mask
};

/// Prepares a fade of a type-5 object. 1, or 0 (nothing kept) when the private copy cannot be made.
int ToneFadeInit(ToneFade* rec, DispObj* obj);
/// Makes the object draw the private copy and shows it (no redraw).
void ToneFadeAttach(ToneFade* rec, DispObj* obj);
/// Applies level 0-255 to the private copy and adds the sprite rectangle to `dirty`.
void ToneFadeLevel(DispRect* dirty, ToneFade* rec, DispObj* obj, int level);
/// Gives the object its own picture, mask and offsets back (no redraw).
void ToneFadeDetach(ToneFade* rec, DispObj* obj);
/// Frees the private copies (detaching first when still attached).
void ToneFadeFree(ToneFade* rec, DispObj* obj);

/// Shows (show 1) or hides the sprite; time as the sprite time arguments. The old visibility, 0 for an
/// invalid handle.
int SprtShow(EngineHandle handle, int show, int32_t time);
/// Fades the sprite in (show 1) or out over `time` ms.
void SprtShowFade(int show, EngineHandle handle, int32_t time);
/// Fades `in` in and `out` out together.
void SprtOLFade(EngineHandle in, EngineHandle out, int32_t time);
/// Moves the sprite to (x, y) (plus the picture offset). 1, or 0 for an invalid handle.
int SprtMoveTimed(EngineHandle handle, int32_t time, int32_t x, int32_t y, int skippable);
/// Moves the sprite to where `anchor` places it and keeps the code. 1; 0 for a bad code, which moves it
/// all the same with 0 for the coordinate of each bad digit; -1 for an invalid handle.
int SprtMoveAnchor(EngineHandle handle, int32_t time, int32_t anchor, int skippable);
/// Scrolls the sprite's source (and mask) offsets to (u, v), clamped to the picture.
void SprtMoveUVTimed(EngineHandle handle, int32_t time, int32_t u, int32_t v, int skippable);
/// Moves and scrolls together.
void SprtMoveXYUVTimed(EngineHandle handle, int32_t time, int32_t x, int32_t y, int32_t u, int32_t v,
                       int skippable);

/// Entry flags of a batch.
inline constexpr uint32_t kBatchFading = 1u << 0;
inline constexpr uint32_t kBatchMoving = 1u << 1;
inline constexpr uint32_t kBatchActive = 1u << 31;

/// One sprite of a batch. The caller fills the first five fields; the run fills the rest.
struct SprtBatchEntry {
  EngineHandle handle = 0;
  int32_t show = 0;  ///< target visibility 0 or 1
  int32_t x = 0, y = 0;
  int32_t anchor = -1;  ///< -1: use x, y
  int32_t startShown = 0;
  int32_t startX = 0, startY = 0;
  int32_t distX = 0, distY = 0;
  int32_t lastX = 0, lastY = 0;
  uint32_t flags = 0;
  SprtSlot* slot = nullptr;
  DispObj* obj = nullptr;
  ToneFade fade;
};

/// Moves and fades `count` sprites together over `time` ms.
void SprtMultiDMRun(int count, SprtBatchEntry* entries, int32_t time, int skippable);

}  // namespace zek
