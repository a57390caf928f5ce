// Scoped, checked access to an image record's pixels.
#include "graphics/bitmap_access.h"

namespace zek {

// Accepts a record only if the rows its numbers describe stay inside its pixel bytes, then gives
// access through a base pointer and stride. The constructor leaves the base null whenever it
// refuses, and Release undoes at most the one lock the constructor took.
bool BitmapGeometryOk(const BitmapImage& r) {
  if (r.width < 0 || r.height < 0 || r.stride < 0) return false;
  const int bits = r.header.bitCount;
  uint64_t rowBytes;
  switch (bits) {
    // Part bytes round up: 9 one-bit pixels need (9 + 7) / 8 = 2 bytes.
    case 1: rowBytes = (static_cast<uint64_t>(r.width) + 7) / 8; break;
    case 4: rowBytes = (static_cast<uint64_t>(r.width) + 1) / 2; break;
    case 8:
    case 16:
    case 24:
    case 32:
      if (r.bytesPerPixel != static_cast<uint32_t>(bits / 8)) return false;
      rowBytes = static_cast<uint64_t>(r.width) * r.bytesPerPixel;
      break;
    default: return false;
  }
  if (bits < 8 && r.bytesPerPixel != 1) return false;
  if (rowBytes > static_cast<uint64_t>(r.stride)) return false;
  return static_cast<uint64_t>(r.stride) * static_cast<uint64_t>(r.height) <= r.pixelBytes;
}

BitmapAccess::BitmapAccess(BitmapImage* record) : record_(record) {
  if (!record || !BitmapGeometryOk(*record)) return;
  // pixelBytes is just a number in the record, so a movable block's real size must cover it too.
  if (record->owner != BitmapOwner::kForeign && record->memory &&
      plat::MemSize(record->memory) < record->pixelBytes)
    return;
  uint8_t* p = record->pixels;
  if (!p) {
    p = BitmapLock(record);
    if (!p) return;
    lockedHere_ = true;
  }
  base_ = p;
  stride_ = record->stride;
}

void BitmapAccess::Release() {
  if (lockedHere_ && record_) BitmapUnlock(record_);
  lockedHere_ = false;
  base_ = nullptr;
}

}  // namespace zek
