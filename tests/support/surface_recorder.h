// A window stand-in that surfaces present into: a client area that keeps what is put into it, counts
// the puts and keeps their rectangles; and the pixel reader of a surface.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/display_list.h"
#include "graphics/surface.h"

namespace testsup {

/// A client area of w × h BGR pixels (`fill` until painted). Each put is clipped to it, counted in
/// `puts` and its rectangle kept in `damage`.
class SurfaceRecorder : public zek::SurfaceTarget {
 public:
  SurfaceRecorder(int w, int h, uint8_t fill = 0) : w_(w), h_(h), px(static_cast<size_t>(w) * h * 3, fill) {}
  void Put(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* bgr, int32_t stride) override {
    ++puts;
    for (int32_t r = 0; r < height; ++r)
      for (int32_t c = 0; c < width; ++c) {
        const int32_t X = x + c, Y = y + r;
        if (X < 0 || Y < 0 || X >= w_ || Y >= h_) continue;
        std::memcpy(&px[(static_cast<size_t>(Y) * w_ + X) * 3], bgr + static_cast<size_t>(r) * stride + 3 * c,
                    3);
      }
    damage.push_back(zek::DispRect{x, y, x + width, y + height});
  }
  /// The bytes of the pixel at (x, y).
  const uint8_t* At(int x, int y) const { return &px[(static_cast<size_t>(y) * w_ + x) * 3]; }
  /// The pixel at (x, y) as 0x00RRGGBB.
  uint32_t Rgb(int x, int y) const {
    const uint8_t* p = At(x, y);
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  }

  int w_, h_;
  std::vector<uint8_t> px;
  int puts = 0;
  std::vector<zek::DispRect> damage;
};

/// The 24-bit surface's pixel (x, y) as 0x00RRGGBB.
inline uint32_t SurfaceRgb(const zek::ScreenSurface& s, int x, int y) {
  const uint8_t* p = s.pixels + static_cast<size_t>(y) * s.stride + 3 * x;
  return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

}  // namespace testsup
