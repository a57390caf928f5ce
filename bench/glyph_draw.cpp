// Drawing a line of 20 glyphs into a 640 x 80 text picture: each glyph requested from the font and
// painted (plain, 1-bit) or thickened, filled and copied into the mask plane (smooth, grey); and the
// kernels alone on a ready cell.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/glyphs.h"
#include "platform/text.h"
#include "shell/glyph_font.h"
#include "shell/glyph_kernels.h"

namespace {

constexpr int kWidth = 640, kHeight = 80;
constexpr int32_t kStride = kWidth * 3;

// The Shift-JIS codes of a line of text.
std::vector<uint32_t> LineCodes() {
  const std::string& s = plat::Sjis("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。");
  std::vector<uint32_t> codes;
  for (size_t i = 0; i < s.size() && codes.size() < 20; ++i) {
    uint32_t c = static_cast<uint8_t>(s[i]);
    if (plat::SjisIsLead(static_cast<uint8_t>(c)) && i + 1 < s.size())
      c = (c << 8) | static_cast<uint8_t>(s[++i]);
    codes.push_back(c);
  }
  return codes;
}

zek::FontRec* FontMake(int size) {
  plat::FontSpec spec;
  spec.height = -size;
  spec.width = size / 2;
  spec.pitchFamily = plat::kFontFamilyModern | plat::kFontPitchFixed;
  spec.face = plat::Sjis("ＭＳ ゴシック");
  zek::FontRec* f = nullptr;
  zek::FontCreate(nullptr, &f, spec, size, size);
  return f;
}

void BM_GlyphLine(benchmark::State& state) {
  const bool smooth = state.range(0) != 0;
  const int size = static_cast<int>(state.range(1));
  zek::FontRec* font = FontMake(size);
  if (!font) {
    state.SkipWithError("no font");
    return;
  }
  const std::vector<uint32_t> codes = LineCodes();
  std::vector<uint8_t> picture(static_cast<size_t>(kStride) * kHeight),
      mask(static_cast<size_t>(kWidth) * kHeight);
  zek::FontBltGeometry geo{kStride, kWidth, size / 2, size, size, size};
  for (auto _ : state) {
    int x = 0;
    for (uint32_t code : codes) {
      uint32_t w = zek::FontLock(font);
      const uint8_t* cell = zek::FontGlyphGet(smooth ? zek::kGlyphGrey : zek::kGlyphBits, code, font);
      if (cell) {
        zek::FontBltSetup(&geo);
        uint8_t* dst = picture.data() + 8 * kStride + x * 3;
        if (smooth) {
          zek::FontPixelProc2(const_cast<uint8_t*>(cell));
          zek::FontCellFill2(dst, 0xFFFFFF);
          zek::FontCellCopy2(mask.data() + 8 * kWidth + x, cell);
        } else {
          zek::FontGlyphDraw2(dst, cell, 0xFFFFFF);
        }
        zek::FontBltSetup(&geo);
      }
      zek::FontUnlock(font, w);
      x += size;
      if (x + size > kWidth) x = 0;
    }
    benchmark::DoNotOptimize(picture.data());
    benchmark::DoNotOptimize(mask.data());
  }
  state.counters["glyphs_per_s"] =
      benchmark::Counter(static_cast<double>(codes.size()), benchmark::Counter::kIsIterationInvariantRate);
  zek::FontDestroy(&font);
}
BENCHMARK(BM_GlyphLine)
    ->ArgsProduct({{0, 1}, {16, 24}})
    ->ArgNames({"smooth", "size"})
    ->Unit(benchmark::kMicrosecond);

void BM_GlyphKernels(benchmark::State& state) {
  const bool smooth = state.range(0) != 0;
  const int size = 24;
  std::vector<uint8_t> picture(static_cast<size_t>(kStride) * kHeight),
      mask(static_cast<size_t>(kWidth) * kHeight);
  std::vector<uint8_t> cell(static_cast<size_t>(size) * size);
  for (size_t i = 0; i < cell.size(); ++i) cell[i] = static_cast<uint8_t>(i * 37);
  zek::FontBltGeometry geo{kStride, kWidth, size / 2, size, size, size};
  zek::FontBltSetup(&geo);
  for (auto _ : state) {
    for (int x = 0; x + size <= kWidth; x += size) {
      if (smooth) {
        zek::FontPixelProc2(cell.data());
        zek::FontCellFill2(picture.data() + 8 * kStride + x * 3, 0xFFFFFF);
        zek::FontCellCopy2(mask.data() + 8 * kWidth + x, cell.data());
      } else {
        zek::FontGlyphDraw2(picture.data() + 8 * kStride + x * 3, cell.data(), 0xFFFFFF);
      }
    }
    benchmark::DoNotOptimize(picture.data());
  }
  zek::FontBltSetup(&geo);
}
BENCHMARK(BM_GlyphKernels)->Arg(0)->Arg(1)->ArgName("smooth");

}  // namespace

BENCHMARK_MAIN();
