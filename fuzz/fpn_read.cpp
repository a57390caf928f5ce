// Fuzz target: the packed-wave (".FPN") reader on a file holding the input, at offset 0 and at offset 7 of
// the same bytes behind a prefix; what it reports must lie inside the file.
#include <unistd.h>

#include <string>

#include "fuzz_seeds.h"
#include "lib/fpn_writer.h"
#include "lib/wav_writer.h"
#include "platform/files.h"
#include "platform/memblock.h"
#include "sound/wave_file.h"

namespace {

// Holds the one file that all inputs reuse. The destructor removes it at exit, and the error_code
// form keeps a failed removal from throwing there.
struct Scratch {
  std::filesystem::path path = plat::TempFolder() / ("kest_fuzz_fpn_" + std::to_string(::getpid()));
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove(path, ec);
  }
};

void Check(const std::filesystem::path& path, uint64_t offset, size_t fileSize) {
  const size_t before = plat::MemBlockCount();
  plat::MemId fmt = 0;
  uint32_t fmtSize = 0, dataSize = 0;
  uint64_t dataOffset = 0;
  if (zek::WaveFpnRead(path, nullptr, offset, &fmt, &fmtSize, &dataOffset, &dataSize)) {
    const uint8_t* p = plat::MemLock(fmt);
    const size_t blockSize = plat::MemSize(fmt);
    // The block must have at least 18 bytes even for a 16-byte format such as the second seed's,
    // and the format in it must be one that WaveFormatUsable accepts.
    if (!p || blockSize < 18 || blockSize < fmtSize || !zek::WaveFormatUsable(p, fmtSize)) __builtin_trap();
    // Testing the offset first makes the subtraction valid, and no sum can wrap: in a 100-byte
    // file an offset of 60 allows up to 40 bytes of data.
    if (dataOffset > fileSize || dataSize > fileSize - dataOffset) __builtin_trap();
    plat::MemUnlock(fmt);
    plat::MemFree(fmt);
  }
  // Checked after a refusal too, so a failed read must not leave a block behind.
  if (plat::MemBlockCount() != before) __builtin_trap();
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  using namespace kesttools;
  return {
      FpnImage(WavFormat(1, 2, 44100, 16, 18), PcmSamples(16, 2, 10)),
      FpnImage(WavFormat(1, 1, 22050, 8, 16), PcmSamples(8, 1, 5), 3),
      FpnImage(WavFormat(2, 1, 22050, 4, 22, std::vector<uint8_t>{1, 2, 3, 4}), PcmSamples(8, 1, 9)),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scratch scratch;
  std::vector<uint8_t> bytes(data, data + size);
  if (!kesttools::BytesWriteFile(scratch.path, bytes)) return 0;
  Check(scratch.path, 0, size);
  // The 7 bytes in front put the image at an odd offset, so positions that ignore the offset show
  // up.
  bytes.insert(bytes.begin(), 7, 0xCC);
  if (!kesttools::BytesWriteFile(scratch.path, bytes)) return 0;
  Check(scratch.path, 7, bytes.size());
  return 0;
}
