// Wave channels: set-up from files and records (the streaming boundary, refused formats, codec
// conversion), streams (seamless loops, late buffers, the end, an unreadable tail), level.
#include <gtest/gtest.h>

#include "base/file_lock.h"
#include "mix_test_fixture.h"
#include "platform/codec.h"
#include "platform/text.h"

namespace zek {
namespace {

using mixtest::MixerTest;

// Stop, close and rewind must not wait for a refill that failed, which a caller waits 20 s for: half of
// that is a bound no working call comes near.
constexpr int kNoRefillWaitMs = 10000;

TEST_F(MixerTest, NineSecondsAreLoadedWholeOneByteMoreIsStreamed) {
  const auto fmt = mixtest::PcmFormat(44100, 16, 2);
  std::vector<uint8_t> data(9 * 176400 + 1, 0);
  uint64_t offset = 0;
  const auto path = File("nine.wav", fmt, data, &offset);
  WaveChannel whole, streamed;
  ASSERT_EQ(WaveChannelOpenFile(&whole, fmt.data(), 18, path, offset, 9 * 176400, 255), 1);
  EXPECT_EQ(whole.Kind(), kWaveChMemory);
  EXPECT_EQ(whole.memory->dataSize, 9u * 176400);
  ASSERT_EQ(WaveChannelOpenFile(&streamed, fmt.data(), 18, path, offset, 9 * 176400 + 1, 255), 1);
  EXPECT_EQ(streamed.Kind(), kWaveChStream);
  EXPECT_NE(streamed.flags.load() & kWaveChRaw, 0u);
  EXPECT_EQ(streamed.stream->bufferSize, 3u * 176400);
  EXPECT_FALSE(streamed.stream->file.IsOpen());  // nothing is read before it plays
}

TEST_F(MixerTest, RefusedFormats) {
  struct Case {
    uint32_t rate;
    uint16_t bits, channels;
  } cases[] = {{32000, 16, 2}, {48000, 16, 1}, {44100, 24, 2}, {11025, 8, 1}};
  for (const Case& c : cases) {
    const auto fmt = mixtest::PcmFormat(c.rate, c.bits, c.channels);
    std::vector<uint8_t> data(400, 0);
    uint64_t offset = 0;
    const auto path = File("refused.wav", fmt, data, &offset);
    WaveChannel a, b;
    EXPECT_EQ(WaveChannelOpenFile(&a, fmt.data(), 18, path, offset, 400, 255), 0);
    EXPECT_EQ(WaveMixError(), kWaveMixFormat) << c.rate;
    EXPECT_EQ(a.Kind(), 0u);
    EXPECT_EQ(WaveChannelLoadPcm(&b, fmt.data(), 18, path, offset, 400, 255), 0);
    EXPECT_EQ(WaveMixError(), kWaveMixFormat);
  }
  EXPECT_EQ(WaveMixErrorText(kWaveMixFormat, 0), plat::Sjis("サポート外のフォーマットです。"));
  // A region that runs past the end of the file.
  const auto fmt = mixtest::PcmFormat(22050, 16, 1);
  uint64_t offset = 0;
  const auto path = File("short.wav", fmt, std::vector<uint8_t>(100), &offset);
  WaveChannel c;
  EXPECT_EQ(WaveChannelLoadPcm(&c, fmt.data(), 18, path, offset, 1000, 255), 0);
  EXPECT_EQ(WaveMixError(), kWaveMixFile);
  EXPECT_EQ(c.Kind(), 0u);
}

TEST_F(MixerTest, CompressedSoundIsConvertedWhole) {
  // 3 s of 22050 Hz mono MS ADPCM: 132 blocks of 256 bytes (500 samples each) and a last block cut to
  // the 81 bytes that hold its 150 samples.
  const uint32_t frames = 3 * 22050;
  std::vector<int16_t> pcm(frames);
  for (uint32_t i = 0; i < frames; ++i) pcm[i] = static_cast<int16_t>((i * 37) % 8000 - 4000);
  std::vector<uint8_t> fmt, data;
  ASSERT_EQ(plat::CodecEncodePcm16(plat::CodecEncoder::MsAdpcm, pcm.data(), frames, 1, 22050, 256, fmt, data),
            plat::CodecStatus::Ok);
  ASSERT_EQ(data.size(), 133u * 256);
  data.resize(132 * 256 + 81);
  uint64_t offset = 0;
  const auto path = File("adpcm.wav", fmt, data, &offset);
  ASSERT_EQ(StartOk(), true);
  WaveChannel ch;
  ASSERT_EQ(WaveChannelOpenFile(&ch, fmt.data(), static_cast<uint32_t>(fmt.size()), path, offset,
                                static_cast<uint32_t>(data.size()), 255),
            1)
      << WaveMixError();
  EXPECT_EQ(ch.Kind(), kWaveChMemory);
  EXPECT_EQ(ch.memory->dataSize, 132300u);
  EXPECT_EQ(ch.channels, 1);
  EXPECT_EQ(ch.rate, 22050);

  WaveData w = mixtest::WaveMake(22050, 16, 1, {});
  {
    // The same data through a record.
    plat::MemFree(w.format);
    w.format = plat::MemAlloc(fmt.size());
    std::memcpy(plat::MemLock(w.format), fmt.data(), fmt.size());
    plat::MemUnlock(w.format);
    w.formatSize = static_cast<uint32_t>(fmt.size());
    w.samples = plat::MemAlloc(data.size());
    std::memcpy(plat::MemLock(w.samples), data.data(), data.size());
    plat::MemUnlock(w.samples);
    w.sampleSize = static_cast<uint32_t>(data.size());
  }
  WaveChannel rec;
  ASSERT_EQ(WaveChannelSetData(&rec, &w, 255), 1);
  EXPECT_EQ(rec.memory->dataSize, 132300u);
  EXPECT_EQ(w.samples, 0u);
}

TEST_F(MixerTest, CompressedStreamIsDecodedWhileItPlays) {
  // 10 s of 22050 Hz mono MS ADPCM: longer than nine seconds of source, so it is streamed.
  const uint32_t frames = 10 * 22050;
  std::vector<int16_t> pcm(frames);
  for (uint32_t i = 0; i < frames; ++i) pcm[i] = static_cast<int16_t>(((i * 53) % 20000) - 10000);
  std::vector<uint8_t> fmt, data, decoded;
  ASSERT_EQ(plat::CodecEncodePcm16(plat::CodecEncoder::MsAdpcm, pcm.data(), frames, 1, 22050, 512, fmt, data),
            plat::CodecStatus::Ok);
  ASSERT_EQ(plat::CodecDecodeAll(fmt.data(), fmt.size(), data.data(), data.size(), 1, decoded),
            plat::CodecStatus::Ok);
  std::vector<int16_t> want(decoded.size() / 2);
  std::memcpy(want.data(), decoded.data(), want.size() * 2);
  uint64_t offset = 0;
  const auto path = File("adpcm_stream.wav", fmt, data, &offset);
  ASSERT_TRUE(StartOk());
  WaveChannel ch;
  ASSERT_EQ(WaveChannelOpenFile(&ch, fmt.data(), static_cast<uint32_t>(fmt.size()), path, offset,
                                static_cast<uint32_t>(data.size()), 255),
            1);
  ASSERT_EQ(ch.Kind(), kWaveChStream);
  EXPECT_NE(ch.flags.load() & kWaveChAcm, 0u);
  EXPECT_EQ(ch.stream->bufferSize, 3u * 22050 * 2);
  ASSERT_EQ(WaveChannelPlay(&ch, 0), 1);
  const uint32_t outFrames = static_cast<uint32_t>(want.size()) * 2;
  const auto out = Play(outFrames / 1764 + 2);
  for (uint32_t f = 0; f < outFrames; ++f) {
    ASSERT_EQ(out[2 * f], want[f / 2]) << "frame " << f;
    ASSERT_EQ(out[2 * f + 1], want[f / 2]) << "frame " << f;
  }
  for (size_t i = 2 * outFrames; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_TRUE(mixtest::NoticeWait(kWaveChannelEndMsg, &ch));
  WaveChannelClose(&ch);
}

TEST_F(MixerTest, UnknownCodecIsCode13) {
  std::vector<uint8_t> fmt = mixtest::PcmFormat(22050, 4, 1);
  fmt[0] = 0x34;  // a tag no codec takes
  fmt[1] = 0x12;
  uint64_t offset = 0;
  const auto path = File("unknown.wav", fmt, std::vector<uint8_t>(1000), &offset);
  WaveChannel ch;
  EXPECT_EQ(WaveChannelOpenFile(&ch, fmt.data(), 18, path, offset, 1000, 255), 0);
  EXPECT_EQ(WaveMixError(), kWaveMixNoCodec);
  EXPECT_EQ(ch.Kind(), 0u);
}

// A raw stream of 10 s of a ramp, optionally looping.
struct RampStream {
  static constexpr uint32_t kFrames = 441000;
  std::vector<int16_t> ramp = mixtest::Ramp(kFrames);
  WaveChannel ch;
  std::filesystem::path path;
  explicit RampStream(bool loop, uint32_t claimed = 0xFFFFFFFFu, uint32_t stored = kFrames) {
    const auto fmt = mixtest::PcmFormat(44100, 16, 2);
    std::vector<uint8_t> bytes = mixtest::Bytes16(ramp);
    bytes.resize(stored * 4);
    uint64_t offset = 0;
    path = mixtest::WavFileWrite(loop ? "loop.wav" : "once.wav", fmt, bytes, &offset, claimed);
    const uint32_t length = claimed == 0xFFFFFFFFu ? stored * 4 : claimed;
    EXPECT_EQ(WaveChannelOpenFile(&ch, fmt.data(), 18, path, offset, length, 255), 1);
    EXPECT_EQ(ch.Kind(), kWaveChStream);
    if (loop) WaveChannelLoopSet(&ch, 0);
  }
  ~RampStream() {
    WaveChannelClose(&ch);
    std::filesystem::remove(path);
  }
};

TEST_F(MixerTest, LoopingRawStreamIsSeamlessAndItsPositionRestarts) {
  for (uint32_t loopFrame : {0u, 200000u}) {
    SCOPED_TRACE(loopFrame);
    {
      std::lock_guard lk(mixtest::g_noticeMutex);
      mixtest::g_notices.clear();
    }
    ASSERT_TRUE(StartOk());
    RampStream s(true);
    WaveChannelLoopSet(&s.ch, static_cast<int>(loopFrame));
    EXPECT_EQ(WaveChannelLoopGet(&s.ch), static_cast<int>(loopFrame));
    ASSERT_EQ(WaveChannelPlay(&s.ch, 0), 1);
    const uint32_t buffers = 260;
    const auto out = Play(buffers);
    ASSERT_EQ(out.size(), buffers * 1764u * 2);
    const uint32_t n = RampStream::kFrames;
    for (uint32_t f = 0; f < buffers * 1764; ++f) {
      const uint32_t src = f < n ? f : loopFrame + (f - n) % (n - loopFrame);
      ASSERT_EQ(out[2 * f], s.ramp[2 * src]) << "frame " << f;
      ASSERT_EQ(out[2 * f + 1], s.ramp[2 * src + 1]) << "frame " << f;
    }
    // 266 buffers mixed; the data ran out with buffer 250 and the wrapped buffer was taken in 251.
    EXPECT_EQ(s.ch.total.load(), 266 * 1764);
    EXPECT_EQ(s.ch.position.load(), (266 - 250) * 1764);
    EXPECT_EQ(mixtest::NoticeCount(kWaveChannelEndMsg, &s.ch), 0);
    WaveMixRelease();
  }
}

TEST_F(MixerTest, StreamEndPostsTheEndNoticeAndFreesItsBuffers) {
  ASSERT_TRUE(StartOk());
  RampStream s(false, 0xFFFFFFFFu, 9 * 44100 + 1000);
  ASSERT_EQ(WaveChannelPlay(&s.ch, 0), 1);
  EXPECT_NE(s.ch.flags.load() & kWaveChAutoClose, 0u);
  const uint32_t frames = 9 * 44100 + 1000;
  const uint32_t buffers = frames / 1764 + 2;
  const auto out = Play(buffers);
  for (uint32_t f = 0; f < frames; ++f) ASSERT_EQ(out[2 * f], s.ramp[2 * f]) << f;
  for (size_t i = 2 * frames; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  ASSERT_TRUE(mixtest::NoticeWait(kWaveChannelEndMsg, &s.ch));
  EXPECT_EQ(s.ch.flags.load() & (kWaveChListed | kWaveChOpen | kWaveChAutoClose), 0u);
  for (const auto& b : s.ch.stream->buffers) EXPECT_TRUE(b.data.empty());
  EXPECT_FALSE(s.ch.stream->file.IsOpen());
  // It can be played again.
  ASSERT_EQ(WaveChannelPlay(&s.ch, 0), 1);
  const auto again = Play(1);
  for (uint32_t f = 0; f < 1764; ++f) ASSERT_EQ(again[2 * f], s.ramp[2 * f]);
}

TEST_F(MixerTest, LateStreamBufferGivesSilenceThenGoesOn) {
  ASSERT_TRUE(StartOk());
  RampStream s(false);
  ASSERT_EQ(WaveChannelPlay(&s.ch, 0), 1);
  // Hold the file lock so that no refill can happen: the three prefilled buffers (9 s) play, then the
  // stream is late.
  const uint32_t lock = WaveFileLock();
  ASSERT_EQ(lock, 0u);
  const uint32_t prefilled = 3 * 132300;
  const uint32_t buffers = prefilled / 1764 + 3;
  const auto out = Play(buffers);
  for (uint32_t f = 0; f < prefilled; ++f) ASSERT_EQ(out[2 * f], s.ramp[2 * f]) << f;
  for (size_t i = 2 * prefilled; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  WaveFileUnlock(lock);
  // Once the refill is in, the stream goes on where it stopped, at the start of an output buffer.
  ASSERT_TRUE(kesttools::WaitUntil([&] { return s.ch.stream->buffers[0].ready.IsSet(); }));
  const auto more = Play(1);
  // Late buffers took nothing: the stream goes on with the frame after the prefilled ones.
  const uint32_t from = prefilled;
  for (uint32_t f = 0; f < 1764; ++f) ASSERT_EQ(more[2 * f], s.ramp[2 * (from + f)]) << f;
  EXPECT_EQ(mixtest::NoticeCount(kWaveChannelEndMsg, &s.ch), 0);
}

TEST_F(MixerTest, UnreadableTailEndsWithTheErrorNoticeQuickly) {
  ASSERT_TRUE(StartOk());
  // The data chunk claims 12 s; the file holds 9.5 s of it.
  RampStream s(false, 12 * 176400, 9 * 44100 + 22050);
  ASSERT_EQ(WaveChannelPlay(&s.ch, 0), 1);
  // Buffer 0 is left after 3 s (75 output buffers); its refill runs into the end of the file.
  plat::HeadlessAudio::Step(80);
  ASSERT_TRUE(mixtest::NoticeWait(kWaveStreamErrorMsg, &s.ch));
  for (const auto& n : mixtest::Notices())
    if (n.msg == kWaveStreamErrorMsg) {
      EXPECT_EQ(n.wParam, kWaveMixFile);
    }
  EXPECT_NE(s.ch.flags.load() & kWaveChStreamError, 0u);
  EXPECT_NE(s.ch.flags.load() & kWaveChListed, 0u);  // listed and paused until its owner stops it
  // Stop and close do not wait for the failed refill (a wait of 20 s).
  EXPECT_TRUE(kesttools::ReturnsWithin(kNoRefillWaitMs, [&] {
    WaveChannelStop(&s.ch);
    WaveChannelClose(&s.ch);
  }));
  EXPECT_EQ(s.ch.Kind(), 0u);
}

TEST_F(MixerTest, ReadErrorWithoutANotifyWindowUnlinksAndShuts) {
  WaveMixNoticeHookSet(nullptr);
  ASSERT_TRUE(StartOk());
  RampStream s(false, 12 * 176400, 9 * 44100 + 22050);
  ASSERT_EQ(WaveChannelPlay(&s.ch, 0), 1);
  plat::HeadlessAudio::Step(80);
  EXPECT_TRUE(kesttools::WaitUntil([&] { return (s.ch.flags.load() & (kWaveChListed | kWaveChOpen)) == 0; }));
  EXPECT_EQ(s.ch.flags.load() & (kWaveChListed | kWaveChOpen | kWaveChAutoClose), 0u);
  EXPECT_NE(s.ch.flags.load() & kWaveChStreamError, 0u);
}

TEST_F(MixerTest, RewindAfterAReadErrorDoesNotWait) {
  ASSERT_TRUE(StartOk());
  RampStream s(false, 12 * 176400, 9 * 44100 + 22050);
  ASSERT_EQ(WaveChannelPlay(&s.ch, 0), 1);
  plat::HeadlessAudio::Step(80);
  ASSERT_TRUE(mixtest::NoticeWait(kWaveStreamErrorMsg, &s.ch));
  EXPECT_TRUE(kesttools::ReturnsWithin(kNoRefillWaitMs, [&] { EXPECT_EQ(WaveChannelRewind(&s.ch), 1); }));
  EXPECT_EQ(s.ch.flags.load() & kWaveChStreamError, 0u);
}

TEST_F(MixerTest, LevelOfAListedChannel) {
  ASSERT_TRUE(StartOk());
  std::vector<int16_t> v(2 * 4000, 100);
  v[2 * 3] = -25600;  // 25600 >> 7 = 200
  WaveData w = mixtest::WaveMake(44100, 16, 2, mixtest::Bytes16(v));
  WaveChannel ch;
  ASSERT_EQ(WaveChannelSetData(&ch, &w, 255), 1);
  EXPECT_EQ(WaveChannelLevelGet(&ch, 0), 0);
  EXPECT_EQ(WaveMixError(), kWaveMixArgument);
  ASSERT_EQ(WaveChannelPlay(&ch, 0), 1);
  EXPECT_EQ(WaveChannelLevelGet(&ch, 1), 200);
}

}  // namespace
}  // namespace zek
