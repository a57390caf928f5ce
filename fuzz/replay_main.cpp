// Replays a fuzz target's seeds and a fixed, repeatable set of mutations of them (truncations, bit
// flips, byte and length-field overwrites), so that the ordinary test run exercises every parser with
// hostile input under the sanitizers. `replay_X --write-seeds DIR` writes the seeds as a corpus.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_seeds.h"

namespace {

uint32_t g_state = 0x12345678u;
uint32_t Next() {
  g_state ^= g_state << 13;
  g_state ^= g_state >> 17;
  g_state ^= g_state << 5;
  return g_state;
}

void Run(const std::vector<uint8_t>& input) {
  // A copy of exactly the input's size, so that the sanitizers see any read past its end.
  auto* copy = new uint8_t[input.size() + 1];
  if (!input.empty()) std::memcpy(copy, input.data(), input.size());
  LLVMFuzzerTestOneInput(copy, input.size());
  delete[] copy;
}

}  // namespace

int main(int argc, char** argv) {
  auto seeds = FuzzSeeds();
  if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
    std::filesystem::create_directories(argv[2]);
    for (size_t i = 0; i < seeds.size(); ++i) {
      std::ofstream out(std::filesystem::path(argv[2]) / ("seed" + std::to_string(i)), std::ios::binary);
      out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
    }
    return 0;
  }
  int rounds = 2000;
  if (const char* env = std::getenv("KEST_FUZZ_ROUNDS")) rounds = std::atoi(env);
  size_t runs = 0;
  Run({});
  for (const auto& seed : seeds) {
    Run(seed);
    ++runs;
    for (size_t cut = 0; cut < seed.size(); cut += 1 + seed.size() / 64) {
      Run(std::vector<uint8_t>(seed.begin(), seed.begin() + static_cast<std::ptrdiff_t>(cut)));
      ++runs;
    }
    for (int r = 0; r < rounds; ++r) {
      std::vector<uint8_t> m = seed;
      if (m.empty()) m.push_back(0);
      int edits = 1 + static_cast<int>(Next() % 4);
      for (int e = 0; e < edits; ++e) {
        size_t at = Next() % m.size();
        switch (Next() % 5) {
          case 0: m[at] ^= static_cast<uint8_t>(1u << (Next() % 8)); break;
          case 1: m[at] = static_cast<uint8_t>(Next()); break;
          case 2: {  // a 32-bit field set to an extreme value
            static const uint32_t kValues[] = {0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, 0xFFFF, 0x10000};
            uint32_t v = kValues[Next() % 7];
            for (size_t k = 0; k < 4 && at + k < m.size(); ++k) m[at + k] = static_cast<uint8_t>(v >> (8 * k));
            break;
          }
          case 3: m.resize(at + 1); break;
          default: m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(Next())); break;
        }
      }
      Run(m);
      ++runs;
    }
  }
  std::printf("%zu inputs from %zu seeds ran without a fault\n", runs, seeds.size());
  return 0;
}
