// Fuzz target: background colour names from scenario text; the colour is 24 bits and the stored name
// reads back to the same colour.
#include <cstdlib>
#include <string>

#include "fuzz_seeds.h"
#include "graphics/background.h"

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  for (const char* s : {".rgb255,0,0x80", ".RGB-1,0b101,7", ".white", ".SIRO", ".BLACK", ".rgb1,2"})
    seeds.emplace_back(s, s + std::char_traits<char>::length(s));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  name = name.substr(0, name.find('\0'));
  name.insert(name.begin(), '.');
  std::string stored;
  const uint32_t colour = zek::BGColourParse(name, &stored);
  if (colour > 0xFFFFFF) abort();
  std::string again;
  if (zek::BGColourParse(stored, &again) != colour || again != stored) abort();
  return 0;
}
