// Fuzz target: the packed-file container from memory: open, every entry, the picture and data loaders
// and the record set's counts. Nothing may leak, and what a loader accepts must fit its record.
#include <cstdlib>

#include "base/errors.h"
#include "base/extract.h"
#include "fuzz_seeds.h"
#include "graphics/bitmap.h"
#include "graphics/image_container.h"
#include "graphics/mask.h"
#include "lib/fpx_writer.h"
#include "platform/memblock.h"

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (uint8_t method : {0x80, 0x00, 0x03, 0x05, 0x0A}) {
    kesttools::FpxPictureSpec p;
    p.width = 6;
    p.height = 4;
    p.bitCount = method == 0x03 ? 8 : 24;
    const uint32_t stride = kesttools::FpxStride(p.width, p.bitCount);
    // The pixel bytes repeat 0, 40, 80, 120, 160, which gives the packing methods something to
    // compress.
    for (uint32_t i = 0; i < stride * p.height; ++i) p.pixels.push_back(static_cast<uint8_t>(i % 5 * 40));
    if (p.bitCount == 8)
      for (int i = 0; i < 48; ++i) p.paletteRgb.push_back(static_cast<uint8_t>(i * 5));
    // The alpha plane has 8 bytes a row for a width of 6, the width rounded up to a multiple of 4,
    // over 4 rows.
    p.alpha.assign(8 * 4, 128);
    p.method = method;
    kesttools::FpxSpec s;
    s.entries = kesttools::FpxPictureEntries(p);
    kesttools::FpxEntrySpec d;
    d.type = 2;
    // The mask drops the lowest bit among others: 0x03 becomes 0x02 and 0x05 becomes 0x04, while
    // 0x80, 0x00 and 0x0A stay as they are.
    d.method = method & 0x8E;
    d.data.assign(100, 'x');
    s.entries.push_back(d);
    if (auto bytes = kesttools::FpxWrite(s)) seeds.push_back(*bytes);
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The block count on entry is the baseline for the leak check at the end, so every block that a
  // loader hands out must be freed before then.
  const size_t blocks = plat::MemBlockCount();
  zek::FpxMemReader r;
  if (zek::ExtractMemOpen(data, size, 0, &r) == zek::kErrNone) {
    for (const auto& e : r.entries) {
      plat::MemId block = 0;
      uint32_t unpacked = 0;
      // Entries are loaded by type, not by position, and 0x1000 is the answer that comes with a
      // block to free.
      if (zek::ExtractMemEntryLoad(&block, &unpacked, &r, e.type) == 0x1000) {
        if (plat::MemSize(block) != unpacked) abort();
        zek::ExtractFree(block);
      }
    }
  }
  zek::BitmapImage image;
  zek::MaskData mask;
  if (zek::ExtractImageLoadMem(&image, &mask, 1, data, size, 0, nullptr)) {
    // Widened before multiplying, since a 32-bit product can wrap: 65536 * 65536 would give 0 and
    // pass the size check.
    const uint64_t need = static_cast<uint64_t>(image.stride) * image.height;
    if (plat::MemSize(image.memory) < need) abort();
    // A picture may come without a mask, so its size is tested only when there is memory.
    if (mask.memory && plat::MemSize(mask.memory) < static_cast<uint64_t>(mask.pitch) * mask.height) abort();
    zek::BitmapFree(&image);
    zek::MaskFree(&mask);
  }
  plat::MemId block = 0;
  uint32_t got = 0;
  if (zek::ExtractDataLoadMem(&block, &got, data, size, 0)) zek::ExtractFree(block);
  // The reader r is still in scope here, so the check also requires that an open reader holds no
  // counted block.
  if (plat::MemBlockCount() != blocks) abort();
  return 0;
}
