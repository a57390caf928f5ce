// Fuzz target: the RIFF WAVE reader on a file holding the input; what it reports must lie inside the file.
#include <unistd.h>

#include <string>

#include "fuzz_seeds.h"
#include "lib/wav_writer.h"
#include "platform/files.h"
#include "platform/memblock.h"
#include "sound/wave_file.h"

namespace {

// One scratch file per process, removed at exit.
struct Scratch {
  // The process id in the name keeps fuzzing processes that run side by side from overwriting each
  // other's input.
  std::filesystem::path path = plat::TempFolder() / ("kest_fuzz_riff_" + std::to_string(::getpid()));
  // The error_code overload keeps a failed removal from throwing out of the destructor, which
  // would end the process.
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  using namespace kesttools;
  const auto pcm = WavFormat(1, 2, 44100, 16, 16);
  return {
      WavImage(pcm, PcmSamples(16, 2, 20)),
      WavImage(WavFormat(1, 1, 22050, 8, 14), PcmSamples(8, 1, 9)),
      WavImage(WavFormat(2, 1, 22050, 4, 19, std::vector<uint8_t>{1}), PcmSamples(8, 1, 7)),
      RiffImage("WAVE",
                {{"LIST", std::vector<uint8_t>(3, 'a')}, {"fmt ", pcm}, {"data", PcmSamples(16, 2, 3)}}),
      [&] {
        // A complete RIFF image of another form, with an odd-sized chunk, stands ahead of the WAVE
        // image in the same file.
        auto a = RiffImage("AVI ", {{"junk", std::vector<uint8_t>(5, 1)}});
        auto b = WavImage(pcm, PcmSamples(16, 2, 4));
        a.insert(a.end(), b.begin(), b.end());
        return a;
      }(),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  if (!kesttools::BytesWriteFile(scratch.path, std::vector<uint8_t>(data, data + size))) return 0;
  // Counted before the read, so the comparison at the end catches a block left behind on either
  // path.
  const size_t before = plat::MemBlockCount();
  plat::MemId fmt = 0;
  uint32_t fmtSize = 0, dataSize = 0;
  uint64_t dataOffset = 0;
  if (zek::WaveRiffRead(scratch.path, nullptr, 0, &fmt, &fmtSize, &dataOffset, &dataSize)) {
    const uint8_t* p = plat::MemLock(fmt);
    const size_t blockSize = plat::MemSize(fmt);
    if (!p || blockSize < 18 || blockSize < fmtSize || !zek::WaveFormatUsable(p, blockSize)) __builtin_trap();
    // The offset is tested first so that the subtraction cannot wrap: with 100 bytes and offset
    // 60, at most 40 data bytes pass.
    if (dataOffset > size || dataSize > size - dataOffset) __builtin_trap();
    plat::MemUnlock(fmt);
    plat::MemFree(fmt);
  } else if (fmt != 0) {
    // A failed read must hand back no block, as only the success path frees one.
    __builtin_trap();
  }
  if (plat::MemBlockCount() != before) __builtin_trap();
  return 0;
}
