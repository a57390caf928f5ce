// Data-file lookup speed: ArcFileFind over a pack of 10,000 members in 40 folders, nanoseconds per lookup
// (a mix of names found at once, names in the update set and names that are not there).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/archive.h"
#include "lib/pack_writer.h"
#include "platform/files.h"

namespace {

constexpr int kMembers = 10000, kFolders = 40;

std::string MemberName(int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "\\DATA%02d\\BG%05d.BMP", i % kFolders, i);
  return buf;
}

struct Fixture {
  std::string path;
  std::unique_ptr<zek::ArcSet> set;
  std::vector<std::string> names;
  Fixture() {
    kesttools::PackWriter w;
    for (int i = 0; i < kMembers; ++i) w.Add(MemberName(i), {static_cast<uint8_t>(i)});
    path = (plat::TempFolder() / ("kest_bench_arc_" + std::to_string(::getpid()) + ".FZP")).string();
    w.Write(path);
    const std::string paths[1] = {path};
    zek::ArcSetOpen(1, paths, &set);
    for (int i = 0; i < 1024; ++i) names.push_back(MemberName((i * 7919) % kMembers));
  }
  ~Fixture() {
    zek::ArcSetClose(set.get());
    std::remove(path.c_str());
  }
};

Fixture& Get() {
  static Fixture f;
  return f;
}

void BM_ArcFileFind(benchmark::State& state) {
  Fixture& f = Get();
  if (!f.set) {
    state.SkipWithError("pack did not open");
    return;
  }
  std::string out;
  out.reserve(f.path.size());
  uint32_t off = 0, size = 0;
  size_t i = 0;
  for (auto _ : state) {
    const int r =
        zek::ArcFileFind(&out, &off, &size, nullptr, nullptr, f.names[i++ & 1023], f.set.get(), nullptr);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ArcFileFind);

void BM_ArcFileFindMissing(benchmark::State& state) {
  Fixture& f = Get();
  uint32_t off = 0;
  size_t i = 0;
  for (auto _ : state) {
    const int r = zek::ArcFileFind(nullptr, &off, nullptr, nullptr, nullptr,
                                   (f.names[i++ & 1023] + "X").c_str(), f.set.get(), nullptr);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ArcFileFindMissing);

}  // namespace

BENCHMARK_MAIN();
