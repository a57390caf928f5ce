// Loading an 800 × 600 × 24 picture with an alpha plane from a packed-file container, from memory and
// from a file, for each packing method, beside the same picture as a BMP from memory and from a file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <vector>

#include "base/extract.h"
#include "graphics/bitmap.h"
#include "graphics/image_container.h"
#include "graphics/mask.h"
#include "lib/bmp_writer.h"
#include "lib/fpx_writer.h"
#include "platform/files.h"

namespace {

// Times picture loading against inputs prepared once: the fixture packs one synthetic picture with
// each method, keeps the bytes in memory and also writes them to a temporary folder. The memory
// benchmarks decode those bytes and the file benchmarks load the matching path. Each iteration
// also frees what it loaded, so allocation and release are part of the measured time. The BMP
// cases carry colour only, while the container cases also produce a mask.
constexpr uint16_t kW = 800, kH = 600;
const uint8_t kMethods[] = {0x80, 0x00, 0x01, 0x09, 0x02, 0x04, 0x05};

// A stage-like picture: smooth gradients with a little noise, and a sprite-shaped alpha plane.
kesttools::FpxPictureSpec Picture(uint8_t method) {
  kesttools::FpxPictureSpec p;
  p.width = kW;
  p.height = kH;
  p.bitCount = 24;
  p.method = method;
  // A fixed seed gives every method the same pixels, so sizes and times differ through the packing
  // alone.
  std::mt19937 rng(7);
  const uint32_t stride = kesttools::FpxStride(kW, 24);
  p.pixels.assign(static_cast<size_t>(stride) * kH, 0);
  // Alpha rows are rounded up to a multiple of four bytes: 800 stays 800, while a width of 801
  // would take 804.
  p.alpha.assign(static_cast<size_t>((kW + 3) & ~3) * kH, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* px = &p.pixels[static_cast<size_t>(y) * stride + 3 * x];
      const int n = static_cast<int>(rng() % 4);
      // The first two channels reach 254 before the noise, so a sum of 257 wraps to 1 near the far
      // edge. The third stays at 236 or below.
      px[0] = static_cast<uint8_t>(x * 255 / kW + n);
      px[1] = static_cast<uint8_t>(y * 255 / kH + n);
      px[2] = static_cast<uint8_t>((x + y) / 6 + n);
      const int dx = x - kW / 2, dy = y - kH / 2;
      // A disc of radius 250 with a hard edge, so the alpha plane holds only 0 and 255, in long
      // runs.
      p.alpha[static_cast<size_t>(y) * ((kW + 3) & ~3) + x] = dx * dx + dy * dy < 250 * 250 ? 255 : 0;
    }
  return p;
}

struct Fixture {
  std::map<uint8_t, std::vector<uint8_t>> containers;
  std::map<uint8_t, std::filesystem::path> files;
  std::vector<uint8_t> bmp;
  std::filesystem::path bmpFile;
  std::filesystem::path dir;
  Fixture() {
    // The process id keeps two runs at the same time from sharing a folder, which matters because
    // the destructor removes it whole.
    dir = std::filesystem::temp_directory_path() / ("kest-bench-fpx-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (uint8_t m : kMethods) {
      kesttools::FpxSpec s;
      s.entries = kesttools::FpxPictureEntries(Picture(m));
      containers[m] = *kesttools::FpxWrite(s);
      // The method becomes a decimal number in the name, so 0x80 is stored as pic128.fzm.
      files[m] = dir / ("pic" + std::to_string(m) + ".fzm");
      plat::FileWriteAtomic(files[m], containers[m]);
    }
    // The method does not affect the pixels, so this is the same picture that the containers hold.
    // Its alpha plane is not used.
    const auto p = Picture(0x80);
    kesttools::BmpSpec b;
    b.width = kW;
    b.rows = kH;
    b.bitCount = 24;
    for (int y = 0; y < kH; ++y) {
      const auto* row = &p.pixels[static_cast<size_t>(y) * kesttools::FpxStride(kW, 24)];
      // Copies 2400 bytes a row and leaves out any stride padding, in the row order of the source.
      b.pixels.insert(b.pixels.end(), row, row + 3 * kW);
    }
    bmp = kesttools::BmpWrite(b);
    bmpFile = dir / "pic.bmp";
    plat::FileWriteAtomic(bmpFile, bmp);
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& Data() {
  static Fixture f;
  return f;
}

void BM_ContainerMemory(benchmark::State& state) {
  const uint8_t m = static_cast<uint8_t>(state.range(0));
  // Taking the reference before the loop keeps the building of the fixture out of the measured
  // time.
  const auto& bytes = Data().containers[m];
  for (auto _ : state) {
    zek::BitmapImage image;
    zek::MaskData mask;
    if (!zek::ExtractImageLoadMem(&image, &mask, 1, bytes.data(), bytes.size(), 0, nullptr)) state.SkipWithError("load");
    zek::BitmapFree(&image);
    zek::MaskFree(&mask);
  }
  // The size of the packed input, reported so that speed can be weighed against compression.
  state.counters["packed_bytes"] = static_cast<double>(bytes.size());
}

void BM_ContainerFile(benchmark::State& state) {
  const uint8_t m = static_cast<uint8_t>(state.range(0));
  // The fixture has just written this file, so reads normally come from the system's page cache
  // and the figure says little about disk speed.
  const auto& path = Data().files[m];
  for (auto _ : state) {
    zek::BitmapImage image;
    zek::MaskData mask;
    if (!zek::ExtractImageLoad(&image, &mask, 1, path, 0, nullptr)) state.SkipWithError("load");
    zek::BitmapFree(&image);
    zek::MaskFree(&mask);
  }
}

void BM_BmpMemory(benchmark::State& state) {
  const auto& bytes = Data().bmp;
  for (auto _ : state) {
    zek::BitmapImage image;
    if (!zek::BitmapBmpRead(&image, bytes.data(), bytes.size(), 0)) state.SkipWithError("load");
    zek::BitmapFree(&image);
  }
}

void BM_BmpFile(benchmark::State& state) {
  for (auto _ : state) {
    zek::BitmapImage image;
    if (!zek::BitmapBmpLoad(&image, Data().bmpFile, 0)) state.SkipWithError("load");
    zek::BitmapFree(&image);
  }
}

void Methods(benchmark::internal::Benchmark* b) {
  // The method travels as a wide integer argument and is narrowed back to a byte in the benchmark.
  for (uint8_t m : kMethods) b->Arg(m);
  b->ArgName("method")->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ContainerMemory)->Apply(Methods);
BENCHMARK(BM_ContainerFile)->Apply(Methods);
BENCHMARK(BM_BmpMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
