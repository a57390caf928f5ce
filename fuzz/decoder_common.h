// Shared body of the decoder fuzz targets: the first bytes choose the source coding, unit, stride and
// output size, the rest is the packed stream; memory and file decoders must agree on every input.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/lz_decode.h"
#include "fuzz_seeds.h"
#include "lib/lz_encoder.h"
#include "platform/files.h"

namespace decoder_fuzz {

// The order is source, unit, size low byte, size high byte, stride. Seeds() writes the same five
// bytes that Run() reads, so the two must change together.
constexpr size_t kConfig = 5;

// The process id keeps fuzzers running side by side from overwriting each other's file.
inline const std::string& TempPath() {
  static const std::string path =
      (plat::TempFolder() / ("kest_fuzz_decoder_" + std::to_string(::getpid()))).string();
  return path;
}

inline int Run(zek::LzLiteral literal, const uint8_t* data, size_t size) {
  if (size < kConfig) return 0;
  // The remainders map any bytes to usable settings: unit 1 to 4, output size 0 to 8191, stride 4
  // to 259. A seed's 2 and 20 become unit 3 and stride 24.
  const zek::LzSource source = static_cast<zek::LzSource>(data[0] % 5);
  const uint32_t unit = 1 + data[1] % 4;
  const size_t unpacked = (data[2] | (data[3] << 8)) % 8192;
  const uint32_t stride = 4 + data[4];
  const uint8_t* packed = data + kConfig;
  const size_t packedSize = size - kConfig;
  const zek::LzVariant v{source, literal};
  uint32_t dist[8];
  zek::LzDistancesMake(unit, stride, dist);
  const uint32_t u = zek::LzSourceIsImage(source) ? unit : 1;

  // The extra byte gives the decoders a real pointer even when the output size is 0.
  std::vector<uint8_t> a(unpacked + 1), b(unpacked + 1);
  zek::LzJob job{a.data(), unpacked, packedSize, u, dist};
  const int ra = zek::LzDecodeMem(v, job, packedSize ? packed : data);
  std::FILE* f = std::fopen(TempPath().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(packed, 1, packedSize, f);
  // Closing flushes the stream, so the file decoder finds all the packed bytes when it opens the
  // path.
  std::fclose(f);
  plat::File file;
  if (!file.Open(TempPath())) return 0;
  // Only the destination changes; every other setting stays the same, or the two results could not
  // be compared.
  job.dest = b.data();
  const int rb = zek::LzDecodeFile(v, job, file, nullptr, 1 + data[4] % 64);
  ::unlink(TempPath().c_str());
  // The result codes must match even for a broken stream, but the bytes are compared only after
  // success, since a failed decode may leave different partial output.
  if (ra != rb || (ra == zek::kLzOk && std::memcmp(a.data(), b.data(), unpacked) != 0)) {
    std::fprintf(stderr, "memory and file decoders disagree: %d %d\n", ra, rb);
    std::abort();
  }
  return 0;
}

inline std::vector<std::vector<uint8_t>> Seeds(zek::LzLiteral literal) {
  std::vector<std::vector<uint8_t>> seeds;
  const char* text = "seeds for the decoder: abcabcabcabc aaaaaaaa the decoder decodes";
  std::vector<uint8_t> in(text, text + std::strlen(text));
  for (int i = 0; i < 120; ++i) in.push_back(static_cast<uint8_t>(i * 7 / 3));
  for (int s = 0; s < 5; ++s) {
    const zek::LzSource source = static_cast<zek::LzSource>(s);
    const uint32_t unit = zek::LzSourceIsImage(source) ? 3 : 1;
    uint32_t dist[8];
    // Must be the distances that Run() derives from the seed's bytes 2 and 20, or the packed
    // stream would not decode to the same text.
    zek::LzDistancesMake(3, 4 + 20, dist);
    auto packed = kesttools::LzEncode({source, literal}, in, unit, dist);
    if (!packed) continue;
    // The input is 64 characters of text plus 120 numbers, 184 bytes, so the size bytes are 184
    // and 0.
    std::vector<uint8_t> seed = {static_cast<uint8_t>(s), 2, static_cast<uint8_t>(in.size()),
                                 static_cast<uint8_t>(in.size() >> 8), 20};
    seed.insert(seed.end(), packed->begin(), packed->end());
    seeds.push_back(std::move(seed));
  }
  return seeds;
}

}  // namespace decoder_fuzz
