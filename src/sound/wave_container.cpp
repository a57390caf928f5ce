// Sounds from the packed-file container.
#include "sound/wave_container.h"

#include "base/errors.h"
#include "platform/memblock.h"

namespace zek {

namespace {

ExtractResult WaveLoadFrom(const FpxSource& src, WaveData& w) {
  ExtractResult r = ExtractEntryRead(src, &w.format, &w.formatSize, kFpxWaveFormat);
  if (r.Ok()) r = ExtractEntryRead(src, &w.samples, &w.sampleSize, kFpxWaveSamples);
  if (!r.Ok()) return r;
  // The mixer and the codec read the format's fields: it must be a usable wave format block.
  const uint8_t* f = plat::MemLock(w.format);
  const bool usable = f && WaveFormatUsable(f, w.formatSize);
  if (f) plat::MemUnlock(w.format);
  return usable ? ExtractResult{} : ExtractResult{2, kErrFileBad};
}

}  // namespace

int ExtractWaveLoad(WaveData* wave, const plat::fs::path& path, uint64_t offset, uint64_t memberSize) {
  if (!wave) return ExtractReport({4, kErrNone});
  *wave = WaveData{};
  FpxReader reader;
  const uint32_t r = ExtractOpen(path, nullptr, offset, &reader, memberSize);
  if (r != kErrNone) return ExtractReport({2, r});
  WaveData w;
  const ExtractResult result = WaveLoadFrom(ExtractSourceOf(reader), w);
  ExtractClose(&reader);
  if (!result.Ok()) {
    ExtractFree(w.format);
    ExtractFree(w.samples);
  } else {
    *wave = w;
  }
  return ExtractReport(result);
}

}  // namespace zek
