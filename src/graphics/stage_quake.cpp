// A quake step: the stage shifted and presented (see stage_quake.h).
#include "graphics/stage_quake.h"

#include <algorithm>
#include <cstring>

#include "graphics/surface.h"

namespace zek {

void StageQuakeFrame(const ScreenSurface& s, const uint8_t* pixels, int32_t dx, int32_t dy, uint8_t* out) {
  const size_t bpp = static_cast<size_t>(s.bytesPerPixel);
  const size_t stride = static_cast<size_t>(s.stride);
  const int64_t w = s.width, h = s.height;
  // Columns that come from the shifted picture: x - dx inside 0..w-1.
  const int64_t c0 = std::clamp<int64_t>(dx, 0, w), c1 = std::clamp<int64_t>(w + int64_t{dx}, 0, w);
  for (int64_t y = 0; y < h; ++y) {
    uint8_t* row = out + static_cast<size_t>(y) * stride;
    const uint8_t* own = pixels + static_cast<size_t>(y) * stride;
    const int64_t sy = y - dy;
    if (sy < 0 || sy >= h || c0 >= c1) {
      std::memcpy(row, own, stride);
      continue;
    }
    const uint8_t* src = pixels + static_cast<size_t>(sy) * stride;
    if (c0 > 0) std::memcpy(row, own, static_cast<size_t>(c0) * bpp);
    std::memcpy(row + static_cast<size_t>(c0) * bpp, src + static_cast<size_t>(c0 - dx) * bpp,
                static_cast<size_t>(c1 - c0) * bpp);
    if (c1 < w)
      std::memcpy(row + static_cast<size_t>(c1) * bpp, own + static_cast<size_t>(c1) * bpp,
                  static_cast<size_t>(w - c1) * bpp);
    if (stride > static_cast<size_t>(w) * bpp)
      std::memcpy(row + static_cast<size_t>(w) * bpp, own + static_cast<size_t>(w) * bpp,
                  stride - static_cast<size_t>(w) * bpp);
  }
}

void StageQuakePresent(ScreenSurface* surface, const uint8_t* pixels, SurfaceTarget* target, int32_t dx,
                       int32_t dy, std::vector<uint8_t>& scratch) {
  if (!surface || !target || !surface->pixels || surface->width <= 0 || surface->height <= 0) return;
  SurfaceLockHold lock(surface);
  const uint8_t* from = pixels ? pixels : surface->pixels;
  scratch.resize(surface->pixelSize);
  StageQuakeFrame(*surface, from, dx, dy, scratch.data());
  // The shifted frame is presented in the surface's place, through the same copy (palette, stretch) as
  // the surface itself; nothing composes while the lock is held.
  uint8_t* own = surface->pixels;
  surface->pixels = scratch.data();
  SurfacePresentRect(*surface, *target, DispRect{0, 0, surface->width, surface->height});
  surface->pixels = own;
}

}  // namespace zek
