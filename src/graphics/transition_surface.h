// The transition surface (`WipeSurface`): the stage-sized picture in which transitions draw their frames
// and which the window shows in place of the screen surface while the screen is frozen; and the mask
// patterns (`WipePattern`) that decide which part of the screen changes when.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/display_list.h"
#include "platform/memblock.h"
#include "platform/sync.h"

namespace plat {
class Window;
}

namespace zek {

class SurfaceTarget;

/// The running effect's work block: owned by the effect, freed when it ends.
struct WipeWork {
  virtual ~WipeWork() = default;
};

/// `WipeSurface` flag bits (bits 0-7 hold the running effect kind, 0 none).
inline constexpr uint32_t kWipeKindMask = 0xFF;
inline constexpr uint32_t kWipeStretched = 0x40000000u;  // display size differs from the size
inline constexpr uint32_t kWipeShown = 0x80000000u;      // the window shows this surface

/// The wait of WipeSurfaceLock.
inline constexpr uint32_t kWipeLockWaitMs = 10000;

/// The transition surface. Pixels are top-down rows of `stride` bytes (padded to 4), in the same layout
/// as the screen surface of the same size and depth, so that whole pictures copy byte for byte.
struct WipeSurface {
  uint32_t flags = 0;    // kind (bits 0-7), kWipeStretched, kWipeShown
  int32_t x = 0, y = 0;  // position in the window's client area
  uint32_t width = 0, height = 0;
  uint32_t displayWidth = 0, displayHeight = 0;
  uint16_t depth = 0;          // 8 or 24
  uint16_t bytesPerPixel = 0;  // 1 or 3
  uint32_t stride = 0;
  uint32_t pixelSize = 0;  // height × stride
  std::unique_ptr<plat::Mutex> mutex;
  plat::Window* window = nullptr;
  SurfaceTarget* target = nullptr;  // the window's presentation target (used when no DC is given)
  std::vector<uint8_t> pixelStore;
  uint8_t* pixels = nullptr;
  bool paletteSet = false;            // a palette is realised when painting (set while a picture is shown)
  uint8_t colourTable[256 * 4] = {};  // 8-bit surfaces: entries blue, green, red, 0
  uint32_t duration = 0;              // T of the running effect, ms
  uint32_t startTick = 0;             // start of the running effect or of its current phase
  uint32_t progress = 0;              // last level or distance drawn
  uint32_t reserved = 0;
  std::unique_ptr<WipeWork> work;  // the running effect's work block

  /// The running effect kind.
  uint32_t Kind() const { return flags & kWipeKindMask; }
};

/// Makes the surface: width × height at `depth` bits (8 or 24), at (x, y) of `window`'s client area;
/// an 8-bit surface starts with the identity colour table. 1, or 0 with the record zeroed (bad depth or
/// size, no memory).
int WipeSurfaceCreate(plat::Window* window, int32_t x, int32_t y, uint32_t width, uint32_t height,
                      int32_t depth, WipeSurface* record);
/// Frees the work block, the pixels and the lock and zeroes the record.
void WipeSurfaceDestroy(WipeSurface* record);
/// Takes the surface's lock (recursive), waiting up to 10 s: 0 taken, 258 time-out (then work goes on
/// without it). 0 with no lock.
uint32_t WipeSurfaceLock(WipeSurface* record);
/// Releases the lock unless `waitResult` is the time-out.
void WipeSurfaceUnlock(WipeSurface* record, uint32_t waitResult);
/// The shown bit (bit 31), read under the lock.
uint32_t WipeSurfaceIsShown(WipeSurface* record);
/// Under the lock: marks the surface shown, keeps the palette (`colours`, `count` entries of blue, green,
/// red, 0; an 8-bit surface takes them as its colour table) and copies in the picture `pixels` (the
/// surface's own layout, pixelSize bytes). 1, or 0 for a surface without pixels.
int WipeSurfaceCapture(WipeSurface* record, const uint8_t* pixels, const uint8_t* colours, int32_t count);
/// When shown: shown := 0 and no palette. Answers 1.
int WipeSurfaceRelease(WipeSurface* record);
/// Under the lock, when shown: copies the surface to `dc` (null: the window's target) at (x, y),
/// stretched to the display size when that differs. 1 painted, 0 not shown (the window then paints the
/// screen surface) or nowhere to paint.
int WipeSurfacePaint(SurfaceTarget* dc, WipeSurface* record);
/// The same copy without the lock and without the shown test (inside effects, which hold the lock).
void WipeSurfaceDraw(SurfaceTarget* dc, WipeSurface* record);
/// Copies one rectangle of the surface (clipped to it) as WipeSurfaceDraw does; a stretched surface is
/// copied whole. No lock.
void WipeSurfaceDrawRect(SurfaceTarget* dc, WipeSurface* record, const DispRect& rect);
/// Under the lock: sets the position and, with a DC and while shown, paints.
void WipeSurfaceMove(SurfaceTarget* dc, WipeSurface* record, int32_t x, int32_t y);
/// Under the lock: sets the display size and the stretched bit, then paints as WipeSurfaceMove does.
/// A size of 0 in either direction is refused.
void WipeSurfaceResize(SurfaceTarget* dc, WipeSurface* record, uint32_t displayWidth, uint32_t displayHeight);

/// A grid of level bytes, row after row, in a movable block.
struct WipePattern {
  uint32_t highest = 0;  // the highest level in the cells
  uint32_t width = 0, height = 0;
  uint32_t count = 0;  // width × height
  plat::MemId block = 0;
};

/// A zeroed width × height pattern, highest level 0. 1, or 0 (record zeroed) for an empty or too large
/// size or no memory. Any block the record held is freed first.
int WipePatternMake(WipePattern* record, uint32_t width, uint32_t height);
/// A random dissolve: (n + 255) / 256 cells per level, the levels 1.. drawn from the engine's random
/// generator, the rest 0. 1 or 0 as WipePatternMake.
int WipePatternRandom(WipePattern* record, uint32_t width, uint32_t height);
/// For an 8-bit picture: the cells are its pixel values, the highest level their maximum. 1 or 0.
int WipePatternFromBitmap(WipePattern* record, BitmapImage* picture);
/// Frees the block (unlocked to 0 first; a block already gone is left alone) and zeroes the record.
void WipePatternFree(WipePattern* record);
/// Locks the level bytes; null without a block.
uint8_t* WipePatternLock(WipePattern* record);
/// Records the highest level found in the bytes and releases the lock WipePatternLock took.
void WipePatternUnlock(WipePattern* record);

/// The patterns the transitions choose from.
struct WipePatternTable {
  WipePattern defaultPattern;  // 80 × 60, random dissolve
  WipePattern second;          // 80 × 60, all 0 until replaced
  WipePattern user[8];         // 8 × 8 random dissolves at start
  uint8_t invert[8] = {};      // one flag per user slot
};
/// Makes the patterns of a new table. 1, or 0 (every pattern freed) when memory runs out.
int WipePatternTableCreate(WipePatternTable* table);
/// Frees every pattern of the table and clears the flags.
void WipePatternTableFree(WipePatternTable* table);

}  // namespace zek
