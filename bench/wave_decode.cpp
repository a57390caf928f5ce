// Decoding 60 s of 44.1 kHz stereo MS ADPCM and IMA ADPCM through WaveAcmRead in 40 ms pieces, as a multiple
// of real time, beside libavcodec's direct one-shot decode of the same data (our overhead over the codec).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench_ratio.h"
#include "lib/wav_writer.h"
#include "platform/codec.h"
#include "sound/wave_acm.h"

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSeconds = 60;
// 44100 / 25 is 1764 frames, and at 4 bytes a frame one piece is 7056 bytes. The factor 4 has to
// match the 16-bit stereo layout that Target() asks for.
constexpr uint32_t kPiece = kRate / 25 * 4;  // 40 ms of 16-bit stereo

struct Sound {
  std::vector<uint8_t> format, data;
};

// Encodes a sound on first use and keeps it in a static slot, so the reference stays valid until
// exit and later calls cost almost nothing. An empty data vector marks a slot not yet filled, so
// an encode that yields nothing is tried again on the next call.
const Sound& Fixture(plat::CodecEncoder e) {
  static Sound sounds[2];
  Sound& s = sounds[e == plat::CodecEncoder::MsAdpcm ? 0 : 1];
  if (s.data.empty()) {
    const auto pcm = kesttools::Pcm16Samples(2, kRate * kSeconds, 11);
    plat::CodecEncodePcm16(e, pcm.data(), kRate * kSeconds, 2, kRate, 2048, s.format, s.data);
  }
  return s;
}

const std::vector<uint8_t>& Target() {
  static const std::vector<uint8_t> t = kesttools::WavFormat(1, 2, kRate, 16, 18);
  return t;
}

// One whole decode through the conversion module; answers the PCM bytes produced.
size_t DecodeAcm(const Sound& s) {
  zek::WaveAcm acm;
  if (!zek::WaveAcmOpen(&acm, zek::kWaveAcmMemory, nullptr, s.data.data(), 0,
                        static_cast<uint32_t>(s.data.size()), s.format.data(),
                        static_cast<uint32_t>(s.format.size()), Target().data(), 18)) {
    return 0;
  }
  // Static, so the buffer is allocated once and not in every timed decode.
  static std::vector<uint8_t> buf(kPiece);
  size_t total = 0;
  for (;;) {
    // WaveAcmRead takes the wanted size in n and writes back the size produced, so n must be set
    // again before each read.
    uint32_t n = kPiece;
    if (!zek::WaveAcmRead(&acm, buf.data(), &n)) break;
    benchmark::DoNotOptimize(buf.data());
    total += n;
    // A short piece marks the end of the sound. Output that is an exact multiple of 7056 bytes
    // needs one more read, which ends the loop with n at 0 or a false answer; both exits reach the
    // close below.
    if (n < kPiece) break;
  }
  zek::WaveAcmClose(&acm);
  return total;
}

// The output vector is new on each call, so its allocation is part of the direct decode's time.
size_t DecodeDirect(const Sound& s) {
  std::vector<uint8_t> pcm;
  plat::CodecDecodeAll(s.format.data(), s.format.size(), s.data.data(), s.data.size(), 2, pcm);
  benchmark::DoNotOptimize(pcm.data());
  return pcm.size();
}

void Run(benchmark::State& state, plat::CodecEncoder e, bool direct) {
  // Fetched before the timed loop, so that generating and encoding the samples is not measured.
  const Sound& s = Fixture(e);
  size_t bytes = 0;
  for (auto _ : state) bytes = direct ? DecodeDirect(s) : DecodeAcm(s);
  if (bytes == 0) state.SkipWithError("decode failed");
  // The library multiplies this counter by the iterations and divides by the measured time: 100
  // iterations in 2 s give 60 * 100 / 2 = 3000 times real time.
  state.counters["x_realtime"] = benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WaveAcmRead_MsAdpcm(benchmark::State& st) {
  Run(st, plat::CodecEncoder::MsAdpcm, false);
}
void BM_Direct_MsAdpcm(benchmark::State& st) {
  Run(st, plat::CodecEncoder::MsAdpcm, true);
}
void BM_WaveAcmRead_ImaAdpcm(benchmark::State& st) {
  Run(st, plat::CodecEncoder::ImaAdpcm, false);
}
void BM_Direct_ImaAdpcm(benchmark::State& st) {
  Run(st, plat::CodecEncoder::ImaAdpcm, true);
}
BENCHMARK(BM_WaveAcmRead_MsAdpcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Direct_MsAdpcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveAcmRead_ImaAdpcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Direct_ImaAdpcm)->Unit(benchmark::kMillisecond);

// Median wall time of a few runs, in seconds.
template <typename F>
double Median(F f) {
  // std::ratio<1> makes the unit seconds, which main relies on when it divides kSeconds by the
  // result.
  return kestbench::MedianTime<std::ratio<1>>(7, f);
}

}  // namespace

int main(int argc, char** argv) {
  if (!kestbench::ReportRun(&argc, argv)) return 1;
  const struct {
    const char* name;
    plat::CodecEncoder e;
  } cases[] = {{"wave_decode_ms_adpcm", plat::CodecEncoder::MsAdpcm},
               {"wave_decode_ima_adpcm", plat::CodecEncoder::ImaAdpcm}};
  for (const auto& c : cases) {
    // A benchmark filter may have left this slot unfilled, so it is filled here, ahead of both
    // timings.
    const Sound& s = Fixture(c.e);
    const double ours = Median([&] { DecodeAcm(s); });
    const double peer = Median([&] { DecodeDirect(s); });
    std::printf("realtime %s %.1f\n", c.name, kSeconds / ours);
    kestbench::RatioPrint(c.name, ours, peer);
  }
  return 0;
}
