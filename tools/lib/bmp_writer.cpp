// The BMP fixture writer.
#include "lib/bmp_writer.h"

#include "platform/bytes.h"

namespace kesttools {

std::vector<uint8_t> BmpWrite(const BmpSpec& spec) {
  std::vector<uint8_t> out;
  plat::ByteWriter w(out);
  const uint32_t rowBytes = spec.RowBytes();
  const uint32_t stride = spec.Stride();
  const uint32_t paletteBytes = static_cast<uint32_t>(spec.palette.size() * 4);
  const uint32_t headerSize = spec.headerSize < 40 ? 40 : spec.headerSize;
  const uint32_t pixelOffset = 14 + headerSize + paletteBytes + spec.gapBeforePixels;
  const uint32_t pixelBytes = stride * static_cast<uint32_t>(spec.rows);

  w.U16(0x4D42);
  w.U32(pixelOffset + pixelBytes + spec.trailing);
  w.U32(0);
  w.U32(spec.pixelOffsetZero ? 0 : pixelOffset);
  w.U32(headerSize);
  w.I32(spec.widthField.value_or(spec.width));
  w.I32(spec.heightField.value_or(spec.topDown ? -spec.rows : spec.rows));
  w.U16(1);
  w.U16(static_cast<uint16_t>(spec.bitCount));
  w.U32(spec.compression);
  w.U32(spec.sizeImage.value_or(pixelBytes));
  w.I32(2835);
  w.I32(2835);
  w.U32(spec.coloursUsed.value_or(static_cast<uint32_t>(spec.palette.size())));
  w.U32(0);
  w.Zeros(headerSize - 40);
  for (const auto& e : spec.palette) w.Bytes(e.data(), 4);
  w.Zeros(spec.gapBeforePixels);
  for (int32_t i = 0; i < spec.rows; ++i) {
    const int32_t row = spec.topDown ? i : spec.rows - 1 - i;
    const size_t at = static_cast<size_t>(row) * rowBytes;
    for (uint32_t k = 0; k < rowBytes; ++k) w.U8(at + k < spec.pixels.size() ? spec.pixels[at + k] : 0);
    w.Zeros(stride - rowBytes);
  }
  w.Zeros(spec.trailing);
  return out;
}

}  // namespace kesttools
