// Pictures from the packed-file container: header, palette, pixels and alpha plane, from a file or a buffer.
#include "graphics/image_container.h"

#include <algorithm>
#include <cstring>

#include "base/errors.h"
#include "platform/bytes.h"
#include "platform/memblock.h"

namespace zek {

namespace {

// What a failed picture load leaves in the caller's records: both empty.
void ImageOutputsClear(BitmapImage* image, MaskData* mask) {
  if (image) std::memset(static_cast<void*>(image), 0, sizeof *image);
  if (mask) *mask = MaskData{};
}

// The picture loader over either reader. `fileLoader` keeps the file loader's colour count of 256 for a
// palette entry (the memory loader gives the entry's own count).
ExtractResult ImageLoadFrom(const FpxSource& src, bool fileLoader, BitmapImage* image, MaskData* mask,
                            int opaque, uint8_t* headerOut) {
  plat::MemId headerBlock = 0, paletteBlock = 0, pixelBlock = 0;
  MaskData alpha;
  // These two blocks are needed only during the load, as their contents are copied out. The pixel
  // block is left alone here because on success it stays with the image.
  auto release = [&] {
    ExtractFree(headerBlock);
    ExtractFree(paletteBlock);
  };
  auto fail = [&](ExtractResult r) {
    release();
    // Also covers a failure in the alpha part, when the image already holds this block; clearing
    // the records afterwards leaves no handle to freed memory there.
    ExtractFree(pixelBlock);
    if (alpha.memory) MaskFree(&alpha);
    ImageOutputsClear(image, mask);
    return r;
  };
  constexpr ExtractResult kBad{2, kErrFileBad};

  uint32_t headerSize = 0;
  ExtractResult r = ExtractEntryRead(src, &headerBlock, &headerSize, kFpxImageHeader);
  if (!r.Ok()) return fail(r);
  const uint8_t* h = plat::MemLock(headerBlock);
  if (!h) return fail({3, kErrMemory});
  if (headerSize < kFpxImageHeaderSize) return fail(kBad);
  uint8_t header[kFpxImageHeaderSize];
  std::memcpy(header, h, sizeof header);
  plat::MemUnlock(headerBlock);
  // Filled before the geometry is checked, so the caller may receive a header even when the load
  // then fails. The buffer must hold kFpxImageHeaderSize bytes.
  if (headerOut) std::memcpy(headerOut, header, sizeof header);

  const uint16_t originX = plat::LoadU16(header), originY = plat::LoadU16(header + 2);
  const int32_t width = plat::LoadU16(header + 4), height = plat::LoadU16(header + 6);
  const int bits = header[12];
  // A 24-bit number, lowest byte first: 0x34, 0x12, 0x00 give 0x1234. It cannot be negative.
  const int32_t extra = static_cast<int32_t>(header[13] | (header[14] << 8) | (header[15] << 16));
  int32_t unit = 0, stride = 0;
  bool geometryOk = false;
  ExtractGeometry(header, kFpxPixels, &unit, &stride, &geometryOk);
  if (!geometryOk) return fail(kBad);

  if (image) {
    // Only the record is set up here; the pixel block read further down is attached to it instead
    // of being copied.
    if (!BitmapCreate(kBitmapHeaderOnly, bits, width, height, nullptr, 0, image)) return fail({6, kErrNone});
    image->originX = originX;
    image->originY = originY;
    image->extra = extra;
    const FpxEntry* paletteEntry = ExtractEntryFind(*src.entries, kFpxPalette);
    // Deeper pictures get the cube palette even if the container holds a palette entry.
    if (bits >= 9) {
      BitmapCubePalette(image->palette);
      image->coloursUsed = kCubeColours;
      image->header.clrUsed = kCubeColours;
    } else if (paletteEntry) {
      uint32_t size = 0;
      r = ExtractEntryRead(src, &paletteBlock, &size, kFpxPalette);
      if (!r.Ok()) return fail(r);
      const uint8_t* p = plat::MemLock(paletteBlock);
      if (!p) return fail({2, kErrMemory});
      // Three bytes make one colour and a remainder is ignored: 50 bytes give 16 colours, and
      // fewer than 3 give none, which leads to the cube palette.
      const uint32_t n = std::min<uint32_t>(size / 3, 256);
      if (n > 0) {
        for (uint32_t i = 0; i < 256; ++i)
          image->palette[i] = i < n ? PaletteEntry{p[3 * i + 2], p[3 * i + 1], p[3 * i], 0} : PaletteEntry{};
        // With a 48-byte palette the file loader reports 256 colours and the memory loader 16; the
        // entries beyond the sixteenth are zero in both.
        const uint32_t used = fileLoader ? 256 : n;
        image->coloursUsed = static_cast<int32_t>(used);
        image->header.clrUsed = used;
      } else {
        BitmapCubePalette(image->palette);
        image->coloursUsed = kCubeColours;
        image->header.clrUsed = kCubeColours;
      }
      plat::MemUnlock(paletteBlock);
    } else {
      // No palette entry: an all-zero palette, with the counts a header-only record starts with.
      std::memset(image->palette, 0, sizeof image->palette);
      image->header.clrUsed = kCubeColours;
      image->coloursUsed = 0;
    }

    uint32_t pixelSize = 0;
    r = ExtractEntryRead(src, &pixelBlock, &pixelSize, kFpxPixels);
    if (!r.Ok()) return fail(r);
    // The block must hold every row: stride 100 and height 50 need 5000 bytes, and more is
    // accepted. The product is taken in 64 bits so that it cannot wrap and let a short block pass.
    if (static_cast<uint64_t>(pixelSize) < static_cast<uint64_t>(stride) * static_cast<uint64_t>(height))
      return fail(kBad);
    BitmapBlockSet(image, pixelBlock);
    image->pixelBytes = pixelSize;
  }

  if (mask) {
    if (ExtractEntryFind(*src.entries, kFpxAlpha)) {
      uint32_t size = 0;
      plat::MemId block = 0;
      r = ExtractEntryRead(src, &block, &size, kFpxAlpha);
      if (!r.Ok()) return fail(r);
      alpha.width = width;
      alpha.height = height;
      alpha.bytesPerPixel = 1;
      // Rows are rounded up to a multiple of 4: width 10 gives 12, width 8 stays 8.
      alpha.pitch = (static_cast<uint32_t>(width) + 3) & ~3u;
      alpha.size = size;
      // From here alpha owns the block, so the failure on the next line frees it through MaskFree.
      alpha.memory = block;
      if (static_cast<uint64_t>(alpha.pitch) * static_cast<uint64_t>(height) > size) return fail(kBad);
    } else if (opaque == 1) {
      // Without an alpha entry, an opaque value of 1 asks for a mask filled with 255; with other
      // values the load succeeds and the caller's mask is empty.
      if (!MaskCreate(&alpha, width, height, 255)) return fail({6, kErrNone});
    }
    *mask = alpha;
  }
  release();
  return {};
}

}  // namespace

int ExtractImageLoad(BitmapImage* image, MaskData* mask, int opaque, const plat::fs::path& path,
                     uint64_t offset, uint8_t* headerOut, uint64_t memberSize) {
  FpxReader reader;
  const uint32_t r = ExtractOpen(path, nullptr, offset, &reader, memberSize);
  if (r != kErrNone) {
    // The loader never ran, so its promise of empty outputs on failure is kept here.
    ImageOutputsClear(image, mask);
    return ExtractReport({2, r});
  }
  // The result is held back so that the reader, which the loader reads from, is closed on success
  // and failure alike before reporting.
  const ExtractResult result = ImageLoadFrom(ExtractSourceOf(reader), true, image, mask, opaque, headerOut);
  ExtractClose(&reader);
  return ExtractReport(result);
}

int ExtractImageLoadMem(BitmapImage* image, MaskData* mask, int opaque, const uint8_t* buffer, size_t length,
                        size_t offset, uint8_t* headerOut) {
  FpxMemReader reader;
  const uint32_t r = ExtractMemOpen(buffer, length, offset, &reader);
  if (r != kErrNone) {
    ImageOutputsClear(image, mask);
    return ExtractReport({2, r});
  }
  // The entries are read from the caller's buffer during this call, so it has to stay valid until
  // the return.
  return ExtractReport(ImageLoadFrom(ExtractSourceOf(reader), false, image, mask, opaque, headerOut));
}

}  // namespace zek
