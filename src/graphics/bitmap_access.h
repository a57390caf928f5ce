// Scoped access to an image record's pixels for the operations of this module: locks a record that is
// not locked, checks that its geometry fits its pixel block, and unlocks what it locked.
#pragma once
#include <cstddef>
#include <cstdint>

#include "graphics/bitmap.h"

namespace zek {

/// True when the record's numbers describe rows that lie inside its pixel bytes.
bool BitmapGeometryOk(const BitmapImage& record);

/// Pixels of a record for one operation. A record whose pointer is null is locked here and unlocked
/// when the access ends; a locked record is used through its pointer and stays locked.
class BitmapAccess {
 public:
  explicit BitmapAccess(BitmapImage* record);
  ~BitmapAccess() { Release(); }
  BitmapAccess(const BitmapAccess&) = delete;
  BitmapAccess& operator=(const BitmapAccess&) = delete;

  /// False when there are no pixels, they could not be locked or the geometry does not fit.
  bool Ok() const { return base_ != nullptr; }
  /// The first byte of row y (0 ≤ y < height).
  uint8_t* Row(int32_t y) const { return base_ + static_cast<size_t>(y) * static_cast<size_t>(stride_); }
  /// True when the lock was taken here.
  bool LockedHere() const { return lockedHere_; }
  /// Ends the access early (unlocks what was locked here).
  void Release();

 private:
  BitmapImage* record_ = nullptr;
  uint8_t* base_ = nullptr;
  int32_t stride_ = 0;
  bool lockedHere_ = false;
};

}  // namespace zek
