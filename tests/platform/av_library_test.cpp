// FFmpeg loaded on demand: the libraries are there only while a movie or a codec stream uses them, and
// when they cannot be loaded the movie and codec services fail cleanly.
#include "platform/av_library.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/codec.h"
#include "platform/movie.h"
#include "support/temp_folder.h"

namespace {

using plat::AvPartsLoaded;

// A small silent movie of flat grey frames.
bool MovieMake(const std::filesystem::path& path) {
  // The arguments are width 32, height 24, rate 25 and 4 frames. The empty last argument leaves
  // the movie without sound.
  return plat::MovieEncode(path, 32, 24, 25, 4,
                           [](int, uint8_t* bgr, size_t stride) {
                             // Rows are addressed through the stride, which need not equal the 96
                             // bytes (32 * 3) that are written in each.
                             for (int y = 0; y < 24; ++y)
                               for (int x = 0; x < 32 * 3; ++x) bgr[y * stride + x] = 0x80;
                           },
                           {});
}

// One second of an IMA ADPCM ramp, mono 22050 Hz.
struct Adpcm {
  std::vector<uint8_t> format, data;
};
Adpcm AdpcmMake() {
  std::vector<int16_t> pcm(22050);
  // The values climb by 37 from -10000 and stay within -10000..9999. Sample 541 gives 20017 %
  // 20000 - 10000 = -9983, so the ramp starts over about every 540 samples.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 37) % 20000 - 10000);
  Adpcm a;
  // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value and so
  // cannot stand in a function that returns one.
  EXPECT_EQ(plat::CodecEncodePcm16(plat::CodecEncoder::ImaAdpcm, pcm.data(), pcm.size(), 1, 22050, 0,
                                   a.format, a.data),
            plat::CodecStatus::Ok);
  return a;
}

// Builds the 18-byte wave format of 16-bit mono PCM, the target the ADPCM stream is decoded to:
// tag 1, one channel, the rate, bytes per second, 2 bytes a sample, 16 bits. A rate of 22050 gives
// 44100 bytes per second. The last two bytes stay zero, as no extra data follows.
std::vector<uint8_t> Pcm16Mono(uint32_t rate) {
  std::vector<uint8_t> f(18, 0);
  // Stores the low byte first whatever the host's byte order: 22050 (0x5622) in four bytes becomes
  // 22 56 00 00.
  const auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, 1, 2);
  put(2, 1, 2);
  put(4, rate, 4);
  put(8, rate * 2, 4);
  put(12, 2, 2);
  put(14, 16, 2);
  return f;
}

class AvLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsup::TestFolderMake("kest_av_");
    plat::AvLingerSet(std::chrono::milliseconds(0));  // these tests watch each unload as it happens
  }
  void TearDown() override {
    // The linger time and the library folder belong to the process, not to this fixture, so a
    // value left set here would carry over into the next test.
    plat::AvLingerSet(std::chrono::milliseconds(-1));
    plat::AvLibraryFolderSet({});
    // With an error code remove_all reports a failure instead of throwing out of the teardown.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path dir_;
};

TEST_F(AvLibraryTest, LibrariesAreLoadedOnlyWhileInUse) {
  const std::filesystem::path movie = dir_ / "M.MPG";
  ASSERT_TRUE(MovieMake(movie));
  EXPECT_EQ(AvPartsLoaded(), 0u) << "the writer keeps nothing loaded";

  {
    plat::MovieDecoder d;
    ASSERT_TRUE(d.Open(movie));
    EXPECT_EQ(AvPartsLoaded(), uint32_t{plat::kAvMovie});
    std::vector<uint8_t> frame(32 * 24 * 3);
    // Starts at -1 so that the 0 expected below proves that the decoder wrote the time.
    int64_t ms = -1;
    ASSERT_TRUE(d.FrameNext(frame.data(), 32, 24, 32 * 3, &ms));
    EXPECT_EQ(ms, 0);
    // A rewind reopens the file: the libraries stay.
    ASSERT_TRUE(d.Rewind());
    ASSERT_TRUE(d.FrameNext(frame.data(), 32, 24, 32 * 3, &ms));
    EXPECT_EQ(AvPartsLoaded(), uint32_t{plat::kAvMovie});
    d.Close();
    EXPECT_EQ(AvPartsLoaded(), 0u) << "closing the movie unloads the libraries";
    ASSERT_TRUE(d.Open(movie)) << "and a later movie loads them again";
    EXPECT_TRUE(d.FrameNext(frame.data(), 32, 24, 32 * 3, &ms));
  }
  // The decoder was opened again and never closed, so here its destructor has to give the
  // libraries up.
  EXPECT_EQ(AvPartsLoaded(), 0u) << "dropping an open decoder unloads them too";

  // A compressed sound needs only the decoding part, for as long as its stream is open; the wave tag's
  // codec is found without libavformat once its table was copied.
  const Adpcm a = AdpcmMake();
  EXPECT_EQ(AvPartsLoaded(), 0u);
  const std::vector<uint8_t> pcm = Pcm16Mono(22050);
  {
    plat::CodecStream s;
    ASSERT_EQ(s.Open(a.format.data(), a.format.size(), pcm.data(), pcm.size()), plat::CodecStatus::Ok);
    EXPECT_EQ(AvPartsLoaded(), uint32_t{plat::kAvDecode});
    // 262144 bytes, well above the 44100 that one second of 16-bit mono needs, so the whole sound
    // fits in a single call.
    std::vector<uint8_t> out(1 << 18);
    uint32_t used = 0, produced = 0;
    ASSERT_EQ(s.Convert(a.data.data(), static_cast<uint32_t>(a.data.size()), used, out.data(),
                        static_cast<uint32_t>(out.size()), produced, plat::kCodecEnd),
              plat::CodecStatus::Ok);
    EXPECT_EQ(used, a.data.size());
    // At least, not exactly: ADPCM is coded in blocks, so the last one may decode to samples
    // beyond the 22050 that went in.
    EXPECT_GE(produced, 22050u * 2);
  }
  EXPECT_EQ(AvPartsLoaded(), 0u);
  // A query opens no stream, so whatever it loads for its answer must be gone again when it
  // returns.
  EXPECT_EQ(plat::CodecQuery(a.format.data(), a.format.size(), pcm.data(), pcm.size()),
            plat::CodecStatus::Ok);
  EXPECT_EQ(AvPartsLoaded(), 0u);
}

// Loading takes tens of milliseconds, so an unused part waits for the next stream before it goes.
TEST_F(AvLibraryTest, AnUnusedPartStaysForTheLingerTimeThenGoes) {
  // An hour cannot run out during the test, so a part that goes early was not dropped by the
  // timer.
  plat::AvLingerSet(std::chrono::hours(1));
  {
    plat::AvLease lease(plat::kAvDecode);
    ASSERT_TRUE(lease.Ok()) << plat::AvLoadError();
  }
  EXPECT_EQ(AvPartsLoaded(), uint32_t{plat::kAvDecode}) << "kept for the next stream";
  {
    plat::AvLease again(plat::kAvMovie);
    EXPECT_TRUE(again.Ok());
  }
  // The decoding part from the first lease is still lingering, so this equality holds only if the
  // value of kAvMovie covers that part too.
  EXPECT_EQ(AvPartsLoaded(), uint32_t{plat::kAvMovie});
  // The shorter time has to reach parts that are already idle; otherwise they would stay for the
  // hour set before.
  plat::AvLingerSet(std::chrono::milliseconds(20));
  // The deadline turns a part that is never unloaded into a failed check below instead of an
  // endless loop.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (AvPartsLoaded() != 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(AvPartsLoaded(), 0u) << "the reaper unloads what went unused";
}

TEST_F(AvLibraryTest, MissingLibrariesFailCleanly) {
  // The movie and the sound are made before the folder is switched, because encoding needs the
  // libraries as well: the same MovieMake fails further down.
  const std::filesystem::path movie = dir_ / "M.MPG";
  ASSERT_TRUE(MovieMake(movie));
  const Adpcm a = AdpcmMake();
  const std::vector<uint8_t> pcm = Pcm16Mono(22050);

  const std::filesystem::path empty = dir_ / "nolibs";
  std::filesystem::create_directories(empty);
  // Loading now looks in a folder that exists but holds no library.
  plat::AvLibraryFolderSet(empty);

  plat::MovieDecoder d;
  EXPECT_FALSE(d.Open(movie));
  EXPECT_FALSE(d.IsOpen());
  // After the failed open the decoder must behave as a closed one: no width, and each call below
  // returns false.
  EXPECT_EQ(d.Width(), 0);
  std::vector<uint8_t> frame(32 * 24 * 3);
  EXPECT_FALSE(d.FrameNext(frame.data(), 32, 24, 32 * 3, nullptr));
  EXPECT_FALSE(d.Rewind());
  std::vector<int16_t> sound;
  EXPECT_FALSE(d.AudioDecodeAll(&sound));
  // The error names libavutil here, while the test with only libavformat absent expects that name,
  // so the text tells which library stopped the load.
  EXPECT_NE(plat::AvLoadError().find("libavutil"), std::string::npos) << plat::AvLoadError();

  plat::CodecStream s;
  EXPECT_EQ(s.Open(a.format.data(), a.format.size(), pcm.data(), pcm.size()), plat::CodecStatus::NoDriver);
  EXPECT_FALSE(s.IsOpen());
  EXPECT_EQ(plat::CodecQuery(a.format.data(), a.format.size(), pcm.data(), pcm.size()),
            plat::CodecStatus::NoDriver);
  // Bad input is still reported as such.
  EXPECT_EQ(plat::CodecQuery(a.format.data(), 8, nullptr, 0), plat::CodecStatus::BadArgument);
  std::vector<uint8_t> out;
  EXPECT_EQ(plat::CodecDecodeAll(a.format.data(), a.format.size(), a.data.data(), a.data.size(), 1, out),
            plat::CodecStatus::NoDriver);
  // A failed encode must not leave an empty or partial file behind either.
  EXPECT_FALSE(MovieMake(dir_ / "N.MPG"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "N.MPG"));
  EXPECT_EQ(AvPartsLoaded(), 0u);

  // Once the libraries are there again, everything works.
  plat::AvLibraryFolderSet({});
  // The same decoder and stream objects are used again, so a failed open must not spoil them for a
  // later one.
  EXPECT_TRUE(d.Open(movie));
  EXPECT_EQ(s.Open(a.format.data(), a.format.size(), pcm.data(), pcm.size()), plat::CodecStatus::Ok);
}

// With the decoding libraries there but no libavformat, a movie fails and leaves nothing loaded (the
// part that did load is dropped again).
TEST_F(AvLibraryTest, PartlyMissingLibrariesLeaveNothingLoaded) {
  const std::filesystem::path movie = dir_ / "M.MPG";
  ASSERT_TRUE(MovieMake(movie));
  // The major version comes from the headers this test was compiled with, so the name matches the
  // library the program was built for and not just any FFmpeg on the machine.
  const std::string util = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
  std::filesystem::path system;
  for (const char* d : {"/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib64", "/usr/lib"})
    if (std::filesystem::exists(std::filesystem::path(d) / util)) {
      system = d;
      break;
    }
  if (system.empty()) GTEST_SKIP() << "the system's FFmpeg folder was not found";
  const std::filesystem::path some = dir_ / "some";
  std::filesystem::create_directories(some);
  // Links the three libraries under their own names and leaves libavformat out, so loading gets
  // part of the way and then fails.
  for (const std::string& name : {util, std::string("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)),
                                  std::string("libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR))})
    std::filesystem::create_symlink(system / name, some / name);
  plat::AvLibraryFolderSet(some);
  plat::MovieDecoder d;
  EXPECT_FALSE(d.Open(movie));
  EXPECT_NE(plat::AvLoadError().find("libavformat"), std::string::npos) << plat::AvLoadError();
  EXPECT_EQ(AvPartsLoaded(), 0u);
  plat::AvLibraryFolderSet({});
  EXPECT_TRUE(d.Open(movie));
}

}  // namespace

// A player may decode a frame ahead and convert it only when it is due; after the libraries' loading
// pages were dropped, decoding still gives the same pictures.
TEST_F(AvLibraryTest, DecodeThenConvertMatchesFrameNextAfterThePagesWereDropped) {
  const std::filesystem::path movie = dir_ / "R.MPG";
  ASSERT_TRUE(plat::MovieEncode(movie, 32, 24, 25, 5,
                                [](int i, uint8_t* bgr, size_t stride) {
                                  // Neighbouring frames differ by 40 in each byte, so a picture
                                  // from the wrong frame cannot pass for the right one. The cast
                                  // wraps: frame 4, x 95, y 23 gives 373, stored as 117.
                                  for (int y = 0; y < 24; ++y)
                                    for (int x = 0; x < 32 * 3; ++x)
                                      bgr[y * stride + x] = static_cast<uint8_t>(i * 40 + x * 2 + y);
                                },
                                {}));
  std::vector<std::vector<uint8_t>> want;
  std::vector<int64_t> wantMs;
  {
    plat::MovieDecoder d;
    ASSERT_TRUE(d.Open(movie));
    std::vector<uint8_t> f(32 * 24 * 3);
    int64_t ms = 0;
    // Collects the reference pictures and times through FrameNext, which returns false at the end
    // of the movie.
    while (d.FrameNext(f.data(), 32, 24, 32 * 3, &ms)) {
      want.push_back(f);
      wantMs.push_back(ms);
    }
  }
  ASSERT_EQ(want.size(), 5u);

  plat::MovieDecoder d;
  ASSERT_TRUE(d.Open(movie));
  // Called while the decoder is open, so the libraries must go on working after their pages were
  // dropped.
  plat::AvPagesRelease();
  std::vector<uint8_t> f(32 * 24 * 3);
  EXPECT_FALSE(d.FrameConvert(f.data(), 32, 24, 32 * 3)) << "nothing decoded yet";
  int64_t ms = -1;
  ASSERT_TRUE(d.FrameDecode(&ms));
  ASSERT_TRUE(d.FrameDecode(&ms)) << "a frame still kept is given back for the next";
  // Two decodes without a conversion drop frame 0, so both the time and the picture must be those
  // of frame 1.
  EXPECT_EQ(ms, wantMs[1]);
  ASSERT_TRUE(d.FrameConvert(f.data(), 32, 24, 32 * 3));
  EXPECT_EQ(f, want[1]);
  EXPECT_FALSE(d.FrameConvert(f.data(), 32, 24, 32 * 3)) << "a converted frame is given back";
  // Frames 0 and 1 are already used up, so the comparison goes on at 2 and ends with the last of
  // the five.
  for (size_t i = 2; i < want.size(); ++i) {
    ASSERT_TRUE(d.FrameDecode(&ms));
    EXPECT_EQ(ms, wantMs[i]);
    ASSERT_TRUE(d.FrameConvert(f.data(), 32, 24, 32 * 3));
    EXPECT_EQ(f, want[i]) << "frame " << i;
  }
  EXPECT_FALSE(d.FrameDecode(&ms)) << "the end";
}
