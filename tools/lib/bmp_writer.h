// Writes BMP files for tests and fixtures: any depth, either row order, any palette count, larger
// info headers and fields set to odd values on purpose.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace kesttools {

/// What to write. Rows are given top-down, each `RowBytes()` long (packed for 1 and 4 bits, without
/// padding); the writer pads them to 4 bytes and stores them in the chosen order.
struct BmpSpec {
  int32_t width = 0;
  int32_t rows = 0;
  int bitCount = 24;
  bool topDown = false;                           // negative height, rows stored top row first
  std::vector<std::array<uint8_t, 4>> palette;    // entries blue, green, red, reserved, all written
  std::optional<uint32_t> coloursUsed;            // the colours-used field; default palette.size()
  uint32_t headerSize = 40;                       // info header size; bytes past 40 are zero
  uint32_t compression = 0;
  std::optional<uint32_t> sizeImage;              // default stride × rows
  bool pixelOffsetZero = false;                   // write 0 as the pixel-data offset
  std::optional<int32_t> widthField;              // overrides the stored width
  std::optional<int32_t> heightField;             // overrides the stored height
  uint32_t gapBeforePixels = 0;                   // zero bytes between the palette and the pixels
  std::vector<uint8_t> pixels;                    // rows × RowBytes() bytes, top-down
  uint32_t trailing = 0;                          // zero bytes after the pixels

  /// Bytes of one unpadded row.
  uint32_t RowBytes() const { return static_cast<uint32_t>((static_cast<uint64_t>(width) * bitCount + 7) / 8); }
  /// Bytes of one stored row.
  uint32_t Stride() const { return (RowBytes() + 3) & ~3u; }
};

/// The file's bytes.
std::vector<uint8_t> BmpWrite(const BmpSpec& spec);

}  // namespace kesttools
