// The mixer on the stepped headless device: start-up checks, the play list, output of memory channels,
// fade tails, volume, suspend and resume, release.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "mix_test_fixture.h"
#include "platform/clock.h"
#include "platform/text.h"
#include "platform/window.h"
#include "sound/wave_mix_internal.h"

namespace zek {
namespace {

using mixtest::MixerTest;

// A playing memory channel of `frames` stereo frames of constant `value` (44100 Hz unless said).
struct Sound {
  // Notices carry the address of this member, and the tests match them against &s.ch, so an end is
  // counted for the right sound only while the Sound stays where it was built.
  WaveChannel ch;
  explicit Sound(std::vector<int16_t> samples, uint32_t rate = 44100, uint16_t channels = 2,
                 int volume = 255) {
    // WaveChannelSetData takes the samples over, so w can go out of scope here and the channel
    // still has its data.
    WaveData w = mixtest::WaveMake(rate, 16, channels, mixtest::Bytes16(samples));
    EXPECT_EQ(WaveChannelSetData(&ch, &w, volume), 1);
  }
  // Samples are interleaved left and right, hence two values per frame: 1764 frames give 3528
  // values, which is one buffer at 44100 Hz.
  static std::vector<int16_t> Constant(uint32_t frames, int16_t value) {
    return std::vector<int16_t>(frames * 2, value);
  }
};

TEST_F(MixerTest, StartUpRefusals) {
  struct Case {
    uint32_t rate;
    uint16_t bits, channels;
    uint32_t code;
  } cases[] = {{44100, 8, 2, kWaveMixFormat},
               {44100, 16, 1, kWaveMixFormat},
               {32000, 16, 2, kWaveMixFormat},
               {48000, 16, 2, kWaveMixFormat}};
  for (const Case& c : cases) {
    EXPECT_EQ(Start(c.rate, c.bits, c.channels), 0);
    EXPECT_EQ(WaveMixError(), c.code) << c.rate << "/" << c.bits << "/" << c.channels;
    // A refused format must leave no device open behind it, or the next case would not start from
    // a clean state.
    EXPECT_FALSE(plat::HeadlessAudio::IsOpen());
  }
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(WaveMixError(), kWaveMixAlready);
  EXPECT_EQ(WaveMixErrorText(kWaveMixAlready, 0), plat::Sjis("既にデバイスは初期化されています。"));
  WaveMixRelease();
  EXPECT_FALSE(plat::HeadlessAudio::IsOpen());

  plat::HeadlessAudio::Config none;
  none.mode = plat::HeadlessAudio::Mode::Stepped;
  none.deviceCount = 0;
  // Replaces the stepped configuration made in SetUp; TearDown resets it, so the missing device
  // does not leak into other tests.
  Configure(none);
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(WaveMixError(), kWaveMixNoDevice);
}

TEST_F(MixerTest, BufferSizesAndPositionStepAtBothRates) {
  for (uint32_t rate : {44100u, 22050u}) {
    ASSERT_EQ(Start(rate), 1);
    WaveMixInfoRec info;
    ASSERT_EQ(WaveMixInfo(&info, sizeof info), 1);
    // A buffer lasts 40 ms: 44100 * 0.04 is 1764 frames of 4 bytes, or 7056 bytes, and half of
    // that at 22050 Hz.
    EXPECT_EQ(info.bufferBytes, rate == 44100 ? 7056u : 3528u);
    EXPECT_EQ(info.rate, rate);
    EXPECT_EQ(info.bufferMs, 40u);
    EXPECT_EQ(plat::HeadlessAudio::Queued(), 6u);
    Sound s(Sound::Constant(44100, 1000));
    ASSERT_EQ(WaveChannelPlay(&s.ch, 0), 1);
    const auto out = Play(3);
    EXPECT_EQ(out.size(), 3 * info.bufferBytes / 2);
    // Positions count frames of the source, not of the output. At 22050 Hz a buffer holds only 882
    // output frames but still uses up 1764 frames of this 44100 Hz sound, so both rates expect the
    // same number.
    EXPECT_EQ(s.ch.position.load(), 9 * 1764);  // six flushed mixes and three more
    EXPECT_EQ(s.ch.total.load(), 9 * 1764);
    // Index 255 has to pass samples through unscaled: multiplying by its factor would give (1000 *
    // 65535) >> 16, which is 999.
    for (int16_t v : out) ASSERT_EQ(v, 1000);
    WaveMixRelease();
  }
}

TEST_F(MixerTest, EmptyPlayListGivesSilenceWithTheSoundBitClear) {
  ASSERT_EQ(Start(), 1);
  // Exactly eight buffers long, so the sound is still playing after the seven mixes of Play(1) and
  // runs out with the eighth.
  Sound s(Sound::Constant(8 * 1764, 500));
  ASSERT_EQ(WaveChannelPlay(&s.ch, 0), 1);
  Play(1);                                            // seven buffers mixed
  // The six buffers are reused in turn, so the seventh mix lands in buffer 0 again. The top bit of
  // its user word marks a buffer that held sound, and the low bits keep the buffer's index.
  EXPECT_NE(WaveMixBufferUser(0) & 0x80000000u, 0u);  // buffer 0 held the sound
  const auto out = Play(6);                           // the sound has ended; all later buffers are silent
  // Play(1) captured mix 1 and left mixes 2 to 7 queued. Play(6) flushes those and captures mixes
  // 8 to 13, so the first 3528 samples are the end of the sound and are skipped here.
  for (size_t i = 7056 / 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0);
  // Mixes 14 to 19 are queued by now, all made after the end, so each word is the bare index.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(WaveMixBufferUser(i), static_cast<uint32_t>(i));
  EXPECT_TRUE(mixtest::NoticeWait(kWaveChannelEndMsg, &s.ch));
}

// The volume table the mix tests below scale by, pinned at a spread of indexes from the written list
// (the ends, the near-linear start, the steep top), and rising everywhere.
TEST(WaveVolumeTableTest, EntriesFromTheWrittenList) {
  const struct {
    int index;
    uint16_t factor;
  } pinned[] = {{0, 0},       {1, 101},     {2, 202},     {15, 1548},   {16, 1654},   {64, 7287},
                {100, 12390}, {128, 17107}, {156, 22764}, {176, 27628}, {196, 33497}, {200, 34831},
                {224, 44499}, {250, 60910}, {254, 64549}, {255, 65535}};
  for (const auto& p : pinned) EXPECT_EQ(WaveVolumeTable[p.index], p.factor) << p.index;
  // Strictly rising entries mean that no two volume indexes sound the same and a fade that steps
  // the index down never gets louder.
  for (int i = 1; i < 256; ++i) EXPECT_LT(WaveVolumeTable[i - 1], WaveVolumeTable[i]) << i;
}

TEST_F(MixerTest, LayoutsAndVolumeReachTheOutput) {
  ASSERT_EQ(Start(), 1);
  // A 22050 Hz mono channel at index 128 beside a 44100 Hz stereo one at 255.
  std::vector<int16_t> mono(2000);
  for (size_t i = 0; i < mono.size(); ++i) mono[i] = static_cast<int16_t>(i * 7);
  WaveData w = mixtest::WaveMake(22050, 16, 1, mixtest::Bytes16(mono));
  WaveChannel a;
  ASSERT_EQ(WaveChannelSetData(&a, &w, 128), 1);
  Sound b(Sound::Constant(4000, -300));
  ASSERT_EQ(WaveChannelPlay(&a, 0), 1);
  ASSERT_EQ(WaveChannelPlay(&b.ch, 0), 1);
  const auto out = Play(2);
  const uint32_t f = WaveVolumeTable[128];
  // Two buffers are 3528 frames, less than the 4000 that either channel lasts at the output rate,
  // so neither ends inside the compared range.
  for (uint32_t frame = 0; frame < 3528; ++frame) {
    // Each mono sample serves two output frames and both sides. Frame 20 uses mono[10] = 70, and
    // (70 * 17107) >> 16 is 18, so the output is 18 - 300 = -282.
    const int32_t v = (mono[frame / 2] * static_cast<int32_t>(f)) >> 16;
    ASSERT_EQ(out[2 * frame], v - 300) << frame;
    ASSERT_EQ(out[2 * frame + 1], v - 300) << frame;
  }
}

TEST_F(MixerTest, PlayingAListedChannelRestartsIt) {
  ASSERT_EQ(Start(), 1);
  WaveChannel ch;
  const auto ramp = mixtest::Ramp(44100);
  WaveData w = mixtest::WaveMake(44100, 16, 2, mixtest::Bytes16(ramp));
  ASSERT_EQ(WaveChannelSetData(&ch, &w, 255), 1);
  ASSERT_EQ(WaveChannelPlay(&ch, 0), 1);
  Play(2);
  ASSERT_EQ(WaveChannelPlay(&ch, 0), 1);
  EXPECT_EQ(ch.position.load(), 0);
  // Play first flushes the six buffers mixed before the restart; the captured one is the first
  // mixed after it.
  const auto out = Play(1);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], ramp[i]) << i;  // from the start, no tail
  // A restart is not an end: the owner must get no notice, or it could drop a channel that is
  // still playing.
  EXPECT_EQ(mixtest::NoticeCount(kWaveChannelEndMsg, &ch), 0);
}

TEST_F(MixerTest, LoopingMemoryChannelWrapsAndItsPositionRestarts) {
  ASSERT_EQ(Start(), 1);
  WaveChannel ch;
  // Shorter than a buffer of 1764 frames, so each buffer has to wrap at least once while it is
  // filled.
  const auto ramp = mixtest::Ramp(1000);
  WaveData w = mixtest::WaveMake(44100, 16, 2, mixtest::Bytes16(ramp));
  ASSERT_EQ(WaveChannelSetData(&ch, &w, 255), 1);
  WaveChannelLoopSet(&ch, 0);
  ASSERT_EQ(WaveChannelPlay(&ch, 0), 1);
  const auto out = Play(2);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], ramp[i % ramp.size()]) << i;
  // This is not the offset within the sound, which would be 14112 % 1000 = 112. A buffer that
  // wraps restarts the count and then adds its full length, while total keeps growing across
  // wraps.
  EXPECT_EQ(ch.position.load(), 1764);  // the last wrap happened in the last buffer mixed
  EXPECT_EQ(ch.total.load(), 8 * 1764);
}

TEST_F(MixerTest, OddFrameCountAtHalfRateKeepsLeftAndRight) {
  ASSERT_EQ(Start(22050), 1);
  // Three 44100 Hz frames, looping: each pass gives one output frame and the unpaired frame is dropped.
  std::vector<int16_t> v = {1000, -1000, 2000, -2000, 3000, -3000};
  // Halving the rate uses two source frames for one output frame. Carrying the third frame over to
  // the next pass would bring 2000 or 3000 into the output, and carrying half a frame would swap
  // the sides.
  Sound s(v);
  WaveChannelLoopSet(&s.ch, 0);
  ASSERT_EQ(WaveChannelPlay(&s.ch, 0), 1);
  const auto out = Play(2);
  for (size_t f = 0; f < out.size() / 2; ++f) {
    ASSERT_EQ(out[2 * f], 1000) << f;
    ASSERT_EQ(out[2 * f + 1], -1000) << f;
  }
}

TEST_F(MixerTest, FadeTailFollowsTheVolumeTable) {
  for (uint32_t rate : {44100u, 22050u}) {
    ASSERT_EQ(Start(rate), 1);
    {
      // The Sound of the second pass may get the same stack address as the first, and notices are
      // matched by address, so an old one would spoil the count of 1 below.
      std::lock_guard lk(mixtest::g_noticeMutex);
      mixtest::g_notices.clear();
    }
    const int volume = 200;
    Sound s(Sound::Constant(44100, 20000), 44100, 2, volume);
    ASSERT_EQ(WaveChannelPlay(&s.ch, 0), 1);
    Play(1);
    WaveChannelStop(&s.ch);
    // Read without waiting: WaveChannelStop has already delivered the end notice when it returns,
    // though the tail is still to be heard.
    EXPECT_EQ(mixtest::NoticeCount(kWaveChannelEndMsg, &s.ch), 1);
    const auto out = Play(2);
    // The step scales with the rate so that the fade lasts equally long. The 49 audible steps take
    // 49 * 34 = 1666 frames, or 833 at half rate, and so fit into one buffer.
    const uint32_t step = rate == 44100 ? 34 : 17, frames = rate == 44100 ? 1764 : 882;
    for (uint32_t frame = 0; frame < 2 * frames; ++frame) {
      const uint32_t k = frame / step;  // steps 49/50, 48/50, ... of the channel's index, then silence
      int32_t want = 0;
      // For k = 0 the index is 49 * 200 / 50 = 196 with factor 33497, so the first 34 frames at
      // 44100 Hz are 10222, just below the 10629 of the playing sound. For k = 48 the index is 4.
      if (frame < frames && k < 49)
        want = (20000 * static_cast<int32_t>(WaveVolumeTable[((49 - k) * volume) / 50])) >> 16;
      ASSERT_EQ(out[2 * frame], want) << rate << " frame " << frame;
      ASSERT_EQ(out[2 * frame + 1], want);
    }
    WaveMixRelease();
  }
}

TEST_F(MixerTest, NoTailForAPausedOrSilentChannelAndTwoTailsMerge) {
  ASSERT_EQ(Start(), 1);
  Sound paused(Sound::Constant(44100, 10000));
  Sound silent(Sound::Constant(44100, 10000), 44100, 2, 0);
  // The second argument 1 starts the channel paused: it is listed but adds nothing to the output,
  // so there is no level to fade from.
  ASSERT_EQ(WaveChannelPlay(&paused.ch, 1), 1);
  ASSERT_EQ(WaveChannelPlay(&silent.ch, 0), 1);
  Play(1);
  WaveChannelStop(&paused.ch);
  WaveChannelStop(&silent.ch);
  // The end notice does not depend on a tail; channels that were silent when stopped report their
  // end as well.
  EXPECT_EQ(mixtest::NoticeCount(kWaveChannelEndMsg, &paused.ch), 1);
  EXPECT_EQ(mixtest::NoticeCount(kWaveChannelEndMsg, &silent.ch), 1);
  for (int16_t v : Play(1)) ASSERT_EQ(v, 0);

  Sound a(Sound::Constant(44100, 10000)), b(Sound::Constant(44100, 3000));
  ASSERT_EQ(WaveChannelPlay(&a.ch, 0), 1);
  ASSERT_EQ(WaveChannelPlay(&b.ch, 0), 1);
  Play(1);
  WaveChannelStop(&a.ch);
  WaveChannelStop(&b.ch);
  const auto out = Play(1);
  for (uint32_t frame = 0; frame < 1764; ++frame) {
    const uint32_t k = frame / 34;
    int32_t want = 0;
    if (k < 49) {
      const int32_t f = WaveVolumeTable[((49 - k) * 255) / 50];
      // Each tail is scaled and truncated by itself before the sum. At k = 46 the index is 15 with
      // factor 1548, giving 236 + 70 = 306, whereas scaling 13000 at once would give 307.
      want = ((10000 * f) >> 16) + ((3000 * f) >> 16);
    }
    ASSERT_EQ(out[2 * frame], want) << frame;
  }
}

TEST_F(MixerTest, StoppingAChannelThatIsNotPlayingDoesNothing) {
  ASSERT_EQ(Start(), 1);
  Sound s(Sound::Constant(100, 1));
  WaveChannelStop(&s.ch);
  EXPECT_TRUE(mixtest::Notices().empty());
  // The channel keeps its samples, so it can still be played later.
  EXPECT_EQ(s.ch.Kind(), kWaveChMemory);
}

TEST_F(MixerTest, VolumeIndexChecks) {
  ASSERT_EQ(Start(), 1);
  Sound s(Sound::Constant(44100, 8000), 44100, 2, 100);
  EXPECT_EQ(WaveVolumeSet(&s.ch, 256), -1);
  EXPECT_EQ(WaveMixError(), kWaveMixArgument);
  // The refused index leaves the former volume in force.
  EXPECT_EQ(WaveVolumeGet(&s.ch), 100);
  EXPECT_EQ(WaveVolumeSet(&s.ch, 255), 255);
  EXPECT_EQ(s.ch.volumeFactor.load(), 65535u);
  ASSERT_EQ(WaveChannelPlay(&s.ch, 0), 1);
  for (int16_t v : Play(1)) ASSERT_EQ(v, 8000);

  // A null channel addresses the volume of the device. The index is repeated in all four bytes of
  // the device's word, so left and right get the same 0x8080.
  EXPECT_EQ(WaveVolumeSet(nullptr, 0x80), 0x80);
  EXPECT_EQ(plat::HeadlessAudio::VolumeWord(), 0x80808080u);
  EXPECT_EQ(WaveVolumeGet(nullptr), 0x80);
  WaveMixRelease();
  EXPECT_EQ(WaveVolumeSet(nullptr, 10), -1);
  EXPECT_EQ(WaveMixError(), kWaveMixNotInit);

  plat::HeadlessAudio::Config c;
  c.mode = plat::HeadlessAudio::Mode::Stepped;
  c.hasVolume = false;
  Configure(c);
  ASSERT_EQ(Start(), 1);
  // Without volume control the device reads as full volume, and only the attempt to set it is an
  // error.
  EXPECT_EQ(WaveVolumeGet(nullptr), 255);
  EXPECT_EQ(WaveVolumeSet(nullptr, 10), -1);
  EXPECT_EQ(WaveMixError(), kWaveMixNoVolume);
}

TEST_F(MixerTest, SuspendGivesUpWaitingAfter3000msAndResumeRequeues) {
  // The wait for the device runs on this virtual clock, so the 3000 ms can be measured without the
  // test really taking that long.
  plat::ScopedVirtualClock clock(1000);
  ASSERT_EQ(Start(), 1);
  Sound s(Sound::Constant(44100, 700));
  s.ch.caller = 7;
  // The call returns the former loop setting, and -1 means that the channel did not loop.
  ASSERT_EQ(WaveChannelLoopSet(&s.ch, 0), -1);
  ASSERT_EQ(WaveChannelPlay(&s.ch, 0), 1);
  Play(1);
  const uint32_t t0 = plat::Clock::Tick();
  EXPECT_EQ(WaveMixSuspend(), 1);  // the stepped device returns nothing
  EXPECT_GE(plat::Clock::Tick() - t0, 3000u);
  EXPECT_LT(plat::Clock::Tick() - t0, 3100u);
  EXPECT_FALSE(plat::HeadlessAudio::IsOpen());
  // Suspending twice is allowed and succeeds, as is resuming a mixer that already runs, at the end
  // of this test.
  EXPECT_EQ(WaveMixSuspend(), 1);
  WaveMixInfoRec info;
  ASSERT_EQ(WaveMixInfo(&info, sizeof info), 1);
  EXPECT_EQ(info.suspended, 1u);
  // The channel stays listed while the device is closed; this is what lets it go on after the
  // resume without being played again.
  EXPECT_EQ(info.listed, 1u);
  const int32_t pos = s.ch.position.load();
  EXPECT_EQ(WaveMixResume(plat::kAudioDefaultDevice), 1);
  EXPECT_EQ(plat::HeadlessAudio::Queued(), 6u);
  EXPECT_EQ(s.ch.position.load(), pos);  // nothing advanced while suspended
  for (int16_t v : Play(2)) ASSERT_EQ(v, 700);
  EXPECT_EQ(WaveMixResume(plat::kAudioDefaultDevice), 1);
}

TEST_F(MixerTest, ReleaseEndsEveryChannel) {
  ASSERT_EQ(Start(), 1);
  Sound a(Sound::Constant(44100, 1)), b(Sound::Constant(44100, 2));
  ASSERT_EQ(WaveChannelPlay(&a.ch, 0), 1);
  // Started paused, to show that release also ends channels that are not sounding.
  ASSERT_EQ(WaveChannelPlay(&b.ch, 1), 1);
  WaveMixRelease();
  EXPECT_EQ(mixtest::NoticeCount(kWaveChannelEndMsg, &a.ch), 1);
  EXPECT_EQ(mixtest::NoticeCount(kWaveChannelEndMsg, &b.ch), 1);
  EXPECT_EQ(a.ch.flags.load() & (kWaveChListed | kWaveChOpen | kWaveChAutoClose), 0u);
  EXPECT_FALSE(WaveMixInitialised());
  EXPECT_EQ(WaveChannelPlay(&a.ch, 0), 0);
  EXPECT_EQ(WaveMixError(), kWaveMixNotInit);
}

TEST_F(MixerTest, EightBitSoundIsWidenedAndEnds) {
  ASSERT_EQ(Start(), 1);
  const std::vector<uint8_t> bytes = {0, 127, 128, 255, 64, 192};  // three stereo frames
  WaveData w = mixtest::WaveMake(44100, 8, 2, bytes);
  WaveChannel ch;
  ASSERT_EQ(WaveChannelSetData(&ch, &w, 255), 1);
  EXPECT_EQ(ch.bits, 16);
  EXPECT_EQ(ch.blockAlign, 4);
  EXPECT_EQ(w.samples, 0u);  // taken over
  ASSERT_EQ(WaveChannelPlay(&ch, 0), 1);
  const auto out = Play(1);
  // Steps of 258 stretch 8 bits over the full 16-bit range: 127 * 258 + 1 is 32767. Byte 64
  // becomes -16255 and byte 192 becomes 16513.
  const int16_t want[] = {-32768, -1, 0, 32767, -32768 + 64 * 258 + 1, 64 * 258 + 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], want[i]) << i;
  for (size_t i = 6; i < out.size(); ++i) ASSERT_EQ(out[i], 0);
  // Unlike a stop, an end reached by playing is waited for, as its notice may arrive after Play
  // has returned.
  EXPECT_TRUE(mixtest::NoticeWait(kWaveChannelEndMsg, &ch));
  EXPECT_EQ(ch.flags.load() & kWaveChListed, 0u);
}

TEST_F(MixerTest, MutexTimeOutFailsWithoutTouchingTheList) {
  ASSERT_EQ(Start(), 1);
  Sound s(Sound::Constant(1000, 5));
  ASSERT_EQ(WaveChannelOpen(&s.ch), 1);
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    // The lock is held by a second thread so that the calls made by the test thread run into their
    // time-out.
    mixint::LockWait();
    held = true;
    EXPECT_TRUE(kesttools::WaitUntil([&] { return release.load(); }));
    mixint::Unlock();
  });
  // Without this wait the test thread could get the lock before the holder does, and the calls
  // below would succeed.
  EXPECT_TRUE(kesttools::WaitUntil([&] { return held.load(); }));
  EXPECT_EQ(WavePlayListAdd(&s.ch), 0);
  EXPECT_EQ(WaveMixError(), kWaveMixSystem);
  EXPECT_EQ(WaveChannelPlay(&s.ch, 0), 0);
  EXPECT_EQ(WaveVolumeSet(&s.ch, 3), -1);
  // Reading the volume works while the lock is held elsewhere, and shows that the failed set
  // changed nothing.
  EXPECT_EQ(WaveVolumeGet(&s.ch), 255);
  // Must come before the join, since the holder waits for this flag and keeps the lock until then.
  release = true;
  holder.join();
  EXPECT_EQ(s.ch.flags.load() & kWaveChListed, 0u);
  WaveMixInfoRec info;
  ASSERT_EQ(WaveMixInfo(&info, sizeof info), 1);
  EXPECT_EQ(info.listed, 0u);
  // Once the lock is free the same channel can be listed, so the time-out left nothing half done.
  // Removing it a second time returns 0.
  EXPECT_EQ(WavePlayListAdd(&s.ch), 1);
  EXPECT_EQ(WavePlayListRemove(&s.ch), 1);
  EXPECT_EQ(WavePlayListRemove(&s.ch), 0);
}

TEST_F(MixerTest, EndNoticeReachesTheWindow) {
  plat::BackendInit(true);
  std::vector<std::pair<uint32_t, intptr_t>> got;
  plat::Window* w = plat::Window::Create(plat::WindowSpec{},
                                         [&](plat::Window& win, plat::Msg m, uintptr_t wp, intptr_t lp) {
                                           // Win32 user messages start at 0x400 (WM_USER). Leaving
                                           // out the lower ones, such as those of window creation,
                                           // allows the check for exactly one entry.
                                           if (static_cast<uint32_t>(m) >= 0x400)
                                             got.emplace_back(static_cast<uint32_t>(m), lp);
                                           return plat::DefaultProc(win, m, wp, lp);
                                         });
  ASSERT_NE(w, nullptr);
  // Takes out the recorder set in SetUp, so that the notice goes to the window passed to
  // WaveMixInit. Start() cannot be used here because it passes no window.
  WaveMixNoticeHookSet(nullptr);
  const auto f = mixtest::PcmFormat(44100, 16, 2);
  ASSERT_EQ(WaveMixInit(w, plat::kAudioDefaultDevice, f.data(), 18), 1);
  Sound s(Sound::Constant(100, 5));
  ASSERT_EQ(WaveChannelPlay(&s.ch, 0), 1);
  Play(2);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kesttools::kWaitLimitMs);
  // The time limit turns a lost notice into a failed size check instead of a loop that never ends.
  plat::RunModalLoop([&] { return !got.empty() || std::chrono::steady_clock::now() > until; });
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, kWaveChannelEndMsg);
  EXPECT_EQ(got[0].second, reinterpret_cast<intptr_t>(&s.ch));
  // The mixer is released before the backend shuts down, so that it posts nothing to a window that
  // is gone.
  WaveMixRelease();
  plat::BackendShutdown();
}

TEST(WaveByteTable, Ends) {
  const int16_t* t = WaveByteTable();
  EXPECT_EQ(t[0], -32768);
  EXPECT_EQ(t[127], -1);
  EXPECT_EQ(t[128], 0);
  // A plain shift, (255 - 128) * 256, would reach only 32512; the table has to reach full scale at
  // both ends.
  EXPECT_EQ(t[255], 32767);
  EXPECT_EQ(t[64], -32768 + 64 * 258 + 1);
}

}  // namespace
}  // namespace zek
