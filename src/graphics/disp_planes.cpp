// Views of pictures, masks and warp maps for the renderers, with the lock-if-not-locked rule.
#include "graphics/disp_planes.h"

#include <algorithm>

#include "graphics/block_record.h"
#include "platform/memblock.h"

namespace zek::disp {

namespace {
// A plane is used only when its rows fit the bytes it claims.
bool RowsFit(int32_t stride, int32_t width, int32_t height, int bytesPerPixel, uint64_t size) {
  // The products are computed in 64 bits. A 24-bit picture 10 wide needs a stride of at least 30;
  // with stride 32 and height 4 it needs 128 bytes, the last row's padding included.
  if (width <= 0 || height <= 0 || stride <= 0) return false;
  if (static_cast<int64_t>(stride) < static_cast<int64_t>(width) * bytesPerPixel) return false;
  return static_cast<uint64_t>(stride) * static_cast<uint64_t>(height) <= size;
}
}  // namespace

// Leaves view.pixels null for whatever cannot be read, so callers test that one field. The picture
// must outlive this object, because the destructor may unlock it.
PictureLock::PictureLock(BitmapImage* image) : image_(image) {
  if (!image) return;
  const int depth = image->header.bitCount;
  if (depth != 8 && depth != 24) return;
  uint8_t* p = image->owner == BitmapOwner::kBlock ? BlockRecordAddress(image) : image->pixels;
  // No address means the block is not locked yet. locked_ records that the lock was taken here, so
  // a lock held by someone else is left alone.
  if (!p && image->owner == BitmapOwner::kBlock) {
    p = BitmapLock(image);
    locked_ = p != nullptr;
  }
  if (!p) return;
  uint64_t size = image->pixelBytes;
  // The smaller of the claimed size and the block's real size counts, so a record that overstates
  // its bytes cannot pass RowsFit.
  if (image->owner == BitmapOwner::kBlock) size = std::min<uint64_t>(size, plat::MemSize(image->memory));
  // Returning here still leaves locked_ set, so the destructor releases the lock even though no
  // view was given.
  if (!RowsFit(image->stride, image->width, image->height, depth / 8, size)) return;
  view = PlaneView{p, image->stride, image->width, image->height, depth, image->palette};
}

PictureLock::~PictureLock() {
  if (locked_) BitmapUnlock(image_);
}

MaskLock::MaskLock(MaskData* mask) : mask_(mask) {
  if (!MaskHasMemory(mask)) return;
  uint8_t* p = BlockRecordAddress(mask);
  if (!p) {
    // The qualifier is needed because inside this class the plain name means the class, not the
    // locking function.
    p = zek::MaskLock(mask);
    locked_ = p != nullptr;
  }
  if (!p) return;
  const uint64_t size = std::min<uint64_t>(mask->size, plat::MemSize(mask->memory));
  // The pitch is checked against INT32_MAX before the cast, which could otherwise turn a huge
  // value negative.
  if (mask->pitch > INT32_MAX ||
      !RowsFit(static_cast<int32_t>(mask->pitch), mask->width, mask->height, 1, size))
    return;
  view = PlaneView{p, static_cast<int32_t>(mask->pitch), mask->width, mask->height, 8, nullptr};
}

MaskLock::~MaskLock() {
  if (locked_) zek::MaskUnlock(mask_);
}

// Follows the same steps as the picture and mask locks, with 4 bytes for each map entry.
WarpLock::WarpLock(WarpMap* map) : map_(map) {
  if (!map || !map->memory) return;
  uint8_t* p = map->pixels;
  if (!p) {
    p = WarpMapLock(map);
    locked_ = p != nullptr;
  }
  if (!p) return;
  const uint64_t size = std::min<uint64_t>(map->size, plat::MemSize(map->memory));
  if (map->pitch > INT32_MAX || !RowsFit(static_cast<int32_t>(map->pitch), map->width, map->height, 4, size))
    return;
  view = PlaneView{p, static_cast<int32_t>(map->pitch), map->width, map->height, 32, nullptr};
}

WarpLock::~WarpLock() {
  if (locked_) WarpMapUnlock(map_);
}

const uint16_t* LumaBlue() {
  return LumaTablesGet().blue;
}
const uint16_t* LumaGreen() {
  return LumaTablesGet().green;
}
const uint16_t* LumaRed() {
  return LumaTablesGet().red;
}

}  // namespace zek::disp
