// Shared set-up of the mixer tests: the stepped headless device, a recorder of the mixer's notices and
// helpers that make in-memory sounds and WAV files.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include "lib/wait_until.h"
#include "platform/audio_out.h"
#include "platform/memblock.h"
#include "sound/wave_channel.h"
#include "sound/wave_file.h"
#include "sound/wave_mix.h"

namespace zek::mixtest {

struct Notice {
  uint32_t msg;
  uintptr_t wParam;
  intptr_t lParam;
};

inline std::mutex g_noticeMutex;
inline std::vector<Notice> g_notices;

inline void NoticeRecord(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  std::lock_guard lk(g_noticeMutex);
  g_notices.push_back({msg, wParam, lParam});
}

inline std::vector<Notice> Notices() {
  std::lock_guard lk(g_noticeMutex);
  return g_notices;
}

inline int NoticeCount(uint32_t msg, const WaveChannel* ch) {
  int n = 0;
  for (const Notice& x : Notices())
    if (x.msg == msg && x.lParam == reinterpret_cast<intptr_t>(ch)) ++n;
  return n;
}

// Waits until a notice for `ch` has arrived (false after the generous limit).
inline bool NoticeWait(uint32_t msg, const WaveChannel* ch) {
  return kesttools::WaitUntil([&] { return NoticeCount(msg, ch) > 0; });
}

inline std::vector<uint8_t> PcmFormat(uint32_t rate, uint16_t bits, uint16_t channels) {
  std::vector<uint8_t> f(kWaveFormatExSize);
  WaveFormatPcm(f.data(), rate, bits, channels == 2 ? 1 : 0);
  return f;
}

// An in-memory PCM sound holding `bytes`.
inline WaveData WaveMake(uint32_t rate, uint16_t bits, uint16_t channels, const std::vector<uint8_t>& bytes) {
  WaveData w;
  EXPECT_EQ(
      WaveDataCreate(&w, nullptr, rate, bits, channels == 2 ? 1 : 0, static_cast<uint32_t>(bytes.size())), 1);
  if (!bytes.empty()) {
    uint8_t* p = plat::MemLock(w.samples);
    std::memcpy(p, bytes.data(), bytes.size());
    plat::MemUnlock(w.samples);
  }
  return w;
}

inline std::vector<uint8_t> Bytes16(const std::vector<int16_t>& v) {
  std::vector<uint8_t> b(v.size() * 2);
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

// A file holding a RIFF WAVE header whose data chunk claims `claimed` bytes, followed by `data`.
inline std::filesystem::path WavFileWrite(const std::string& name, const std::vector<uint8_t>& format,
                                          const std::vector<uint8_t>& data, uint64_t* dataOffset,
                                          uint32_t claimed = 0xFFFFFFFFu) {
  const auto path =
      std::filesystem::temp_directory_path() / ("kest_mix_" + std::to_string(::getpid()) + "_" + name);
  std::vector<uint8_t> img = WaveRiffImage(static_cast<uint32_t>(format.size()), format.data(),
                                           static_cast<uint32_t>(data.size()), data.data());
  if (claimed != 0xFFFFFFFFu) {
    // Patch the data chunk's size (the last chunk header before the samples).
    const size_t at = 12 + 8 + format.size() + (format.size() & 1) + 4;
    std::memcpy(img.data() + at, &claimed, 4);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(img.data(), 1, img.size(), f);
  std::fclose(f);
  *dataOffset = 12 + 8 + format.size() + (format.size() & 1) + 8;
  return path;
}

// Stereo frames of a ramp that never repeats within `frames`: left = index & 0x7FFF, right = −(index >> 15).
inline std::vector<int16_t> Ramp(uint32_t frames) {
  std::vector<int16_t> v(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    v[2 * i] = static_cast<int16_t>(i & 0x7FFF);
    v[2 * i + 1] = static_cast<int16_t>(-static_cast<int32_t>(i >> 15));
  }
  return v;
}

// A mixer on the stepped headless device, its notices recorded.
class MixerTest : public testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard lk(g_noticeMutex);
      g_notices.clear();
    }
    plat::HeadlessAudio::Config c;
    c.mode = plat::HeadlessAudio::Mode::Stepped;
    Configure(c);
    WaveMixNoticeHookSet(&NoticeRecord);
  }
  void TearDown() override {
    WaveMixRelease();
    WaveMixNoticeHookSet(nullptr);
    plat::HeadlessAudio::ConfigReset();
    for (const auto& p : files_) std::filesystem::remove(p);
  }
  void Configure(const plat::HeadlessAudio::Config& c) { plat::HeadlessAudio::Configure(c); }

  int Start(uint32_t rate = 44100, uint16_t bits = 16, uint16_t channels = 2) {
    const auto f = PcmFormat(rate, bits, channels);
    return WaveMixInit(nullptr, plat::kAudioDefaultDevice, f.data(), static_cast<uint32_t>(f.size()));
  }

  bool StartOk() { return Start() == 1; }

  // The samples of the next `buffers` output buffers mixed from now on: the six buffers already
  // queued are played first (each step mixes the buffer it hands back), then the capture starts.
  std::vector<int16_t> Play(uint32_t buffers) {
    EXPECT_EQ(plat::HeadlessAudio::Step(6), 6u);
    plat::HeadlessAudio::CaptureClear();
    EXPECT_EQ(plat::HeadlessAudio::Step(buffers), buffers);
    return plat::HeadlessAudio::Captured();
  }

  std::filesystem::path File(const std::string& name, const std::vector<uint8_t>& format,
                             const std::vector<uint8_t>& data, uint64_t* offset,
                             uint32_t claimed = 0xFFFFFFFFu) {
    auto p = WavFileWrite(name, format, data, offset, claimed);
    files_.push_back(p);
    return p;
  }

  std::vector<std::filesystem::path> files_;
};

}  // namespace zek::mixtest
