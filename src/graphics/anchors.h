// Placement of pictures on the stage by a two-digit anchor code (tens digit vertical, units horizontal),
// the custom anchor columns x2 and x4 and the two movable anchor points 7 and 8.
#pragma once
#include <cstdint>

namespace zek {

/// The value of an unset custom column.
inline constexpr int32_t kAnchorUnset = static_cast<int32_t>(0x80000000u);

/// The six stored anchor values, in the snapshot's order.
struct AnchorValues {
  int32_t p7x = 0, p8x = 0, p7y = 0, p8y = 0;
  int32_t x2 = kAnchorUnset, x4 = kAnchorUnset;
};

/// Screen creation: the stage size, points 7 and 8 at (W/4, H/4) and (3W/4, 3H/4), x2 and x4 unset.
void AnchorsReset(int32_t stageWidth, int32_t stageHeight);
/// The stored values (snapshot) and their replacement (restore).
AnchorValues AnchorValuesGet();
void AnchorValuesSet(const AnchorValues& values);
/// Moves point 7 (which 7) or 8 (any other value).
void AnchorPointSet(int which, int32_t x, int32_t y);

/// The stage position of a w x h picture placed by `code`. 1 when both digits are 0-8; a bad digit gives 0
/// for its coordinate and result 0.
int AnchorPosGet(int32_t* x, int32_t* y, int32_t code, int32_t w, int32_t h);
/// Sets x2 (which 1) or x4 (any other value); kAnchorUnset unsets it. A change re-places every sprite
/// placed by that column and redraws the union of their old and new rectangles once. The old value.
int32_t AnchorXSet(int which, int32_t x);

}  // namespace zek
