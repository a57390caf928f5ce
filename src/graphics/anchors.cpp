// Anchor-code placement and the custom anchor columns (see anchors.h).
#include "graphics/anchors.h"

#include "graphics/bitmap_slots.h"
#include "graphics/compose.h"
#include "graphics/display_list.h"
#include "graphics/sprite_slots.h"
#include "graphics/surface.h"

namespace zek {
namespace {

// Turns a two-digit placement code into stage coordinates and keeps the values those digits depend
// on. AnchorsReset stores the stage size and the default points in one function-static state, and
// AnchorPosGet splits the code and lets Place work out each axis from it. AnchorXSet changes a
// custom column, then places the affected sprites again through AnchorPosGet. AnchorsReset has to
// run first, because the stage size is zero until then.
struct AnchorState {
  int32_t width = 0, height = 0;
  AnchorValues v;
};
AnchorState& State() {
  static AnchorState s;
  return s;
}

// Half of a size, truncated toward zero, without overflow.
int32_t Half(int32_t n) {
  return n / 2;
}
// Saturates instead of wrapping, so an extreme size or offset ends at the limit and does not
// change sign.
int32_t Clamp32(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

// One coordinate by one digit. False for a digit above 8.
bool Place(int digit, int32_t size, int32_t stage, int32_t custom2, int32_t custom4, int32_t p7, int32_t p8,
           int32_t* out) {
  // On a stage 800 wide, a picture 100 wide gets x 150 from digit 2 with no custom column (200 -
  // 50), 350 from digit 3 and 700 from digit 5.
  const int64_t half = Half(size);
  int64_t r;
  switch (digit) {
    case 0:
      r = -int64_t{size};
      break;
    case 1:
      r = 0;
      break;
    case 2:
      r = (custom2 != kAnchorUnset ? int64_t{custom2} : int64_t{stage} / 4) - half;
      break;
    case 3:
      r = int64_t{stage} / 2 - half;
      break;
    case 4:
      r = (custom4 != kAnchorUnset ? int64_t{custom4} : int64_t{stage} * 3 / 4) - half;
      break;
    case 5:
      r = int64_t{stage} - size;
      break;
    case 6:
      r = stage;
      break;
    case 7:
      r = p7 - half;
      break;
    case 8:
      r = p8 - half;
      break;
    default:
      return false;
  }
  *out = Clamp32(r);
  return true;
}

}  // namespace

void AnchorsReset(int32_t stageWidth, int32_t stageHeight) {
  AnchorState& s = State();
  s.width = stageWidth;
  s.height = stageHeight;
  s.v = AnchorValues{};
  s.v.p7x = Clamp32(int64_t{stageWidth} / 4);
  s.v.p8x = Clamp32(int64_t{stageWidth} * 3 / 4);
  s.v.p7y = Clamp32(int64_t{stageHeight} / 4);
  s.v.p8y = Clamp32(int64_t{stageHeight} * 3 / 4);
}

AnchorValues AnchorValuesGet() {
  return State().v;
}

void AnchorValuesSet(const AnchorValues& values) {
  // Only the record changes here; sprites that are already placed are not moved.
  State().v = values;
}

void AnchorPointSet(int which, int32_t x, int32_t y) {
  AnchorValues& v = State().v;
  if (which == 7) {
    v.p7x = x;
    v.p7y = y;
  } else {
    v.p8x = x;
    v.p8y = y;
  }
}

int AnchorPosGet(int32_t* x, int32_t* y, int32_t code, int32_t w, int32_t h) {
  const AnchorState& s = State();
  int32_t px = 0, py = 0;
  // A negative code has no valid digits.
  const bool okX = code >= 0 && Place(code % 10, w, s.width, s.v.x2, s.v.x4, s.v.p7x, s.v.p8x, &px);
  // Code 35 splits into 5 for x (right edge) and 3 for y (centre). Code 100 gives y the digit 10,
  // which Place refuses. The vertical axis has no custom lines, so digits 2 and 4 use the quarters
  // of the height.
  const bool okY =
      code >= 0 && Place(code / 10, h, s.height, kAnchorUnset, kAnchorUnset, s.v.p7y, s.v.p8y, &py);
  if (x) *x = okX ? px : 0;
  if (y) *y = okY ? py : 0;
  return okX && okY ? 1 : 0;
}

int32_t AnchorXSet(int which, int32_t x) {
  AnchorValues& v = State().v;
  int32_t& field = which == 1 ? v.x2 : v.x4;
  const int32_t old = field;
  field = x;
  if (old == x) return old;
  const int digit = which == 1 ? 2 : 4;
  const SlotStage& stage = SlotStageGet();
  DispRect dirty;
  bool any = false;
  for (int i = 0; i < kSprtSlotCount; ++i) {
    SprtSlot* s = SprtSlotAt(i);
    if (!s || s->kind == kSlotFree || s->anchor == -1 || s->anchor < 0 || s->anchor % 10 != digit) continue;
    int32_t sx = 0, sy = 0, sw = 0, sh = 0;
    if (!SprtPosGet(s->handle, &sx, &sy, &sw, &sh)) continue;
    int32_t ax = 0, ay = 0;
    AnchorPosGet(&ax, &ay, s->anchor, sw, sh);
    // The old rectangle has to be read before the move, or the area the sprite leaves would not be
    // redrawn.
    DispRect before;
    const bool shown = SprtRectGet(s->handle, &before) && SprtVisibleGet(s->handle);
    DispObjPosSet(0, &s->obj, Clamp32(int64_t{ax} + s->offsetX), Clamp32(int64_t{ay} + s->offsetY),
                  stage.surface, stage.rootList);
    // A hidden sprite is still moved, so it is in the right place when shown later, but it adds
    // nothing to the redraw.
    if (!shown) continue;
    DispRect after;
    SprtRectGet(s->handle, &after);
    const DispRect u = DispRectUnion(before, after);
    // The first rectangle is taken as it is, so the initial value of `dirty` never enters the
    // union.
    dirty = any ? DispRectUnion(dirty, u) : u;
    any = true;
  }
  if (any && stage.surface && !dirty.Empty()) SurfaceUpdate(1, stage.surface, &dirty, stage.rootList);
  return old;
}

}  // namespace zek
