// The screen surface: the one picture everything on screen is composed into, its palette, its place in
// the window, its recursive lock, and the copies of it to a presentation target (the window's shadow
// buffer).
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/display_list.h"
#include "platform/sync.h"

namespace plat {
class Window;
}

namespace zek {

/// Where presented pixels go: the window's shadow buffer, or a test's recorder. Stands in for a device
/// context. Called with the surface lock held.
class SurfaceTarget {
 public:
  virtual ~SurfaceTarget() = default;
  /// Writes `height` rows of `width` BGR24 pixels to (x, y) of the client area and marks them changed;
  /// rows are `stride` bytes apart. The target clips to its own size.
  virtual void Put(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* bgr,
                   int32_t stride) = 0;
  /// Makes the whole client area black (before the surface is shown again at a new place or size).
  virtual void Erase() {}
};

/// Gives the presentation target of a window (null when it has none). Installed by the layer that owns
/// windows; the default reaches the portable layer's shadow buffer.
using SurfaceTargetFn = SurfaceTarget* (*)(plat::Window* window);
/// Installs `fn` (null restores the default).
void SurfaceTargetFnSet(SurfaceTargetFn fn);
/// The default: the portable layer's shadow buffer of the window.
SurfaceTargetFn SurfaceDefaultTargetFn();

/// State bits.
inline constexpr uint32_t kSurfaceNoPresent = 1;  // nothing is copied to the window
inline constexpr uint32_t kSurfaceNoCompose = 2;  // the display list is not drawn

/// The screen surface.
struct ScreenSurface {
  uint32_t state = 0;
  plat::Window* window = nullptr;
  SurfaceTarget* target = nullptr;  // the window's presentation target; null: no window to copy to
  bool keepTarget = false;          // a target kept for the surface's life was asked for
  int32_t x = 0, y = 0;             // top-left corner in the client area
  int32_t width = 0, height = 0;
  int32_t displayWidth = 0, displayHeight = 0;  // the size it is shown at
  std::unique_ptr<plat::Mutex> mutex;
  uint32_t lockWaitMs = 10000;  // the wait of SurfaceLock
  // Pixels: top-down rows of `stride` bytes (padded to 4), `depth` bits per pixel.
  int32_t depth = 0;
  int32_t bytesPerPixel = 0;
  int32_t stride = 0;
  uint32_t pixelSize = 0;
  std::vector<uint8_t> pixelStore;
  uint8_t* pixels = nullptr;  // stays valid for the surface's life
  // Palette (kept as data): entries blue, green, red, 0.
  int32_t paletteCount = 0;
  uint8_t palette[256 * 4] = {};
  /// The pixels as an image record (header only; its pixels are the surface's, never freed through it).
  BitmapImage image;
};

/// Makes the surface: |width| × |height| at `depth` bits, at (x, y) of `window`'s client area. Bit 31 of
/// `clear` fills it with clear's low bits (24 bits: 0x00RRGGBB); bit 30 keeps the window's target.
/// `colours` (count entries) is the palette, else the colour cube. Null when the pixels cannot be had.
ScreenSurface* SurfaceCreate(plat::Window* window, uint32_t clear, int32_t depth, int32_t x, int32_t y,
                             int32_t width, int32_t height, const uint8_t* colours, int32_t count,
                             ScreenSurface* surface);
/// Frees the pixels and the lock. A null surface does nothing.
void SurfaceDestroy(ScreenSurface* surface);
/// Keeps the window's target for the surface's life; null when there is no window.
ScreenSurface* SurfaceKeepDC(ScreenSurface* surface);
/// Moves the surface in the client area; with repaint 1 the whole client area is presented again.
void SurfacePosSet(int repaint, ScreenSurface* surface, int32_t x, int32_t y);
/// Sets the size the surface is shown at; with repaint 1 the whole client area is presented again.
void SurfaceDisplaySizeSet(int repaint, ScreenSurface* surface, int32_t width, int32_t height);
/// Replaces count palette entries (at most 256).
void SurfacePaletteSet(const uint8_t* colours, int32_t count, ScreenSurface* surface);
/// Realises the palette on a target: palettes are data here, so this only answers 1.
int SurfacePaletteRealize(SurfaceTarget* target, ScreenSurface* surface);
/// Copies the whole surface to `target` (null: the window's). 1 also when state bit 0 suppressed the
/// copy; 0 when there is nowhere to copy to.
int SurfacePaint(SurfaceTarget* target, ScreenSurface* surface);
/// Fills the surface with `colour` (0x00RRGGBB at 24 bits) unless composing is held; present 1 copies it.
void SurfaceClear(int present, uint32_t colour, ScreenSurface* surface);
/// Copies a rectangle of `image` from (sx, sy) straight to the window at surface position + (x, y),
/// bypassing the surface.
void SurfaceImageBlit(plat::Window* window, ScreenSurface* surface, int32_t x, int32_t y, int32_t width,
                      int32_t height, int32_t sx, int32_t sy, const BitmapImage* image);
/// Makes sure the pixel pointer is set; answers it.
uint8_t* SurfacePixelsLock(ScreenSurface* surface);

/// Takes the lock (recursive), waiting up to surface->lockWaitMs; 0 (done) or 258 (time-out); 0 with no
/// lock.
uint32_t SurfaceLock(ScreenSurface* surface);
/// Takes the lock waiting up to `ms`.
uint32_t SurfaceLockWait(ScreenSurface* surface, uint32_t ms);
/// Releases one level (harmless when not owned).
void SurfaceUnlock(ScreenSurface* surface);
/// Releases unless waitResult is the time-out.
void SurfaceUnlockIf(ScreenSurface* surface, uint32_t waitResult);
/// set = 1: state |= bits & 3 (bit 1 also sets bit 0). Otherwise clears both and, for bit 1 with a list,
/// recomposes the whole surface without presenting, and for bit 0 with a target, paints it there.
/// Answers the old bits 0-1.
uint32_t SurfaceHold(SurfaceTarget* target, int set, uint32_t bits, ScreenSurface* surface, DispObj* list);

/// The window's paint in the documented lock order: the screen mutex (2000 ms) before the surface lock,
/// which is tried every 1 ms for up to 8 s (or until `quitting` says so). Answers 1 when painted.
int SurfaceWindowPaint(ScreenSurface* surface, plat::Mutex* screenMutex, bool (*quitting)());

/// The client rectangle that a surface rectangle is shown on: each edge is scaled on its own, so
/// neighbouring rectangles meet without seams.
DispRect SurfaceDisplayRect(const ScreenSurface& surface, const DispRect& rect);
/// Copies a surface rectangle (clipped to the surface) to a target, stretched to the display size when
/// it differs. The lock must be held.
void SurfacePresentRect(ScreenSurface& surface, SurfaceTarget& target, const DispRect& rect);

/// Holds the surface lock for a scope when the wait succeeds.
class SurfaceLockHold {
 public:
  explicit SurfaceLockHold(ScreenSurface* s) : s_(s), result_(s ? SurfaceLock(s) : plat::kWaitDone) {}
  ~SurfaceLockHold() {
    if (s_) SurfaceUnlockIf(s_, result_);
  }
  SurfaceLockHold(const SurfaceLockHold&) = delete;
  SurfaceLockHold& operator=(const SurfaceLockHold&) = delete;
  /// False after a time-out.
  bool Held() const { return result_ == plat::kWaitDone; }

 private:
  ScreenSurface* s_;
  uint32_t result_;
};

}  // namespace zek
