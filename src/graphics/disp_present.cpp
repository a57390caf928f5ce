// The default presentation target of a window: the portable layer's shadow buffer, which keeps the last
// frame it was given, so that an expose shows it again even while the screen is held.
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "graphics/surface.h"
#include "platform/present.h"

namespace zek {

namespace {

class ShadowTarget : public SurfaceTarget {
 public:
  explicit ShadowTarget(plat::Window* window) : window_(window) {}
  void Put(int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* bgr, int32_t stride) override {
    plat::ShadowBuffer* b = plat::PresentBuffer(window_);
    if (b && stride > 0) b->Blit(x, y, width, height, bgr, static_cast<size_t>(stride));
  }
  void Erase() override {
    plat::ShadowBuffer* b = plat::PresentBuffer(window_);
    if (!b || b->Width() <= 0 || b->Height() <= 0) return;
    const size_t row = static_cast<size_t>(b->Width()) * 3;
    const std::vector<uint8_t> black(row * static_cast<size_t>(b->Height()), 0);
    b->Blit(0, 0, b->Width(), b->Height(), black.data(), row);
  }

 private:
  plat::Window* window_;
};

SurfaceTarget* ShadowOf(plat::Window* window) {
  if (!window || !plat::PresentBuffer(window)) return nullptr;
  static std::mutex m;
  static std::map<plat::Window*, std::unique_ptr<ShadowTarget>> targets;
  std::lock_guard<std::mutex> lock(m);
  auto& t = targets[window];
  if (!t) t = std::make_unique<ShadowTarget>(window);
  return t.get();
}

}  // namespace

SurfaceTargetFn SurfaceDefaultTargetFn() {
  return ShadowOf;
}

}  // namespace zek
