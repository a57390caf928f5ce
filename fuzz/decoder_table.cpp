// Fuzz target for the decoders with length-table coded literals, every source coding, from memory and from a
// file.
#include "decoder_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return decoder_fuzz::Run(zek::LzLiteral::kTable, data, size);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  return decoder_fuzz::Seeds(zek::LzLiteral::kTable);
}
