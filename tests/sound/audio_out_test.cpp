// The headless audio output device: order of done notices, stepping, pause, reset, the software gain
// and the WAV file of what it played.
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include "platform/audio_out.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/thread.h"

namespace plat {
namespace {

class AudioOutTest : public testing::Test {
 protected:
  // The configuration set through HeadlessAudio's static calls outlives a test, so it is put back
  // here; otherwise the zero device count in OpenRefusals would carry over into the next test.
  void TearDown() override { HeadlessAudio::ConfigReset(); }
  void Use(HeadlessAudio::Mode mode, std::string wav = {}) {
    HeadlessAudio::Config c;
    c.mode = mode;
    c.wavPath = std::move(wav);
    HeadlessAudio::Configure(c);
  }
  // The next notice of the queue (real time).
  static QueueMsg Next(MsgQueue& q) {
    QueueMsg m;
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. After a time-out
    // the untouched message is still returned and the caller's own checks go on.
    EXPECT_TRUE(q.Get(m, 2000));
    return m;
  }
};

TEST_F(AudioOutTest, PacedDeviceHandsBuffersBackInOrderAndWritesAWav) {
  ScopedVirtualClock clock;
  // The process id keeps test runs going on at the same time from writing the same file.
  const auto wav =
      std::filesystem::temp_directory_path() / ("kest_audio_" + std::to_string(::getpid()) + ".wav");
  Use(HeadlessAudio::Mode::Paced, wav.string());
  MsgQueue q;
  uint32_t result = 99;
  auto dev = AudioOut::Open(kAudioDefaultDevice, AudioFormat{22050, 2, 16}, &q, &result);
  ASSERT_TRUE(dev);
  EXPECT_EQ(result, kAudioOk);
  EXPECT_EQ(Next(q).code, kAudioNoticeOpened);
  std::vector<int16_t> a = {1, -1, 2, -2}, b = {3, -3, 4, -4};
  // 8 bytes are four 16-bit samples, so two stereo frames per buffer.
  AudioBuffer ba{reinterpret_cast<uint8_t*>(a.data()), 8, 10},
      bb{reinterpret_cast<uint8_t*>(b.data()), 8, 11};
  // Pausing first keeps ba in the queue, so the second Write of it must find it pending and return
  // kAudioBusy. A running device could already have handed it back.
  dev->Pause();
  ASSERT_EQ(dev->Write(&ba), kAudioOk);
  EXPECT_EQ(dev->Write(&ba), kAudioBusy);
  ASSERT_EQ(dev->Write(&bb), kAudioOk);
  dev->Restart();
  // One notice per accepted buffer: the refused second Write of ba must not add another, or bb
  // would not come next.
  for (AudioBuffer* want : {&ba, &bb}) {
    const QueueMsg m = Next(q);
    EXPECT_EQ(m.code, kAudioNoticeDone);
    EXPECT_EQ(m.lParam, reinterpret_cast<intptr_t>(want));
  }
  EXPECT_EQ(HeadlessAudio::Captured(), (std::vector<int16_t>{1, -1, 2, -2, 3, -3, 4, -4}));
  // Destroys the device, which posts the closed notice; the file is read only after that.
  dev.reset();
  EXPECT_EQ(Next(q).code, kAudioNoticeClosed);
  std::vector<uint8_t> file;
  ASSERT_TRUE(FileReadAll(wav, file));
  std::filesystem::remove(wav);
  // The sizes follow from 16 data bytes: the RIFF size is 36 + 16 = 52. 0x5622 is 22050 Hz, and
  // 0x15888 is 88200 bytes per second, 22050 times 4 bytes per frame. Samples are little-endian,
  // so -1 is FF FF.
  const std::vector<uint8_t> want = {'R',  'I',  'F',  'F',  52,   0,    0,    0,    'W', 'A', 'V',  'E',
                                     'f',  'm',  't',  ' ',  16,   0,    0,    0,    1,   0,   2,    0,
                                     0x22, 0x56, 0,    0,    0x88, 0x58, 0x01, 0,    4,   0,   16,   0,
                                     'd',  'a',  't',  'a',  16,   0,    0,    0,    1,   0,   0xFF, 0xFF,
                                     2,    0,    0xFE, 0xFF, 3,    0,    0xFD, 0xFF, 4,   0,   0xFC, 0xFF};
  EXPECT_EQ(file, want);
}

TEST_F(AudioOutTest, SteppedDevicePausesResetsAndAppliesItsGain) {
  Use(HeadlessAudio::Mode::Stepped);
  MsgQueue q;
  uint32_t result = 0;
  auto dev = AudioOut::Open(kAudioDefaultDevice, AudioFormat{44100, 2, 16}, &q, &result);
  ASSERT_TRUE(dev);
  // Takes the opened notice off the queue, so the later calls see the buffers' notices.
  Next(q);
  std::vector<int16_t> s = {20000, -20000, 100, 100};
  // Both buffers share the same samples; the notices tell them apart by the address of the
  // AudioBuffer, not of its data.
  AudioBuffer b1{reinterpret_cast<uint8_t*>(s.data()), 8}, b2{reinterpret_cast<uint8_t*>(s.data()), 8};
  ASSERT_EQ(dev->Write(&b1), kAudioOk);
  ASSERT_EQ(dev->Write(&b2), kAudioOk);
  dev->Pause();
  EXPECT_EQ(HeadlessAudio::Step(1, 10), 0u);  // a paused device plays nothing
  dev->Restart();
  ASSERT_EQ(dev->VolumeSet(0x8000FFFF), kAudioOk);  // right at half
  EXPECT_EQ(HeadlessAudio::Step(1, 10), 0u);        // played, but nobody queued it again
  EXPECT_EQ(Next(q).lParam, reinterpret_cast<intptr_t>(&b1));
  // The low word of the volume is left and the high word right: 0xFFFF leaves 20000 and 100 as
  // they are, 0x8000 turns -20000 into -10000 and 100 into 50.
  EXPECT_EQ(HeadlessAudio::Captured(), (std::vector<int16_t>{20000, -10000, 100, 50}));
  EXPECT_EQ(HeadlessAudio::Queued(), 1u);
  // Reset gives back the unplayed b2 with a notice of its own and empties the queue.
  ASSERT_EQ(dev->Reset(), kAudioOk);
  EXPECT_EQ(Next(q).lParam, reinterpret_cast<intptr_t>(&b2));
  EXPECT_EQ(HeadlessAudio::Queued(), 0u);
  EXPECT_EQ(dev->Write(&b2), kAudioOk);  // handed back: free to queue again
  AudioBuffer empty{};
  EXPECT_EQ(dev->Write(&empty), kAudioBadArgument);
}

TEST_F(AudioOutTest, OpenRefusals) {
  MsgQueue q;
  uint32_t result = 0;
  EXPECT_FALSE(AudioOut::Open(kAudioDefaultDevice, AudioFormat{44100, 3, 16}, &q, &result));
  EXPECT_EQ(result, kAudioBadFormat);
  EXPECT_FALSE(AudioOut::Open(5, AudioFormat{}, &q, &result));
  EXPECT_EQ(result, kAudioBadDevice);
  HeadlessAudio::Config none;
  // With no devices at all, even the default device is refused, and with kAudioNoDriver instead of
  // kAudioBadDevice.
  none.deviceCount = 0;
  HeadlessAudio::Configure(none);
  EXPECT_EQ(AudioDeviceCount(), 0u);
  EXPECT_FALSE(AudioOut::Open(kAudioDefaultDevice, AudioFormat{}, &q, &result));
  EXPECT_EQ(result, kAudioNoDriver);
  EXPECT_FALSE(AudioResultText(kAudioNoDriver).empty());
}

}  // namespace
}  // namespace plat

namespace plat {
namespace {

// The SDL2 back end on SDL's dummy driver: the callback consumes queued buffers and hands them back.
TEST(AudioOutSdl, CallbackHandsBuffersBackInOrder) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioBackendSet(AudioBackend::Desktop);
  MsgQueue q;
  uint32_t result = 0;
  auto dev = AudioOut::Open(kAudioDefaultDevice, AudioFormat{44100, 2, 16}, &q, &result);
  // Switched back before the skip below can leave the test, so later tests get the headless back
  // end. The device already opened keeps working.
  AudioBackendSet(AudioBackend::Headless);
  if (!dev) GTEST_SKIP() << "SDL audio cannot open here: " << AudioResultText(result);
  QueueMsg m;
  ASSERT_TRUE(q.Get(m, 2000));
  EXPECT_EQ(m.code, kAudioNoticeOpened);
  // 7056 bytes are 1764 frames of 4 bytes, 40 ms at 44100 Hz.
  std::vector<uint8_t> a(7056, 1), b(7056, 2);
  AudioBuffer ba{a.data(), 7056}, bb{b.data(), 7056}, bc{b.data(), 7056};
  ASSERT_EQ(dev->Write(&ba), kAudioOk);
  ASSERT_EQ(dev->Write(&bb), kAudioOk);
  for (AudioBuffer* want : {&ba, &bb}) {
    ASSERT_TRUE(q.Get(m, 3000));
    EXPECT_EQ(m.code, kAudioNoticeDone);
    EXPECT_EQ(m.lParam, reinterpret_cast<intptr_t>(want));
  }
  // Paused before bc is queued, so the callback cannot consume it and its notice has to come from
  // Reset.
  dev->Pause();
  ASSERT_EQ(dev->Write(&bc), kAudioOk);
  ASSERT_EQ(dev->Reset(), kAudioOk);
  ASSERT_TRUE(q.Get(m, 2000));
  EXPECT_EQ(m.lParam, reinterpret_cast<intptr_t>(&bc));
  dev.reset();
  ASSERT_TRUE(q.Get(m, 2000));
  EXPECT_EQ(m.code, kAudioNoticeClosed);
}

}  // namespace
}  // namespace plat
