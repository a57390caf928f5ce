// The packed-file container: the stored layout, entry checks, coded entries, pictures with palettes and
// alpha planes, data, sounds and the record set, from files and from memory.
#include "base/extract.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "base/errors.h"
#include "base/lz_decode.h"
#include "graphics/bitmap.h"
#include "graphics/image_container.h"
#include "graphics/mask.h"
#include "lib/fpx_writer.h"
#include "lib/wav_writer.h"
#include "platform/memblock.h"
#include "sound/wave_container.h"
#include "sound/wave_file.h"

namespace {

using kesttools::FpxEntrySpec;
using kesttools::FpxSpec;

// The length comes from the view, so a literal gives its characters without the closing zero:
// "abc" becomes three bytes.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Copies the bytes while the block is locked, so the result stays valid after the unlock and after
// the block is freed. The block still belongs to the caller.
std::vector<uint8_t> BlockBytes(plat::MemId id, uint32_t size) {
  const uint8_t* p = plat::MemLock(id);
  std::vector<uint8_t> out(p, p + size);
  plat::MemUnlock(id);
  return out;
}

std::vector<uint8_t> Write(const FpxSpec& spec) {
  auto bytes = kesttools::FpxWrite(spec);
  // EXPECT does not stop the test, so a failed write is recorded here and the caller goes on with
  // an empty container instead of reading a missing value.
  EXPECT_TRUE(bytes.has_value());
  return bytes ? *bytes : std::vector<uint8_t>{};
}

// Builds the smallest useful container, a single data entry. The default method 0x80 stores the
// bytes as they are; other values have the writer code them.
FpxSpec DataSpec(std::vector<uint8_t> data, uint8_t method = 0x80) {
  FpxSpec spec;
  FpxEntrySpec e;
  e.type = zek::kFpxData;
  e.method = method;
  e.data = std::move(data);
  spec.entries.push_back(e);
  return spec;
}

// Loads the data entry from memory; gives the decoded bytes or the engine code.
uint32_t MemLoad(const std::vector<uint8_t>& container, uint8_t type, std::vector<uint8_t>* out) {
  zek::FpxMemReader r;
  uint32_t code = zek::ExtractMemOpen(container.data(), container.size(), 0, &r);
  // Opening and loading report through the same return value, so a table of cases needs one
  // expected code whichever step refuses the container. On failure the output is left untouched.
  if (code != zek::kErrNone) return code;
  plat::MemId block = 0;
  uint32_t size = 0;
  code = zek::ExtractMemEntryLoad(&block, &size, &r, type);
  if (code == zek::kErrNone) {
    *out = BlockBytes(block, size);
    // The loaded block belongs to the caller, so it is freed once its bytes are copied.
    zek::ExtractFree(block);
  }
  return code;
}

// Gives each test its own directory. The process id and the test name are both part of its name,
// so test processes running side by side do not remove each other's files.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = plat::fs::temp_directory_path() /
          ("kest-fpx-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    plat::fs::create_directories(dir);
  }
  void TearDown() override { plat::fs::remove_all(dir); }
  // Writing to a name that exists replaces the old file, which lets loops reuse one name. The
  // stream is a temporary that closes at the end of its statement, so the file is complete when
  // the path is returned.
  plat::fs::path Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto p = dir / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  plat::fs::path dir;
};

TEST(ExtractLayoutTest, HandMadeContainerReads) {
  // "FPX", a text, 0x1A, two header words, version 1, spare, one entry of 16 bytes, then "abc" stored.
  const std::vector<uint8_t> bytes = {
      'F', 'P', 'X', 'h', 'i', 0x1A,            //
      1, 2, 3, 4, 5, 6, 7, 8, 1, 0, 1, 16,      // header
      2, 0x80, 0, 0, 34, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,  // data entry at 34, 3 bytes, stored
      'a', 'b', 'c'};
  // The data offset counts from the start of the container: 6 bytes up to and including 0x1A, 12
  // of header and 16 of entry table make 34.
  zek::FpxMemReader r;
  ASSERT_EQ(zek::ExtractMemOpen(bytes.data(), bytes.size(), 0, &r), zek::kErrNone);
  EXPECT_EQ(r.count, 1);
  // The header pointer goes past the text and its end mark, to the first header word.
  EXPECT_EQ(r.header, bytes.data() + 6);
  uint8_t method = 0;
  // packed starts at 9 so that the 0 expected below proves the call wrote it.
  uint32_t offset = 0, unpacked = 0, packed = 9;
  ASSERT_EQ(zek::ExtractMemEntryInfo(&r, 2, &method, &offset, &unpacked, &packed), 1);
  EXPECT_EQ(method, 0x80);
  EXPECT_EQ(offset, 34u);
  EXPECT_EQ(unpacked, 3u);
  EXPECT_EQ(packed, 0u);
  std::vector<uint8_t> out;
  ASSERT_EQ(MemLoad(bytes, 2, &out), zek::kErrNone);
  EXPECT_EQ(out, Bytes("abc"));

  // The writer lays out the same bytes.
  FpxSpec spec = DataSpec(Bytes("abc"));
  spec.text = "hi";
  // Both words are written low byte first, so 0x04030201 gives the bytes 1, 2, 3, 4 of the array
  // above.
  spec.word0 = 0x04030201;
  spec.word1 = 0x08070605;
  EXPECT_EQ(Write(spec), bytes);
}

TEST(ExtractLayoutTest, ReaderEdgeCases) {
  struct Case {
    const char* what;
    FpxSpec spec;
    uint32_t code;  // of opening, or of loading the data entry when opening succeeds
  };
  std::vector<Case> cases;
  {
    FpxSpec s = DataSpec(Bytes("xyz"));
    s.text = "a text line before the end mark\r\n";
    cases.push_back({"text before 0x1A", s, zek::kErrNone});
  }
  {
    FpxSpec s = DataSpec(Bytes("xyz"));
    s.eof = false;
    s.text = "";
    cases.push_back({"no 0x1A", s, zek::kErrFileBad});
  }
  {
    FpxSpec s = DataSpec(Bytes("xyz"));
    s.version = 2;
    cases.push_back({"version 2", s, zek::kErrFileBad});
  }
  {
    FpxSpec s = DataSpec(Bytes("xyz"));
    // The entry size is read from the header. Larger entries are accepted, but the known fields
    // take 16 bytes, so the 12 tried further down is refused.
    s.entrySize = 20;
    cases.push_back({"entry size 20", s, zek::kErrNone});
  }
  {
    FpxSpec s = DataSpec(Bytes("xyz"));
    s.entrySize = 12;
    cases.push_back({"entry size 12", s, zek::kErrFileBad});
  }
  {
    FpxSpec s = DataSpec(Bytes("xyz"));
    s.entries[0].offsetField = 0x7FFFFFF0;
    cases.push_back({"data beyond the source", s, zek::kErrFileBad});
  }
  {
    FpxSpec s = DataSpec(Bytes("xyz"));
    // With packed size 0 the unpacked size is also the stored length, so the entry claims 100
    // bytes where only 3 exist.
    s.entries[0].unpackedField = 100;
    cases.push_back({"stored size beyond the source", s, zek::kErrFileBad});
  }
  {
    FpxSpec s = DataSpec(Bytes("xyz"));
    s.entries[0].storedPackedZero = false;
    s.entries[0].packedField = 2;  // stored, but only 2 of its 3 bytes
    cases.push_back({"stored entry shorter than unpacked", s, zek::kErrFileBad});
  }
  {
    FpxSpec s = DataSpec(Bytes("xyz"));
    // Nine entries of 16 bytes need 144 bytes, far more than the one entry and three data bytes
    // that are there.
    s.countField = 9;
    cases.push_back({"count beyond the table", s, zek::kErrFileBad});
  }
  for (auto& c : cases) {
    const auto bytes = Write(c.spec);
    std::vector<uint8_t> out;
    EXPECT_EQ(MemLoad(bytes, 2, &out), c.code) << c.what;
    if (c.code == zek::kErrNone) {
      EXPECT_EQ(out, Bytes("xyz")) << c.what;
    }
    // A container that does not start the buffer, and a truncated one.
    std::vector<uint8_t> shifted(7 + bytes.size(), 0xEE);
    // The container now begins at byte 7, the base passed to the open. A reader that ignored the
    // base would meet 0xEE instead of the signature.
    std::copy(bytes.begin(), bytes.end(), shifted.begin() + 7);
    zek::FpxMemReader r;
    // No entry is loaded here, yet the cases with a bad offset or size are still expected to fail:
    // opening checks the whole entry table, so a reader that opened has entries within its source.
    EXPECT_EQ(zek::ExtractMemOpen(shifted.data(), shifted.size(), 7, &r), c.code == zek::kErrNone ? zek::kErrNone
                                                                                                  : zek::kErrFileBad)
        << c.what;
    // Tries every shorter length, down to an empty buffer. Even the loss of the last data byte
    // must be refused when opening. The loop stops at the first length that opens, to give one
    // report per case.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
      if (zek::ExtractMemOpen(bytes.data(), cut, 0, &r) == zek::kErrNone) {
        ADD_FAILURE() << c.what << ": a container cut to " << cut << " bytes opened";
        break;
      }
  }
}

TEST(ExtractLayoutTest, StoredAndFirstOfATypeWins) {
  // A second entry of the same type is no error: the container opens, and loading by type returns
  // the earlier entry in the table.
  FpxSpec s = DataSpec(Bytes("first"));
  FpxEntrySpec second;
  second.type = 2;
  second.data = Bytes("second");
  s.entries.push_back(second);
  // Packed size 0 means stored, whatever the method bits say.
  s.entries[0].method = 0x06;
  // raw puts the plain bytes in the file although the method names a coding, so a reader that went
  // by the method would try to decode "first".
  s.entries[0].raw = Bytes("first");
  s.entries[0].packedField = 0;
  std::vector<uint8_t> out;
  ASSERT_EQ(MemLoad(Write(s), 2, &out), zek::kErrNone);
  EXPECT_EQ(out, Bytes("first"));
  EXPECT_EQ(MemLoad(Write(s), 33, &out), zek::kErrFileBad);  // no such entry
}

TEST(ExtractDecodeTest, EveryMethodRoundTripsFromMemoryAndFile) {
  std::vector<uint8_t> data;
  // The first term repeats every 61 bytes, which gives the coder matches to find; the second adds
  // one more every 300 bytes, so those repeats keep changing. The largest value is 60 + 16 = 76.
  for (int i = 0; i < 5000; ++i) data.push_back(static_cast<uint8_t>((i * 7) % 61 + (i / 300)));
  for (uint8_t method : {0x00, 0x02, 0x04, 0x06, 0x08, 0x0A, 0x0C}) {
    const auto bytes = Write(DataSpec(data, method));
    std::vector<uint8_t> out;
    ASSERT_EQ(MemLoad(bytes, 2, &out), zek::kErrNone) << int(method);
    EXPECT_EQ(out, data) << int(method);
  }
}

TEST(ExtractDecodeTest, SourcesAndLimits) {
  const uint8_t src[4] = {1, 2, 3, 4};
  plat::File f;
  plat::MemId out = 123;
  // Exactly one source must be given: neither memory nor file, and both together, are refused with
  // the same code.
  EXPECT_EQ(zek::ExtractDecode(&out, nullptr, 0, nullptr, 0, 4, 0, -1, -1, 0x80), zek::kLzNoSource);
  EXPECT_EQ(zek::ExtractDecode(&out, src, 4, &f, 0, 4, 0, -1, -1, 0x80), zek::kLzNoSource);
  // Four stored bytes from offset 1 would end at byte 5 of a 4-byte source.
  EXPECT_EQ(zek::ExtractDecode(&out, src, 4, nullptr, 1, 4, 0, -1, -1, 0x80), zek::kLzInput);
  // The size limit is checked against the claimed unpacked size, so a tiny source cannot ask for a
  // huge block.
  EXPECT_EQ(zek::ExtractDecode(&out, src, 4, nullptr, 0, zek::kFpxUnpackedMax + 1, 2, -1, -1, 0), zek::kLzNoMemory);
  // A null output pointer returns 0, the same number as success, so callers cannot tell the two
  // apart by the result.
  EXPECT_EQ(zek::ExtractDecode(nullptr, src, 4, nullptr, 0, 4, 0, -1, -1, 0x80), 0);
  // The count is taken before a decode that runs out of input, 9 bytes wanted from 4, to show that
  // the failure gives back its output block.
  const size_t blocks = plat::MemBlockCount();
  EXPECT_EQ(zek::ExtractDecode(&out, src, 4, nullptr, 0, 9, 4, -1, -1, 0), zek::kLzInput);  // exhausted
  EXPECT_EQ(plat::MemBlockCount(), blocks);  // no block left behind
  ASSERT_EQ(zek::ExtractDecode(&out, src, 4, nullptr, 0, 4, 0, -1, -1, 0x80), 0);
  EXPECT_EQ(BlockBytes(out, 4), std::vector<uint8_t>(src, src + 4));
  zek::ExtractFree(out);
}

// The plain entry loader answers 0x1007 for a decoding failure and gives the decoder's number in its own
// word; the checked one reports stage 3 with that number, or stage 2 with the engine code.
TEST(ExtractDecodeTest, PlainAndCheckedEntryLoadsReportTheSameFailure) {
  FpxSpec undecodable = DataSpec(Bytes("abcdefgh"), 0x00);
  undecodable.entries[0].raw = std::vector<uint8_t>(4, 0);  // prefix and padding, then no flag byte
  struct Case {
    const char* what;
    std::vector<uint8_t> container;
    uint8_t type;
    uint32_t plain;
    int decodeError, stage;
    uint32_t code;
  } cases[] = {
      {"decodes", Write(DataSpec(Bytes("abc"), 0x02)), zek::kFpxData, zek::kErrNone, 0, 0, zek::kErrNone},
      {"does not decode", Write(undecodable), zek::kFpxData, zek::kErrFileBad, zek::kLzInput, 3,
       zek::kLzInput},
      {"missing", Write(DataSpec(Bytes("abc"))), zek::kFpxPalette, zek::kErrFileBad, 0, 2, zek::kErrFileBad},
  };
  for (const auto& c : cases) {
    zek::FpxMemReader r;
    ASSERT_EQ(zek::ExtractMemOpen(c.container.data(), c.container.size(), 0, &r), zek::kErrNone) << c.what;
    plat::MemId block = 0;
    uint32_t size = 0;
    // 99 is a marker: the load must overwrite it even when it succeeds or when the entry is
    // missing and no decoding takes place, so an old number is never taken for a new one.
    zek::ExtractDecodeError = 99;
    EXPECT_EQ(zek::ExtractMemEntryLoad(&block, &size, &r, c.type), c.plain) << c.what;
    EXPECT_EQ(zek::ExtractDecodeError, c.decodeError) << c.what;
    zek::ExtractFree(block);
    // Cleared so that a second load that makes no block cannot lead to freeing the first one
    // twice.
    block = 0;
    // The plain load returns the engine code itself; the checked one returns only 1 or 0 and
    // leaves the details in ExtractStage and ExtractCode.
    EXPECT_EQ(zek::ExtractMemEntryLoadChecked(&block, &size, &r, c.type), c.stage == 0 ? 1 : 0) << c.what;
    EXPECT_EQ(zek::ExtractStage, c.stage) << c.what;
    EXPECT_EQ(zek::ExtractCode, c.code) << c.what;
    EXPECT_EQ(zek::ExtractDecodeError, c.decodeError) << c.what;
    zek::ExtractFree(block);
  }
}

// Fills whole rows, padding included, with a byte pattern. At 24 bits a row of 5 pixels takes 15
// bytes and is padded to 16, so a picture of 3 rows has 48 bytes.
kesttools::FpxPictureSpec Picture(uint16_t w, uint16_t h, uint8_t bits) {
  kesttools::FpxPictureSpec p;
  p.width = w;
  p.height = h;
  p.bitCount = bits;
  const uint32_t stride = kesttools::FpxStride(w, bits);
  for (uint32_t i = 0; i < stride * h; ++i) p.pixels.push_back(static_cast<uint8_t>(i * 13 + i / 7));
  return p;
}

// Without a palette the entries come out as header, pixels and then alpha if there is one; the
// tests that edit entries by index rely on this order.
FpxSpec PictureSpec(const kesttools::FpxPictureSpec& p) {
  FpxSpec s;
  s.entries = kesttools::FpxPictureEntries(p);
  return s;
}

class ExtractImageTest : public TempDir {};

// The two loaders count palette colours differently: a 300-byte palette gives 256 from a file but
// 300 / 3 = 100 from memory. 1024 bytes would make 341 triplets, and both loaders stop at 256.
TEST_F(ExtractImageTest, PalettesOriginsAndMasks) {
  struct Case {
    const char* what;
    uint8_t bits;
    size_t paletteBytes;  // 0: no palette entry
    bool alpha;
    int opaque;
    int fileColours, memColours, headerColoursNoPalette;
  } cases[] = {
      {"8-bit, 300-byte palette", 8, 300, false, 0, 256, 100, 0},
      {"8-bit, 1024-byte palette", 8, 1024, false, 0, 256, 256, 0},
      {"8-bit, no palette", 8, 0, false, 1, 0, 0, 224},
      {"24-bit, alpha plane", 24, 0, true, 0, 224, 224, 224},
      {"24-bit, opaque mask", 24, 0, false, 1, 224, 224, 224},
      {"32-bit, no mask", 32, 0, false, 0, 224, 224, 224},
  };
  for (const auto& c : cases) {
    auto p = Picture(5, 3, c.bits);
    p.originX = 65535;
    p.originY = 7;
    p.extra = 0xABCDEF;
    for (size_t i = 0; i < c.paletteBytes; ++i) p.paletteRgb.push_back(static_cast<uint8_t>(i));
    // Alpha rows are padded too: 5 pixels take a pitch of 8, so 3 rows need 24 bytes.
    if (c.alpha)
      for (int i = 0; i < 8 * 3; ++i) p.alpha.push_back(static_cast<uint8_t>(i * 10));
    p.method = 0x04;  // coded with move-to-front literals and image distances
    const auto bytes = Write(PictureSpec(p));
    const auto path = Put("pic.fzm", bytes);
    // Both loaders read the same bytes and must agree on everything checked below except the
    // colour count.
    for (bool fromFile : {true, false}) {
      zek::BitmapImage image;
      zek::MaskData mask;
      uint8_t header[16] = {};
      const int ok = fromFile ? zek::ExtractImageLoad(&image, &mask, c.opaque, path, 0, header)
                              : zek::ExtractImageLoadMem(&image, &mask, c.opaque, bytes.data(), bytes.size(), 0, header);
      ASSERT_EQ(ok, 1) << c.what << " stage " << zek::ExtractStage << " code " << zek::ExtractCode;
      EXPECT_EQ(zek::ExtractStage, 0);
      EXPECT_EQ(std::vector<uint8_t>(header, header + 16), kesttools::FpxImageHeader(p));
      EXPECT_EQ(image.originX, 65535) << c.what;  // unsigned, not -1
      EXPECT_EQ(image.originY, 7);
      EXPECT_EQ(image.extra, 0xABCDEF);
      EXPECT_EQ(image.width, 5);
      EXPECT_EQ(image.height, 3);
      const int colours = fromFile ? c.fileColours : c.memColours;
      EXPECT_EQ(image.coloursUsed, colours) << c.what << (fromFile ? " file" : " memory");
      if (c.bits <= 8 && c.paletteBytes == 0) {
        // Without a palette coloursUsed is 0, while the bitmap header still says 224 and the
        // palette stays all zero.
        EXPECT_EQ(image.header.clrUsed, 224u);
        for (const auto& e : image.palette) EXPECT_EQ(e, zek::PaletteEntry{});
      }
      if (c.paletteBytes) {
        EXPECT_EQ(image.palette[1], (zek::PaletteEntry{5, 4, 3, 0}));  // triplet 3,4,5 is red, green, blue
        if (c.paletteBytes == 300) {
          // 300 bytes fill entries 0 to 99, so entry 100 is the first that must still be zero.
          EXPECT_EQ(image.palette[100], zek::PaletteEntry{});
        }
      }
      uint8_t* px = zek::BitmapLock(&image);
      ASSERT_NE(px, nullptr);
      // The comparison covers the padding bytes as well, so rows must be copied at their full
      // stride.
      EXPECT_EQ(std::vector<uint8_t>(px, px + p.pixels.size()), p.pixels) << c.what;
      zek::BitmapUnlock(&image);
      if (c.alpha) {
        EXPECT_EQ(mask.pitch, 8u);
        EXPECT_EQ(BlockBytes(mask.memory, mask.size), p.alpha);
      } else if (c.opaque == 1) {
        ASSERT_NE(mask.memory, 0u);
        auto m = BlockBytes(mask.memory, mask.size);
        EXPECT_EQ(m, std::vector<uint8_t>(m.size(), 255));
      } else {
        EXPECT_EQ(mask.memory, 0u);
        EXPECT_EQ(mask.width, 0);
      }
      zek::BitmapFree(&image);
      zek::MaskFree(&mask);
    }
  }
}

// Each case breaks one thing in a valid 24-bit picture that needs 48 pixel bytes and 24 alpha
// bytes. A bad layout or size stops at stage 2; only pixels that reach the decoder and fail there
// give stage 3 with the decoder's own number.
TEST_F(ExtractImageTest, HostilePicturesAreRefusedWithTheirStage) {
  struct Case {
    const char* what;
    std::function<void(FpxSpec&)> edit;
    int stage;
    uint32_t code;
  } cases[] = {
      {"pixel entry shorter than stride x height", [](FpxSpec& s) { s.entries[1].data.resize(20); }, 2,
       zek::kErrFileBad},
      {"alpha entry shorter than pitch x height", [](FpxSpec& s) { s.entries[2].data.resize(8); }, 2,
       zek::kErrFileBad},
      {"bit count 7", [](FpxSpec& s) { s.entries[0].data[12] = 7; }, 2, zek::kErrFileBad},
      {"header of 15 bytes", [](FpxSpec& s) { s.entries[0].data.resize(15); }, 2, zek::kErrFileBad},
      {"no header", [](FpxSpec& s) { s.entries[0].type = 99; }, 2, zek::kErrFileBad},
      {"pixels that do not decode",
       [](FpxSpec& s) {
         s.entries[1].method = 0x00;
         s.entries[1].raw = std::vector<uint8_t>(4, 0);  // prefix and padding, then no flag byte
       },
       3, zek::kLzInput},
      {"version 2", [](FpxSpec& s) { s.version = 2; }, 2, zek::kErrFileBad},
  };
  const size_t blocks = plat::MemBlockCount();
  for (const auto& c : cases) {
    auto p = Picture(5, 3, 24);
    p.alpha.assign(8 * 3, 9);
    FpxSpec s = PictureSpec(p);
    c.edit(s);
    const auto bytes = Write(s);
    zek::BitmapImage image;
    zek::MaskData mask;
    EXPECT_EQ(zek::ExtractImageLoadMem(&image, &mask, 1, bytes.data(), bytes.size(), 0, nullptr), 0) << c.what;
    EXPECT_EQ(zek::ExtractStage, c.stage) << c.what;
    EXPECT_EQ(zek::ExtractCode, c.code) << c.what;
    // This also holds when the alpha is what fails: no half-loaded picture is handed back.
    EXPECT_EQ(image.memory, 0u);
    EXPECT_EQ(mask.memory, 0u);
  }
  EXPECT_EQ(plat::MemBlockCount(), blocks);  // every failure frees what it made
}

class ExtractLoadersTest : public TempDir {};

TEST_F(ExtractLoadersTest, DataAndWave) {
  const auto dataPath = Put("a.fzi", Write(DataSpec(Bytes("payload"), 0x02)));
  plat::MemId block = 0;
  uint32_t size = 0;
  ASSERT_EQ(zek::ExtractDataLoad(&block, &size, dataPath, 0), 1);
  EXPECT_EQ(BlockBytes(block, size), Bytes("payload"));
  zek::ExtractFree(block);
  // A missing output pointer has its own stage, 4, so a mistake in the call is told apart from a
  // bad file.
  EXPECT_EQ(zek::ExtractDataLoad(nullptr, &size, dataPath, 0), 0);
  EXPECT_EQ(zek::ExtractStage, 4);
  EXPECT_EQ(zek::ExtractDataLoad(&block, &size, dir / "missing", 0), 0);
  EXPECT_EQ(zek::ExtractStage, 2);
  EXPECT_EQ(zek::ExtractCode, zek::kErrFileOpen);
  FpxSpec noData = DataSpec(Bytes("x"));
  // The container itself is valid but has no data entry. This loader reports that as stage 5,
  // where the checked entry load gives stage 2 for a missing type.
  noData.entries[0].type = 3;
  EXPECT_EQ(zek::ExtractDataLoad(&block, &size, Put("b.fzi", Write(noData)), 0), 0);
  EXPECT_EQ(zek::ExtractStage, 5);

  // Writes a sound with the given format block and fixed samples: 100 frames of two 16-bit
  // channels, 400 bytes. Each call replaces the same file.
  auto wave = [&](std::vector<uint8_t> format) {
    FpxSpec s;
    FpxEntrySpec f, d;
    f.type = zek::kFpxWaveFormat;
    f.data = std::move(format);
    d.type = zek::kFpxWaveSamples;
    d.method = 0x00;
    d.data = kesttools::PcmSamples(16, 2, 100);
    s.entries = {f, d};
    return Put("w.fwa", Write(s));
  };
  zek::WaveData w;
  ASSERT_EQ(zek::ExtractWaveLoad(&w, wave(kesttools::WavFormat(1, 2, 44100, 16, 18)), 0), 1);
  EXPECT_EQ(w.formatSize, 18u);
  EXPECT_EQ(w.sampleSize, 400u);
  EXPECT_EQ(BlockBytes(w.samples, w.sampleSize), kesttools::PcmSamples(16, 2, 100));
  zek::WaveDataFree(&w);
  // A format block too short to hold the fields the players read, or one without a block align.
  EXPECT_EQ(zek::ExtractWaveLoad(&w, wave(kesttools::WavFormat(1, 2, 44100, 16, 14)), 0), 0);
  // After a refusal both block ids are 0, so nothing is left for the caller to free.
  EXPECT_EQ(w.format, 0u);
  EXPECT_EQ(w.samples, 0u);
  auto adpcm = kesttools::WavFormat(2, 1, 22050, 4, 20);  // claims 2 extra bytes, and holds them
  // Byte 16 is the low byte of the extra size. The 18 fixed bytes plus 30 make 48, more than the
  // 20 the block holds.
  adpcm[16] = 30;                                          // ... but now claims 30
  EXPECT_EQ(zek::ExtractWaveLoad(&w, wave(adpcm), 0), 0);
}

TEST_F(ExtractLoadersTest, RecordSet) {
  auto u32s = [](std::initializer_list<uint32_t> v) {
    std::vector<uint8_t> out;
    for (uint32_t x : v)
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return out;
  };
  auto entry = [](uint8_t type, std::vector<uint8_t> data) {
    FpxEntrySpec e;
    e.type = type;
    e.data = std::move(data);
    return e;
  };
  // Entry 48 holds the counts: 2, 1 and 3 match the sizes of records1, records2 and records5.
  // Entries 49 and 54 give each record of the first set its offsets into the 8 bytes of entry 50
  // and the 4 bytes of entry 55.
  auto build = [&](uint32_t offset49) {
    FpxSpec s;
    s.entries = {entry(48, u32s({0x1205, 2, 1, 0, 0, 3})), entry(50, Bytes("AAAAAAAA")),
                 entry(55, Bytes("BBBB")), entry(49, u32s({0, offset49})), entry(54, u32s({1, 3})),
                 entry(51, std::vector<uint8_t>(20, 7)), entry(53, u32s({5, 0, 0, 0, 9, 1, 0, 0, 0, 9, 5, 0, 0, 0, 9}))};
    return Put("r.bin", Write(s));
  };
  zek::FpxRecordSet set;
  // Offset 7 is the last byte of the 8-byte block A and is still accepted; 8, tried below, is the
  // first one outside.
  ASSERT_EQ(zek::ExtractRecordSetLoad(&set, build(7), 0), 1) << zek::ExtractStage << " " << zek::ExtractCode;
  EXPECT_EQ(set.kind, 5u);
  ASSERT_EQ(set.records1.size(), 2u);
  EXPECT_EQ(*set.records1[1].placeA, 'A');
  EXPECT_EQ(*set.records1[1].placeB, 'B');
  EXPECT_EQ(set.records2.size(), 1u);
  ASSERT_EQ(set.records5.size(), 3u);
  // Records whose first word is 5 get their fifth word replaced by a running number, here 0 and 1,
  // and kind5Count ends at 2. The middle record starts with 1 and keeps its 9.
  EXPECT_EQ(set.records5[0][4], 0u);
  EXPECT_EQ(set.records5[1][4], 9u);
  EXPECT_EQ(set.records5[2][4], 1u);
  EXPECT_EQ(set.kind5Count, 2u);
  zek::ExtractRecordSetFree(&set);
  // An entry-49 offset past block A is refused, and the set comes back empty.
  EXPECT_EQ(zek::ExtractRecordSetLoad(&set, build(8), 0), 0);
  EXPECT_EQ(zek::ExtractStage, 2);
  // The bad offset is reported as kErrProgram, not as the kErrFileBad that a damaged container
  // gives.
  EXPECT_EQ(zek::ExtractCode, zek::kErrProgram);
  EXPECT_TRUE(set.records1.empty());
  EXPECT_EQ(set.blockA, 0u);
}

}  // namespace

namespace {

// Runs the built tool as a separate process, so arguments, exit codes and printed text are tested
// along with the reader. If the tool was not built the test is skipped, not failed.
class FpxpackTest : public TempDir {};

TEST_F(FpxpackTest, MakesListsExtractsAndRendersThroughTheReader) {
  const plat::fs::path tool = plat::fs::path(KEST_BINARY_DIR) / "tools" / "fpxpack" / "fpxpack";
  if (!plat::fs::exists(tool)) GTEST_SKIP() << "fpxpack not built";
  // Both output streams go to files in the test's directory and are replaced on each run, so
  // text() must be called before the next run. A tool that did not exit normally gives -1, which
  // no exit code can equal.
  auto run = [&](const std::string& args) {
    const int st = std::system((tool.string() + " " + args + " >" + (dir / "stdout").string() + " 2>" +
                                (dir / "stderr").string())
                                   .c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  };
  auto text = [&](const char* name) {
    std::ifstream in(dir / name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  // A 24-bit picture with an alpha plane, coded, read back and rendered as a BMP.
  auto p = Picture(5, 3, 24);
  p.alpha.assign(8 * 3, 200);
  p.method = 0x05;
  FpxSpec spec = PictureSpec(p);
  const auto pic = Put("pic.fzm", Write(spec));
  ASSERT_EQ(run("list " + pic.string()), 0);
  const std::string listed = text("stdout");
  // rfind from position 0 tests that the listing starts with this text. The columns are type,
  // method, unpacked size and packed size; the coded entry's packed size is left out because it
  // depends on how well the pixels pack.
  EXPECT_EQ(listed.rfind("16 0x80 16 0\n17 0x05 48 ", 0), 0u) << listed;
  EXPECT_NE(listed.find("\n19 0x05 24 "), std::string::npos) << listed;
  ASSERT_EQ(run("extract " + pic.string() + " 17 " + (dir / "px").string()), 0);
  std::vector<uint8_t> px;
  ASSERT_TRUE(plat::FileReadAll(dir / "px", px));
  EXPECT_EQ(px, p.pixels);
  ASSERT_EQ(run("picture " + pic.string() + " " + (dir / "pic.bmp").string()), 0);
  zek::BitmapImage back;
  // The engine's own BMP loader reads the picture back, and its rows must match the source byte
  // for byte, padding included.
  ASSERT_EQ(zek::BitmapBmpLoad(&back, dir / "pic.bmp", 0), 1);
  const uint8_t* b = zek::BitmapLock(&back);
  EXPECT_EQ(std::vector<uint8_t>(b, b + p.pixels.size()), p.pixels);
  zek::BitmapFree(&back);

  // A data file in, the same bytes out; a missing entry exits with its stage and says the code.
  const auto raw = Put("d.bin", Bytes("data data data data data"));
  ASSERT_EQ(run("data " + raw.string() + " " + (dir / "d.fzi").string() + " --method 0x06"), 0);
  ASSERT_EQ(run("extract " + (dir / "d.fzi").string() + " 2 " + (dir / "d.out").string()), 0);
  std::vector<uint8_t> out;
  ASSERT_TRUE(plat::FileReadAll(dir / "d.out", out));
  EXPECT_EQ(out, Bytes("data data data data data"));
  EXPECT_EQ(run("extract " + (dir / "d.fzi").string() + " 33 " + (dir / "none").string()), 2);
  EXPECT_NE(text("stderr").find("stage 2 code 0x1007"), std::string::npos);
  // A failed extract must not leave an empty output file that could pass for a result.
  EXPECT_FALSE(plat::fs::exists(dir / "none"));
}

}  // namespace
