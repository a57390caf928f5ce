// Writes packed-file containers ("FPX") for tests, tools and the sample game: typed entries, stored or
// LZ-coded with any method bits, pictures with palettes and alpha planes, data blocks and sounds, and
// containers broken on purpose (entry sizes, versions, ranges).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kesttools {

/// One entry: its unpacked bytes and how to store them.
struct FpxEntrySpec {
  uint8_t type = 2;
  uint8_t method = 0x80;                      ///< 0x80 stored; otherwise the LZ method bits
  std::vector<uint8_t> data;                  ///< the unpacked bytes
  int32_t stride = -1, unit = -1;             ///< image geometry for coding (-1: none)
  bool storedPackedZero = true;               ///< stored entries: packed size field 0 (else = unpacked)
  std::optional<std::vector<uint8_t>> raw;    ///< bytes written as the entry's data instead of coding
  std::optional<uint32_t> offsetField;        ///< overrides the stored offset
  std::optional<uint32_t> unpackedField;      ///< overrides the stored unpacked size
  std::optional<uint32_t> packedField;        ///< overrides the stored packed size
};

/// A whole container.
struct FpxSpec {
  std::string text = "FPX packed file\r\n";   ///< written after "FPX", before the 0x1A (may be empty)
  bool eof = true;                            ///< write the 0x1A
  uint32_t word0 = 0, word1 = 0;
  uint8_t version = 1;
  uint8_t entrySize = 16;                     ///< bytes per entry (extra bytes are zero)
  std::optional<uint8_t> countField;          ///< overrides the stored entry count
  std::vector<FpxEntrySpec> entries;
};

/// The container's bytes; nullopt when an entry cannot be coded with its method.
std::optional<std::vector<uint8_t>> FpxWrite(const FpxSpec& spec);

/// A picture: `pixels` top-down with rows padded to 4 bytes (as an image record holds them), an optional
/// palette of RGB triplets and an optional alpha plane (rows padded to 4). `method` codes the pixel, palette
/// and alpha entries (0x80 stores them).
struct FpxPictureSpec {
  uint16_t originX = 0, originY = 0, width = 0, height = 0;
  uint8_t bitCount = 24;
  uint32_t extra = 0;                         ///< the header's 24-bit value
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> paletteRgb;            ///< empty: no palette entry
  std::vector<uint8_t> alpha;                 ///< empty: no alpha entry
  uint8_t method = 0x80;
};
/// The entries of a picture (header, palette, pixels, alpha) with their geometry.
std::vector<FpxEntrySpec> FpxPictureEntries(const FpxPictureSpec& picture);
/// The 16-byte image header entry's bytes.
std::vector<uint8_t> FpxImageHeader(const FpxPictureSpec& picture);
/// Bytes per row of a picture, padded to 4.
uint32_t FpxStride(uint16_t width, uint8_t bitCount);

}  // namespace kesttools
