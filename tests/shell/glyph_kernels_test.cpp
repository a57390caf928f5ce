// Glyph kernels against slow per-pixel models: 1-bit paint, fill, plane copy and thickening, for half
// and full cells of widths that are and are not multiples of 8, and the geometry swap.
#include "shell/glyph_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace zek {
namespace {

// Installs a geometry for a scope and puts the previous one back.
struct Geometry {
  FontBltGeometry g;
  Geometry(int32_t stride, int32_t planeStride, int32_t hw, int32_t hh, int32_t fw, int32_t fh)
      : g{stride, planeStride, hw, hh, fw, fh} {
    FontBltSetup(&g);
  }
  ~Geometry() { FontBltSetup(&g); }
};

std::vector<uint8_t> Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

struct Size {
  int32_t w, h;
};
constexpr Size kSizes[] = {{8, 16}, {16, 16}, {6, 10}, {12, 12}, {9, 18}, {24, 24}, {1, 1}, {15, 3}};

// A surface with a margin of 5 pixels round the cell and 7 spare bytes at the end of each row.
constexpr int kMargin = 5;
int32_t StrideFor(int32_t w) {
  return (w + 2 * kMargin) * 3 + 7;
}
size_t OffsetOf(int32_t stride) {
  return static_cast<size_t>(kMargin) * stride + kMargin * 3;
}

TEST(GlyphKernels, PaintSetsOnlyInkedPixels) {
  for (bool full : {false, true})
    for (const Size& s : kSizes) {
      const int32_t stride = StrideFor(s.w), rows = s.h + 2 * kMargin;
      Geometry geo(stride, 0, full ? 3 : s.w, full ? 3 : s.h, full ? s.w : 3, full ? s.h : 3);
      const int rb = (s.w + 7) / 8;
      std::vector<uint8_t> cell = Random(static_cast<size_t>(rb * s.h), s.w * 31 + s.h);
      std::vector<uint8_t> surface = Random(static_cast<size_t>(stride * rows), 7);
      std::vector<uint8_t> want = surface;
      const uint32_t colour = 0x00A1B2C3;  // R A1, G B2, B C3
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x)
          if ((cell[y * rb + x / 8] >> (7 - x % 8)) & 1) {
            uint8_t* p = want.data() + OffsetOf(stride) + y * stride + x * 3;
            p[0] = 0xC3, p[1] = 0xB2, p[2] = 0xA1;
          }
      uint8_t* dst = surface.data() + OffsetOf(stride);
      full ? FontGlyphDraw2(dst, cell.data(), colour) : FontGlyphDraw(dst, cell.data(), colour);
      EXPECT_EQ(surface, want) << s.w << "x" << s.h << (full ? " full" : " half");
    }
}

TEST(GlyphKernels, FillCoversTheCellArea) {
  for (bool full : {false, true})
    for (const Size& s : kSizes) {
      const int32_t stride = StrideFor(s.w), rows = s.h + 2 * kMargin;
      Geometry geo(stride, 0, full ? 2 : s.w, full ? 2 : s.h, full ? s.w : 2, full ? s.h : 2);
      std::vector<uint8_t> surface = Random(static_cast<size_t>(stride * rows), 9);
      std::vector<uint8_t> want = surface;
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) {
          uint8_t* p = want.data() + OffsetOf(stride) + y * stride + x * 3;
          p[0] = 0x56, p[1] = 0x34, p[2] = 0x12;
        }
      uint8_t* dst = surface.data() + OffsetOf(stride);
      full ? FontCellFill2(dst, 0xFF123456) : FontCellFill(dst, 0xFF123456);
      EXPECT_EQ(surface, want) << s.w << "x" << s.h;
    }
}

TEST(GlyphKernels, CopyPutsPackedRowsIntoThePlane) {
  for (bool full : {false, true})
    for (const Size& s : kSizes) {
      const int32_t pitch = s.w + 2 * kMargin + 3, rows = s.h + 2 * kMargin;
      Geometry geo(0, pitch, full ? 1 : s.w, full ? 1 : s.h, full ? s.w : 1, full ? s.h : 1);
      std::vector<uint8_t> cell = Random(static_cast<size_t>(s.w * s.h), 11 + s.w);
      std::vector<uint8_t> plane = Random(static_cast<size_t>(pitch * rows), 13);
      std::vector<uint8_t> want = plane;
      const size_t at = static_cast<size_t>(kMargin) * pitch + kMargin;
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) want[at + y * pitch + x] = cell[y * s.w + x];
      full ? FontCellCopy2(plane.data() + at, cell.data()) : FontCellCopy(plane.data() + at, cell.data());
      EXPECT_EQ(plane, want) << s.w << "x" << s.h;
    }
}

TEST(GlyphKernels, ThickenAddsTheRightNeighbourWithSaturation) {
  // A worked row: the last pixel keeps its value, sums stop at 255.
  {
    Geometry geo(0, 0, 5, 1, 0, 0);
    uint8_t row[5] = {10, 20, 200, 100, 7};
    FontPixelProc(row);
    const uint8_t want[5] = {30, 220, 255, 107, 7};
    EXPECT_EQ(std::vector<uint8_t>(row, row + 5), std::vector<uint8_t>(want, want + 5));
  }
  for (bool full : {false, true})
    for (const Size& s : kSizes) {
      Geometry geo(0, 0, full ? 1 : s.w, full ? 1 : s.h, full ? s.w : 1, full ? s.h : 1);
      std::vector<uint8_t> cell = Random(static_cast<size_t>(s.w * s.h) + 4, 17 + s.h);
      std::vector<uint8_t> want = cell;
      for (int y = 0; y < s.h; ++y)
        for (int x = 0; x + 1 < s.w; ++x) {
          int v = cell[y * s.w + x] + cell[y * s.w + x + 1];
          want[y * s.w + x] = static_cast<uint8_t>(std::min(255, v));
        }
      full ? FontPixelProc2(cell.data()) : FontPixelProc(cell.data());
      EXPECT_EQ(cell, want) << s.w << "x" << s.h;  // the 4 bytes past the cell are untouched
    }
}

TEST(GlyphKernels, SetupSwapsTheGeometryBack) {
  FontBltGeometry a{30, 10, 1, 1, 2, 1};
  FontBltSetup(&a);  // a now holds what was there before
  FontBltGeometry b{99, 98, 4, 5, 6, 7};
  FontBltSetup(&b);
  EXPECT_EQ(b.surfaceStride, 30);
  EXPECT_EQ(b.planeStride, 10);
  EXPECT_EQ(b.fullWidth, 2);
  // With b's geometry undone, a 2 x 1 fill uses stride 30.
  FontBltSetup(&b);
  std::vector<uint8_t> s(40, 0);
  FontCellFill2(s.data(), 0x010203);
  EXPECT_EQ(s[0], 3);
  EXPECT_EQ(s[5], 1);
  EXPECT_EQ(s[6], 0);
  FontBltSetup(&a);  // back to the start
}

TEST(GlyphKernels, EmptyGeometryOrNullPointersDrawNothing) {
  Geometry geo(0, 0, 0, 0, -1, 4);
  uint8_t buf[16] = {};
  uint8_t cell[16];
  std::fill(std::begin(cell), std::end(cell), 0xFF);
  FontGlyphDraw(buf, cell, 0xFFFFFF);
  FontGlyphDraw2(buf, cell, 0xFFFFFF);
  FontCellFill(buf, 0xFFFFFF);
  FontCellCopy2(buf, cell);
  FontPixelProc(cell);
  FontGlyphDraw(nullptr, cell, 0);
  for (uint8_t b : buf) EXPECT_EQ(b, 0);
  EXPECT_EQ(cell[0], 0xFF);
}

}  // namespace
}  // namespace zek
