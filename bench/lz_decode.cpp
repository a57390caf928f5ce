// LZ decoding speed: every decoder variant on a 640 x 480 x 24 picture-like input and on incompressible
// bytes, in MB/s of output, beside zlib's inflate on the same inputs; then one ratio line per case.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/lz_decode.h"
#include "bench_ratio.h"
#include "lib/lz_encoder.h"

namespace {

using zek::LzLiteral;
using zek::LzSource;
using Bytes = std::vector<uint8_t>;

// Two generated inputs, a picture and noise, are packed once by zlib and once for each pairing of
// source and literal coding. The resulting cases sit in a static vector in main, and the
// benchmarks hold pointers into it, so registration starts only after the vector is complete. Both
// decoders write into a buffer of the input's size, allocated outside the timed loop. After the
// report each case is timed again and divided by the inflate time of its own input.
constexpr uint32_t kW = 640, kH = 480, kUnit = 3, kStride = kW * kUnit;

// Smooth gradients, flat shapes and a little noise, as in a painted background.
Bytes PictureMake() {
  Bytes px(size_t{kStride} * kH);
  std::mt19937 rng(7);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      // x and y are unsigned, so x - 320 wraps for small x, but the square is still right modulo
      // 2^32: x = 310 gives 100. The shapes are a disc of radius 150 at the centre and every fifth
      // tile of an 80 x 60 grid, counted diagonally.
      const bool shape =
          ((x - 320) * (x - 320) + (y - 240) * (y - 240)) < 150 * 150 || (x / 80 + y / 60) % 5 == 0;
      uint8_t* p = &px[size_t{y} * kStride + x * kUnit];
      for (uint32_t c = 0; c < kUnit; ++c) {
        // Shapes have the flat channel values 40, 100 and 160. In the gradient y / 2 is cut to a
        // whole number before the multiplication: y = 5 with c = 2 adds 2 * 3 = 6.
        int v = shape ? 40 + 60 * static_cast<int>(c) : static_cast<int>((x / 3 + y / 2 * (c + 1)) & 255);
        // One sample in eight on average gets 0 to 2 added. A gradient value of 255 can reach 257,
        // which the cast below turns into 1.
        if (rng() % 8 == 0) v += static_cast<int>(rng() % 3);
        p[c] = static_cast<uint8_t>(v);
      }
    }
  return px;
}

Bytes NoiseMake() {
  Bytes b(size_t{kStride} * kH);
  std::mt19937 rng(8);
  for (auto& v : b) v = static_cast<uint8_t>(rng());
  return b;
}

// input points at one of main's static buffers and is not owned. zpacked is the same for all cases
// of one input.
struct Case {
  std::string name;
  zek::LzVariant variant;
  uint32_t unit;
  const Bytes* input;
  Bytes packed;
  Bytes zpacked;
};

// Encoder and decoder both read this table, so main fills it before the first encoding and it must
// not change afterwards.
uint32_t g_dist[8];
std::vector<Case>* g_cases;

const char* SourceName(LzSource s) {
  static const char* const kNames[] = {"plain", "short", "image", "image_offsets", "image_short"};
  return kNames[static_cast<int>(s)];
}
const char* LiteralName(LzLiteral l) {
  static const char* const kNames[] = {"raw", "table", "mtf"};
  return kNames[static_cast<int>(l)];
}

bool OursRun(const Case& c, Bytes& out, zek::LzWork* work) {
  // The job carries the exact output size, so callers must size out to the original input
  // beforehand.
  zek::LzJob job{out.data(), out.size(), c.packed.size(), c.unit, g_dist};
  return zek::LzDecodeMem(c.variant, job, c.packed.data(), work) == zek::kLzOk;
}

bool ZlibRun(const Case& c, Bytes& out) {
  // n goes in as the room available and comes back as the bytes written, so a stream that ends
  // early counts as a failure too.
  uLongf n = out.size();
  return uncompress(out.data(), &n, c.zpacked.data(), c.zpacked.size()) == Z_OK && n == out.size();
}

void BM_Ours(benchmark::State& state, const Case* c) {
  Bytes out(c->input->size());
  // The work area is allocated once, outside the loop, so its cost stays out of the timing.
  auto work = std::make_unique<zek::LzWork>();
  for (auto _ : state) {
    if (!OursRun(*c, out, work.get())) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  // Counts decoded bytes, not packed ones, so the speeds of variants that pack differently can be
  // compared.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
  state.counters["packed%"] = 100.0 * static_cast<double>(c->packed.size()) / static_cast<double>(out.size());
}

void BM_Zlib(benchmark::State& state, const Case* c) {
  Bytes out(c->input->size());
  for (auto _ : state) {
    if (!ZlibRun(*c, out)) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
  state.counters["packed%"] =
      100.0 * static_cast<double>(c->zpacked.size()) / static_cast<double>(out.size());
}

template <class F>
double MedianMs(F run) {
  return kestbench::MedianTime<std::milli>(21, run);
}

}  // namespace

int main(int argc, char** argv) {
  static const Bytes picture = PictureMake(), noise = NoiseMake();
  zek::LzDistancesMake(kUnit, kStride, g_dist);
  static std::vector<Case> cases;
  const LzSource sources[] = {LzSource::kPlain, LzSource::kPlainShort, LzSource::kImage,
                              LzSource::kImageOffsets, LzSource::kImageShortOffsets};
  const LzLiteral literals[] = {LzLiteral::kRaw, LzLiteral::kTable, LzLiteral::kMtf};
  for (const Bytes* in : {&picture, &noise}) {
    // compressBound covers the worst case, which the noise input needs since it may grow. zn then
    // holds the real length, and z is cut to it.
    Bytes z(compressBound(in->size()));
    uLongf zn = z.size();
    if (compress2(z.data(), &zn, in->data(), in->size(), Z_DEFAULT_COMPRESSION) != Z_OK) return 1;
    z.resize(zn);
    for (LzSource s : sources)
      for (LzLiteral l : literals) {
        Case c;
        c.name =
            std::string(in == &picture ? "picture" : "noise") + "/" + SourceName(s) + "/" + LiteralName(l);
        c.variant = {s, l};
        // Image sources work in whole pixels of 3 bytes, the others in single bytes. The encoder
        // gets the same unit as the decoder.
        c.unit = zek::LzSourceIsImage(s) ? kUnit : 1;
        c.input = in;
        auto packed = kesttools::LzEncode(c.variant, *in, c.unit, g_dist);
        if (!packed) return 1;
        c.packed = std::move(*packed);
        c.zpacked = z;
        cases.push_back(std::move(c));
      }
  }
  g_cases = &cases;
  const Case* zlibPicture = &cases.front();
  // Each input adds 5 * 3 = 15 cases, picture first, so index 30 / 2 = 15 is the first noise case.
  // This holds only while both inputs yield equally many cases.
  const Case* zlibNoise = &cases[cases.size() / 2];
  benchmark::RegisterBenchmark("zlib_inflate/picture", BM_Zlib, zlibPicture)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("zlib_inflate/noise", BM_Zlib, zlibNoise)->Unit(benchmark::kMillisecond);
  // c must be a reference: &c then names the element in the static vector, which outlives the
  // loop.
  for (const auto& c : cases)
    benchmark::RegisterBenchmark(("lz/" + c.name).c_str(), BM_Ours, &c)->Unit(benchmark::kMillisecond);
  if (!kestbench::ReportRun(&argc, argv)) return 1;

  // Ratios of medians: below 1 means our decoder is faster than inflate on the same input.
  Bytes out(picture.size());
  auto work = std::make_unique<zek::LzWork>();
  const double zp = MedianMs([&] { ZlibRun(*zlibPicture, out); });
  const double zn = MedianMs([&] { ZlibRun(*zlibNoise, out); });
  for (const auto& c : cases) {
    const double ours = MedianMs([&] { OursRun(c, out, work.get()); });
    kestbench::RatioPrint("lz_" + c.name + "_vs_zlib", ours, c.input == &picture ? zp : zn);
  }
  return 0;
}
