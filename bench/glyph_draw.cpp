// Drawing a line of 20 glyphs into a 640 x 80 text picture: each glyph requested from the font and
// painted (plain, 1-bit) or thickened, filled and copied into the mask plane (smooth, grey); and the
// kernels alone on a ready cell; then a cached glyph from the glyph service (its size query and its
// bitmap, as the font record asks) beside a memcpy of the same bitmap.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "platform/glyphs.h"
#include "platform/text.h"
#include "shell/glyph_font.h"
#include "shell/glyph_kernels.h"

namespace {

// Measures text drawing at three depths. BM_GlyphLine goes through the font record for each glyph
// and paints the result, BM_GlyphKernels repeats only the painting on a made-up cell, and
// CachedLine asks the glyph service for bitmaps it has already delivered once. Colour goes to a
// three-byte picture and smooth coverage to a separate one-byte mask of the same width. After the
// report, main times CachedLine again against plain copies of the same bitmaps and prints the
// ratios.
constexpr int kWidth = 640, kHeight = 80;
constexpr int32_t kStride = kWidth * 3;

// The Shift-JIS codes of a line of text.
std::vector<uint32_t> LineCodes() {
  const std::string& s = plat::Sjis("吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。");
  std::vector<uint32_t> codes;
  for (size_t i = 0; i < s.size() && codes.size() < 20; ++i) {
    uint32_t c = static_cast<uint8_t>(s[i]);
    // A lead byte joins the byte after it into one code: 0x8C and 0xE1 become 0x8CE1. A lead byte
    // at the very end has no partner and is kept as a single code.
    if (plat::SjisIsLead(static_cast<uint8_t>(c)) && i + 1 < s.size())
      c = (c << 8) | static_cast<uint8_t>(s[++i]);
    codes.push_back(c);
  }
  return codes;
}

// Returns null when no font was made, because the pointer starts null and the result of FontCreate
// is not looked at. The caller owns the record and gives it back through FontDestroy.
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
  // The first two values are the row sizes of the two targets, picture and mask, and must match
  // the buffers above.
  zek::FontBltGeometry geo{kStride, kWidth, size / 2, size, size, size};
  for (auto _ : state) {
    int x = 0;
    for (uint32_t code : codes) {
      // The value from FontLock has to reach the matching FontUnlock, and the cell is used only
      // between the two calls.
      uint32_t w = zek::FontLock(font);
      const uint8_t* cell = zek::FontGlyphGet(smooth ? zek::kGlyphGrey : zek::kGlyphBits, code, font);
      // A glyph without a cell is not painted, but the position still moves on, so the others keep
      // their places.
      if (cell) {
        // Set up before painting and called again with the same geometry afterwards, so the calls
        // come in pairs for each glyph.
        zek::FontBltSetup(&geo);
        // Drawing starts eight rows down, so a cell may be at most 72 rows high before it would
        // leave the 80-row picture.
        uint8_t* dst = picture.data() + 8 * kStride + x * 3;
        if (smooth) {
          // The cell is thickened in place, hence the cast, and this must come before
          // FontCellCopy2 so that the mask receives the thickened shape.
          zek::FontPixelProc2(const_cast<uint8_t*>(cell));
          // The fill gets no cell, only a colour: the glyph's shape is carried by the mask alone.
          zek::FontCellFill2(dst, 0xFFFFFF);
          zek::FontCellCopy2(mask.data() + 8 * kWidth + x, cell);
        } else {
          zek::FontGlyphDraw2(dst, cell, 0xFFFFFF);
        }
        zek::FontBltSetup(&geo);
      }
      zek::FontUnlock(font, w);
      x += size;
      // Keeps a cell from crossing the right edge. Twenty glyphs of size 24 end at 480, so the
      // registered sizes do not wrap, but size 40 would after 16 glyphs.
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
    // An iteration paints 26 cells, up to column 624, not the 20 glyphs of BM_GlyphLine, so the
    // two times cannot be compared directly.
    for (int x = 0; x + size <= kWidth; x += size) {
      if (smooth) {
        // The cell is not refilled between calls, so each pass works on the result of the one
        // before.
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

// The line's glyphs from a font of the service, each asked for twice (size, then bitmap), already cached.
struct CachedLine {
  std::unique_ptr<plat::GlyphFont> font;
  std::vector<uint32_t> codes = LineCodes();
  std::vector<std::vector<uint8_t>> copies;  // each glyph's bitmap, for the memcpy peer
  std::vector<uint8_t> buf = std::vector<uint8_t>(64 * 64);
  explicit CachedLine(plat::GlyphFormat format) : format(format) {
    plat::FontSpec spec;
    spec.height = -24;
    spec.face = plat::Sjis("ＭＳ ゴシック");
    font = plat::GlyphFont::Create(spec);
    if (!font) return;
    for (uint32_t c : codes) {
      // This first request brings the glyph into the cache before any timing starts, and its
      // bitmap is kept for Peer.
      const int64_t n = font->Outline(c, format, nullptr, buf.data(), buf.size());
      // A result of zero or less adds an empty entry, so copies keeps one entry for each code.
      copies.emplace_back(buf.data(), buf.data() + (n > 0 ? n : 0));
    }
  }
  // One request a glyph (metrics and bitmap), or the font record's two (its size, then the bitmap).
  int64_t Ours(bool sizeFirst = false) {
    int64_t sum = 0;
    for (uint32_t c : codes) {
      plat::GlyphCellMetrics m;
      // Without a buffer the call only reports the size. A glyph with no bitmap is skipped before
      // the second request.
      if (sizeFirst && font->Outline(c, format, &m, nullptr, 0) <= 0) continue;
      sum += font->Outline(c, format, &m, buf.data(), buf.size());
      // Makes the compiler treat the buffer as read, so writes that the next glyph overwrites are
      // not dropped.
      benchmark::ClobberMemory();
    }
    return sum;
  }
  // Copies the same bytes into the same buffer that Ours fills, which gives the least a cached
  // request could cost.
  int64_t Peer() {
    int64_t sum = 0;
    for (const auto& b : copies) {
      std::memcpy(buf.data(), b.data(), b.size());
      benchmark::ClobberMemory();
      sum += static_cast<int64_t>(b.size());
    }
    return sum;
  }
  plat::GlyphFormat format;
};

void BM_GlyphCached(benchmark::State& state) {
  CachedLine line(state.range(0) ? plat::GlyphFormat::Grey : plat::GlyphFormat::Bits);
  if (!line.font) {
    state.SkipWithError("no font");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(line.Ours());
  // The inverted rate is in seconds per glyph, so the nano suffix in the printed value supplies
  // the unit of the name.
  state.counters["ns_per_glyph"] =
      benchmark::Counter(static_cast<double>(line.codes.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GlyphCached)->Arg(0)->Arg(1)->ArgName("grey");

}  // namespace

int main(int argc, char** argv) {
  if (!kestbench::ReportRun(&argc, argv)) return 1;
  for (auto format : {plat::GlyphFormat::Bits, plat::GlyphFormat::Grey}) {
    CachedLine line(format);
    if (!line.font) return 1;
    // Many lines a run: a single line is too short to time.
    auto time = [&](auto&& f) {
      // Each of the 101 runs draws 50 lines of 20 glyphs. A median of 25,000 ns is divided by 50
      // and by 20, giving 25 ns a glyph.
      return kestbench::MedianTime<std::nano>(101,
                                              [&] {
                                                for (int i = 0; i < 50; ++i) f();
                                              }) /
             50 / static_cast<double>(line.codes.size());
    };
    const double ours = time([&] { line.Ours(); }), two = time([&] { line.Ours(true); }),
                 peer = time([&] { line.Peer(); });
    const std::string name = format == plat::GlyphFormat::Grey ? "glyph_cached_grey" : "glyph_cached_bits";
    std::printf("%s: %.1f ns a glyph, %.1f ns with the size asked first, memcpy of its bitmap %.1f ns\n",
                name.c_str(), ours, two, peer);
    kestbench::RatioPrint(name + "_vs_memcpy", ours, peer);
    // This ratio sets two requests against one copy, so it shows what the extra size query adds to
    // the line before.
    kestbench::RatioPrint(name + "_size_first_vs_memcpy", two, peer);
  }
  return 0;
}
