// Fuzz target: the BMP reader on hostile bytes; what it accepts must convert, save and read back to the
// same rows.
#include <cstdlib>
#include <cstring>

#include "fuzz_seeds.h"
#include "graphics/bitmap.h"
#include "graphics/image_ops.h"
#include "graphics/mask.h"
#include "lib/bmp_writer.h"

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (int bits : {1, 4, 8, 16, 24, 32}) {
    kesttools::BmpSpec s;
    s.width = 5;
    s.rows = 3;
    s.bitCount = bits;
    // Only the 8-bit seed stores its rows top-down, so the set covers both row orders.
    s.topDown = bits == 8;
    if (bits <= 8)
      for (int i = 0; i < (1 << bits); ++i)
        s.palette.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), static_cast<uint8_t>(i * 7), 0});
    // RowBytes() is asked only once width and bitCount are set.
    s.pixels.resize(static_cast<size_t>(s.RowBytes()) * s.rows);
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<uint8_t>(i * 37);
    if (bits == 24) s.headerSize = 108;
    seeds.push_back(kesttools::BmpWrite(s));
  }
  return seeds;
}

// Runs the accepted picture through encode and a second read, compares the two, then puts the
// first through the editing calls. Any broken expectation aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zek::BitmapImage b;
  if (!zek::BitmapBmpRead(&b, data, size, 0)) {
    if (b.memory != 0) abort();  // a refused file keeps nothing
    return 0;
  }
  std::vector<uint8_t> out;
  if (!zek::BitmapBmpEncode(&b, out)) abort();
  zek::BitmapImage again;
  if (!zek::BitmapBmpRead(&again, out.data(), out.size(), 0)) abort();
  const uint8_t* p = zek::BitmapLock(&b);
  const uint8_t* q = zek::BitmapLock(&again);
  // Stride and height must agree before the memcmp, because its length is taken from b alone and
  // is used for both buffers.
  if (!p || !q || again.stride != b.stride || again.height != b.height) abort();
  if (memcmp(p, q, static_cast<size_t>(b.stride) * b.height) != 0) abort();
  zek::BitmapUnlock(&b);
  zek::BitmapUnlock(&again);
  zek::BitmapFree(&again);

  zek::BitmapPixelGet(&b, b.width - 1, b.height - 1);
  // The 3 x 3 fill starts at the middle, so on a small picture it runs past the edge: at 2 x 2 it
  // starts at (1, 1) and only one pixel lies inside.
  zek::BitmapRectFill(&b, 0x123456, b.width / 2, b.height / 2, 3, 3);
  zek::BitmapMirror(&b);
  zek::MaskData m;
  if (zek::MaskFromDib(&m, &b)) zek::MaskFree(&m);
  // 24-bit pictures go down to 8 bits and all others are asked for 24. The result is ignored,
  // since b is freed either way.
  zek::BitmapDepthConvert(b.header.bitCount == 24 ? 8 : 24, &b);
  zek::BitmapFree(&b);
  return 0;
}
