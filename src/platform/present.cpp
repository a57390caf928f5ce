// The shadow buffer of a window and the read-back of what the window shows.
#include "platform/present.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/timing.h"
#include "platform/window_internal.h"

namespace plat {

// Writers on different threads put three-byte pixels into a window's buffer, and a back end later
// collects what changed. Blit clips its block, copies it row by row and records the written area
// as damage under one lock, then wakes the loop once the lock is free. DamageTake and DamageVisit
// hand the list over and empty it in the same step, while Resize swaps in new pixels and restarts
// the list with the whole area. PresentScreenRead chooses between the renderer and this buffer
// according to the back end.
void Bgr24ToXrgb(const uint8_t* bgr, uint32_t* out, int count) {
  // Four bytes at a time, the fourth (the next pixel's blue) masked off; the last pixel byte by byte,
  // so that nothing past the row is read.
  int i = 0;
  if constexpr (std::endian::native == std::endian::little)
    for (; i + 1 < count; ++i) {
      uint32_t v;
      std::memcpy(&v, bgr + size_t(i) * 3, 4);
      // The OR forces the top byte to 0xFF whatever the neighbour's blue was: bytes 10 20 30 40
      // (hex) load as 0x40302010 and become 0xFF302010.
      out[i] = v | 0xFF000000u;
    }
  // On a big-endian machine the loop above is compiled out and this one converts the whole row.
  for (; i < count; ++i) {
    const uint8_t* p = bgr + size_t(i) * 3;
    out[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
}

namespace {
// More damage rectangles than this are merged into their bounding box.
constexpr size_t kDamageMax = 32;

PixelRect Clip(const PixelRect& r, int width, int height) {
  const int64_t x0 = std::max<int64_t>(r.x, 0), y0 = std::max<int64_t>(r.y, 0);
  // The sum is made in 64 bits because x + width may pass the int range. With x = -5, width 20 and
  // a buffer 10 wide, x0 is 0 and x1 is min(15, 10) = 10.
  const int64_t x1 = std::min<int64_t>(int64_t{r.x} + r.width, width);
  const int64_t y1 = std::min<int64_t>(int64_t{r.y} + r.height, height);
  if (x1 <= x0 || y1 <= y0) return {};
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

// The int sums cannot overflow here because DamageAddLocked passes only rectangles already clipped
// to the buffer.
bool Contains(const PixelRect& outer, const PixelRect& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

PixelRect Union(const PixelRect& a, const PixelRect& b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

int ShadowBuffer::Width() const {
  std::lock_guard lk(m_);
  return width_;
}

int ShadowBuffer::Height() const {
  std::lock_guard lk(m_);
  return height_;
}

void ShadowBuffer::DamageAddLocked(const PixelRect& rect) {
  const PixelRect r = Clip(rect, width_, height_);
  if (r.Empty()) return;
  for (const PixelRect& d : damage_)
    if (Contains(d, r)) return;
  // Older rectangles that the new one covers go, so none left in the list lies wholly inside
  // another.
  std::erase_if(damage_, [&](const PixelRect& d) { return Contains(r, d); });
  damage_.push_back(r);
  // The 33rd rectangle collapses the list to one box. It may take in unchanged pixels, which costs
  // extra upload but shows nothing wrong, since the buffer holds current pixels everywhere.
  if (damage_.size() > kDamageMax) {
    PixelRect all = damage_.front();
    for (const PixelRect& d : damage_) all = Union(all, d);
    damage_.assign(1, all);
  }
}

bool ShadowBuffer::Blit(int x, int y, int width, int height, const uint8_t* rows, size_t stride) {
  // The sign of width is tested before the cast, which would turn a negative width into a huge
  // size.
  if (!rows || width <= 0 || height <= 0 || stride < static_cast<size_t>(width) * 3) return false;
  {
    std::lock_guard lk(m_);
    const PixelRect r = Clip({x, y, width, height}, width_, height_);
    if (r.Empty()) return false;
    // Clipping on the left or top skips the same amount of source: a block placed at x = -3 is
    // read from its fourth pixel on.
    const size_t srcX = static_cast<size_t>(r.x - int64_t{x});
    const size_t srcY = static_cast<size_t>(r.y - int64_t{y});
    const size_t rowBytes = static_cast<size_t>(r.width) * 3;
    const size_t pitch = static_cast<size_t>(width_) * 3;
    for (int j = 0; j < r.height; ++j) {
      const uint8_t* src = rows + (srcY + j) * stride + srcX * 3;
      std::memcpy(&pixels_[(static_cast<size_t>(r.y) + j) * pitch + static_cast<size_t>(r.x) * 3], src,
                  rowBytes);
    }
    DamageAddLocked(r);
  }
  detail::LoopWake();
  TimingPresented();
  return true;
}

void ShadowBuffer::Damage(const PixelRect& rect) {
  {
    std::lock_guard lk(m_);
    DamageAddLocked(rect);
  }
  // The wake is sent even when the rectangle was clipped away to nothing.
  detail::LoopWake();
}

void ShadowBuffer::DamageAll() {
  {
    std::lock_guard lk(m_);
    DamageAddLocked({0, 0, width_, height_});
  }
  detail::LoopWake();
}

bool ShadowBuffer::Read(const PixelRect& rect, uint8_t* out, size_t stride) const {
  std::lock_guard lk(m_);
  if (!out || rect.Empty() || stride < static_cast<size_t>(rect.width) * 3) return false;
  // A rectangle that clipping changes reaches outside. The empty test above must come first,
  // because an all-zero rectangle would equal Clip's empty answer and pass.
  if (!(Clip(rect, width_, height_) == rect)) return false;
  const size_t pitch = static_cast<size_t>(width_) * 3;
  for (int j = 0; j < rect.height; ++j)
    std::memcpy(out + static_cast<size_t>(j) * stride,
                &pixels_[(static_cast<size_t>(rect.y) + j) * pitch + static_cast<size_t>(rect.x) * 3],
                static_cast<size_t>(rect.width) * 3);
  return true;
}

std::vector<PixelRect> ShadowBuffer::DamageTake() {
  std::lock_guard lk(m_);
  std::vector<PixelRect> out;
  out.swap(damage_);
  return out;
}

bool ShadowBuffer::DamagePending() const {
  std::lock_guard lk(m_);
  return !damage_.empty();
}

void ShadowBuffer::DamageVisit(
    const std::function<void(const PixelRect& rect, const uint8_t* pixels, size_t stride)>& fn) {
  // The lock is held through every call of fn and is not recursive, so fn must not call back into
  // this buffer. The pointer it gets is the start of the whole buffer; the rectangle's first pixel
  // is at y * stride + x * 3.
  std::lock_guard lk(m_);
  std::vector<PixelRect> rects;
  rects.swap(damage_);
  for (const PixelRect& r : rects) fn(r, pixels_.data(), static_cast<size_t>(width_) * 3);
}

void ShadowBuffer::Resize(int width, int height) {
  std::lock_guard lk(m_);
  width = std::max(width, 0);
  height = std::max(height, 0);
  std::vector<uint8_t> next(static_cast<size_t>(width) * height * 3, 0);
  // Rows are copied one by one because the old and new pitches may differ.
  const int w = std::min(width, width_), h = std::min(height, height_);
  for (int j = 0; j < h; ++j)
    std::memcpy(&next[static_cast<size_t>(j) * width * 3], &pixels_[static_cast<size_t>(j) * width_ * 3],
                static_cast<size_t>(w) * 3);
  pixels_.swap(next);
  width_ = width;
  height_ = height;
  // Old rectangles may lie outside the new size, so they are dropped. The new size must be stored
  // before the next call, which clips against it; a zero-sized buffer ends with no damage.
  damage_.clear();
  DamageAddLocked({0, 0, width_, height_});
}

ShadowBuffer* PresentBuffer(Window* window) {
  auto* impl = dynamic_cast<detail::WindowImpl*>(window);
  return impl ? &impl->Shadow() : nullptr;
}

bool PresentScreenRead(Window* window, const PixelRect& rect, uint8_t* out, size_t stride) {
  auto* impl = dynamic_cast<detail::WindowImpl*>(window);
  if (!impl || impl->Destroyed() || !IsMainThread()) return false;
  if (BackendGet() == Backend::Desktop) return detail::DesktopScreenRead(impl, rect, out, stride);
  return impl->Shadow().Read(rect, out, stride);
}

}  // namespace plat
