// Presentation: each window's client-sized BGR24 shadow buffer, which any thread may write, and the
// read-back of what the window shows. The desktop back end uploads the damaged rectangles to the screen
// on the main thread; the headless back end keeps the buffer for tests to read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace plat {

class Window;

/// A rectangle in client pixels.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool operator==(const PixelRect&) const = default;
};

/// Converts `count` BGR24 pixels to 32-bit XRGB words (0xFFRRGGBB: blue in the low byte), for a back end
/// whose screen texture is 32 bits a pixel. Reads exactly `count` * 3 bytes.
void Bgr24ToXrgb(const uint8_t* bgr, uint32_t* out, int count);

/// A top-down BGR24 picture of the client area (3 bytes a pixel, blue first, rows packed) with the
/// rectangles changed since the back end last showed it. Every member may be called from any thread;
/// one lock of its own guards the pixels and the damage.
class ShadowBuffer {
 public:
  ShadowBuffer() = default;
  ShadowBuffer(const ShadowBuffer&) = delete;
  ShadowBuffer& operator=(const ShadowBuffer&) = delete;

  int Width() const;
  int Height() const;

  /// Copies a `width` x `height` block of BGR24 rows, `stride` bytes apart, to (x, y), clipped to the
  /// buffer, and marks the part written as damaged. False (nothing written) when the block lies wholly
  /// outside, is empty, or `stride` is shorter than a row.
  bool Blit(int x, int y, int width, int height, const uint8_t* rows, size_t stride);
  /// Marks a rectangle (clipped) to be shown again, for pixels already in place.
  void Damage(const PixelRect& rect);
  /// Marks the whole buffer.
  void DamageAll();
  /// Copies a rectangle out as BGR24 rows `stride` bytes apart. False when it is empty or not wholly
  /// inside the buffer, or `stride` is shorter than a row.
  bool Read(const PixelRect& rect, uint8_t* out, size_t stride) const;

  /// The damage not yet shown (clipped, possibly merged), oldest first; taking it clears it.
  std::vector<PixelRect> DamageTake();
  bool DamagePending() const;

  /// For the back end: takes the damage and calls `fn` for each rectangle with the buffer's pixels and
  /// row stride, under the lock.
  void DamageVisit(
      const std::function<void(const PixelRect& rect, const uint8_t* pixels, size_t stride)>& fn);
  /// For the back end: gives the buffer a new size; the overlapping part is kept, the rest is black,
  /// and the whole buffer is damaged.
  void Resize(int width, int height);

 private:
  void DamageAddLocked(const PixelRect& rect);

  mutable std::mutex m_;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
  std::vector<PixelRect> damage_;
};

/// The shadow buffer of a window made by Window::Create; it lives as long as the window object (until
/// BackendShutdown). nullptr for windows of another kind. Any thread.
ShadowBuffer* PresentBuffer(Window* window);

/// Reads back what the window shows as the screen has it, as BGR24 rows `stride` bytes apart: the
/// desktop back end uploads any damage, draws the current picture (with any box over it) and reads the
/// rectangle from the renderer; the headless back end reads the shadow buffer. False when the rectangle
/// is not wholly inside the client area or the window is gone. Main thread.
bool PresentScreenRead(Window* window, const PixelRect& rect, uint8_t* out, size_t stride);

}  // namespace plat
