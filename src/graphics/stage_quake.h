// One step of a screen quake: the stage presented shifted by an offset, as a window scroll of the stage
// area followed by the repaint of the part it uncovered would show it.
#pragma once
#include <cstdint>
#include <vector>

namespace zek {

struct ScreenSurface;
class SurfaceTarget;

/// Presents the stage of `surface` to `target` shifted by (dx, dy): stage pixel (x, y) shows picture
/// pixel (x - dx, y - dy), and where that lies outside the stage its own pixel (the uncovered strip is
/// repainted unshifted). `pixels` is the picture in the surface's own layout (null: the surface's own
/// pixels; the transition surface has the same layout). `scratch` is reused between steps. Takes the
/// surface lock. Nothing without a surface, a target or pixels.
void StageQuakePresent(ScreenSurface* surface, const uint8_t* pixels, SurfaceTarget* target, int32_t dx,
                       int32_t dy, std::vector<uint8_t>& scratch);

/// Fills the shifted picture into `out` (the surface's pixel size): the frame StageQuakePresent shows.
void StageQuakeFrame(const ScreenSurface& surface, const uint8_t* pixels, int32_t dx, int32_t dy,
                     uint8_t* out);

}  // namespace zek
