// The default presentation target of a window: the portable layer's shadow buffer.
#include "graphics/surface.h"

namespace zek {

namespace {
SurfaceTarget* NoShadow(plat::Window*) { return nullptr; }
}  // namespace

SurfaceTargetFn SurfaceDefaultTargetFn() { return NoShadow; }

}  // namespace zek
