// Views of the pictures, masks and warp maps that the renderers read, locked only when they are not
// already locked and unlocked only by whoever locked them.
#pragma once
#include <cstdint>

#include "graphics/bitmap.h"
#include "graphics/mask.h"
#include "graphics/warp.h"

namespace zek::disp {

/// A plane of top-down rows; pixels is null when it cannot be read.
struct PlaneView {
  const uint8_t* pixels = nullptr;
  int32_t stride = 0;
  int32_t width = 0, height = 0;
  int depth = 0;                          // bits per pixel (masks 8, warp maps 32)
  const PaletteEntry* palette = nullptr;  // pictures only
};

/// A picture's pixels for one renderer call.
class PictureLock {
 public:
  explicit PictureLock(BitmapImage* image);
  ~PictureLock();
  PictureLock(const PictureLock&) = delete;
  PictureLock& operator=(const PictureLock&) = delete;
  PlaneView view;

 private:
  BitmapImage* image_;
  bool locked_ = false;
};

/// A mask's bytes for one renderer call (null mask or no memory: no pixels).
class MaskLock {
 public:
  explicit MaskLock(MaskData* mask);
  ~MaskLock();
  MaskLock(const MaskLock&) = delete;
  MaskLock& operator=(const MaskLock&) = delete;
  PlaneView view;

 private:
  MaskData* mask_;
  bool locked_ = false;
};

/// A warp map's entries for one renderer call.
class WarpLock {
 public:
  explicit WarpLock(WarpMap* map);
  ~WarpLock();
  WarpLock(const WarpLock&) = delete;
  WarpLock& operator=(const WarpLock&) = delete;
  PlaneView view;

 private:
  WarpMap* map_;
  bool locked_ = false;
};

/// Whether a mask is present (given and holding memory).
inline bool MaskHasMemory(const MaskData* mask) {
  return mask && mask->memory != 0;
}

/// The luminance weight tables.
const uint16_t* LumaBlue();
const uint16_t* LumaGreen();
const uint16_t* LumaRed();

}  // namespace zek::disp
