// Codec conversion through WaveAcm: MS and IMA ADPCM encoded by libavcodec, read back in pieces of every
// size and compared with libavcodec's one-shot decode; short regions, the end, rewinding, errors and texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include "base/errors.h"
#include "lib/wav_writer.h"
#include "platform/bytes.h"
#include "platform/codec.h"
#include "platform/files.h"
#include "platform/text.h"
#include "sound/wave_acm.h"
#include "sound/wave_file.h"
#include "support/temp_folder.h"

namespace zek {
namespace {

using Bytes = std::vector<uint8_t>;
using plat::Sjis;

// One encoded test sound: the format block and data as the encoder gave them, and in reference the
// PCM that libavcodec decodes from them in one go. The block field is the size in bytes of one
// codec block.
struct Sound {
  Bytes format, data, reference;
  uint32_t block = 0;
  int channels = 0;
  uint32_t rate = 0;
};

// The reference is decoded from the encoded data and not taken from the input samples, because
// ADPCM loses detail and the last block may be filled up. Its size may therefore exceed the frames
// asked for but must not fall below them. The block size is read back from offset 12 of the
// finished format.
Sound Encode(plat::CodecEncoder e, int channels, uint32_t rate, uint32_t frames, uint32_t blockAlign) {
  Sound s;
  s.channels = channels;
  s.rate = rate;
  const auto pcm = kesttools::Pcm16Samples(static_cast<uint16_t>(channels), frames, 7);
  EXPECT_EQ(plat::CodecEncodePcm16(e, pcm.data(), frames, channels, rate, blockAlign, s.format, s.data),
            plat::CodecStatus::Ok);
  EXPECT_EQ(plat::CodecDecodeAll(s.format.data(), s.format.size(), s.data.data(), s.data.size(), channels,
                                 s.reference),
            plat::CodecStatus::Ok);
  s.block = plat::LoadU16(s.format.data() + 12);
  EXPECT_GT(s.reference.size(), static_cast<size_t>(frames) * 2 * channels - 1);
  return s;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Target(const Sound& s) {
  return kesttools::WavFormat(1, static_cast<uint16_t>(s.channels), s.rate, 16, 18);
}

// UINT32_MAX stands for the whole data. A smaller length opens just the front of it, which the
// tests use to end a region inside a block.
int OpenMemory(WaveAcm& acm, const Sound& s, const Bytes& target, uint32_t length = UINT32_MAX) {
  if (length == UINT32_MAX) length = static_cast<uint32_t>(s.data.size());
  return WaveAcmOpen(&acm, kWaveAcmMemory, nullptr, s.data.data(), 0, length, s.format.data(),
                     static_cast<uint32_t>(s.format.size()), target.data(),
                     static_cast<uint32_t>(target.size()));
}

// Reads everything in pieces of `piece` bytes; every piece but the last is full.
Bytes ReadAll(WaveAcm& acm, uint32_t piece) {
  Bytes out, buf(piece);
  // Bounded: a reader that never gives a short piece fails the test instead of filling memory.
  for (int guard = 0; guard < 1 << 20; ++guard) {
    uint32_t n = piece;
    EXPECT_EQ(WaveAcmRead(&acm, buf.data(), &n), 1);
    out.insert(out.end(), buf.begin(), buf.begin() + n);
    // A short piece marks the end. When the total is a multiple of the piece size, as with 3000
    // bytes in pieces of 1000, a fourth read delivers 0 bytes and ends the loop.
    if (n < piece) return out;
  }
  ADD_FAILURE() << "the reads never ended";
  return out;
}

class WaveAcmTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsup::TestFolderMake("kest_wave_acm_"); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// One record stays open through all passes over a sound, so bytes or codec state left from one
// pass would show up as a difference in the next. Odd sizes such as 1 and 3 end in the middle of a
// 16-bit sample, and the reader has to carry the rest over.
TEST_F(WaveAcmTest, EveryPieceSizeMatchesOneShotDecode) {
  // About 0.1 s each (a few whole blocks), read in pieces of every size from 1 to 1024
  // bytes and a few large ones.
  const Sound sounds[] = {
      Encode(plat::CodecEncoder::MsAdpcm, 2, 44100, 4410, 1024),
      Encode(plat::CodecEncoder::ImaAdpcm, 1, 22050, 2205, 512),
  };
  for (const Sound& s : sounds) {
    SCOPED_TRACE(plat::LoadU16(s.format.data()));
    const Bytes target = Target(s);
    WaveAcm acm;
    ASSERT_EQ(OpenMemory(acm, s, target), 1);
    for (uint32_t piece = 1; piece <= 1024; ++piece) {
      ASSERT_EQ(WaveAcmRewind(&acm), 1);
      ASSERT_EQ(ReadAll(acm, piece), s.reference) << piece;
    }
    for (const uint32_t piece : {7056u, 65536u, 1u << 22}) {
      ASSERT_EQ(WaveAcmRewind(&acm), 1);
      ASSERT_EQ(ReadAll(acm, piece), s.reference) << piece;
    }
    WaveAcmClose(&acm);
    EXPECT_EQ(acm.flags, 0u);
    EXPECT_FALSE(acm.stream);
  }
}

TEST_F(WaveAcmTest, LongSourcesTurnTheBufferOverFromMemoryAndFile) {
  // Three seconds: the one-second source buffer is refilled with the unconverted rest moved to its front.
  const Sound sounds[] = {
      Encode(plat::CodecEncoder::MsAdpcm, 2, 22050, 3 * 22050 + 77, 512),
      Encode(plat::CodecEncoder::ImaAdpcm, 2, 44100, 3 * 44100 + 5, 2048),
  };
  for (const Sound& s : sounds) {
    const Bytes target = Target(s);
    WaveAcm mem;
    ASSERT_EQ(OpenMemory(mem, s, target), 1);
    EXPECT_EQ(ReadAll(mem, 7056), s.reference);
    WaveAcmClose(&mem);
    // A region that ends inside a block: the partial block is converted at the end.
    const uint32_t cut = static_cast<uint32_t>(s.data.size()) - s.block / 3;
    // Taking a third of a block off leaves the end of the data incomplete. The expected result is
    // again libavcodec's one-shot decode of the same shortened data.
    Bytes partial;
    ASSERT_EQ(plat::CodecDecodeAll(s.format.data(), s.format.size(), s.data.data(), cut, s.channels, partial),
              plat::CodecStatus::Ok);
    ASSERT_LT(partial.size(), s.reference.size());
    ASSERT_EQ(OpenMemory(mem, s, target, cut), 1);
    EXPECT_EQ(ReadAll(mem, 1000), partial);
    WaveAcmClose(&mem);
    // The same region at offset 333 of a file.
    Bytes file(333, 0xA5);
    // Foreign bytes lie on both sides of the region, 333 before it and 100 after it. A read that
    // starts early or runs past the length would decode them and differ from the reference.
    file.insert(file.end(), s.data.begin(), s.data.end());
    file.insert(file.end(), 100, 0x5A);
    const auto path = dir_ / "sound.bin";
    ASSERT_TRUE(kesttools::BytesWriteFile(path, file));
    WaveAcm acm;
    ASSERT_EQ(WaveAcmOpen(&acm, kWaveAcmFile, &path, nullptr, 333, static_cast<uint32_t>(s.data.size()),
                          s.format.data(), static_cast<uint32_t>(s.format.size()), target.data(),
                          static_cast<uint32_t>(target.size())),
              1);
    EXPECT_EQ(ReadAll(acm, 4096), s.reference);
    ASSERT_EQ(WaveAcmRewind(&acm), 1);
    EXPECT_EQ(ReadAll(acm, 1 << 20), s.reference);
    WaveAcmClose(&acm);
  }
}

// The region has 300 bytes of a 1024-byte block, so a full block never arrives. The reader must
// still convert what there is once the source has ended, and after that report the end as success
// with 0 bytes, not as an error.
TEST_F(WaveAcmTest, RegionShorterThanOneBlockThenTheEnd) {
  const Sound s = Encode(plat::CodecEncoder::MsAdpcm, 1, 22050, 4000, 1024);
  const uint32_t length = 300;
  Bytes expected;
  ASSERT_EQ(plat::CodecDecodeAll(s.format.data(), s.format.size(), s.data.data(), length, 1, expected),
            plat::CodecStatus::Ok);
  ASSERT_FALSE(expected.empty());
  const Bytes target = Target(s);
  WaveAcm acm;
  ASSERT_EQ(OpenMemory(acm, s, target, length), 1);
  Bytes buf(1 << 16);
  uint32_t n = static_cast<uint32_t>(buf.size());
  ASSERT_EQ(WaveAcmRead(&acm, buf.data(), &n), 1);
  EXPECT_EQ(Bytes(buf.begin(), buf.begin() + n), expected);
  // Past the end: 0 bytes and success, again and again.
  for (int i = 0; i < 3; ++i) {
    n = 100;
    EXPECT_EQ(WaveAcmRead(&acm, buf.data(), &n), 1);
    EXPECT_EQ(n, 0u);
  }
  // Rewind starts from the first block again.
  ASSERT_EQ(WaveAcmRewind(&acm), 1);
  EXPECT_EQ(ReadAll(acm, 10), expected);
  WaveAcmClose(&acm);
}

// 12345 bytes is no multiple of the 4-byte stereo frame, so the first read stops inside a frame.
// Rewinding has to drop any converted bytes still waiting along with the codec's state, or the
// second pass would begin with the old rest.
TEST_F(WaveAcmTest, RewindMidwayRestartsWithCodecStateReset) {
  const Sound s = Encode(plat::CodecEncoder::ImaAdpcm, 2, 22050, 30000, 1024);
  const Bytes target = Target(s);
  WaveAcm acm;
  ASSERT_EQ(OpenMemory(acm, s, target), 1);
  Bytes buf(12345);
  uint32_t n = static_cast<uint32_t>(buf.size());
  ASSERT_EQ(WaveAcmRead(&acm, buf.data(), &n), 1);
  ASSERT_EQ(n, buf.size());
  ASSERT_EQ(WaveAcmRewind(&acm), 1);
  EXPECT_EQ(ReadAll(acm, 3000), s.reference);
  WaveAcmClose(&acm);
}

TEST_F(WaveAcmTest, StatedByteRateDoesNotChangeTheOutput) {
  // The stated byte rate sizes the buffers only. Below one block per second the source buffer is a single
  // block while the region goes on past it, and every block must still be converted; far above the real
  // rate the output room is smaller than a buffer's output, and nothing may be lost.
  const Sound real = Encode(plat::CodecEncoder::MsAdpcm, 2, 22050, 3 * 22050, 512);
  // Offset 8 of the format holds the average bytes per second. The cases change this field alone,
  // in a copy, and leave the encoded data as it was, so the same reference holds for each of them.
  const uint32_t rate = plat::LoadU32(real.format.data() + 8);
  const struct {
    uint32_t byteRate;
    size_t sourceBuffer;
  } cases[] = {{100, 512}, {rate / 10, 0}, {rate * 10, 0}, {rate * 200, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.byteRate);
    Sound s = real;
    plat::StoreU32(s.format.data() + 8, c.byteRate);
    const Bytes target = Target(s);
    WaveAcm acm;
    ASSERT_EQ(OpenMemory(acm, s, target), 1);
    // A value of 0 means that the buffer size is not checked. The stated rate of 100 is below the
    // block size of 512, so the buffer has to be raised to one full block; a smaller one could not
    // hold a block to convert.
    if (c.sourceBuffer) {
      EXPECT_EQ(acm.src.size(), c.sourceBuffer);
    }
    EXPECT_EQ(ReadAll(acm, 1000), s.reference);
    WaveAcmClose(&acm);
  }
}

TEST_F(WaveAcmTest, Mp3FromAWaveFileThroughTheParser) {
  // MPEG layer 3 has block align 1: the codec finds the frames itself in the byte stream.
  const uint32_t frames = 22050;
  const auto pcm = kesttools::Pcm16Samples(2, frames, 9);
  Bytes format, data;
  if (plat::CodecEncodePcm16(plat::CodecEncoder::Mp3, pcm.data(), frames, 2, 22050, 0, format, data) !=
      plat::CodecStatus::Ok) {
    GTEST_SKIP() << "no MPEG layer 3 encoder in this libavcodec";
  }
  const auto path = dir_ / "mp3.wav";
  // The 77 zero bytes in front make the wave image start inside the file. The parser gets that
  // offset and returns a data offset counted from the start of the file, which goes on to
  // WaveAcmOpen as it is.
  ASSERT_TRUE(kesttools::BytesWriteFile(path, Bytes(77, 0) + kesttools::WavImage(format, data)));
  plat::MemId fmt = 0;
  uint32_t fmtSize = 0, dataSize = 0;
  uint64_t dataOffset = 0;
  ASSERT_EQ(WaveRiffRead(path, nullptr, 77, &fmt, &fmtSize, &dataOffset, &dataSize), 1);
  EXPECT_EQ(fmtSize, 30u);
  const uint8_t* fp = plat::MemLock(fmt);
  const Bytes block(fp, fp + fmtSize);
  plat::MemUnlock(fmt);
  plat::MemFree(fmt);
  const Bytes target = kesttools::WavFormat(1, 2, 22050, 16, 18);
  EXPECT_EQ(WaveAcmQuery(block.data(), fmtSize, target.data(), 18), 1);
  WaveAcm acm;
  ASSERT_EQ(WaveAcmOpen(&acm, kWaveAcmFile, &path, nullptr, dataOffset, dataSize, block.data(), fmtSize,
                        target.data(), 18),
            1);
  const Bytes whole = ReadAll(acm, 1 << 20);
  // MPEG layer 3 is lossy and adds padding, so the length is checked as a range: from 22050 * 4 =
  // 88200 bytes up to four frames of 1152 samples more, 106632 bytes. The full read then serves as
  // the reference for the small pieces.
  EXPECT_GE(whole.size(), frames * 4u);
  EXPECT_LE(whole.size(), (frames + 4 * 1152) * 4u);
  ASSERT_EQ(WaveAcmRewind(&acm), 1);
  EXPECT_EQ(ReadAll(acm, 333), whole);
  WaveAcmClose(&acm);
}

// Opening succeeds because the missing part is met only while reading. The failed read returns 0
// yet still sets the size to the bytes delivered before the failure, and these match the start of
// the reference.
TEST_F(WaveAcmTest, FileReadFailureReportsWhatWasDelivered) {
  const Sound s = Encode(plat::CodecEncoder::MsAdpcm, 2, 22050, 3 * 22050, 1024);
  const auto path = dir_ / "short.bin";
  // The file holds a little over one second of the region that is opened.
  const size_t have = s.data.size() / 2;
  ASSERT_TRUE(
      kesttools::BytesWriteFile(path, Bytes(s.data.begin(), s.data.begin() + static_cast<long>(have))));
  const Bytes target = Target(s);
  WaveAcm acm;
  ASSERT_EQ(WaveAcmOpen(&acm, kWaveAcmFile, &path, nullptr, 0, static_cast<uint32_t>(s.data.size()),
                        s.format.data(), static_cast<uint32_t>(s.format.size()), target.data(),
                        static_cast<uint32_t>(target.size())),
            1);
  Bytes buf(s.reference.size());
  uint32_t n = static_cast<uint32_t>(buf.size());
  EXPECT_EQ(WaveAcmRead(&acm, buf.data(), &n), 0);
  EXPECT_EQ(WaveAcmError().code, static_cast<uint32_t>(kErrFileRead));
  EXPECT_GT(n, 0u);
  EXPECT_LT(n, s.reference.size());
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + n, s.reference.begin()));
  WaveAcmClose(&acm);
}

// In the case with both sources the path is missing as well, and the parameter code shows that the
// flags are checked before the file is opened. After a refusal the record must look like a closed
// one, with no flags, stream or file held.
TEST_F(WaveAcmTest, OpenRefusals) {
  const Sound s = Encode(plat::CodecEncoder::MsAdpcm, 1, 22050, 1000, 256);
  const Bytes target = Target(s);
  const auto missing = dir_ / "missing.bin";
  Bytes noAlign = s.format, noRate = s.format, unknown = s.format;
  plat::StoreU16(noAlign.data() + 12, 0);
  plat::StoreU32(noRate.data() + 8, 0);
  plat::StoreU16(unknown.data(), 0x7777);
  const Bytes eightBit = kesttools::WavFormat(1, 1, 22050, 8, 18);
  const Bytes otherRate = kesttools::WavFormat(1, 1, 44100, 16, 18);
  const struct {
    const char* name;
    uint32_t flags;
    const std::filesystem::path* path;
    const Bytes* format;
    const Bytes* target;
    uint32_t code;
  } cases[] = {
      {"both sources", kWaveAcmMemory | kWaveAcmFile, &missing, &s.format, &target, kErrParameter},
      {"no source", 0, nullptr, &s.format, &target, kErrParameter},
      {"file without a path", kWaveAcmFile, nullptr, &s.format, &target, kErrParameter},
      {"missing file", kWaveAcmFile, &missing, &s.format, &target, kErrFileOpen},
      {"block align 0", kWaveAcmMemory, nullptr, &noAlign, &target, kErrParameter},
      {"byte rate 0", kWaveAcmMemory, nullptr, &noRate, &target, kErrParameter},
      {"unknown tag", kWaveAcmMemory, nullptr, &unknown, &target, kWaveAcmNoDriver},
      {"8-bit target", kWaveAcmMemory, nullptr, &s.format, &eightBit, kWaveAcmUnsupported},
      {"other rate", kWaveAcmMemory, nullptr, &s.format, &otherRate, kWaveAcmUnsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WaveAcm acm;
    EXPECT_EQ(WaveAcmOpen(&acm, c.flags, c.path, s.data.data(), 0, static_cast<uint32_t>(s.data.size()),
                          c.format->data(), static_cast<uint32_t>(c.format->size()), c.target->data(),
                          static_cast<uint32_t>(c.target->size())),
              0);
    EXPECT_EQ(WaveAcmError().code, c.code);
    EXPECT_EQ(acm.flags, 0u);
    EXPECT_FALSE(acm.stream);
    EXPECT_FALSE(acm.file.IsOpen());
  }
  // A closed record.
  WaveAcm closed;
  uint8_t b[4];
  uint32_t n = 4;
  EXPECT_EQ(WaveAcmRead(&closed, b, &n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(WaveAcmError().code, static_cast<uint32_t>(kErrParameter));
  EXPECT_EQ(WaveAcmRewind(&closed), 0);
}

TEST_F(WaveAcmTest, BothSourcesTextCarriesTheLine) {
  const Sound s = Encode(plat::CodecEncoder::MsAdpcm, 1, 22050, 100, 256);
  const Bytes target = Target(s);
  WaveAcm acm;
  ASSERT_EQ(WaveAcmOpen(&acm, 3, nullptr, s.data.data(), 0, 10, s.format.data(), 50, target.data(), 18), 0);
  // The line number is taken from the error state and not written out, because it moves whenever
  // the reader's source is edited. The text carries it in brackets after a blank line.
  const WaveAcmErrorState e = WaveAcmError();
  EXPECT_EQ(e.code, 0x100Du);
  EXPECT_GT(e.line, 0);
  EXPECT_EQ(WaveAcmErrorText(),
            Sjis("無効なパラメータが渡されました。") + "\n\n(" + std::to_string(e.line) + ")\n");
}

TEST_F(WaveAcmTest, FormatNeedingAHugeOutputBufferIsACodecFailure) {
  // 16 MHz with a stated byte rate of 1: a second of source would need gigabytes of output room.
  Sound s = Encode(plat::CodecEncoder::MsAdpcm, 1, 22050, 1000, 256);
  plat::StoreU32(s.format.data() + 4, 16000000);
  plat::StoreU32(s.format.data() + 8, 1);
  // The target has the same rate as the source, so the refusal cannot come from a rate mismatch.
  // At one stated byte per second a 256-byte block counts as 256 seconds, and 256 * 16000000 * 2
  // is 8192000000 bytes, more than a 32-bit size can hold.
  const Bytes target = kesttools::WavFormat(1, 1, 16000000, 16, 18);
  WaveAcm acm;
  ASSERT_EQ(OpenMemory(acm, s, target), 0);
  const WaveAcmErrorState e = WaveAcmError();
  EXPECT_EQ(e.code, 1u);
  // Code 1 stands for a failure in the codec, and result then carries the codec's own status. The
  // text shows both result and line, while the parameter and file-open texts show the line alone.
  EXPECT_EQ(e.result, static_cast<int32_t>(plat::CodecStatus::Failed));
  EXPECT_EQ(WaveAcmErrorText(), Sjis("ACM ドライバのエラーです。\n\n(") + std::to_string(e.result) + "," +
                                    std::to_string(e.line) + ")\n");
  EXPECT_FALSE(acm.stream);
}

TEST_F(WaveAcmTest, QueryAndTexts) {
  const Sound s = Encode(plat::CodecEncoder::ImaAdpcm, 2, 44100, 100, 0);
  const Bytes target = Target(s);
  const uint32_t fs = static_cast<uint32_t>(s.format.size());
  // Without a target the query just asks whether there is a codec for the format; with one it also
  // asks whether that conversion can be done.
  EXPECT_EQ(WaveAcmQuery(s.format.data(), fs, nullptr, 0), 1);
  EXPECT_EQ(WaveAcmQuery(s.format.data(), fs, target.data(), 18), 1);
  const Bytes mono22 = kesttools::WavFormat(1, 1, 22050, 16, 18);
  EXPECT_EQ(WaveAcmQuery(s.format.data(), fs, mono22.data(), 18), 0);
  EXPECT_EQ(WaveAcmError().code, 3u);
  EXPECT_EQ(WaveAcmErrorText(), Sjis("指定された変換はドライバでサポートされていません。"));
  Bytes unknown = s.format;
  plat::StoreU16(unknown.data(), 0x7777);
  EXPECT_EQ(WaveAcmQuery(unknown.data(), fs, nullptr, 0), 0);
  EXPECT_EQ(WaveAcmError().code, 2u);
  EXPECT_EQ(WaveAcmErrorText(), Sjis("ACM ドライバがありません。"));
  // 15 bytes are fewer than the 16 that a basic wave format needs, and the answer is the no-driver
  // code, not a parameter error.
  EXPECT_EQ(WaveAcmQuery(s.format.data(), 15, nullptr, 0), 0);
  EXPECT_EQ(WaveAcmError().code, 2u);
  // Tests reach the codes with their texts through a failed open; the rest of the table follows.
  WaveAcm acm;
  const auto missing = dir_ / "none";
  ASSERT_EQ(WaveAcmOpen(&acm, kWaveAcmFile, &missing, nullptr, 0, 10, s.format.data(), fs, target.data(), 18),
            0);
  const int line = WaveAcmError().line;
  EXPECT_EQ(WaveAcmErrorText(),
            Sjis("ファイルを開くことができませんでした。") + "\n\n(" + std::to_string(line) + ")\n");
}

}  // namespace
}  // namespace zek
