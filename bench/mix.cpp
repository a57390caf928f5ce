// Mixing 32 channels of every source layout into one 40 ms output buffer at 44100 Hz, beside SDL2's
// SDL_MixAudioFormat mixing the same 32 channels (already converted to the output layout) into the
// same buffer.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench_ratio.h"
#include "sound/mix_loops.h"
#include "sound/wave_mix.h"

namespace {

// Both mixers run over the same 32 random sources and write into the shared g_out. Ours reads each
// source in its own rate and channel layout, while SDL reads a copy already converted to 44100 Hz
// stereo, so only our side pays for conversion. main runs the report first and then prints the
// ratio of the two median times.
constexpr uint32_t kFrames = 1764;  // 40 ms at 44100 Hz
constexpr int kChannels = 32;

struct Source {
  uint32_t rate;
  uint16_t channels;
  std::vector<int16_t> samples;    // the channel's own layout, 40 ms of it
  std::vector<int16_t> converted;  // the same as 44100 Hz stereo (for SDL)
  uint32_t factor;
  int sdlVolume;
};

std::vector<Source> MakeSources() {
  std::mt19937 rng(11);
  // At this amplitude a handful of channels can add up past 32767, so the mix also reaches the
  // clamping of 16-bit samples.
  std::uniform_int_distribution<int> any(-12000, 12000);
  std::vector<Source> v;
  for (int i = 0; i < kChannels; ++i) {
    Source s;
    // Bit 0 of i picks mono or stereo and bit 1 the rate, so the four layouts repeat every 4
    // channels and get 8 channels each.
    s.rate = (i / 2) % 2 ? 22050 : 44100;
    s.channels = i % 2 ? 1 : 2;
    const uint32_t frames = s.rate == 44100 ? kFrames : kFrames / 2;
    s.samples.resize(frames * s.channels);
    for (auto& x : s.samples) x = static_cast<int16_t>(any(rng));
    s.converted.resize(kFrames * 2);
    for (uint32_t f = 0; f < kFrames; ++f) {
      // A 22050 Hz frame is used twice: output frames 0 and 1 read frame 0, and 1763 reads 881,
      // the last one. Mono samples go to both sides.
      const uint32_t sf = s.rate == 44100 ? f : f / 2;
      s.converted[2 * f] = s.samples[sf * s.channels];
      s.converted[2 * f + 1] = s.samples[sf * s.channels + (s.channels == 2 ? 1 : 0)];
    }
    // i * 3 is at most 93, so the index runs from 150 to 243, which gives SDL volumes from 75 to
    // 121.
    const int index = 150 + (i * 3) % 100;
    s.factor = zek::WaveVolumeTable[index];
    s.sdlVolume = index * SDL_MIX_MAXVOLUME / 255;
    v.push_back(std::move(s));
  }
  return v;
}

const std::vector<Source>& Sources() {
  static const std::vector<Source> s = MakeSources();
  return s;
}

std::vector<int16_t> g_out(kFrames * 2);

void OursOnce() {
  const zek::WaveMixFn* set = zek::WaveMixSetGet(44100);
  // The first channel overwrites the buffer and the others add to it, so no clearing is needed.
  // SdlOnce has to clear first, because SDL only adds.
  bool add = false;
  for (const Source& s : Sources()) {
    uint8_t* o = reinterpret_cast<uint8_t*>(g_out.data());
    uint32_t ob = kFrames * 4;
    const uint8_t* src = reinterpret_cast<const uint8_t*>(s.samples.data());
    uint32_t sb = static_cast<uint32_t>(s.samples.size() * 2);
    set[zek::WaveMixSlotOf(s.rate, s.channels, add)](o, ob, src, sb, s.factor);
    add = true;
  }
  benchmark::DoNotOptimize(g_out.data());
}

void SdlOnce() {
  std::memset(g_out.data(), 0, kFrames * 4);
  for (const Source& s : Sources())
    SDL_MixAudioFormat(reinterpret_cast<Uint8*>(g_out.data()),
                       reinterpret_cast<const Uint8*>(s.converted.data()), AUDIO_S16LSB, kFrames * 4,
                       s.sdlVolume);
  benchmark::DoNotOptimize(g_out.data());
}

void BM_Mix32Channels(benchmark::State& state) {
  for (auto _ : state) OursOnce();
}
void BM_SdlMixAudioFormat32Channels(benchmark::State& state) {
  for (auto _ : state) SdlOnce();
}
BENCHMARK(BM_Mix32Channels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdlMixAudioFormat32Channels)->Unit(benchmark::kMicrosecond);

// Median time of one call over repeated batches.
double MedianUs(void (*fn)()) {
  // Timing 200 calls together keeps the clock's own cost small; the division below brings the
  // result back to one call.
  const auto batch = [fn] {
    for (int i = 0; i < 200; ++i) fn();
  };
  return kestbench::MedianTime<std::micro>(41, batch) / 200;
}

}  // namespace

int main(int argc, char** argv) {
  if (!kestbench::ReportRun(&argc, argv)) return 1;
  const double ours = MedianUs(OursOnce), sdl = MedianUs(SdlOnce);
  kestbench::RatioPrint("mix_32_channels", ours, sdl);
  return 0;
}
