// Fuzz target for the pack file reader: the input is a whole pack file; it is opened, looked up by
// several names and listed, and every member place it hands out must lie inside the file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/archive.h"
#include "fuzz_seeds.h"
#include "lib/pack_writer.h"
#include "platform/files.h"

namespace {

const std::string& TempPath() {
  static const std::string path =
      (plat::TempFolder() / ("kest_fuzz_archive_" + std::to_string(::getpid()) + ".FZP")).string();
  return path;
}

void Check(bool ok, int line) {
  if (!ok) {
    std::fprintf(stderr, "archive check failed at line %d\n", line);
    std::abort();
  }
}
#define CHECK(x) Check((x), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(TempPath().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  std::unique_ptr<zek::ArcSet> set;
  const std::string paths[1] = {TempPath()};
  if (zek::ArcSetOpen(1, paths, &set) == -1) {
    static const char* const kNames[] = {"\\ZD\\REGIST.EX2", "\\OWNER.ID", "AD", "BC",    "\\A\\B\\C",
                                         "\\\x95\x5C\\X",    "x",          "\\", "\\ZD\\"};
    for (const char* name : kNames) {
      uint32_t off = 0, len = 0;
      if (zek::ArcFileFind(nullptr, &off, &len, nullptr, nullptr, name, set.get(), nullptr) == 1)
        CHECK(uint64_t{off} + len <= size);
    }
    std::vector<zek::ArcMemberInfo> members;
    if (zek::ArcPackMembersList(&set->packs[0], &members)) {
      for (const auto& m : members) {
        CHECK(uint64_t{m.offset} + m.size <= size);
        if (m.folder.empty()) continue;
        // Looking a listed member up again answers a place inside the file (a member whose name does
        // not hash to its bucket is not found, which is fine).
        uint32_t off = 0, len = 0;
        if (zek::ArcSetLookup(nullptr, m.folder + m.name, set.get(), &off, &len, nullptr, nullptr) == 1)
          CHECK(uint64_t{off} + len <= size);
      }
    }
    zek::ArcSetClose(set.get());
  }
  ::unlink(TempPath().c_str());
  return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  kesttools::PackWriter a;
  a.Add("\\ZD\\REGIST.EX2", {1, 2, 3, 4}, 1);
  a.Add("\\OWNER.ID", {'o', 'w', 'n'}, 2);
  a.Add("\\AD", {'a'});
  a.Add("\\BC", {'b'});
  seeds.push_back(a.Build());
  kesttools::PackWriter b;
  b.Add("\\A\\B\\C", {9});
  b.Add("\\\x95\x5C\\X", {8});
  b.Add("\\*2", {7});
  seeds.push_back(b.Build());
  return seeds;
}
