// Glyph kernels over the process-global geometry: 1-bit paint, fill, plane copy and thickening.
#include "shell/glyph_kernels.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace zek {

namespace {

// Paints, fills, copies and thickens glyph cells with four shared loops that take their sizes and
// strides from one process-wide geometry. The entry points ending in 2 pass the full cell, the
// others the half cell. Paint and fill step through 24-bit rows by surfaceStride, the copy steps
// by planeStride, and thickening walks packed rows without a stride. Until FontBltSetup installs a
// geometry every size is zero, so each loop returns at once.
FontBltGeometry g_geometry;

inline void PixelPut(uint8_t* p, uint8_t b, uint8_t g, uint8_t r) {
  p[0] = b;
  p[1] = g;
  p[2] = r;
}

void GlyphPaint(uint8_t* dst, const uint8_t* cell, uint32_t colour, int32_t w, int32_t h, ptrdiff_t stride) {
  if (!dst || !cell || w <= 0 || h <= 0) return;
  const uint8_t b = static_cast<uint8_t>(colour), g = static_cast<uint8_t>(colour >> 8),
                r = static_cast<uint8_t>(colour >> 16);
  const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
  for (int32_t y = 0; y < h; ++y, dst += stride, cell += rowBytes) {
    uint8_t* p = dst;
    if ((w & 7) == 0) {
      // A byte (8 pixels) at a time; empty bytes are skipped whole.
      for (size_t i = 0; i < rowBytes; ++i, p += 24) {
        uint8_t bits = cell[i];
        // The pointer still moves on 24 bytes in the loop header, so skipping keeps the following
        // pixels in place.
        if (bits == 0) continue;
        for (int k = 0; k < 8; ++k)
          if (bits & (0x80 >> k)) PixelPut(p + 3 * k, b, g, r);
      }
    } else {
      // x >> 3 picks the byte and x & 7 the bit: x = 10 tests cell[1] with mask 0x20. The unused
      // low bits of a row's last byte are never read.
      for (int32_t x = 0; x < w; ++x, p += 3)
        if (cell[x >> 3] & (0x80 >> (x & 7))) PixelPut(p, b, g, r);
    }
  }
}

void CellFill(uint8_t* dst, uint32_t colour, int32_t w, int32_t h, ptrdiff_t stride) {
  if (!dst || w <= 0 || h <= 0) return;
  const uint8_t b = static_cast<uint8_t>(colour), g = static_cast<uint8_t>(colour >> 8),
                r = static_cast<uint8_t>(colour >> 16);
  for (int32_t y = 0; y < h; ++y, dst += stride) {
    uint8_t* p = dst;
    for (int32_t x = 0; x < w; ++x, p += 3) PixelPut(p, b, g, r);
  }
}

void CellCopy(uint8_t* dst, const uint8_t* cell, int32_t w, int32_t h, ptrdiff_t stride) {
  if (!dst || !cell || w <= 0 || h <= 0) return;
  // The cell advances by w and the plane by its stride, so plane bytes beyond the cell's width
  // stay as they were.
  for (int32_t y = 0; y < h; ++y, dst += stride, cell += w) std::memcpy(dst, cell, static_cast<size_t>(w));
}

void PixelProc(uint8_t* cell, int32_t w, int32_t h) {
  if (!cell || w <= 0 || h <= 0) return;
  for (int32_t y = 0; y < h; ++y, cell += w) {
    // Left to right: each right neighbour is still its value before the pass.
    for (int32_t x = 0; x + 1 < w; ++x) {
      // The sum is wider than a byte so that 200 + 100 clamps to 255 instead of wrapping to 44. A
      // row 10, 20, 30 becomes 30, 50, 30.
      unsigned v = static_cast<unsigned>(cell[x]) + cell[x + 1];
      cell[x] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
}

}  // namespace

void FontBltSetup(FontBltGeometry* geometry) {
  // Nested set-ups must be undone in reverse order, each with the struct its own call filled.
  if (geometry) std::swap(g_geometry, *geometry);
}

void FontGlyphDraw(uint8_t* dst, const uint8_t* cell, uint32_t colour) {
  GlyphPaint(dst, cell, colour, g_geometry.halfWidth, g_geometry.halfHeight, g_geometry.surfaceStride);
}
void FontGlyphDraw2(uint8_t* dst, const uint8_t* cell, uint32_t colour) {
  GlyphPaint(dst, cell, colour, g_geometry.fullWidth, g_geometry.fullHeight, g_geometry.surfaceStride);
}

void FontCellFill(uint8_t* dst, uint32_t colour) {
  CellFill(dst, colour, g_geometry.halfWidth, g_geometry.halfHeight, g_geometry.surfaceStride);
}
void FontCellFill2(uint8_t* dst, uint32_t colour) {
  CellFill(dst, colour, g_geometry.fullWidth, g_geometry.fullHeight, g_geometry.surfaceStride);
}

void FontCellCopy(uint8_t* dst, const uint8_t* cell) {
  CellCopy(dst, cell, g_geometry.halfWidth, g_geometry.halfHeight, g_geometry.planeStride);
}
void FontCellCopy2(uint8_t* dst, const uint8_t* cell) {
  CellCopy(dst, cell, g_geometry.fullWidth, g_geometry.fullHeight, g_geometry.planeStride);
}

void FontPixelProc(uint8_t* cell) {
  PixelProc(cell, g_geometry.halfWidth, g_geometry.halfHeight);
}
void FontPixelProc2(uint8_t* cell) {
  PixelProc(cell, g_geometry.fullWidth, g_geometry.fullHeight);
}

}  // namespace zek
