// Fuzz target: the slot file reader. Byte 0 of an input is the slot the file is read for; the rest is
// the file. A file that passes must describe only what its bytes hold.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "game/save_file.h"
#include "platform/bytes.h"

namespace {

std::vector<uint8_t> Seed(int pages, bool cells) {
  kest::SaveBlock b(kest::kSaveBlockSize, 0);
  plat::StoreU32(b.data() + kest::kSbStack, kest::kSbStackSize);
  plat::StoreU32(b.data() + kest::kSbStack + 8, 8);
  std::strcpy(reinterpret_cast<char*>(b.data() + kest::kSbStack + 64), "\\ZD\\CHAP01");
  plat::StoreU32(b.data() + kest::kSbFlags, cells ? kest::kSbCells : 0);
  kest::BacklogState ring;
  for (int i = 0; i < pages; ++i) {
    kest::BacklogPage& p = ring.pages[static_cast<size_t>(i)];
    p.flags = 1;
    p.cells.resize(static_cast<size_t>(i + 1));
    p.voiceCount = i % 3;
    p.extra.resize(static_cast<size_t>(i % 2));
  }
  std::vector<uint8_t> out = {3};
  const std::vector<uint8_t> f =
      kest::SaveFileBytes(b, 3, std::vector<kest::BacklogCell>(cells ? 5 : 0), ring);
  out.insert(out.end(), f.begin(), f.end());
  return out;
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  return {Seed(0, false), Seed(2, true), Seed(5, false)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  kest::GameSaveFile out;
  const std::span<const uint8_t> file(data + 1, size - 1);
  if (kest::SaveFileParse(file, data[0], &out) != 0) return 0;
  // What passed is bounded by the bytes the file holds.
  size_t held = out.cells.size() * sizeof(kest::BacklogCell);
  if (out.pages.size() > static_cast<size_t>(kest::kBacklogPages)) std::abort();
  for (const kest::BacklogPage& p : out.pages) {
    if (p.voiceCount < 0 || p.voiceCount > kest::kBacklogVoices) std::abort();
    held += (p.cells.size() + p.extra.size()) * sizeof(kest::BacklogCell) + 80u * p.voiceCount;
  }
  if (out.block.size() != kest::kSaveBlockSize || held > file.size()) std::abort();
  return 0;
}
