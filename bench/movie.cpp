// Movie frames: decoding one 800 × 600 MPEG-1 frame, scaling it to BGR24 and drawing it into a window's
// shadow buffer, as the main thread does for each frame of a movie (aim: under 4 ms a frame).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/movie.h"
#include "platform/present.h"

namespace {

constexpr int kW = 800, kH = 600, kFrames = 50;

struct Fixture {
  std::filesystem::path path;
  plat::MovieDecoder decoder;
  plat::ShadowBuffer buffer;
  std::vector<uint8_t> frame = std::vector<uint8_t>(size_t(kW) * kH * 3);
  bool ok = false;
  Fixture() {
    path = plat::TempFolder() / ("kest_bench_movie_" + std::to_string(::getpid()) + ".MPG");
    // Moving gradients, so that every frame carries real picture data.
    ok = plat::MovieEncode(path, kW, kH, 25, kFrames,
                           [](int i, uint8_t* bgr, size_t stride) {
                             for (int y = 0; y < kH; ++y)
                               for (int x = 0; x < kW; ++x) {
                                 uint8_t* p = bgr + y * stride + x * 3;
                                 p[0] = static_cast<uint8_t>(x + i * 4);
                                 p[1] = static_cast<uint8_t>(y + i * 2);
                                 p[2] = static_cast<uint8_t>((x ^ y) + i);
                               }
                           },
                           {});
    ok = ok && decoder.Open(path);
    buffer.Resize(kW, kH);
  }
  ~Fixture() { std::remove(path.c_str()); }
};

void BM_MovieFrameDecodeDraw(benchmark::State& state) {
  static Fixture f;
  if (!f.ok) {
    state.SkipWithError("the movie fixture could not be made");
    return;
  }
  for (auto _ : state) {
    int64_t ms = 0;
    if (!f.decoder.FrameNext(f.frame.data(), kW, kH, size_t(kW) * 3, &ms)) {
      state.PauseTiming();
      f.decoder.Rewind();
      state.ResumeTiming();
      f.decoder.FrameNext(f.frame.data(), kW, kH, size_t(kW) * 3, &ms);
    }
    f.buffer.Blit(0, 0, kW, kH, f.frame.data(), size_t(kW) * 3);
    f.buffer.DamageTake();
    benchmark::DoNotOptimize(ms);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MovieFrameDecodeDraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
