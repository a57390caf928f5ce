// The clock of headless runs (steps of timed work skip their time; other sleeps end once the tick has
// moved, so the paced audio device keeps step) and the timing lines of --timings.
#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/present.h"
#include "platform/thread.h"
#include "platform/timing.h"

namespace plat {
namespace {

// Installs a clock for a test and puts the real one back.
class SkipClockTest : public testing::Test {
 protected:
  void SetUp() override { Clock::Install(&Skip()); }
  void TearDown() override {
    Clock::Install(nullptr);
    HeadlessAudio::ConfigReset();
  }
  // Steps the clock in steps of `stepMs` until `done` is ready or 600 steps were made, then waits up to
  // `lastWaitS` of real time; true when done.
  template <typename T>
  bool StepUntil(std::future<T>& done, uint32_t stepMs, int lastWaitS) {
    for (int i = 0; i < 600; ++i) {
      if (done.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) return true;
      Clock::StepSleep(stepMs);
    }
    return done.wait_for(std::chrono::seconds(lastWaitS)) == std::future_status::ready;
  }

  // A step of 10 minutes sleeps 0.6 ms for real. Never destroyed: a thread a failed test left behind
  // may still sleep on it.
  static SkipClock& Skip() {
    static SkipClock* clock = new SkipClock(1000000);
    return *clock;
  }
};

TEST_F(SkipClockTest, StepsMoveTheTickByTheirWholeTime) {
  const uint64_t skipped = Skip().SkippedMs();
  const uint32_t before = Clock::Tick();
  Clock::StepSleep(600000);
  Clock::StepSleep(5);
  EXPECT_GE(Clock::Tick() - before, 600005u);
  EXPECT_GE(Skip().SkippedMs() - skipped, 590000u);  // nearly all of it skipped, not slept
}

// A thread that sleeps on the clock (the audio device's pace, an animation thread) wakes once the
// steps of another thread have moved the tick by its time, not after its time in real seconds.
TEST_F(SkipClockTest, ASleepEndsWhenStepsOfAnotherThreadMoveTheTick) {
  auto slept = std::make_shared<std::promise<uint32_t>>();
  std::future<uint32_t> done = slept->get_future();
  std::thread sleeper([slept] {
    const uint32_t start = Clock::Tick();
    Clock::Sleep(3600000);  // an hour
    slept->set_value(Clock::Tick() - start);
  });
  if (!StepUntil(done, 60000, 30)) {
    sleeper.detach();  // it holds only its own state and the clock, which outlives the test
    FAIL() << "the sleep did not end within 600 steps of a minute";
  }
  sleeper.join();
  EXPECT_GE(done.get(), 3600000u);
}

// The paced headless device hands back a buffer of 20 s of sound once the clock has been stepped past
// its end: sound keeps step with the skipping scene.
TEST_F(SkipClockTest, PacedAudioDeviceFollowsTheSteppedClock) {
  HeadlessAudio::Config c;
  c.mode = HeadlessAudio::Mode::Paced;
  HeadlessAudio::Configure(c);
  MsgQueue q;
  uint32_t result = 99;
  auto dev = AudioOut::Open(kAudioDefaultDevice, AudioFormat{8000, 1, 8}, &q, &result);
  ASSERT_TRUE(dev) << AudioResultText(result);
  QueueMsg m;
  ASSERT_TRUE(q.Get(m, 10000));
  EXPECT_EQ(m.code, kAudioNoticeOpened);
  std::vector<uint8_t> sound(8000 * 20, 128);
  AudioBuffer b{sound.data(), static_cast<uint32_t>(sound.size()), 7};
  ASSERT_EQ(dev->Write(&b), kAudioOk);
  std::promise<QueueMsg> notice;
  std::future<QueueMsg> done = notice.get_future();
  std::thread reader([&] {
    QueueMsg got;
    if (!q.Get(got, 60000)) got.code = 0;
    notice.set_value(got);
  });
  const uint32_t start = Clock::Tick();
  const bool back = StepUntil(done, 1000, 5);  // far less than the sound's 20 s
  reader.join();
  ASSERT_TRUE(back);
  const QueueMsg got = done.get();
  EXPECT_EQ(got.code, kAudioNoticeDone);
  EXPECT_EQ(got.lParam, reinterpret_cast<intptr_t>(&b));
  EXPECT_GE(Clock::Tick() - start, 20000u);  // not before its 20 s had passed on the clock
  dev.reset();
}

// A device told not to capture (as the program's runs do) keeps nothing of what it played, while a
// device with a WAV file to write still keeps it for the file.
TEST_F(SkipClockTest, PacedAudioWithoutCaptureKeepsNothing) {
  for (const bool toWav : {false, true}) {
    HeadlessAudio::Config c;
    c.capture = false;
    const std::string wav = testing::TempDir() + "kest_nocapture.wav";
    if (toWav) c.wavPath = wav;
    HeadlessAudio::Configure(c);
    MsgQueue q;
    uint32_t result = 99;
    auto dev = AudioOut::Open(kAudioDefaultDevice, AudioFormat{8000, 1, 16}, &q, &result);
    ASSERT_TRUE(dev) << AudioResultText(result);
    QueueMsg m;
    ASSERT_TRUE(q.Get(m, 10000));
    std::vector<int16_t> sound(80, 1000);
    AudioBuffer b{reinterpret_cast<uint8_t*>(sound.data()), 160, 1};
    ASSERT_EQ(dev->Write(&b), kAudioOk);
    bool back = false;
    for (int i = 0; i < 600 && !back; ++i) {
      Clock::StepSleep(10);
      back = q.Get(m, 0) && m.code == kAudioNoticeDone;
    }
    if (!back) back = q.Get(m, 5000) && m.code == kAudioNoticeDone;
    ASSERT_TRUE(back) << "toWav " << toWav;
    EXPECT_EQ(HeadlessAudio::Captured().size(), toWav ? 80u : 0u) << "toWav " << toWav;
    dev.reset();
    std::remove(wav.c_str());
  }
}

// --timings: a mark is printed at the next present, all marks asked for before it together; a frame
// inside another counts once; the report gives the count, the nearest-rank 99th percentile and the
// largest.
TEST(TimingTest, MarksWaitForAPresentAndFramesReportTheirPercentile) {
  TimingEnable(true);
  ShadowBuffer buffer;
  buffer.Resize(4, 4);
  const uint8_t px[3] = {1, 2, 3};
  testing::internal::CaptureStderr();
  TimingPresentMark("first_ms");
  TimingPresentMark("second_ms");
  const std::string beforePresent = testing::internal::GetCapturedStderr();
  testing::internal::CaptureStderr();
  ASSERT_TRUE(buffer.Blit(0, 0, 1, 1, px, 3));
  ASSERT_TRUE(buffer.Blit(1, 0, 1, 1, px, 3));  // no mark left: nothing more
  for (uint64_t ms = 1; ms <= 200; ++ms) TimingFrameAdd(ms * 1000, ms * 500);
  {
    const TimingFrameScope outer;
    const TimingFrameScope inner;  // part of the outer frame
  }
  TimingReport();
  const std::string out = testing::internal::GetCapturedStderr();
  TimingEnable(false);
  EXPECT_EQ(beforePresent, "");
  EXPECT_EQ(out.find("timing first_ms "), 0u) << out;
  EXPECT_NE(out.find("\ntiming second_ms "), std::string::npos) << out;
  EXPECT_EQ(out.find("first_ms", 10), std::string::npos) << out;
  EXPECT_NE(out.find("timing frames 201\n"), std::string::npos) << out;
  EXPECT_NE(out.find("timing frame_ms_p99 198.000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("timing frame_ms_max 200.000\n"), std::string::npos) << out;
  EXPECT_NE(out.find("timing frame_cpu_ms_max 100.000\n"), std::string::npos) << out;
}

TEST(TimingTest, NothingIsPrintedOrKeptWhenOff) {
  TimingEnable(false);
  ShadowBuffer buffer;
  buffer.Resize(2, 2);
  const uint8_t px[3] = {};
  testing::internal::CaptureStderr();
  TimingPresentMark("first_ms");
  buffer.Blit(0, 0, 1, 1, px, 3);
  { const TimingFrameScope frame; }
  TimingFrameAdd(1000, 1000);
  TimingReport();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace plat
