// The window stand-in the transition tests paint into: a client area that keeps what is put into it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/surface.h"

namespace zek {

/// A client area of w × h BGR pixels (0xEE until painted) that counts the puts it takes.
class CanvasTarget : public SurfaceTarget {
 public:
  CanvasTarget(int w, int h) : w_(w), h_(h), px(static_cast<size_t>(w) * h * 3, 0xEE) {}
  void Put(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* bgr, int32_t stride) override {
    ++puts;
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) {
        if (x + c < 0 || y + r < 0 || x + c >= w_ || y + r >= h_) continue;
        memcpy(&px[(static_cast<size_t>(y + r) * w_ + x + c) * 3],
               bgr + static_cast<size_t>(r) * stride + 3 * c, 3);
      }
  }
  /// The bytes of the pixel at (x, y).
  const uint8_t* At(int x, int y) const { return &px[(static_cast<size_t>(y) * w_ + x) * 3]; }
  int w_, h_;
  std::vector<uint8_t> px;
  int puts = 0;
};

}  // namespace zek
