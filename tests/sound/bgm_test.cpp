// The BGM front end: the current piece by name (case aside), one-shot pieces, cross-fades stepped with
// the virtual clock (two pieces, one piece, cut short by a click) and the wait with its fallback.
#include <gtest/gtest.h>

#include "support/sound_slot_fixture.h"

namespace zek {
namespace {

using sndtest::SoundSlotTest;

int32_t VolumeOf(uint32_t h) {
  SoundSlot* s = SoundSlotFind(h);
  return s ? s->volume : -100;
}

TEST_F(SoundSlotTest, BgmPlayByNameVolumeAndOneShots) {
  Loose(1, "BGM0001.WAV", sndtest::Wav(1764 * 20));
  Loose(1, "BGM0002.WAV", sndtest::Wav(1764 * 20));
  EXPECT_EQ(BGMPlay(nullptr, 15, nullptr, 1), 0u);
  const uint32_t a = BGMPlay(nullptr, 10, "BGM0001", 1);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a & 0xFFFF, 31u);  // group 3: from the top
  EXPECT_EQ(BGMStateGet().name, "BGM0001");
  EXPECT_EQ(BGMStateGet().volume, 10);
  // The same name in another case with another volume changes only the volume.
  EXPECT_EQ(BGMPlay(nullptr, 20, "bgm0001", 1), a);
  EXPECT_EQ(VolumeOf(a), 15);
  EXPECT_EQ(Slot(a)->channel.volumeIndex.load(), 255);
  EXPECT_EQ(BGMStateGet().volume, 15);
  // No name: only the handle.
  EXPECT_EQ(BGMPlay(nullptr, 3, nullptr, 1), a);
  EXPECT_EQ(VolumeOf(a), 15);
  // Another name replaces it.
  const uint32_t b = BGMPlay(nullptr, 15, "BGM0002", 1);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(Slot(a), nullptr);
  EXPECT_EQ(BGMStateGet().handle, b);
  // A one-shot piece is current but not remembered: the same name starts it again.
  const uint32_t c = BGMPlay(nullptr, 15, "BGM0001", 0);
  ASSERT_NE(c, 0u);
  EXPECT_EQ(BGMStateGet().handle, c);
  EXPECT_EQ(BGMStateGet().name, "");
  const uint32_t d = BGMPlay(nullptr, 15, "BGM0001", 0);
  EXPECT_NE(d, c);
  EXPECT_EQ(Slot(c), nullptr);
  // An empty name stops the BGM.
  EXPECT_EQ(BGMPlay(nullptr, 15, "", 1), 0u);
  EXPECT_EQ(Slot(d), nullptr);
  EXPECT_EQ(SoundSlotFreeCount(), kSoundSlotCount);
  // When its end message comes, a one-shot piece is forgotten.
  const uint32_t e = BGMPlay(nullptr, 15, "BGM0001", 0);
  SoundChannelEnd(nullptr, reinterpret_cast<intptr_t>(&Slot(e)->channel));  // not yet: it still plays
  EXPECT_EQ(BGMStateGet().handle, e);
  WaveChannelStop(&Slot(e)->channel);
  EXPECT_EQ(BGMStateGet().handle, 0u);
}

// One sample of a fade: ms since its start and the two slots' volumes.
struct FadeSample {
  uint32_t e;
  int32_t oldVolume, newVolume;
};

class FadeTest : public SoundSlotTest {
 protected:
  void SetUp() override {
    SoundSlotTest::SetUp();
    plat::Clock::Install(&clock);
    Loose(1, "BGM0001.WAV", sndtest::Wav(1764 * 20));
    Loose(1, "BGM0002.WAV", sndtest::Wav(1764 * 20));
  }
  // Runs a fade, sampling the volumes of the old and new slots at each of its sleeps.
  uint32_t Fade(const char* name, int32_t timeMs, uint32_t oldHandle, uint32_t clickAtMs = 0) {
    samples.clear();
    sleeps.clear();
    start = clock.now.load();
    clock.onSleep = [&, oldHandle, clickAtMs](uint32_t tick, uint32_t ms) {
      sleeps.push_back(ms);
      // The new slot is the other group-3 slot in use.
      uint32_t newHandle = 0;
      for (int i = 1; i < kSoundSlotCount; ++i) {
        const uint32_t h = SoundSlotTable()[i].handle;
        if (h && h != oldHandle && SoundSlotTable()[i].kind == kSoundBgm) newHandle = h;
      }
      samples.push_back({tick - start, VolumeOf(oldHandle), newHandle ? VolumeOf(newHandle) : -100});
      if (clickAtMs && tick - start >= clickAtMs) Button(kButtonLeft).click = true;
    };
    const uint32_t h = BGMCrossFade(nullptr, 15, name, 1, timeMs);
    clock.onSleep = nullptr;
    return h;
  }
  sndtest::RecordingClock clock;
  uint32_t start = 0;
  std::vector<FadeSample> samples;
  std::vector<uint32_t> sleeps;
};

TEST_F(FadeTest, TwoPiecesOver2000Ms) {
  const uint32_t old = BGMPlay(nullptr, 15, "BGM0001", 1);
  ASSERT_NE(old, 0u);
  const uint32_t h = Fade("BGM0002", 2000, old);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(samples.size(), 200u);
  for (uint32_t ms : sleeps) EXPECT_EQ(ms, 10u);
  for (const FadeSample& s : samples) {
    SCOPED_TRACE(s.e);
    const int32_t wantNew = s.e < 1100 ? static_cast<int32_t>(15 * s.e / 1100) : 15;
    const int32_t wantOld = s.e <= 900 ? 15 : static_cast<int32_t>(15 * (2000 - s.e) / 1100);
    EXPECT_EQ(s.newVolume, wantNew);
    EXPECT_EQ(s.oldVolume, wantOld);
  }
  // Worked points: full at 1100, the old one still full at 900 and fading after.
  EXPECT_EQ(samples[109].newVolume, 14);  // 1090 ms
  EXPECT_EQ(samples[110].newVolume, 15);  // 1100 ms
  EXPECT_EQ(samples[90].oldVolume, 15);   // 900 ms
  EXPECT_EQ(samples[91].oldVolume, 14);   // 910 ms
  EXPECT_EQ(samples[199].oldVolume, 0);   // 1990 ms
  EXPECT_EQ(Slot(old), nullptr);          // stopped and freed at the end
  EXPECT_EQ(BGMStateGet().handle, h);
  EXPECT_EQ(BGMStateGet().name, "BGM0002");
  EXPECT_EQ(VolumeOf(h), 15);
  EXPECT_EQ(clock.now.load() - start, 2000u);
}

TEST_F(FadeTest, OnePieceStepsEvery50Ms) {
  // Fading out only.
  const uint32_t old = BGMPlay(nullptr, 15, "BGM0001", 1);
  EXPECT_EQ(Fade(nullptr, 1000, old), 0u);
  ASSERT_EQ(samples.size(), 20u);
  for (uint32_t ms : sleeps) EXPECT_EQ(ms, 50u);
  for (const FadeSample& s : samples)
    EXPECT_EQ(s.oldVolume, static_cast<int32_t>(15 * (1000 - s.e) / 1000)) << s.e;
  EXPECT_EQ(Slot(old), nullptr);
  EXPECT_EQ(BGMStateGet().handle, 0u);
  // Fading in only.
  const uint32_t h = Fade("BGM0002", 500, 0);
  ASSERT_NE(h, 0u);
  ASSERT_EQ(samples.size(), 10u);
  for (const FadeSample& s : samples) EXPECT_EQ(s.newVolume, static_cast<int32_t>(15 * s.e / 500)) << s.e;
  EXPECT_EQ(VolumeOf(h), 15);
  EXPECT_EQ(BGMStateGet().handle, h);
  // Neither a current piece nor a name: nothing to do.
  BGMStop();
  EXPECT_EQ(Fade(nullptr, 500, 0), 0u);
  EXPECT_TRUE(samples.empty());
}

TEST_F(FadeTest, ClickEndsTheFadeAtOnce) {
  SkipEnableSet(1);
  const uint32_t old = BGMPlay(nullptr, 15, "BGM0001", 1);
  const uint32_t h = Fade("BGM0002", 2000, old, 500);
  ASSERT_NE(h, 0u);
  EXPECT_LE(samples.size(), 52u);
  EXPECT_EQ(Slot(old), nullptr);
  EXPECT_EQ(VolumeOf(h), 15);
  EXPECT_EQ(BGMStateGet().handle, h);
}

TEST_F(FadeTest, Mode2OrNoTimeIsAPlainPlay) {
  const uint32_t h = Fade("BGM0001", 0, 0);
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(VolumeOf(h), 15);
  BGMModeSet(nullptr, 2);
  const uint32_t p = Fade("BGM0002", 1000, h);
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(Flags(p), kSoundFreeAtEnd | kSoundPending);
  EXPECT_EQ(BGMStateGet().name, "BGM0002");
}

TEST_F(FadeTest, BgmWaitFallsBackWithoutAPiece) {
  const uint32_t t0 = clock.now.load();
  EXPECT_EQ(BGMWait(nullptr, 300, -1, 0), 0);
  EXPECT_GE(clock.now.load() - t0, 300u);
  EXPECT_LT(clock.now.load() - t0, 310u);
  // A looping piece cannot be waited for: the fallback again.
  BGMPlay(nullptr, 15, "BGM0001", 1);
  const uint32_t t1 = clock.now.load();
  EXPECT_EQ(BGMWait(nullptr, 200, -1, 0), 0);
  EXPECT_GE(clock.now.load() - t1, 200u);
  // A one-shot piece: its time-out.
  BGMPlay(nullptr, 15, "BGM0002", 0);
  EXPECT_EQ(BGMWait(nullptr, 0, 100, 0), 1);
}

}  // namespace
}  // namespace zek
