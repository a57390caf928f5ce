// What banded composition shares with the renderers: each renderer's kernel choice and drawn area, and
// the covers: the columns of a band of rows that one layer sets whole, whatever the surface held there,
// so that the layers under it need not be drawn there.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/disp_kernels.h"
#include "graphics/disp_planes.h"
#include "graphics/display_list.h"

namespace zek {
struct ScreenSurface;
}

namespace zek::disp {

/// A sprite's kernel, whether it is keyed and whether it reads the mask.
struct SprtChoice {
  KOp op = KOp::Normal;
  bool keyed = false;
  bool useMask = false;
};

/// The kernel each renderer runs for an object, from the surface and picture depths and the object's
/// blend mode, sub-mode, opacity, key and mask bits; false when the object draws nothing.
bool FillKernelPick(int surfaceDepth, const DispObj& obj, KOp& op);
bool ImageKernelPick(int surfaceDepth, int pictureDepth, const DispObj& obj, KOp& op);
bool SprtKernelPick(int surfaceDepth, int pictureDepth, const DispObj& obj, bool hasMask, SprtChoice& c);

/// The part of `clip` each renderer draws (for a sprite that reads its mask, `mask` clips it too).
DispRect FillArea(const ScreenSurface& s, const DispRect& clip, const DispObj& obj);
DispRect ImageArea(const ScreenSurface& s, const DispRect& clip, const DispObj& obj, const PlaneView& p);
DispRect SprtArea(const ScreenSurface& s, const DispRect& clip, const DispObj& obj, const PlaneView& p,
                  const PlaneView* mask);

/// Whether the object has a renderer that the band walk runs (groups and warps have none).
bool ObjectDrawable(const DispObj& obj);
/// Runs the renderer of a drawable object over `clip`.
void ObjectDraw(ScreenSurface& s, const DispRect& clip, const DispObj& obj);

/// The columns [left, right).
struct ColumnSpan {
  int32_t left, right;
};
/// A layer's cover, and what covers a layer, keep at most this many spans (the widest).
inline constexpr int kMaxCoverSpans = 8;
/// Narrower runs are not worth splitting a renderer call for.
inline constexpr int32_t kMinCoverWidth = 32;

/// The columns of `band` that drawing `obj` sets, on every row of the band, to values that do not depend
/// on what the surface held: all of an opaque fill, picture or sprite that spans the band's rows, and the
/// columns where a sprite's mask holds 255 on every row of the band. Writes at most kMaxCoverSpans
/// spans, sorted, apart and each at least kMinCoverWidth wide, and answers how many.
int CoverSpans(ScreenSurface& s, const DispRect& band, const DispObj& obj, ColumnSpan* out);

/// Composes `clip` from `layers` (drawable objects, bottom first) in bands of `rows` rows; in each band a
/// layer is not drawn where the layers above it cover.
void BandsDraw(const std::vector<const DispObj*>& layers, const DispRect& clip, ScreenSurface& s,
               int32_t rows);

}  // namespace zek::disp
