// The ".TRF" fixture writer.
#include "lib/trf_writer.h"

#include "platform/bytes.h"

namespace kesttools {

std::vector<uint8_t> TrfWrite(int32_t width, int32_t height, const std::vector<TrfEntry>& entries) {
  std::vector<uint8_t> out;
  plat::ByteWriter w(out);
  w.I32(width);
  w.I32(height);
  for (const auto& [x, y] : entries) {
    w.U16(x);
    w.U16(y);
  }
  return out;
}

std::vector<TrfEntry> TrfShift(int32_t width, int32_t height, int32_t dx, int32_t dy) {
  std::vector<TrfEntry> e;
  // Also keeps the remainders below from dividing by zero.
  if (width <= 0 || height <= 0) return e;
  e.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  // Rows are the outer loop, matching the file's order. Adding the size after the first remainder
  // brings negatives into range: x = 0, dx = -1, width 4 gives (-1 + 4) % 4 = 3.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      e.emplace_back(static_cast<uint16_t>(((x + dx) % width + width) % width),
                     static_cast<uint16_t>(((y + dy) % height + height) % height));
  return e;
}

}  // namespace kesttools
