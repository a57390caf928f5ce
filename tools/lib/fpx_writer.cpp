// The packed-file container writer.
#include "lib/fpx_writer.h"

#include <utility>

#include "base/lz_decode.h"
#include "lib/lz_encoder.h"
#include "platform/bytes.h"

namespace kesttools {

// Builds the entries of a picture and serialises entry lists into a container. FpxPictureEntries
// attaches to each plane the unit and row stride that the coder later turns into match distances,
// with FpxStride giving the padded rows. FpxWrite works in two passes: it codes every entry, then
// writes the header, a zeroed table and the data, filling each table row as its data is placed.
uint32_t FpxStride(uint16_t width, uint8_t bitCount) {
  // A width of 5 at 24 bits is 120 bits, so 15 bytes, padded to 16.
  const uint64_t row = (static_cast<uint64_t>(width) * bitCount + 7) / 8;
  return static_cast<uint32_t>((row + 3) & ~uint64_t{3});
}

std::vector<uint8_t> FpxImageHeader(const FpxPictureSpec& p) {
  plat::ByteWriter w;
  w.U16(p.originX);
  w.U16(p.originY);
  w.U16(p.width);
  w.U16(p.height);
  w.U32(0);
  w.U8(p.bitCount);
  // Only the low 24 bits are kept, low byte first; with the bit count they fill four bytes.
  w.U8(static_cast<uint8_t>(p.extra));
  w.U8(static_cast<uint8_t>(p.extra >> 8));
  w.U8(static_cast<uint8_t>(p.extra >> 16));
  return w.Buffer();
}

std::vector<FpxEntrySpec> FpxPictureEntries(const FpxPictureSpec& p) {
  std::vector<FpxEntrySpec> out;
  FpxEntrySpec header;
  header.type = 16;
  // The method stays at its default 0x80, so the header is stored even when the planes are coded.
  header.data = FpxImageHeader(p);
  out.push_back(header);
  // A coded plane: the picture's method, with the geometry the coder works on.
  auto plane = [&](uint8_t type, const std::vector<uint8_t>& data, int32_t unit, uint32_t stride) {
    FpxEntrySpec e;
    e.type = type;
    e.method = p.method;
    e.data = data;
    e.unit = unit;
    e.stride = static_cast<int32_t>(stride);
    out.push_back(std::move(e));
  };
  // A stride of 48 treats the palette as rows of 16 triplets.
  if (!p.paletteRgb.empty()) plane(18, p.paletteRgb, 3, 48);
  plane(17, p.pixels, p.bitCount <= 8 ? 1 : p.bitCount / 8, FpxStride(p.width, p.bitCount));
  if (!p.alpha.empty()) plane(19, p.alpha, 1, FpxStride(p.width, 8));
  return out;
}

std::optional<std::vector<uint8_t>> FpxWrite(const FpxSpec& spec) {
  // Code every entry first: the table needs the packed sizes.
  struct Coded {
    std::vector<uint8_t> bytes;
    uint32_t packed;
  };
  std::vector<Coded> coded;
  for (const auto& e : spec.entries) {
    Coded c;
    const bool stored = (e.method & 0x80) != 0;
    if (e.raw) {
      c.bytes = *e.raw;
      // Raw bytes win over both storing and coding, but bit 0x80 still decides whether the size
      // field may be zero.
      c.packed = stored && e.storedPackedZero ? 0 : static_cast<uint32_t>(c.bytes.size());
    } else if (stored) {
      c.bytes = e.data;
      c.packed = e.storedPackedZero ? 0 : static_cast<uint32_t>(e.data.size());
    } else {
      // If either value is -1, the coder gets unit 1 and no distances.
      const bool geometry = e.stride != -1 && e.unit != -1;
      uint32_t distances[8];
      if (geometry) zek::LzDistancesMake(static_cast<uint32_t>(e.unit), static_cast<uint32_t>(e.stride), distances);
      auto packed = kesttools::LzEncode(zek::LzVariantSelect(geometry, e.method), e.data,
                                geometry ? static_cast<uint32_t>(e.unit) : 1, geometry ? distances : nullptr);
      // One entry that can't be coded fails the whole container; this includes empty data, which
      // is shorter than any unit.
      if (!packed) return std::nullopt;
      c.bytes = std::move(*packed);
      c.packed = static_cast<uint32_t>(c.bytes.size());
    }
    coded.push_back(std::move(c));
  }

  plat::ByteWriter w;
  w.Bytes("FPX", 3);
  w.Bytes(spec.text.data(), spec.text.size());
  if (spec.eof) w.U8(0x1A);
  w.U32(spec.word0);
  w.U32(spec.word1);
  w.U8(spec.version);
  w.U8(0);
  w.U8(spec.countField ? *spec.countField : static_cast<uint8_t>(spec.entries.size()));
  w.U8(spec.entrySize);
  const size_t tableAt = w.Size();
  // The fields filled in below reach byte 15 of a row, so rows take 16 bytes even when the header
  // declares fewer.
  const size_t entrySize = spec.entrySize < 16 ? 16 : spec.entrySize;
  w.Zeros(entrySize * spec.entries.size());
  for (size_t i = 0; i < spec.entries.size(); ++i) {
    const auto& e = spec.entries[i];
    const size_t at = tableAt + i * entrySize;
    // Taken before the data is appended, and counted from the container's first byte.
    const uint32_t offset = static_cast<uint32_t>(w.Size());
    w.Bytes(coded[i].bytes);
    w.Buffer()[at] = e.type;
    w.Buffer()[at + 1] = e.method;
    w.U32At(at + 4, e.offsetField ? *e.offsetField : offset);
    w.U32At(at + 8, e.unpackedField ? *e.unpackedField : static_cast<uint32_t>(e.data.size()));
    w.U32At(at + 12, e.packedField ? *e.packedField : coded[i].packed);
  }
  return w.Buffer();
}

}  // namespace kesttools
