// Shared set-up of the sound channel table tests: the mixer on the stepped headless device, loose sound
// folders and a pack per kind, WAV/FPN/FWA fixtures, and a stand-in for the window thread that hands
// the mixer's end and stream-error notices to the table.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

#include "base/archive.h"
#include "base/engine_state.h"
#include "base/errors.h"
#include "base/input.h"
#include "lib/fpn_writer.h"
#include "lib/fpx_writer.h"
#include "lib/pack_writer.h"
#include "lib/wait_until.h"
#include "lib/wav_writer.h"
#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/msgbox.h"
#include "platform/text.h"
#include "sound/bgm.h"
#include "sound/sound_slots.h"
#include "sound/voice_se.h"
#include "sound/wave_file.h"
#include "sound/wave_mix.h"
#include "support/captures.h"
#include "support/step_clock.h"
#include "support/temp_folder.h"

namespace zek::sndtest {

// What the window thread would do with the mixer's notices. Notices posted on the test's own thread
// are handled at once (as a window thread that is quick); the others wait in a queue for Pump or for
// the window-thread stand-in.
struct NoticeRouter {
  std::mutex mutex;
  std::condition_variable queued;  // a notice was queued, or stop was set
  std::deque<std::array<intptr_t, 3>> queue;
  std::thread::id testThread;
  std::atomic<bool> drop{false};
  std::atomic<bool> stop{false};
  std::atomic<int> seen{0};
  std::thread window;
};
inline NoticeRouter g_router;

inline void Dispatch(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == kWaveChannelEndMsg) SoundChannelEnd(nullptr, lParam);
  if (msg == kWaveStreamErrorMsg) SoundStreamError(nullptr, lParam, static_cast<uint32_t>(wParam));
}

inline void NoticeRoute(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (g_router.drop) return;
  ++g_router.seen;
  if (std::this_thread::get_id() == g_router.testThread) {
    Dispatch(msg, wParam, lParam);
    return;
  }
  std::lock_guard lk(g_router.mutex);
  g_router.queue.push_back({static_cast<intptr_t>(msg), static_cast<intptr_t>(wParam), lParam});
  g_router.queued.notify_all();
}

// Handles the queued notices on this thread.
inline int Pump() {
  int n = 0;
  for (;;) {
    std::array<intptr_t, 3> m;
    {
      std::lock_guard lk(g_router.mutex);
      if (g_router.queue.empty()) return n;
      m = g_router.queue.front();
      g_router.queue.pop_front();
    }
    Dispatch(static_cast<uint32_t>(m[0]), static_cast<uintptr_t>(m[1]), m[2]);
    ++n;
  }
}

// Sleeps of the virtual clock call `onSleep` first (with the tick before the sleep); it starts at 1000.
struct RecordingClock : testsup::StepClock {
  RecordingClock() : testsup::StepClock(1000) {}
};

inline std::vector<uint8_t> Pcm16(uint32_t frames, uint16_t channels = 2, uint32_t rate = 44100,
                                  uint32_t seed = 1) {
  (void)rate;
  return kesttools::PcmSamples(16, channels, frames, seed);
}

inline std::vector<uint8_t> Wav(uint32_t frames, uint16_t channels = 2, uint32_t rate = 44100,
                                uint32_t seed = 1) {
  return kesttools::WavImage(kesttools::WavFormat(1, channels, rate, 16, 16),
                             Pcm16(frames, channels, rate, seed));
}

class SoundSlotTest : public testing::Test {
 protected:
  void SetUp() override {
    EngineStateReset();
    InputReset();
    plat::BoxScriptClear();
    plat::BoxLogTake();
    SoundTableReset();
    g_router.testThread = std::this_thread::get_id();
    g_router.drop = false;
    g_router.seen = 0;
    {
      std::lock_guard lk(g_router.mutex);
      g_router.queue.clear();
    }
    plat::HeadlessAudio::Config c;
    c.mode = plat::HeadlessAudio::Mode::Stepped;
    plat::HeadlessAudio::Configure(c);
    WaveMixNoticeHookSet(&NoticeRoute);
    std::vector<uint8_t> f(kWaveFormatExSize);
    WaveFormatPcm(f.data(), 44100, 16, 1);
    ASSERT_EQ(WaveMixInit(nullptr, plat::kAudioDefaultDevice, f.data(), static_cast<uint32_t>(f.size())), 1);
    dir = testsup::TestFolderMake("kest-snd-");
    for (const char* k : {"BGM", "VOICE", "SE"}) std::filesystem::create_directories(dir / k);
    for (int k = 1; k <= 3; ++k) SoundKindSourceSet(k, nullptr, Folder(k).string());
  }
  void TearDown() override {
    WindowThreadStop();
    SoundTableReset();
    g_router.drop = true;
    WaveMixRelease();
    WaveMixNoticeHookSet(nullptr);
    plat::HeadlessAudio::ConfigReset();
    for (auto& s : sets) ArcSetClose(s.get());
    plat::BoxScriptClear();
    plat::Clock::Install(nullptr);
    std::filesystem::remove_all(dir);
    EngineStateReset();
  }

  std::filesystem::path Folder(int kind) const {
    return dir / (kind == 1 ? "BGM" : kind == 2 ? "VOICE" : "SE");
  }
  // Writes a loose file of a kind.
  void Loose(int kind, const std::string& file, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(kesttools::BytesWriteFile(Folder(kind) / file, bytes));
  }
  // Makes a pack of members and installs it as the kind's set (the loose folder is dropped).
  void Pack(int kind, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& members,
            bool keepFolder = false) {
    kesttools::PackWriter w;
    for (const auto& [name, bytes] : members) ASSERT_TRUE(w.Add("\\" + name, bytes));
    const auto path = dir / ("KIND" + std::to_string(kind) + ".FZP");
    ASSERT_TRUE(w.Write(path));
    const std::string p = path.string();
    std::unique_ptr<ArcSet> set;
    ASSERT_EQ(ArcSetOpen(1, &p, &set), -1);
    SoundKindSourceSet(kind, set.get(), keepFolder ? Folder(kind).string() : std::string());
    sets.push_back(std::move(set));
  }

  // Plays `buffers` output buffers of 40 ms (1764 frames) and hands the notices over. The six buffers
  // queued before are played first (each step mixes the buffer it hands back), then the capture starts.
  std::vector<int16_t> Play(uint32_t buffers) {
    EXPECT_EQ(plat::HeadlessAudio::Step(6), 6u);
    plat::HeadlessAudio::CaptureClear();
    EXPECT_EQ(plat::HeadlessAudio::Step(buffers), buffers);
    const auto out = plat::HeadlessAudio::Captured();
    Settle();
    return out;
  }
  // Mixes `buffers` more output buffers and hands the notices over.
  void Step(uint32_t buffers) {
    EXPECT_EQ(plat::HeadlessAudio::Step(buffers), buffers);
    Settle();
  }
  // Hands over the mixer's deferred notices: once the stream reader has worked through what it was
  // given, nothing more is on its way; handling a notice may give the reader more, so again until none.
  void Settle() {
    for (int round = 0; round < 100; ++round) {
      ASSERT_TRUE(WaveMixReaderSync(kesttools::kWaitLimitMs)) << "the stream reader did not get through";
      if (Pump() == 0) return;
    }
    ADD_FAILURE() << "the notices did not settle";
  }

  // A window-thread stand-in that handles the queued notices while the test thread waits.
  void WindowThreadStart() {
    g_router.stop = false;
    g_router.window = std::thread([] {
      while (!g_router.stop) {
        Pump();
        std::unique_lock lk(g_router.mutex);
        g_router.queued.wait(lk, [] { return g_router.stop.load() || !g_router.queue.empty(); });
      }
    });
  }
  void WindowThreadStop() {
    {
      std::lock_guard lk(g_router.mutex);
      g_router.stop = true;
      g_router.queued.notify_all();
    }
    if (g_router.window.joinable()) g_router.window.join();
  }

  static SoundSlot* Slot(uint32_t handle) { return SoundSlotFind(handle); }
  static uint32_t Flags(uint32_t handle) {
    SoundSlot* s = SoundSlotFind(handle);
    return s ? s->flags.load() : 0;
  }
  static bool Listed(uint32_t handle) {
    SoundSlot* s = SoundSlotFind(handle);
    return s && (s->channel.flags.load() & kWaveChListed);
  }
  static bool Paused(uint32_t handle) {
    SoundSlot* s = SoundSlotFind(handle);
    return s && (s->channel.flags.load() & kWaveChPaused);
  }
  static std::vector<std::string> BoxTexts() { return testsup::BoxTexts(); }

  std::filesystem::path dir;
  std::vector<std::unique_ptr<ArcSet>> sets;
};

}  // namespace zek::sndtest
