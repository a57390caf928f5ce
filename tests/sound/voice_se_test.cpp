// The voice and SE front ends and the waits of the sound table: a sound waited to its end while the
// device plays, a click that stops it, time-outs, what cannot be waited for, the fallback waits, the
// position wait and the system sound slots.
#include <gtest/gtest.h>

#include "support/sound_slot_fixture.h"

namespace zek {
namespace {

using sndtest::SoundSlotTest;

class WaitTest : public SoundSlotTest {
 protected:
  void SetUp() override {
    SoundSlotTest::SetUp();
    plat::Clock::Install(&clock);
    Loose(2, "VO00001.WAV", sndtest::Wav(1764 * 30));
    Loose(3, "SE0001.WAV", sndtest::Wav(1764 * 30));
    Loose(1, "BGM0001.WAV", sndtest::Wav(1764 * 30));
  }
  void TearDown() override {
    if (stepper.joinable()) stepper.join();
    SoundSlotTest::TearDown();
  }
  // Plays the device from another thread while the test thread waits; the window-thread stand-in
  // hands the end over.
  // The device starts once the slot plays.
  void PlayInBackground(uint32_t buffers, uint32_t handle) {
    WindowThreadStart();
    stepper = std::thread([buffers, handle] {
      EXPECT_TRUE(kesttools::WaitUntil([handle] { return Listed(handle); }));
      plat::HeadlessAudio::Step(buffers);
    });
  }
  sndtest::RecordingClock clock;
  std::thread stepper;
};

TEST_F(WaitTest, SoundWaitEndsWithTheSound) {
  const uint32_t h = VoicePlay(nullptr, 15, "VO00001", 0);
  ASSERT_NE(h, 0u);
  PlayInBackground(40, h);
  EXPECT_EQ(VoiceWait(nullptr, h, 0, -1, 0), 0);
  EXPECT_EQ(Slot(h), nullptr);
  EXPECT_EQ(SoundSettingsGet().voicesPlaying, 0);
}

TEST_F(WaitTest, ClickStopsTheSoundAndGives2) {
  SkipEnableSet(1);
  Button(kButtonLeft).click = true;  // an old click is cleared first
  const uint32_t h = SEPlay(nullptr, kSoundGroupLow, 15, "SE0001", 0);
  int sleeps = 0;
  clock.onSleep = [&](uint32_t, uint32_t) {
    if (++sleeps == 3) Button(kButtonLeft).click = true;
  };
  EXPECT_EQ(SEWait(nullptr, h, 0, -1, 1), 2);
  clock.onSleep = nullptr;
  EXPECT_EQ(sleeps, 3);
  EXPECT_EQ(Slot(h), nullptr);
}

TEST_F(WaitTest, WhatCannotBeWaitedForAndTimeOuts) {
  const uint32_t once = SEPlay(nullptr, kSoundGroupLow, 15, "SE0001", 0);
  const uint32_t t0 = clock.now.load();
  EXPECT_EQ(SoundWait(nullptr, once, 250, 0), 1);
  EXPECT_GE(clock.now.load() - t0, 250u);
  EXPECT_LT(clock.now.load() - t0, 260u);
  const uint32_t loop = SEPlay(nullptr, kSoundGroupLow, 15, "SE0001", 1);
  EXPECT_EQ(SoundWait(nullptr, loop, 100, 0), -1);
  WaveChannelPause(&Slot(once)->channel, 1);
  EXPECT_EQ(SoundWait(nullptr, once, 100, 0), -1);
  const uint32_t idle = SoundChannelAlloc(kSoundSe, kSoundGroupLow, 15);
  EXPECT_EQ(SoundWait(nullptr, idle, 100, 0), -1);
  // A BGM paused for a talking voice can still be waited for.
  BGMModeSet(nullptr, 1);
  const uint32_t bgm = BGMPlay(nullptr, 15, "BGM0001", 0);
  VoicePlay(nullptr, 15, "VO00001", 1);
  ASSERT_TRUE(Paused(bgm));
  EXPECT_EQ(BGMWait(nullptr, 0, 100, 0), 1);
  // Quitting ends a wait with −1.
  clock.onSleep = [](uint32_t, uint32_t) { Engine().quit = true; };
  EXPECT_EQ(SoundWait(nullptr, bgm, -1, 0), -1);
  clock.onSleep = nullptr;
}

TEST_F(WaitTest, FallbackWaitsOfSwitchedOffKinds) {
  SkipEnableSet(1);
  VoiceOffSet(nullptr, 1);
  SEOffSet(nullptr, 1);
  int sleeps = 0;
  clock.onSleep = [&](uint32_t, uint32_t) {
    if (++sleeps == 4) Button(kButtonLeft).click = true;
  };
  // The voice's fallback ends on a click (with the click flag).
  uint32_t t0 = clock.now.load();
  EXPECT_EQ(VoiceWait(nullptr, 0, 1000, -1, 1), 0);
  EXPECT_LT(clock.now.load() - t0, 100u);
  // The SE's fallback takes no click.
  sleeps = 0;
  t0 = clock.now.load();
  EXPECT_EQ(SEWait(nullptr, 0, 400, -1, 1), 0);
  EXPECT_GE(clock.now.load() - t0, 400u);
  clock.onSleep = nullptr;
  // Without the click flag the voice waits its whole fallback too.
  t0 = clock.now.load();
  EXPECT_EQ(VoiceWait(nullptr, 0, 300, -1, 0), 0);
  EXPECT_GE(clock.now.load() - t0, 300u);
}

TEST_F(WaitTest, PositionWait) {
  const uint32_t h = SEPlay(nullptr, kSoundGroupLow, 15, "SE0001", 0);
  ASSERT_NE(h, 0u);
  // The position leaves [500, 900] after a few polls: it is returned at once.
  Slot(h)->channel.position = 44100 * 600 / 1000;
  int sleeps = 0;
  clock.onSleep = [&](uint32_t, uint32_t) {
    if (++sleeps == 3) Slot(h)->channel.position = 44100;
  };
  uint32_t t0 = clock.now.load();
  EXPECT_EQ(SoundPosWait(nullptr, h, 500, 900, 5000, 0), 1000);
  EXPECT_EQ(sleeps, 3);
  EXPECT_LT(clock.now.load() - t0, 100u);
  clock.onSleep = nullptr;
  // Below the range: the fallback time since the call is waited for.
  Slot(h)->channel.position = 0;
  t0 = clock.now.load();
  EXPECT_EQ(SoundPosWait(nullptr, h, 500, 900, 300, 0), 0);
  EXPECT_GE(clock.now.load() - t0, 300u);
  // A sound that is not playing: −1 after the fallback.
  const uint32_t idle = SoundChannelAlloc(kSoundSe, kSoundGroupLow, 15);
  t0 = clock.now.load();
  EXPECT_EQ(SoundPosWait(nullptr, idle, 0, 100, 200, 0), -1);
  EXPECT_GE(clock.now.load() - t0, 200u);
  // A click inside the range gives the position at once.
  SkipEnableSet(1);
  Slot(h)->channel.position = 44100 * 700 / 1000;
  clock.onSleep = [&](uint32_t, uint32_t) { Button(kButtonLeft).click = true; };
  EXPECT_EQ(SoundPosWait(nullptr, h, 500, 900, 5000, 1), 700);
  clock.onSleep = nullptr;
}

TEST_F(WaitTest, VoiceAndSeStopOnlyTheirKind) {
  const uint32_t v = VoicePlay(nullptr, 15, "VO00001", 1);
  const uint32_t s = SEPlay(nullptr, kSoundGroupLow, 15, "SE0001", 1);
  EXPECT_EQ(VoiceStop(s), 0);
  EXPECT_EQ(SEStop(v), 0);
  EXPECT_TRUE(Listed(v));
  EXPECT_TRUE(Listed(s));
  SEStopAll();
  EXPECT_EQ(Slot(s), nullptr);
  EXPECT_TRUE(Listed(v));
  VoiceStopAll();
  EXPECT_EQ(Slot(v), nullptr);
  EXPECT_EQ(SoundSettingsGet().voicesPlaying, 0);
}

TEST_F(WaitTest, SystemSoundSlots) {
  EXPECT_EQ(SysSESlotLoad(nullptr, 4, kSoundSe, kSoundGroupLow, "SE0001", 15, 0), -1);
  EXPECT_EQ(SysSESlotLoad(nullptr, -1, kSoundSe, kSoundGroupLow, "SE0001", 15, 0), -1);
  EXPECT_EQ(SysSESlotPlay(nullptr, 4, 0, 0, 15, 0), 0u);
  EXPECT_EQ(SysSESlotPlay(nullptr, 1, 0, 0, 15, 0), 0u);  // empty
  EXPECT_EQ(SysSESlotLoad(nullptr, 1, kSoundSe, kSoundGroupLow, "SE0001", 10, 0), 1);
  const uint32_t h = SysSESlotTableGet().handles[1];
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Flags(h), kSoundPreloaded);
  EXPECT_EQ(SysSESlotPlay(nullptr, 1, 0, 0, 0, 0), h);
  EXPECT_TRUE(Listed(h));
  EXPECT_EQ(Slot(h)->volume, 10);
  // Loading the index again frees what it held.
  EXPECT_EQ(SysSESlotLoad(nullptr, 1, kSoundVoice, kSoundGroupLow, "VO00001", 15, 0), 1);
  const uint32_t h2 = SysSESlotTableGet().handles[1];
  EXPECT_NE(h2, h);
  EXPECT_EQ(Slot(h), nullptr);
  EXPECT_EQ(Slot(h2)->kind, kSoundVoice);
  // Played with the wait flag: it waits for the end.
  PlayInBackground(40, h2);
  EXPECT_EQ(SysSESlotPlay(nullptr, 1, 1, 0, 0, 0), h2);
  EXPECT_EQ(Flags(h2), kSoundPreloaded);
  SysSESlotFree(nullptr, 1);
  EXPECT_EQ(Slot(h2), nullptr);
  EXPECT_EQ(SysSESlotTableGet().handles[1], 0u);
  EXPECT_EQ(SoundSlotFreeCount(), kSoundSlotCount);
}

}  // namespace
}  // namespace zek
