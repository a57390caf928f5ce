// Data-file lookup speed: ArcFileFind over a pack of 10,000 members in 40 folders, nanoseconds per lookup
// (a mix of names found at once, names in the update set and names that are not there), beside a
// std::unordered_map lookup of the same keys, upper-cased first as the pack reader does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/archive.h"
#include "bench_ratio.h"
#include "lib/pack_writer.h"
#include "platform/files.h"

namespace {

constexpr int kMembers = 10000, kFolders = 40;

std::string MemberName(int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "\\DATA%02d\\BG%05d.BMP", i % kFolders, i);
  return buf;
}

// The peer: the members' upper-cased paths in a hash map found through a string_view (no allocation).
struct ViewHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct Member {
  uint32_t offset, size;
};
using PeerMap = std::unordered_map<std::string, Member, ViewHash, std::equal_to<>>;

struct Fixture {
  std::string path;
  PeerMap peer;
  std::unique_ptr<zek::ArcSet> set;
  std::vector<std::string> names;
  Fixture() {
    kesttools::PackWriter w;
    for (int i = 0; i < kMembers; ++i) {
      w.Add(MemberName(i), {static_cast<uint8_t>(i)});
      peer.emplace(MemberName(i), Member{static_cast<uint32_t>(i), 1});
    }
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

// The same 1024 names through the peer: copied, upper-cased, found, outputs and path written.
int PeerFind(const PeerMap& map, const std::string& packPath, std::string_view name, std::string* out,
             uint32_t* off, uint32_t* size) {
  char key[zek::kArcPathMax];
  if (name.size() >= sizeof key) return 0;
  std::memcpy(key, name.data(), name.size());
  zek::ArcNameUpper(key, name.size());
  auto it = map.find(std::string_view(key, name.size()));
  if (it == map.end()) return 0;
  *off = it->second.offset;
  *size = it->second.size;
  out->assign(packPath);
  return 1;
}

void BM_UnorderedMap(benchmark::State& state) {
  Fixture& f = Get();
  std::string out;
  out.reserve(f.path.size());
  uint32_t off = 0, size = 0;
  size_t i = 0;
  for (auto _ : state) {
    const int r = PeerFind(f.peer, f.path, f.names[i++ & 1023], &out, &off, &size);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_UnorderedMap);

}  // namespace

int main(int argc, char** argv) {
  if (!kestbench::ReportRun(&argc, argv)) return 1;
  Fixture& f = Get();
  if (!f.set) return 1;
  std::string out;
  out.reserve(f.path.size());
  uint32_t off = 0, size = 0;
  int found = 0;
  // 1024 lookups a run; medians of 101 runs.
  const double ours = kestbench::MedianTime<std::nano>(101, [&] {
    for (const std::string& n : f.names)
      found += zek::ArcFileFind(&out, &off, &size, nullptr, nullptr, n, f.set.get(), nullptr);
  });
  const double peer = kestbench::MedianTime<std::nano>(101, [&] {
    for (const std::string& n : f.names) found += PeerFind(f.peer, f.path, n, &out, &off, &size);
  });
  std::printf("archive lookup %.1f ns, unordered_map %.1f ns (%d found)\n", ours / 1024, peer / 1024, found);
  kestbench::RatioPrint("archive_lookup_vs_unordered_map", ours, peer);
  return 0;
}
