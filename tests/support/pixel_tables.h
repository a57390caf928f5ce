// The lookup tables that the pixel kernels and the compositor read, made once before a test draws.
#pragma once

#include "graphics/bitmap.h"
#include "graphics/pixel_kernels.h"

namespace testsup {

/// Makes the blend, dodge and luma tables and the colour cube.
inline void PixelTablesInit() {
  zek::BlendTablesInit();
  zek::DodgeTableInit();
  zek::LumaTablesInit();
  zek::BitmapCubeInit();
}

}  // namespace testsup
