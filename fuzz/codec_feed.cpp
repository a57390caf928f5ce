// Fuzz target: codec conversion of hostile sound data and format blocks. Input: u16 format size, the format
// block, then the sample data; it is converted to 16-bit PCM in pieces, rewound and read again.
#include <algorithm>

#include "fuzz_seeds.h"
#include "lib/wav_writer.h"
#include "platform/bytes.h"
#include "platform/codec.h"
#include "sound/wave_acm.h"

namespace {

// Builds the layout that LLVMFuzzerTestOneInput takes apart: an 18-byte format with 300 sample
// bytes gives 2 + 18 + 300 = 320 bytes.
std::vector<uint8_t> Input(const std::vector<uint8_t>& format, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out(2);
  plat::StoreU16(out.data(), static_cast<uint16_t>(format.size()));
  out.insert(out.end(), format.begin(), format.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Reads up to a few megabytes of output in pieces of `piece` bytes.
void Drain(zek::WaveAcm& acm, uint32_t piece) {
  // The buffer bounds `piece`: callers may pass 1 to 8192. A piece of 0 would never come back
  // short nor add to the total, so the loop could not end on its count.
  static uint8_t buf[8192];
  // The cap of 4 MiB keeps an input that goes on producing output from stalling the run; at 8192
  // bytes a piece that is 512 reads.
  for (size_t total = 0; total < (4u << 20);) {
    uint32_t n = piece;
    if (!zek::WaveAcmRead(&acm, buf, &n)) return;
    // A count above the request would mean that the reader claims more than it was given room for.
    if (n > piece) __builtin_trap();
    total += n;
    if (n < piece) return;
  }
}

}  // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  const auto pcm = kesttools::Pcm16Samples(2, 700, 5);
  const auto mono = kesttools::Pcm16Samples(1, 700, 6);
  const struct {
    plat::CodecEncoder e;
    int channels;
    uint32_t block;
  } kinds[] = {{plat::CodecEncoder::MsAdpcm, 2, 256},
               {plat::CodecEncoder::ImaAdpcm, 1, 256},
               {plat::CodecEncoder::ALaw, 2, 0},
               {plat::CodecEncoder::MuLaw, 1, 0}};
  for (const auto& k : kinds) {
    std::vector<uint8_t> format, data;
    plat::CodecEncodePcm16(k.e, k.channels == 2 ? pcm.data() : mono.data(), 700, k.channels, 22050, k.block,
                           format, data);
    seeds.push_back(Input(format, data));
  }
  seeds.push_back(Input(kesttools::WavFormat(1, 1, 22050, 8, 18), kesttools::PcmSamples(8, 1, 300)));
  std::vector<uint8_t> format, data;
  // The MP3 seed is added only when the encoder reports Ok, so the seed set still builds where MP3
  // encoding is not available.
  if (plat::CodecEncodePcm16(plat::CodecEncoder::Mp3, mono.data(), 700, 1, 22050, 0, format, data) ==
      plat::CodecStatus::Ok) {
    seeds.push_back(Input(format, data));
  }
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t fmtSize = plat::LoadU16(data);
  // Comparing with size - 2 cannot wrap, as size is at least 2 here. With size 20 and fmtSize 18
  // the check passes and leaves a sample length of 0.
  if (fmtSize > size - 2) return 0;
  const uint8_t* fmt = data + 2;
  const uint8_t* samples = fmt + fmtSize;
  const uint32_t length = static_cast<uint32_t>(size - 2 - fmtSize);
  // The query comes before the 16-byte check so that it also meets empty and cut-off format
  // blocks.
  zek::WaveAcmQuery(fmt, static_cast<uint32_t>(fmtSize), nullptr, 0);
  if (fmtSize < 16) return 0;
  // The target is mono or stereo whatever the input claims: 0 and 1 become 1, and 6 becomes 2. The
  // sample rate is passed on as it stands.
  const uint16_t channels = plat::LoadU16(fmt + 2) > 1 ? 2 : 1;
  const std::vector<uint8_t> target = kesttools::WavFormat(1, channels, plat::LoadU32(fmt + 4), 16, 18);
  zek::WaveAcm acm;
  if (!zek::WaveAcmOpen(&acm, zek::kWaveAcmMemory, nullptr, samples, 0, length, fmt,
                        static_cast<uint32_t>(fmtSize), target.data(),
                        static_cast<uint32_t>(target.size()))) {
    return 0;
  }
  // Piece sizes run from 1 to 5000 depending on the input, so reads end at odd places inside
  // blocks and frames; the pass after the rewind uses the whole buffer.
  Drain(acm, 1 + (length % 5000));
  if (zek::WaveAcmRewind(&acm)) Drain(acm, 8192);
  zek::WaveAcmClose(&acm);
  return 0;
}
