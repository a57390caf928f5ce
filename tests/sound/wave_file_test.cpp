// RIFF WAVE and packed-wave readers on pinned and generated files, hostile files refused with their codes,
// PCM format blocks, WaveData and the RIFF writer.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstring>
#include <functional>

#include "lib/fpn_writer.h"
#include "lib/wav_writer.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/memblock.h"
#include "platform/text.h"
#include "sound/wave_file.h"
#include "support/temp_folder.h"

namespace zek {
namespace {

using kesttools::FpnImage;
using kesttools::RiffImage;
using kesttools::WavFormat;
using kesttools::WavImage;
using plat::Sjis;
using Bytes = std::vector<uint8_t>;

// Each test gets its own folder and a starting count of movable blocks. A test that receives a
// block from a reader has to free it, or the count comparison in TearDown fails.
class WaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsup::TestFolderMake("kest_wave_file_");
    blocks_ = plat::MemBlockCount();
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    EXPECT_EQ(plat::MemBlockCount(), blocks_) << "a movable block was leaked";
  }
  // The default name is reused by the table tests, so each case replaces the file of the one
  // before. EXPECT is used here because the ASSERT macros cannot be used in a function that
  // returns a value.
  std::filesystem::path Write(const Bytes& b, const char* name = "t.wav") {
    const auto p = dir_ / name;
    EXPECT_TRUE(kesttools::BytesWriteFile(p, b));
    return p;
  }
  // Copies the content out under a lock and releases the lock before returning. The id still
  // belongs to the caller, who frees it afterwards.
  static Bytes Block(plat::MemId id) {
    const uint8_t* p = plat::MemLock(id);
    Bytes b(p, p + plat::MemSize(id));
    plat::MemUnlock(id);
    return b;
  }

  std::filesystem::path dir_;
  size_t blocks_ = 0;
};

// The first argument is taken by value, so the caller's own vector stays unchanged while the
// second is appended to the copy.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A hand-written file: 16-byte fmt (PCM, mono, 22050 Hz, 8 bits) and 4 bytes of data.
const Bytes kPinnedWav = {'R',  'I',  'F', 'F', 40,   0,    0, 0, 'W',  'A',  'V',  'E',  //
                          'f',  'm',  't', ' ', 16,   0,    0, 0, 1,    0,    1,    0,
                          0x22, 0x56, 0,   0,   0x22, 0x56, 0, 0, 1,    0,    8,    0,  //
                          'd',  'a',  't', 'a', 4,    0,    0, 0, 0x80, 0x90, 0x70, 0x80};

TEST_F(WaveFileTest, PinnedSixteenByteFmtGivesEighteenByteBlockReportingSixteen) {
  const auto path = Write(kPinnedWav);
  plat::MemId fmt = 0;
  uint32_t fmtSize = 0, dataSize = 0;
  uint64_t dataOffset = 0;
  ASSERT_EQ(WaveRiffRead(path, nullptr, 0, &fmt, &fmtSize, &dataOffset, &dataSize), 1);
  EXPECT_EQ(WaveFileError(), 0u);
  EXPECT_EQ(fmtSize, 16u);
  // 12 bytes of form header, 8 of chunk header, 16 of format and another 8 of chunk header put the
  // first sample at byte 44.
  EXPECT_EQ(dataOffset, 44u);
  EXPECT_EQ(dataSize, 4u);
  // The last two zeros are not in the file: the reader widens the 16-byte format to 18 bytes with
  // an extra-size field of 0, while the reported size stays 16. The bytes 0x22, 0x56 are 22050
  // stored low byte first.
  EXPECT_EQ(Block(fmt), (Bytes{1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0, 1, 0, 8, 0, 0, 0}));
  plat::MemFree(fmt);
}

// One RIFF case: the file, the expected result and, on success, what is reported.
struct RiffCase {
  // Refused cases fill in the first three fields alone; the loop stops at the error code for them
  // and never looks at the rest.
  const char* name;
  std::function<Bytes()> file;
  uint32_t code;  // 0: success
  uint64_t dataOffset = 0;
  uint32_t dataSize = 0;
  uint32_t fmtSize = 0;
  uint16_t bits = 0;  // expected bit count in the block
};

// At 8 bits and one channel a frame is one byte, so n is also the data size the tests expect.
Bytes Samples(size_t n) {
  return kesttools::PcmSamples(8, 1, static_cast<uint32_t>(n));
}

// Works on a copy, so a shared format such as pcm16 can be damaged for one case without touching
// the others. The offset is in bytes: 2 is the channel count, 12 the block align and 16 the extra
// size. Both bytes must lie inside the vector.
Bytes WithField(Bytes fmt, size_t at, uint16_t v) {
  plat::StoreU16(fmt.data() + at, v);
  return fmt;
}
// The same for the four-byte fields: the sample rate at 4 and the byte rate at 8.
Bytes WithField32(Bytes fmt, size_t at, uint32_t v) {
  plat::StoreU32(fmt.data() + at, v);
  return fmt;
}

TEST_F(WaveFileTest, RiffTable) {
  const Bytes pcm16 = WavFormat(1, 1, 22050, 16, 16);
  // Expected data offsets follow from 12 + 8 + format size rounded up to even + 8. So 14 gives 42,
  // 18 gives 46, and 19 is padded to 20 and gives 48. In the 14-byte case the bit count comes from
  // a block align of 4 over 2 channels, which is 2 bytes or 16 bits.
  const std::vector<RiffCase> cases = {
      {"fmt 16", [&] { return WavImage(pcm16, Samples(10)); }, 0, 44, 10, 16, 16},
      {"fmt 14 derives bits from block align and channels",
       [] { return WavImage(WavFormat(1, 2, 44100, 16, 14), Samples(8)); }, 0, 42, 8, 14, 16},
      {"fmt 18", [] { return WavImage(WavFormat(1, 2, 44100, 8, 18), Samples(6)); }, 0, 46, 6, 18, 8},
      {"fmt 19 with its pad byte",
       [] { return WavImage(WavFormat(2, 1, 22050, 4, 19, Bytes{7}), Samples(6)); }, 0, 48, 6, 19, 4},
      {"fmt 50", [] { return WavImage(WavFormat(2, 2, 22050, 4, 50), Samples(6)); }, 0, 78, 6, 50, 4},
      {"odd chunk with pad before fmt",
       [&] {
         // The LIST chunk takes 8 + 5 + 1 pad byte and ends at 26, the format chunk ends at 50,
         // and the samples start at 58. A reader that ignored the pad would look for the next
         // chunk one byte early.
         return RiffImage("WAVE", {{"LIST", Bytes(5, 'x')}, {"fmt ", pcm16}, {"data", Samples(3)}});
       },
       0, 58, 3, 16, 16},
      {"data before fmt",
       [&] {
         // The samples come first, at 12 + 8 = 20, so the reader has to remember where they are
         // and go on looking for the format.
         return RiffImage("WAVE", {{"data", Samples(4)}, {"fmt ", pcm16}});
       },
       0, 20, 4, 16, 16},
      {"another form first is skipped",
       [&] {
         // The first form takes 12 + 8 + 9 + 1 pad = 30 bytes, and the reported offset still
         // counts from the start of the file, hence 30 + 44.
         return Concat(RiffImage("AVI ", {{"junk", Bytes(9, 1)}}), WavImage(pcm16, Samples(4)));
       },
       0, 30 + 44, 4, 16, 16},
      {"odd data chunk at the very end without pad",
       [&] {
         // The false argument leaves out the final pad byte, so the file ends right after the
         // fifth sample, at byte 49. The reader must not insist on a pad there.
         return RiffImage("WAVE", {{"fmt ", pcm16}, {"data", Samples(5)}}, false);
       },
       0, 44, 5, 16, 16},
      {"empty data", [&] { return WavImage(pcm16, {}); }, 0, 44, 0, 16, 16},
      // Refused.
      {"empty file", [] { return Bytes{}; }, kWaveFileNotRiff},
      {"not RIFF",
       [&] {
         auto b = WavImage(pcm16, Samples(4));
         b[0] = 'X';
         return b;
       },
       kWaveFileNotRiff},
      {"only another form",
       [] {
         return RiffImage("AVI ", {{"junk", Bytes(4, 1)}});
       },
       kWaveFileNotRiff},
      {"no fmt",
       [] {
         return RiffImage("WAVE", {{"data", Bytes(4)}});
       },
       kWaveFileNotRiff},
      {"no data",
       [&] {
         return RiffImage("WAVE", {{"fmt ", pcm16}});
       },
       kWaveFileNotRiff},
      {"truncated header", [] { return Bytes{'R', 'I', 'F', 'F', 4, 0}; }, kWaveFileNotRiff},
      {"truncated data chunk",
       [&] {
         auto b = WavImage(pcm16, Samples(40));
         // The whole image is 84 bytes. Cut to 60 it keeps 16 of the 40 sample bytes its chunk
         // header announces.
         b.resize(60);
         return b;
       },
       kWaveFileNotRiff},
      {"chunk size 2^31",
       [&] {
         auto b = WavImage(pcm16, Samples(4));
         // Byte 16 holds the size of the format chunk, after the 12-byte form header and the
         // 4-byte chunk name. The value is the first that turns negative in a signed 32-bit
         // integer.
         plat::StoreU32(b.data() + 16, 0x80000000u);
         return b;
       },
       kWaveFileNotRiff},
      {"chunk size 2^32-1",
       [&] {
         auto b = WavImage(pcm16, Samples(4));
         // Byte 40 holds the size of the data chunk.
         plat::StoreU32(b.data() + 40, 0xFFFFFFFFu);
         return b;
       },
       kWaveFileNotRiff},
      {"form size 2^32-1 on another form",
       [] {
         auto b = RiffImage("AVI ", {});
         // Skipping this form means adding its size to a position. In 32 bits, 0xFFFFFFFF + 8
         // would wrap round to 7 and lead back into the same header.
         plat::StoreU32(b.data() + 4, 0xFFFFFFFFu);
         return b;
       },
       kWaveFileNotRiff},
      {"form size under 4",
       [&] {
         auto b = WavImage(pcm16, Samples(4));
         // The form size includes the four-byte form type, so 2 cannot be valid.
         plat::StoreU32(b.data() + 4, 2);
         return b;
       },
       kWaveFileNotRiff},
      {"fmt 12", [] { return WavImage(WavFormat(1, 1, 22050, 16, 12), Samples(4)); }, kWaveFileBad},
      {"no channels", [&] { return WavImage(WithField(pcm16, 2, 0), Samples(4)); }, kWaveFileBad},
      {"fmt 14 with no channels",
       [] { return WavImage(WithField(WavFormat(1, 2, 22050, 16, 14), 2, 0), Samples(4)); }, kWaveFileBad},
      {"three channels", [&] { return WavImage(WithField(pcm16, 2, 3), Samples(4)); }, kWaveFileBad},
      {"block align 0", [&] { return WavImage(WithField(pcm16, 12, 0), Samples(4)); }, kWaveFileBad},
      {"rate 0", [&] { return WavImage(WithField32(pcm16, 4, 0), Samples(4)); }, kWaveFileBad},
      {"byte rate 0", [&] { return WavImage(WithField32(pcm16, 8, 0), Samples(4)); }, kWaveFileBad},
      {"codec bytes past the chunk",
       [] { return WavImage(WithField(WavFormat(2, 1, 22050, 4, 20), 16, 40), Samples(4)); }, kWaveFileBad},
  };
  for (const RiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = Write(c.file());
    plat::MemId fmt = 0;
    uint32_t fmtSize = 0, dataSize = 0;
    uint64_t dataOffset = 0;
    const int ok = WaveRiffRead(path, nullptr, 0, &fmt, &fmtSize, &dataOffset, &dataSize);
    EXPECT_EQ(WaveFileError(), c.code);
    if (c.code != 0) {
      EXPECT_EQ(ok, 0);
      // A refused read hands out no block, which is why the loop can move on without freeing one.
      EXPECT_EQ(fmt, 0u);
      continue;
    }
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(dataOffset, c.dataOffset);
    EXPECT_EQ(dataSize, c.dataSize);
    EXPECT_EQ(fmtSize, c.fmtSize);
    const Bytes block = Block(fmt);
    // Formats of 14 and 16 bytes are widened to 18, while longer ones keep their size.
    EXPECT_EQ(block.size(), std::max<size_t>(c.fmtSize, 18));
    // For the 14-byte format this field is not in the file; the reader has worked it out.
    EXPECT_EQ(plat::LoadU16(block.data() + 14), c.bits);
    if (c.fmtSize <= 16) {
      EXPECT_EQ(plat::LoadU16(block.data() + 16), 0);
    }
    plat::MemFree(fmt);
  }
}

TEST_F(WaveFileTest, RiffAtOffsetThroughCallerStreamAndWithoutOutputs) {
  const Bytes wav = WavImage(WavFormat(1, 2, 44100, 16, 16), Samples(12));
  const auto path = Write(Concat(Bytes(1000, 0xEE), wav));
  plat::File stream;
  ASSERT_TRUE(stream.Open(path));
  uint64_t dataOffset = 0;
  uint32_t dataSize = 0;
  // Outputs that are not wanted may be null. No format block is handed out here, so there is none
  // to free.
  ASSERT_EQ(WaveRiffRead(path, &stream, 1000, nullptr, nullptr, &dataOffset, &dataSize), 1);
  EXPECT_EQ(dataOffset, 1044u);
  EXPECT_EQ(dataSize, 12u);
  // The reader leaves a stream it was given open; closing it is up to the caller.
  EXPECT_TRUE(stream.IsOpen());
  // Beyond the file and a missing file.
  EXPECT_EQ(WaveRiffRead(path, &stream, 5000, nullptr, nullptr, nullptr, nullptr), 0);
  // Starting past the end is a read error, whereas the empty file in RiffTable, read from its
  // start, counts as not RIFF.
  EXPECT_EQ(WaveFileError(), static_cast<uint32_t>(kWaveFileRead));
  EXPECT_EQ(WaveRiffRead(dir_ / "absent.wav", nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(WaveFileError(), static_cast<uint32_t>(kWaveFileRead));
}

// A sound cut short inside a pack, followed by another member: the readers stay inside the member's own
// size, so the cut samples are refused instead of running on into the next member's bytes.
TEST_F(WaveFileTest, ShortMembersAreBoundedByTheirSize) {
  const Bytes fmt = WavFormat(1, 2, 44100, 16, 16);
  const Bytes wav = WavImage(fmt, Samples(400));
  const Bytes fpn = FpnImage(fmt, Samples(400));
  const Bytes next = WavImage(fmt, Samples(4000));
  struct Case {
    const char* name;
    const Bytes& whole;
    bool isFpn;
    uint32_t code;  // when cut by 8 bytes
  } cases[] = {{"wav", wav, false, kWaveFileNotRiff}, {"fpn", fpn, true, kWaveFileRead}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filler before the member and a complete second member after it mean that the bytes beyond
    // the cut do exist in the file. Only the size passed in can stop the reader.
    const auto path = Write(Concat(Concat(Bytes(100, 0xEE), c.whole), next));
    // Folds both readers into one result: the data size on success, or -1 on refusal, which no
    // data size can equal.
    auto read = [&](uint64_t size) {
      uint32_t dataSize = 0;
      const int ok = c.isFpn ? WaveFpnRead(path, nullptr, 100, nullptr, nullptr, nullptr, &dataSize, size)
                             : WaveRiffRead(path, nullptr, 100, nullptr, nullptr, nullptr, &dataSize, size);
      return ok ? static_cast<int64_t>(dataSize) : -1;
    };
    EXPECT_EQ(read(c.whole.size()), 400);
    // For the wave member, 444 - 8 = 436 bytes leave room for 392 samples bytes where the header
    // announces 400.
    EXPECT_EQ(read(c.whole.size() - 8), -1);
    // Must stay ahead of the next read, which sets the error code anew.
    EXPECT_EQ(WaveFileError(), c.code);
    EXPECT_EQ(read(20), -1);  // not even the headers fit
  }
}

// One packed-wave case.
struct FpnCase {
  const char* name;
  std::function<Bytes()> file;
  uint32_t code;
  uint32_t fmtSize = 0;
  uint32_t dataSize = 0;
};

TEST_F(WaveFileTest, FpnTable) {
  const Bytes pcm18 = WavFormat(1, 2, 44100, 16, 18);
  // 18 bytes of header fields plus 4 codec bytes give the 22 expected below.
  const Bytes adpcm = WavFormat(2, 1, 22050, 4, 22, Bytes{1, 2, 3, 4});
  const std::vector<FpnCase> cases = {
      {"PCM", [&] { return FpnImage(pcm18, Samples(10)); }, 0, 18, 10},
      {"16-byte PCM block", [] { return FpnImage(WavFormat(1, 1, 22050, 8, 16), Samples(7)); }, 0, 16, 7},
      {"compressed with codec bytes", [&] { return FpnImage(adpcm, Samples(7)); }, 0, 22, 7},
      {"count 3", [&] { return FpnImage(pcm18, Samples(7), 3); }, 0, 18, 7},
      {"count 1", [&] { return FpnImage(pcm18, Samples(7), 1); }, kWaveFileNotFpn},
      {"wrong second word",
       [&] {
         auto b = FpnImage(pcm18, Samples(7));
         b[4] = 'B';
         return b;
       },
       kWaveFileNotFpn},
      {"wrong first word",
       [&] {
         auto b = FpnImage(pcm18, Samples(7));
         b[3] = 0;
         return b;
       },
       kWaveFileNotFpn},
      {"truncated header",
       [&] {
         // The first four bytes are right but the second word is incomplete, so the result is a
         // read error and not a wrong-type error.
         return Bytes{'F', 'Z', 'D', 0x1A, 'W'};
       },
       kWaveFileRead},
      {"truncated entries",
       [&] {
         auto b = FpnImage(pcm18, Samples(7));
         // Byte 30 falls in the middle of the samples offset, which is stored at 28 to 31.
         b.resize(30);
         return b;
       },
       kWaveFileRead},
      {"format block past the file",
       [&] {
         auto b = FpnImage(pcm18, Samples(7));
         // Byte 16 holds the offset of the format block. Adding its 18 bytes in 32 bits would wrap
         // to 2 and seem to lie inside the file.
         plat::StoreU32(b.data() + 16, 0xFFFFFFF0u);
         return b;
       },
       kWaveFileRead},
      {"samples past the file",
       [&] {
         auto b = FpnImage(pcm18, Samples(7));
         // Byte 32 holds the sample size. Claiming 8 where 7 bytes exist checks the limit to the
         // exact byte.
         plat::StoreU32(b.data() + 32, 8);
         return b;
       },
       kWaveFileRead},
      {"format block of 14 bytes", [] { return FpnImage(WavFormat(1, 1, 22050, 8, 14), Samples(7)); },
       kWaveFileBad},
      {"compressed block of 16 bytes", [] { return FpnImage(WavFormat(2, 1, 22050, 4, 16), Samples(7)); },
       kWaveFileBad},
      {"codec bytes past the block",
       [] { return FpnImage(WithField(WavFormat(2, 1, 22050, 4, 20), 16, 3), Samples(7)); }, kWaveFileBad},
      {"block align 0", [&] { return FpnImage(WithField(pcm18, 12, 0), Samples(7)); }, kWaveFileBad},
  };
  // Offsets inside the image count from its own start, so the second pass fails if the reader
  // treats them as file positions.
  for (const uint64_t at : {0u, 1000u}) {
    for (const FpnCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at));
      const Bytes image = c.file();
      const auto path = Write(Concat(Bytes(at, 0x55), image), "t.fpn");
      plat::MemId fmt = 0;
      uint32_t fmtSize = 0, dataSize = 0;
      uint64_t dataOffset = 0;
      const int ok = WaveFpnRead(path, nullptr, at, &fmt, &fmtSize, &dataOffset, &dataSize);
      // Checked on success too: the second pass opens with a good file right after a refused one,
      // so a successful read has to clear the old code.
      EXPECT_EQ(WaveFileError(), c.code);
      if (c.code) {
        EXPECT_EQ(ok, 0);
        continue;
      }
      ASSERT_EQ(ok, 1);
      EXPECT_EQ(fmtSize, c.fmtSize);
      EXPECT_EQ(dataSize, c.dataSize);
      EXPECT_EQ(dataOffset, at + plat::LoadU32(image.data() + 28));
      const Bytes block = Block(fmt);
      ASSERT_GE(block.size(), 18u);
      // Compares just the bytes the file supplied, since a 16-byte format comes back in a longer
      // block.
      EXPECT_TRUE(std::equal(block.begin(), block.begin() + c.fmtSize,
                             image.begin() + plat::LoadU32(image.data() + 16)));
      plat::MemFree(fmt);
    }
  }
}

TEST_F(WaveFileTest, FpnCountOneGivesCodeSevenAndProgramErrorText) {
  const auto path = Write(FpnImage(WavFormat(1, 1, 22050, 8, 18), Samples(2), 1));
  EXPECT_EQ(WaveFpnRead(path, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
  // The plain number pins the value behind kWaveFileNotFpn, which the message lookup depends on.
  EXPECT_EQ(WaveFileError(), 7u);
  EXPECT_EQ(WaveFileErrorText(WaveFileError()), Sjis("※プログラムエラーです。"));
}

TEST_F(WaveFileTest, ErrorTexts) {
  // Codes 5 and 8 share one message, and 9 and 0x1000 show the fallback for codes without a text
  // of their own.
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {
      {0, "エラーはありません。"},
      {2, "無効なパラメータが渡されました。"},
      {3, "動作に必要なメモリが確保できません。"},
      {4, "メモリ管理でエラーが起りました。"},
      {5, "ファイルが異常です。"},
      {6, "ファイルの読み込みでエラーが起りました。"},
      {7, "※プログラムエラーです。"},
      {8, "ファイルが異常です。"},
      {9, "エラーメッセージがありません。"},
      {0x1000, "エラーメッセージがありません。"},
  };
  for (const auto& c : cases) EXPECT_EQ(WaveFileErrorText(c.code), Sjis(c.text)) << c.code;
}

TEST_F(WaveFileTest, ErrorTextCopyCutsWithoutSplittingACharacter) {
  // The copy function takes no code and uses the last error, so a failing read has to come first.
  const auto path = Write(Bytes{'x'});
  ASSERT_EQ(WaveRiffRead(path, nullptr, 0, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(WaveFileError(), 8u);  // "ファイルが異常です。": ten double-byte characters
  char buf[8];
  // Filling the buffer with a non-zero byte proves that the terminator is written by the copy.
  std::memset(buf, 'z', sizeof buf);
  WaveFileErrorTextCopy(buf, 6);  // room for 5 bytes: two whole characters
  EXPECT_EQ(std::string(buf), Sjis("ファイルが異常です。").substr(0, 4));
  WaveFileErrorTextCopy(buf, 1);
  EXPECT_EQ(buf[0], '\0');
  char big[64];
  WaveFileErrorTextCopy(big, sizeof big);
  EXPECT_EQ(std::string(big), Sjis("ファイルが異常です。"));
}

TEST_F(WaveFileTest, FormatPcmPinned) {
  uint8_t f[18];
  WaveFormatPcm(f, 22050, 16, 1);
  // Two channels of 16 bits make a block align of 4, and 22050 * 4 = 88200 is 0x15888, stored as
  // 0x88, 0x58, 1, 0.
  EXPECT_EQ(Bytes(f, f + 18), (Bytes{1, 0, 2, 0, 0x22, 0x56, 0, 0, 0x88, 0x58, 1, 0, 4, 0, 16, 0, 0, 0}));
  WaveFormatPcm(f, 44100, 8, 0);
  EXPECT_EQ(Bytes(f, f + 18), (Bytes{1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x44, 0xAC, 0, 0, 1, 0, 8, 0, 0, 0}));
  WaveFormatPcm(f, 22050, 4, 2);  // stereo flag other than 1 means mono; 4 bits round up to a byte
  EXPECT_EQ(plat::LoadU16(f + 2), 1);
  EXPECT_EQ(plat::LoadU16(f + 12), 1);
}

TEST_F(WaveFileTest, DataCreateVariantsAndFree) {
  WaveData w;
  ASSERT_EQ(WaveDataCreate(&w, nullptr, 44100, 16, 1, 0), 1);
  // A length of 0 creates the format block alone and leaves the samples handle at 0.
  EXPECT_EQ(w.samples, 0u);
  EXPECT_EQ(w.sampleSize, 0u);
  EXPECT_EQ(w.formatSize, 18u);
  EXPECT_EQ(Block(w.format), (Bytes{1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0}));
  WaveDataFree(&w);
  // Freeing also clears the handle, so the structure can be filled again.
  EXPECT_EQ(w.format, 0u);

  ASSERT_EQ(WaveDataCreate(&w, nullptr, 22050, 8, 0, 100), 1);
  EXPECT_EQ(w.sampleSize, 100u);
  EXPECT_EQ(Block(w.samples), Bytes(100, 0));
  plat::MemLock(w.samples);  // a locked block is still freed
  WaveDataFree(&w);

  const auto path = Write(Bytes{1, 2, 3, 4, 5}, "raw.pcm");
  ASSERT_EQ(WaveDataCreate(&w, &path, 22050, 8, 0, 2), 1);
  // The file is longer than the 2 requested, and all 5 bytes are kept. With 8 requested below, the
  // rest is filled with zeros, so the size is the larger of the two.
  EXPECT_EQ(Block(w.samples), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(w.sampleSize, 5u);
  WaveDataFree(&w);
  ASSERT_EQ(WaveDataCreate(&w, &path, 22050, 8, 0, 8), 1);
  EXPECT_EQ(Block(w.samples), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
  EXPECT_EQ(w.sampleSize, 8u);
  WaveDataFree(&w);

  const auto missing = dir_ / "missing";
  EXPECT_EQ(WaveDataCreate(&w, &missing, 22050, 8, 0, 8), 0);
  EXPECT_EQ(WaveFileError(), static_cast<uint32_t>(kWaveFileRead));
  // A failed creation leaves both handles at 0 and nothing for the caller to free.
  EXPECT_EQ(w.format, 0u);
  EXPECT_EQ(w.samples, 0u);
}

TEST_F(WaveFileTest, RiffImagePinnedWithPadBytes) {
  const Bytes fmt = {1, 2, 3};
  const Bytes data = {9};
  // The form size is 4 + (8 + 3 + 1) + (8 + 1 + 1) = 26. Pad bytes count there, but the chunk
  // sizes stay at 3 and 1.
  EXPECT_EQ(WaveRiffImage(3, fmt.data(), 1, data.data()),
            (Bytes{'R', 'I', 'F', 'F', 26, 0, 0, 0,   'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 3,
                   0,   0,   0,   1,   2,  3, 0, 'd', 'a', 't', 'a', 1,   0,   0,   0,   9,   0}));
}

TEST_F(WaveFileTest, WrittenFilesReadBack) {
  // Odd format sizes and odd data sizes need the pad byte on both sides.
  for (const uint32_t fmtSize : {16u, 18u, 19u, 21u}) {
    for (const uint32_t frames : {0u, 1u, 7u, 100u}) {
      SCOPED_TRACE(std::to_string(fmtSize) + " " + std::to_string(frames));
      WaveData w;
      ASSERT_EQ(WaveDataCreate(&w, nullptr, 22050, 8, 0, frames), 1);
      // Replace the format block with one of the size under test.
      const Bytes fmt = WavFormat(1, 1, 22050, 8, fmtSize);
      // The structure owns its format block, so the old one is freed before the handle is
      // replaced. WaveDataFree later releases the new one, and formatSize has to be changed along
      // with it.
      plat::MemFree(w.format);
      w.format = plat::MemAlloc(fmt.size());
      std::memcpy(plat::MemLock(w.format), fmt.data(), fmt.size());
      plat::MemUnlock(w.format);
      w.formatSize = fmtSize;
      const Bytes samples = Samples(frames);
      // With 0 frames there is no samples block to lock.
      if (frames) {
        std::memcpy(plat::MemLock(w.samples), samples.data(), frames);
        plat::MemUnlock(w.samples);
      }
      const auto path = dir_ / "out.wav";
      ASSERT_EQ(WaveDataWrite(&w, path), 1);
      WaveDataFree(&w);
      plat::MemId back = 0;
      uint32_t backSize = 0, dataSize = 0;
      uint64_t dataOffset = 0;
      ASSERT_EQ(WaveRiffRead(path, nullptr, 0, &back, &backSize, &dataOffset, &dataSize), 1);
      EXPECT_EQ(backSize, fmtSize);
      const Bytes got = Block(back);
      EXPECT_TRUE(std::equal(fmt.begin(), fmt.end(), got.begin()));
      plat::MemFree(back);
      Bytes file;
      ASSERT_TRUE(plat::FileReadAll(path, file));
      // Has to hold before the slice below is taken, because dataSize confirms how many bytes
      // belong to the samples.
      ASSERT_EQ(dataSize, frames);
      EXPECT_EQ(Bytes(file.begin() + static_cast<long>(dataOffset),
                      file.begin() + static_cast<long>(dataOffset + frames)),
                samples);
      EXPECT_EQ(file.size() % 2, 0u);
      // The form size leaves out its own 8-byte header but includes the padding. With a 19-byte
      // format and 7 samples the file is 12 + 28 + 16 = 56 bytes and the field holds 48.
      EXPECT_EQ(plat::LoadU32(file.data() + 4), file.size() - 8);
    }
  }
}

TEST_F(WaveFileTest, FormatUsable) {
  const Bytes pcm = WavFormat(1, 2, 44100, 16, 16);
  // Uncompressed formats pass without an extra-size field, so 16 bytes are enough and 15 are not.
  EXPECT_TRUE(WaveFormatUsable(pcm.data(), 16));
  EXPECT_FALSE(WaveFormatUsable(pcm.data(), 15));
  EXPECT_FALSE(WaveFormatUsable(nullptr, 18));
  const Bytes ad = WavFormat(2, 1, 22050, 4, 20);
  // The 18 fixed bytes plus an extra size of 2 need exactly 20.
  EXPECT_TRUE(WaveFormatUsable(ad.data(), 20));
  EXPECT_FALSE(WaveFormatUsable(ad.data(), 19));  // extra size 2 does not fit
  EXPECT_FALSE(WaveFormatUsable(ad.data(), 16));  // compressed formats need the extra-size field
}

}  // namespace
}  // namespace zek
