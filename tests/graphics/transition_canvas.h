// The window stand-in the transition tests paint into: a client area that keeps what is put into it.
#pragma once

#include "support/surface_recorder.h"

namespace zek {

/// A client area of w × h BGR pixels (0xEE until painted) that counts the puts it takes.
struct CanvasTarget : testsup::SurfaceRecorder {
  CanvasTarget(int w, int h) : SurfaceRecorder(w, h, 0xEE) {}
};

}  // namespace zek
